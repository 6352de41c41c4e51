/*
 * Builds one zone of a search answer as a small node: picture, marker, name, status line, optional
 * lock and a cluster of player figures, all laid out around the node's own origin. Creation does
 * the whole layout from the entry, and afterwards only the zone id and a few flags are kept. The
 * owner then calls flyIn() to place it, setHighlighted() as the pointer comes and goes, and
 * activate() to send the player to the stored zone. A sprite that cannot be made is skipped, so an
 * icon may lack parts and still be created.
 */
#include "gui/windows/TeleportIcon.h"

#include <algorithm>

#include <fmt/format.h>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Random.h"
#include "base/actions/EaseIn.h"
#include "base/actions/FadeTo.h"
#include "base/actions/MoveTo.h"
#include "base/actions/ScaleTo.h"
#include "base/actions/Spawn.h"
#include "gui/GameGui.h"
#include "gui/MultiLabel.h"
#include "base/AudioManager.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"
#include "world/GameConfig.h"
#include "world/Player.h"

namespace kelvor {

namespace {

constexpr const char* kFont = "console+hd.fnt";
const ax::Color3B kRed(255, 0, 0);

// Moves a colour 23.4% of the way to pure red: the name colour (53, 42, 10) becomes roughly (100,
// 32, 8).
ax::Color3B towardRed(const ax::Color3B& colour)
{
    return ax_util::lerpColor3B(colour, kRed, 0.234f, false);
}

// The biome's icon, or the scenario's when the configuration names one for it.
std::string iconFrame(const ZoneSearchResult& entry, bool& scenarioIcon)
{
    // Starts false so that each fallback return below reports a biome picture; the caller then
    // names the scenario in text instead.
    scenarioIcon = false;
    const GameConfig* config = GameConfig::getCurrent();
    if (!config)
        return "icons/mountains";
    if (!entry.scenarioKey.empty()) {
        static const ax::ValueMap none;
        const ax::ValueMap& scenarios = ax_util::getValueMap(config->getConfiguration(), "scenarios", none);
        const std::string icon = ax_util::getString(ax_util::getValueMap(scenarios, entry.scenarioKey, none), "icon", "");
        if (!icon.empty()) {
            scenarioIcon = true;
            return icon;
        }
    }
    // Also reached when the scenario is not configured or has no icon of its own.
    return ax_util::getString(config->getBiomeConfig(entry.biomeName), "icon", "icons/mountains");
}

MultiLabel* addLabel(ax::Node* parent, const std::string& text, float scale, float y, const ax::Color3B& colour)
{
    MultiLabel* label = MultiLabel::create(kFont, GameGui::capServerText(text));
    if (!label)
        return nullptr;
    label->setScale(scale);
    label->setPosition(ax::Vec2(0.0f, y));
    label->setColor(colour);
    parent->addChild(label);
    return label;
}

}

TeleportIcon* TeleportIcon::create(const ZoneSearchResult& entry)
{
    auto* icon = new TeleportIcon();
    if (!icon->initWithEntry(entry)) {
        delete icon;
        return nullptr;
    }
    icon->autorelease();
    return icon;
}

bool TeleportIcon::initWithEntry(const ZoneSearchResult& entry)
{
    if (!ax::Node::init())
        return false;
    // The fades run on this node, which draws nothing itself; the sprites and labels follow only
    // because they inherit its opacity.
    setOpacityInheritedByChildren(true);
    zoneId = entry.zoneId;
    marked = entry.markerKind == "p";
    unlock = entry.markerKind == "i";
    bool scenarioIcon = false;
    if (ax::Sprite* sprite = ax::Sprite::createWithSpriteFrameName(iconFrame(entry, scenarioIcon))) {
        sprite->setScale(0.7f);
        sprite->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
        sprite->setColor(unlock ? ax::Color3B(255, 220, 220) : ax::Color3B::WHITE);
        addChild(sprite);
    }
    if (ax::Sprite* marker = ax::Sprite::createWithSpriteFrameName(marked ? "icons/marker" : "icons/marker-free")) {
        marker->setScale(0.7f);
        marker->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
        marker->setPositionY(20.0f);
        addChild(marker);
    }
    const ax::Color3B nameColour(53, 42, 10);
    const ax::Color3B subtitleColour(80, 60, 43);
    addLabel(this, entry.zoneName, 0.75f, -13.0f, unlock ? towardRed(nameColour) : nameColour);
    // An entry at 40 with the suffix "old" reads "40% explored, old"; without a suffix the comma
    // is dropped too.
    const std::string subtitle = unlock ? std::string("UNLOCK")
        : fmt::format("{}% explored{}", entry.exploredPercentage, entry.nameSuffix.empty() ? "" : ", " + entry.nameSuffix);
    MultiLabel* subtitleLabel = addLabel(this, subtitle, 0.6f, -29.0f, unlock ? towardRed(subtitleColour) : subtitleColour);
    // The scenario is spelled out only when its own picture does not show it already. It goes 3
    // units below the subtitle's height: a subtitle 12 high gives y = -29 - 12 - 3 = -44.
    if (!entry.scenarioKey.empty() && !scenarioIcon && subtitleLabel)
        addLabel(this, entry.scenarioKey, 0.67f, -29.0f - ax_util::getScaledHeight(subtitleLabel) - 3.0f,
            towardRed(subtitleLabel->getColor()));
    if (entry.locked > 0)
        if (ax::Sprite* lock = ax::Sprite::createWithSpriteFrameName("map/locked")) {
            lock->setScale(0.5f);
            lock->setPosition(ax::Vec2(-35.0f, 40.0f));
            lock->setColor(ax::Color3B(212, 212, 212));
            addChild(lock);
        }
    addPlayers(entry.playerCount, entry.highlightedPlayerCount);
    return true;
}

void TeleportIcon::addPlayers(int32_t count, int32_t highlightedCount)
{
    // A negative count draws no figures and a count above nine draws nine.
    const auto shown = int32_t(std::clamp<int64_t>(count, 0, int64_t(kMaxPlayerFigures)));
    for (int32_t i = 0; i < shown; ++i) {
        ax::Sprite* figure = ax::Sprite::createWithSpriteFrameName("icons/player+hd");
        if (!figure)
            return;
        // Slots run down in threes, each 8 further right than the last. Below five figures slot 2
        // is left out, giving two rows: four figures take slots 0, 1, 3 and 4, at heights 60, 38,
        // 60 and 38.
        const int32_t g = shown < 5 && i > 1 ? i + 1 : i;
        figure->setScale(0.18f);
        figure->setPosition(ax::Vec2(43.0f + 8.0f * float(g), 60.0f - 22.0f * float(g % 3)));
        figure->setColor(i < highlightedCount ? ax::Color3B(255, 233, 48) : ax::Color3B(189, 165, 127));
        figure->setName("player");
        addChild(figure);
    }
}

void TeleportIcon::flyIn(const ax::Vec2& place)
{
    target = place;
    // The flight starts 20 to 30 units right of the place and lasts 1.8 to 2.4 seconds, so icons
    // of one answer do not move in step. The fade is over after the first quarter.
    const float first = ax::random(0.0f, 1.0f);
    const float duration = 1.8f + 0.6f * ax::random(0.0f, 1.0f);
    setOpacity(0);
    setPosition(ax::Vec2(place.x + 20.0f + 10.0f * first, place.y));
    runAction(ax::Spawn::create({ax::FadeTo::create(duration * 0.25f, 255),
        ax::EaseIn::create(ax::MoveTo::create(duration, place), 0.4f)}));
}

void TeleportIcon::setHighlighted(bool on)
{
    // This also ends a flight in progress, whose fade may be half done, so full opacity has to be
    // set by hand.
    stopAllActions();
    setOpacity(255);
    runAction(ax::ScaleTo::create(0.12f, on ? 1.2f : 1.0f));
}

void TeleportIcon::activate()
{
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playClick();
    if (Player* player = Player::getCurrent())
        player->teleport(zoneId);
}

}
