/*
 * Draws a whole zone as a small picture and keeps it current during play. buildMap turns surface
 * heights into a ground texture and explored chunks into a fog texture with one texel per chunk;
 * both are stretched over the same area, with markers, buttons and an info panel around them.
 * Between onEnter and onExit game events bring in changes. The shown flag decides how these land:
 * a hidden map queues changed meta blocks and clears fog at once, while a shown one rebuilds the
 * marker and fades the fog. show then catches up on layout and queued markers.
 */
#include "gui/windows/GameMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "2d/DrawNode.h"
#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "base/actions/ActionTween.h"
#include "base/actions/CallFuncN.h"
#include "base/actions/FadeIn.h"
#include "base/actions/FadeOut.h"
#include "base/actions/ScaleTo.h"
#include "base/actions/Sequence.h"
#include "base/actions/Spawn.h"
#include "base/events/EventCustom.h"
#include "gui/GameGui.h"
#include "gui/MultiLabel.h"
#include "gui/Panel.h"
#include "gui/SpriteButton.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"
#include "ui/Label.h"
#include "world/GameConfig.h"
#include "base/GameEvents.h"
#include "world/MetaBlock.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"

namespace kelvor {

namespace {

constexpr int32_t kShowHideTag = 1;
constexpr const char* kConsoleFont = "console+hd.fnt";
const ax::Color3B kButtonTint(214, 137, 1);

const std::vector<GameMap::GroundBand>& defaultBands()
{
    // Each band is a colour and its share of the depth below the surface, listed from the top
    // down.
    static const std::vector<GameMap::GroundBand> bands = {
        {{255, 255, 255}, 0.03f}, {{241, 241, 237}, 0.05f}, {{228, 227, 219}, 0.08f}, {{215, 213, 201}, 0.12f},
        {{202, 199, 184}, 0.17f}, {{184, 181, 160}, 0.26f}, {{167, 163, 137}, 0.30f},
    };
    return bands;
}

// "RRGGBB"; false for anything else.
bool parseColour(const std::string& text, ax::Color3B& colour)
{
    if (text.size() != 6)
        return false;
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Parsing stops at the first character that is not hexadecimal, so the end must be the end of
    // the text: "12G456" stops after two digits and is refused.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    // Each cast keeps the low byte of the shifted value, so "D68901" becomes 214, 137, 1.
    colour = ax::Color3B(uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value));
    return true;
}

bool isSignCode(uint16_t code)
{
    return code == 399 || code == 866 || code == 869 || code == 914 || code == 916 || code == 1194;
}

// Rows above the zone have no texel; below, the first row at or after this one that is a whole step.
int32_t firstSampledRow(int32_t row, int32_t step)
{
    // Rounds up to a multiple of the step: with step 3, row 5 gives 6 and row 6 stays 6.
    return row <= 0 ? 0 : (row + step - 1) / step * step;
}

}

GameMap* GameMap::create(WorldZone* zone)
{
    auto* map = new GameMap();
    if (!map->initWithZone(zone)) {
        delete map;
        return nullptr;
    }
    map->autorelease();
    return map;
}

// Returns how many blocks one texel stands for along each axis, so that the longer side fits the
// limit. A zone of 4000 × 1200 with a limit of 2048 gives (4000 + 2047) / 2048 = 2, hence a
// picture of 2000 × 600. A limit of zero or less counts as no limit.
int32_t GameMap::pictureStep(int32_t width, int32_t height, int32_t maxTextureSize)
{
    const int32_t largest = std::max(width, height);
    if (maxTextureSize <= 0 || largest <= maxTextureSize)
        return 1;
    return (largest + maxTextureSize - 1) / maxTextureSize;
}

GameMap::~GameMap()
{
    // The map holds its own reference to each texture from new; both are still null if
    // initWithZone stopped early.
    if (groundTexture)
        groundTexture->release();
    if (fogTexture)
        fogTexture->release();
}

bool GameMap::initWithZone(WorldZone* owner)
{
    if (!ax::Node::init())
        return false;
    zone = owner;
    // The textures stay empty and the sprites without a size until buildMap fills them.
    groundTexture = new ax::Texture2D();
    groundSprite = ax::Sprite::create();
    groundSprite->setAnchorPoint(ax::Vec2());
    addChildWithZOrder(groundSprite, 1);
    fogTexture = new ax::Texture2D();
    fogSprite = ax::Sprite::create();
    fogSprite->setAnchorPoint(ax::Vec2());
    addChildWithZOrder(fogSprite, 2);
    infoPanel = Panel::create("v2-opaquer/brass");
    if (infoPanel) {
        infoPanel->setBorderScale(0.65f);
        infoPanel->setOpenSide(4);
        infoPanel->setAnchorPoint(ax::Vec2(0.0f, 0.5f));
        addChildWithZOrder(infoPanel, 3);
    }
    backgroundPanel = Panel::create("v2-transparent/brass");
    if (backgroundPanel) {
        backgroundPanel->setFillTexture("map-background.png", 128);
        backgroundPanel->setPosition(ax::Vec2(-10.0f, -10.0f));
        addChildWithZOrder(backgroundPanel, 4);
    }
    pulse = ax::DrawNode::create();
    addChildWithZOrder(pulse, 5);
    markers = ax::Node::create();
    markers->setOpacityInheritedByChildren(true);
    addChildWithZOrder(markers, 6);
    deathMarkers = ax::Node::create();
    deathMarkers->setOpacityInheritedByChildren(true);
    addChildWithZOrder(deathMarkers, 7);
    titleLabel = ax::Label::createWithBMFont("menu.fnt", " ", ax::TextHAlignment::CENTER, 0);
    if (titleLabel) {
        titleLabel->setScale(0.4f);
        titleLabel->setAnchorPoint(ax::Vec2(0.5f, 1.0f));
        addChildWithZOrder(titleLabel, 8);
    }
    playerMarker = ax::Sprite::createWithSpriteFrameName("map/person");
    // An empty sprite stands in when the frame is absent, because update and draw use the marker
    // without a null check.
    if (!playerMarker)
        playerMarker = ax::Sprite::create();
    playerMarker->setScale(0.75f);
    playerMarker->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
    addChildWithZOrder(playerMarker, 9);
    starButton = makeButton("star");
    cameraButton = makeButton("camera");
    rangeButton = makeButton("range");
    if (starButton)
        starButton->onClick = [this] {
            if (zone)
                zone->toggleBookmark();
            tintStar();
        };
    if (cameraButton)
        cameraButton->onClick = [] {
            if (GameGui* gui = GameGui::getCurrent())
                gui->showNotification(GameGui::kNotReady);
        };
    if (rangeButton)
        rangeButton->onClick = [] {
            if (GameGui* gui = GameGui::getCurrent())
                gui->toggleRangeView();
        };
    // These are the values that the fade and scale of show start from.
    setVisible(false);
    setOpacity(0);
    setScale(kHiddenScale);
    setOpacityInheritedByChildren(true);
    return true;
}

SpriteButton* GameMap::makeButton(std::string_view icon)
{
    SpriteButton* button =
        SpriteButton::createWithBackground("buttons/brass", fmt::format("hud/icon-{}", icon), true);
    if (!button)
        return nullptr;
    button->setAnchorPoint(ax::Vec2());
    button->setColor(kButtonTint);
    addChildWithZOrder(button, 3);
    return button;
}

void GameMap::onEnter()
{
    ax::Node::onEnter();
    addCustomEventListener(GameEvents::playerSkillDidChange, [this](ax::EventCustom*) { refreshPerception(); });
    addCustomEventListener(GameEvents::playerAccessoriesDidChange, [this](ax::EventCustom*) { refreshPerception(); });
    // The event carries a pointer to the block index, which is read during the call; an event
    // without data is ignored. The explored chunk below arrives the same way.
    addCustomEventListener(GameEvents::metaBlockDidChange, [this](ax::EventCustom* event) {
        if (const auto* index = static_cast<const int32_t*>(event->getUserData()))
            onMetaBlockChanged(*index);
    });
    addCustomEventListener(GameEvents::playerDidExploreChunk, [this](ax::EventCustom* event) {
        if (const auto* chunk = static_cast<const int32_t*>(event->getUserData()))
            onChunkExplored(*chunk);
    });
    addCustomEventListener(GameEvents::playerDidDie, [this](ax::EventCustom*) { onPlayerDied(); });
    addCustomEventListener(GameEvents::zoneStatusDidChange, [this](ax::EventCustom*) { updateInfo(); });
}

void GameMap::onExit()
{
    // Pairs with onEnter, which registers the listeners again; without this a second entry would
    // handle each event twice.
    removeAllEventListeners();
    ax::Node::onExit();
}

std::vector<GameMap::GroundBand> GameMap::groundBands() const
{
    static const ax::ValueMap none;
    return groundBandsOf(zone ? zone->getBiomeConfig() : none);
}

std::vector<GameMap::GroundBand> GameMap::groundBandsOf(const ax::ValueMap& biome)
{
    static const ax::ValueMap none;
    const ax::ValueMap& map = ax_util::getValueMap(biome, "map", none);
    const auto found = map.find("ground");
    if (found == map.end() || found->second.getType() != ax::Value::Type::VECTOR)
        return defaultBands();
    std::vector<GroundBand> bands;
    for (const ax::Value& entry : found->second.asValueVector()) {
        // A usable entry is a pair such as ["D68901", 0.1]: colour first, then the share of the
        // depth. Shorter entries and other types are skipped, and if none is left the default
        // bands are used.
        if (entry.getType() != ax::Value::Type::VECTOR || entry.asValueVector().size() < 2)
            continue;
        const ax::ValueVector& pair = entry.asValueVector();
        GroundBand band;
        // A colour that is not hexadecimal skips its band.
        if (pair[0].getType() != ax::Value::Type::STRING || !parseColour(pair[0].asString(), band.color))
            continue;
        band.fraction = pair[1].asFloat();
        bands.push_back(band);
    }
    return bands.empty() ? defaultBands() : bands;
}

void GameMap::buildMap()
{
    if (!zone || zone->getWidth() <= 0 || zone->getHeight() <= 0)
        return;
    if (titleLabel) {
        std::string title = zone->getZoneName();
        // The character is taken as unsigned because toupper is undefined for negative values,
        // which bytes outside ASCII can have.
        std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        titleLabel->setString(title.empty() ? " " : title);
    }
    // Both pictures come before updateLayout, which stretches them by the size they get here.
    // While the map is hidden updateLayout returns at once, and show repeats it.
    buildGround();
    buildFog();
    deathMarkers->removeAllChildren();
    updateLayout();
    tintStar();
    refreshPerception();
}

// Paints the zone column by column into RGBA texels, four bytes each. Every column is filled from
// its surface down to the bottom with the biome's colour bands, and what lies above keeps the
// faint white laid down first. Large zones are sampled every step-th column and row.
void GameMap::buildGround()
{
    const int32_t width = zone->getWidth();
    const int32_t height = zone->getHeight();
    const int32_t maxTexture = ax::Image::currentCapabilities().maxTextureSize;
    const int32_t largestSide = maxTexture > 0 ? std::min(maxTexture, kMaxPictureSide) : kMaxPictureSide;
    const int32_t step = pictureStep(width, height, largestSide);
    // Rounded up so that the last partial step still has a texel: 1001 blocks at step 2 make 501.
    pictureWidth = (width + step - 1) / step;
    pictureHeight = (height + step - 1) / step;
    const size_t bytes = size_t(pictureWidth) * size_t(pictureHeight) * 4;
    if (groundPixels.size() != bytes)
        groundPixels.resize(bytes);
    for (size_t i = 0; i < bytes; i += 4) {
        groundPixels[i] = groundPixels[i + 1] = groundPixels[i + 2] = 255;
        groundPixels[i + 3] = 85;
    }
    int32_t surfaceMin = height;
    int32_t surfaceMax = 0;
    // Every column is read here, not just the sampled ones, so the range does not depend on the
    // step.
    for (int32_t x = 0; x < width; ++x) {
        surfaceMin = std::min(surfaceMin, zone->getSurfaceHeight(x));
        surfaceMax = std::max(surfaceMax, zone->getSurfaceHeight(x));
    }
    const int32_t mid = int32_t(std::floor(float(surfaceMin) + float(surfaceMax - surfaceMin) * 0.5f));
    const std::vector<GroundBand> bands = groundBands();
    const auto n = int32_t(bands.size());
    for (int32_t px = 0; px < pictureWidth; ++px) {
        const int32_t x = px * step;
        const int32_t surface = zone->getSurfaceHeight(x);
        // Rows count downwards, so this is zero for the column with the highest ground and grows
        // as the surface lies lower. With height 400, highest surface 100, this surface 170 and 7
        // bands it is 70 / 400 / 7 = 0.025.
        const float k = float(surface - surfaceMin) / float(height) / float(n);
        float remaining = 1.0f;
        int32_t row = surface;
        for (int32_t i = 0; i < n; ++i) {
            // A surface at or below the middle row draws its first band in the second band's
            // colour. The check on n keeps bands[1] from being read in a list of one.
            const bool raised = n > 1 && i == 0 && surface >= mid;
            const ax::Color3B& colour = raised ? bands[1].color : bands[size_t(i)].color;
            const float weight = (raised || i < 2) ? 2.0f : 0.5f;
            // remaining is the share of the column's depth still below this band. A lower surface
            // makes each band thinner, the first two by more, and the last band takes what is left
            // down to the bottom. With height 400, surface 100, k 0 and a first fraction of 0.25,
            // remaining is 0.75 and end is 400 - 225 = 175, so the band covers rows 100 to 174.
            remaining -= bands[size_t(i)].fraction - k * weight;
            const int32_t end = i == n - 1 ? height : height - int32_t(float(height - surface) * remaining);
            // Only every step-th row has a texel.
            for (int32_t sampled = firstSampledRow(row, step); sampled < end; sampled += step) {
                // Both coordinates are texels, not blocks: row 6 at step 2 in a picture 500 wide,
                // at px 10, gives (3 × 500 + 10) × 4 = 6040.
                const int64_t offset = (int64_t(sampled / step) * pictureWidth + px) * 4;
                if (offset < 0 || offset + 4 > int64_t(bytes)) {
                    ax::logWarn("{}[GameMap] Surface map offset out of bounds! {}/{} @ {}x{}\n", offset, bytes, x, sampled);
                    continue;
                }
                uint8_t* texel = groundPixels.data() + offset;
                texel[0] = colour.r;
                texel[1] = colour.g;
                texel[2] = colour.b;
                texel[3] = 255;
            }
            // A band whose thickness comes out negative must not move the start back over rows
            // already painted.
            row = std::max(row, end);
        }
    }
    groundTexture->initWithData(groundPixels.data(), int64_t(bytes), ax::backend::PixelFormat::RGBA8,
        ax::backend::PixelFormat::RGBA8, pictureWidth, pictureHeight, false);
    groundTexture->setNearestFiltering();
    groundSprite->setTexture(groundTexture);
    // The rectangle also gives the sprite its size, which updateLayout stretches and update
    // measures the player's position in.
    groundSprite->setTextureRect(ax::Rect(0.0f, 0.0f, float(pictureWidth), float(pictureHeight)));
}

void GameMap::buildFog()
{
    const int32_t chunks = zone->getChunkCount();
    const int32_t across = zone->getChunksAcross();
    const int32_t down = zone->getChunksDown();
    // All texels start black and fully transparent; only the alpha of unexplored chunks is raised.
    fogPixels.assign(size_t(std::max(chunks, 0)) * 4, 0);
    for (int32_t i = 0; i < chunks; ++i)
        if (!zone->isChunkExplored(i))
            fogPixels[size_t(i) * 4 + 3] = kFogAlpha;
    // The upload reads across × down texels from the buffer, so a grid that does not match the
    // chunk count is not uploaded: 20 × 10 needs exactly 200 chunks.
    if (across <= 0 || down <= 0 || int64_t(across) * down != chunks)
        return;
    fogTexture->initWithData(fogPixels.data(), int64_t(fogPixels.size()), ax::backend::PixelFormat::RGBA8,
        ax::backend::PixelFormat::RGBA8, across, down, false);
    fogTexture->setNearestFiltering();
    fogSprite->setTexture(fogTexture);
    fogSprite->setTextureRect(ax::Rect(0.0f, 0.0f, float(across), float(down)));
}

void GameMap::uploadFogTexel(int32_t chunk)
{
    const int32_t across = zone ? zone->getChunksAcross() : 0;
    if (across <= 0 || chunk < 0 || size_t(chunk) * 4 + 4 > fogPixels.size())
        return;
    // Chunks are numbered row by row, so chunk 45 in a zone 20 chunks across is the texel at
    // column 5, row 2.
    fogTexture->updateWithSubData(fogPixels.data() + size_t(chunk) * 4, chunk % across, chunk / across, 1, 1);
}

void GameMap::tintStar()
{
    if (starButton && starButton->backgroundSprite)
        starButton->backgroundSprite->setColor(zone && zone->isBookmarked() ? ax::Color3B(255, 255, 0) : kButtonTint);
}

void GameMap::refreshPerception()
{
    const Player* player = Player::getCurrent();
    if (rangeButton)
        rangeButton->setVisible(player && player->canUseRangeView());
    fogSprite->setVisible(player && player->canSeeTerrainMap());
    // Every marker is made anew, because what the player can perceive decides whether some blocks
    // get one.
    markers->removeAllChildren();
    if (!zone)
        return;
    for (const auto& [index, block] : zone->getMetaBlocks())
        rebuildMarker(index);
}

void GameMap::rebuildMarker(int32_t index)
{
    // The block index is the marker's tag, so the old marker can be found and a block never has
    // two. The index also leaves the pending set here, even when the block turns out to need no
    // marker.
    markers->removeChildByTag(index, true);
    pendingMarkers.erase(index);
    MetaBlock* block = zone ? zone->getMetaBlockAtIndex(index) : nullptr;
    if (!block || !block->getItem())
        return;
    ax::Node* marker = makeMarker(block);
    if (!marker)
        return;
    marker->setNormalizedPosition(normalisedPosition(float(block->getX()), float(block->getY())));
    markers->addChildWithTag(marker, marker->getLocalZOrder(), index);
}

// Chooses a marker by the block's item and returns null when the block gets none. The order
// matters: signs and the two portal codes are settled before the general case of an owned block
// with a field radius. The caller has already checked that the item exists.
ax::Node* GameMap::makeMarker(MetaBlock* block) const
{
    const Item* item = block->getItem();
    const Player* player = Player::getCurrent();
    auto sprite = [](const char* frame, float scale, int32_t z) -> ax::Sprite* {
        ax::Sprite* marker = ax::Sprite::createWithSpriteFrameName(frame);
        if (!marker)
            return nullptr;
        marker->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
        marker->setScale(scale);
        marker->setLocalZOrder(z);
        return marker;
    };
    if (isSignCode(item->code)) {
        std::string text = ax_util::getString(block->getData(), "n", "");
        // "pn" is consulted only when "n" is absent; an "n" that is present but empty means no
        // marker.
        if (block->getData().find("n") == block->getData().end())
            text = ax_util::getString(block->getData(), "pn", "");
        if (text.empty())
            return nullptr;
        ax::Sprite* marker = sprite("map/marker", 0.75f, 2);
        if (!marker)
            return nullptr;
        marker->setOpacityInheritedByChildren(true);
        if (MultiLabel* label = MultiLabel::create(kConsoleFont, GameGui::capServerText(text))) {
            label->setPosition(ax::Vec2(marker->getContentSize().width / 2.0f, 0.0f));
            label->setScale(0.666f);
            label->setColor(ax_util::lerpColor3B(label->getColor(), ax::Color3B::BLACK, 0.75f, false));
            marker->addChildWithZOrder(label, 1);
            if (ax::Sprite* back = ax::Sprite::createWithSpriteFrameName("white-80-percent")) {
                back->setPosition(label->getPosition());
                back->setColor(item->color);
                // Sized from the label as drawn, after its scale, with 5 units to spare on each
                // side; its lower order keeps it behind the text.
                ax_util::scaleToSize(back, ax::Size(ax_util::getScaledWidth(label) + 10.0f, ax_util::getScaledHeight(label) + 10.0f), false);
                marker->addChildWithZOrder(back, 0);
            }
        }
        return marker;
    }
    if (item->code == 890) {
        if (!player || !player->canSeeTeleporters())
            return nullptr;
        // The player's own teleporter is drawn 1.3 times as large as another's.
        return sprite("map/portal-blue", block->isOwnedByPlayer() ? 0.6825f : 0.525f, 0);
    }
    if (item->code == 891)
        return sprite("map/portal-orange", 0.525f, 0);
    if (block->isOwnedByPlayer() && item->fieldRadius > 0)
        return sprite("map/dish", 0.525f, 1);
    return nullptr;
}

ax::Vec2 GameMap::normalisedPosition(float blockX, float blockY) const
{
    if (!zone || zone->getWidth() <= 0 || zone->getHeight() <= 0)
        return {};
    // A share of the marker layer's size, so markers made while the map was hidden follow its later layout.
    const auto width = float(zone->getWidth());
    const auto height = float(zone->getHeight());
    // Block rows count down while node coordinates count up, hence the flip: in a zone of 2000 ×
    // 1000, block (500, 250) gives (0.25, 0.75).
    return {blockX / width, (height - blockY) / height};
}

void GameMap::onMetaBlockChanged(int32_t index)
{
    if (!shown) {
        // Building markers is put off until show, which goes through the queued indices.
        pendingMarkers.insert(index);
        return;
    }
    if (zone && zone->getMetaBlockAtIndex(index))
        rebuildMarker(index);
}

void GameMap::onChunkExplored(int32_t chunk)
{
    if (chunk < 0 || size_t(chunk) * 4 + 4 > fogPixels.size())
        return;
    if (!shown) {
        fogPixels[size_t(chunk) * 4 + 3] = 0;
        uploadFogTexel(chunk);
        return;
    }
    stopActionByTag(chunk);
    // The tween hands its key back to applyTweenValue with each value, so the chunk number travels
    // as text.
    ax::ActionTween* fade = ax::ActionTween::create(1.0f, std::to_string(chunk), 0.5f, 0.0f);
    fade->setTag(chunk);
    runAction(fade);
}

void GameMap::applyTweenValue(float value, std::string_view key)
{
    int32_t chunk = -1;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), chunk);
    if (error != std::errc() || chunk < 0 || size_t(chunk) * 4 + 4 > fogPixels.size())
        return;
    // The fraction becomes an alpha byte: 0.5 gives 127, and 0 leaves the chunk clear.
    fogPixels[size_t(chunk) * 4 + 3] = uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f);
    uploadFogTexel(chunk);
}

void GameMap::onPlayerDied()
{
    const Player* player = Player::getCurrent();
    ax::Sprite* marker = ax::Sprite::createWithSpriteFrameName("map/death");
    if (!player || !marker)
        return;
    marker->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
    marker->setScale(0.6f);
    const ax::Vec2 block = player->getBlockPosition();
    marker->setNormalizedPosition(normalisedPosition(block.x, block.y));
    // Kept apart from the other markers, which refreshPerception throws away and rebuilds; these
    // last until buildMap runs again.
    deathMarkers->addChild(marker);
}

void GameMap::toggle()
{
    if (shown)
        dismiss();
    else
        show();
}

void GameMap::show()
{
    if (shown)
        return;
    // Stops a dismissal still in progress, whose last step would otherwise hide the map after it
    // was reopened.
    stopActionByTag(kShowHideTag);
    ax::Action* appear = ax::Spawn::create({ax::FadeIn::create(kAnimationTime), ax::ScaleTo::create(kAnimationTime, 1.0f)});
    appear->setTag(kShowHideTag);
    runAction(appear);
    // Set before updateLayout, which does nothing while the map counts as hidden.
    shown = true;
    updateLayout();
    // Loops over a copy, because rebuildMarker erases from the pending set.
    for (int32_t index : std::vector<int32_t>(pendingMarkers.begin(), pendingMarkers.end()))
        if (zone && zone->getMetaBlockAtIndex(index))
            rebuildMarker(index);
    setVisible(true);
}

void GameMap::dismiss()
{
    stopActionByTag(kShowHideTag);
    ax::Action* vanish = ax::Sequence::create({ax::Spawn::create({ax::FadeOut::create(kAnimationTime),
        ax::ScaleTo::create(kAnimationTime, kHiddenScale)}), ax::CallFuncN::create([](ax::Node* self) {
            self->setVisible(false);
        })});
    vanish->setTag(kShowHideTag);
    runAction(vanish);
    // Cleared at once rather than after the fade, so a toggle during the animation opens the map
    // again and changes are queued from here on.
    shown = false;
}

void GameMap::updateLayout()
{
    if (!shown)
        return;
    const ax::Director* director = ax::Director::getInstance();
    const ax::Size window = director->getWindowSize();
    const ax::Size visible = director->getVisibleSize();
    // The map takes the width left by 320 and by the info panel's 105, but never less than the
    // minimum: a visible width of 1024 leaves 599 if the minimum is smaller.
    mapWidth = std::max(visible.width - 320.0f - 105.0f, kMinimumMapWidth);
    if (backgroundPanel)
        backgroundPanel->setPanelSize(mapWidth + 20.0f, kMapHeight + 20.0f, false);
    if (infoPanel) {
        infoPanel->setPanelSize(105.0f, 322.0f, false);
        infoPanel->setPosition(ax::Vec2(mapWidth, 166.0f));
    }
    if (titleLabel)
        titleLabel->setPosition(ax::Vec2(mapWidth * 0.5f, 312.0f));
    // A picture not built yet has no size to stretch.
    for (ax::Sprite* picture : {groundSprite, fogSprite})
        if (picture->getContentSize().width > 0.0f && picture->getContentSize().height > 0.0f)
            ax_util::scaleToSize(picture, ax::Size(mapWidth, kMapHeight), false);
    // Markers are placed by shares of this size, so resizing the layer moves them with the
    // picture.
    markers->setContentSize(ax::Size(mapWidth, kMapHeight));
    deathMarkers->setContentSize(ax::Size(mapWidth, kMapHeight));
    ax::Rect bounds = backgroundPanel ? backgroundPanel->getBoundingBox() : ax::Rect(0, 0, mapWidth, kMapHeight);
    if (infoPanel)
        bounds = bounds.unionWithRect(infoPanel->getBoundingBox());
    setContentSize(bounds.size);
    setAnchorPoint(ax::Vec2(1.0f, 0.0f));
    // The anchor is the right edge, so this centres the map: with a window of 1024 and bounds of
    // 700 the right edge is at 862, leaving 162 on both sides.
    setPosition(ax::Vec2((bounds.size.width + window.width) * 0.5f, director->getVisibleOrigin().y + 30.0f));
    float y = 25.0f;
    for (SpriteButton* button : {starButton, cameraButton, rangeButton}) {
        if (!button)
            continue;
        button->setButtonSize(ax::Size(80.0f, 35.25f), true);
        button->setPosition(ax::Vec2(10.0f, y));
        // Buttons stack upwards from the box of the one before, and one that could not be made
        // leaves no gap.
        y = button->getBoundingBox().getMaxY() + 2.0f;
    }
    updateInfo();
}

void GameMap::updateInfo()
{
    if (!shown || !zone || !infoPanel)
        return;
    std::vector<std::pair<std::string, std::string>> lines;
    // At least 1, so a zone without chunks does not divide by zero. The percentage is rounded
    // down: 199 of 200 chunks shows 99%.
    const int32_t chunks = std::max(zone->getChunkCount(), 1);
    lines.emplace_back("Explored:", fmt::format("{}%", int32_t(std::floor(float(zone->getExploredCount()) / float(chunks) * 100.0f))));
    lines.emplace_back(fmt::format("{}:", ax_util::getString(zone->getBiomeConfig(), "acidity", "Acidity")),
        fmt::format("{}%", int32_t(std::floor(zone->getAcidity() * 100.0f))));
    // Static because the lookups return references, and this fallback has to outlive them.
    static const ax::ValueMap none;
    const GameConfig* config = GameConfig::getCurrent();
    const ax::ValueMap& definitions = config ? ax_util::getValueMap(config->getConfiguration(), "machines", none) : none;
    const ax::ValueMap& machines = zone->getMachines();
    // The map's own order, last entry first.
    std::vector<std::pair<std::string, const ax::Value*>> entries;
    for (const auto& [id, list] : machines)
        entries.emplace_back(id, &list);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const std::string& id = entry->first;
        const ax::Value& partsFound = *entry->second;
        // A machine entry that is not a list counts as no parts found.
        const size_t found = partsFound.getType() == ax::Value::Type::VECTOR ? partsFound.asValueVector().size() : 0;
        const ax::ValueMap& machine = ax_util::getValueMap(definitions, id, none);
        const std::string name = ax_util::getString(machine, "name", id);
        const int64_t parts = ax_util::getInt64(machine, "parts", 0);
        lines.emplace_back(fmt::format("{}:", GameGui::capServerText(name)), fmt::format("{} of {}", found, parts));
    }
    size_t used = 0;
    // Hands out the existing labels in order and makes a new one only when they run out, so
    // frequent updates mostly just change text.
    auto label = [this, &used](const std::string& text) -> MultiLabel* {
        if (used < infoLabels.size()) {
            infoLabels[used]->setString(text);
            return infoLabels[used++];
        }
        MultiLabel* made = MultiLabel::create(kConsoleFont, text);
        if (!made)
            return nullptr;
        infoPanel->addChildWithZOrder(made, Panel::kContentZOrder);
        infoLabels.push_back(made);
        ++used;
        return made;
    };
    // Lines run down from the top of the panel, each with its key above its value; the scaled
    // heights of both set where the next one starts.
    float y = infoPanel->getContentSize().height - 12.0f;
    for (const auto& [key, value] : lines) {
        MultiLabel* keyLabel = label(key);
        MultiLabel* valueLabel = label(value);
        if (!keyLabel || !valueLabel)
            break;
        keyLabel->setAnchorPoint(ax::Vec2(0.0f, 1.0f));
        keyLabel->setScale(0.42f);
        keyLabel->setColor(ax::Color3B(210, 210, 210));
        keyLabel->setPosition(ax::Vec2(9.0f, y));
        valueLabel->setAnchorPoint(ax::Vec2(0.0f, 1.0f));
        valueLabel->setScale(0.5f);
        valueLabel->setPosition(ax::Vec2(9.0f, y - ax_util::getScaledHeight(keyLabel) - 2.0f));
        y = valueLabel->getPositionY() - ax_util::getScaledHeight(valueLabel) - 5.0f;
    }
    // Labels left over from a longer list are removed: if six lines used 12 labels and four now
    // use 8, the last 4 go.
    while (infoLabels.size() > used) {
        infoLabels.back()->removeFromParent();
        infoLabels.pop_back();
    }
}

void GameMap::update(float dt)
{
    ax::Node::update(dt);
    const Player* player = Player::getCurrent();
    // A positive picture height means buildGround has run, and buildMap starts it only for a zone
    // with positive width and height.
    if (!player || !zone || pictureHeight <= 0)
        return;
    const ax::Vec2 block = player->getBlockPosition();
    const float scaleX = float(pictureWidth) / float(zone->getWidth());
    const float scaleY = float(pictureHeight) / float(zone->getHeight());
    // A position in the unstretched picture, measured from its bottom: in a zone of 2000 × 1000
    // with a picture of 1000 × 500, block (500, 250) is at (250, 375). Converting through the
    // ground sprite then applies its stretch, so the marker stays on the right spot at any map
    // width.
    const ax::Vec2 local(block.x * scaleX, (float(zone->getHeight()) - block.y) * scaleY);
    playerMarker->setPosition(convertToNodeSpace(groundSprite->convertToWorldSpace(local)));
    playerMarker->setFlippedX(player->getFacing() < 0);
}

void GameMap::draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags)
{
    if (shown) {
        // The circle is drawn afresh each frame; without clearing, the earlier ones would pile up.
        pulse->clear();
        const double now = ax::utils::getTimeInSeconds();
        // The fraction of the current second drives the pulse: at 0.25 the radius is 7.5 and the
        // opacity 0.75, and each new second starts again from a point.
        const auto f = float(now - std::floor(now));
        const ax::Vec2 centre =
            playerMarker->getPosition() + ax::Vec2(0.0f, 0.5f * ax_util::getScaledHeight(playerMarker));
        pulse->drawCircle(centre, 30.0f * f, 0.0f, 20, false, ax::Color4F(0.0f, 0.0f, 0.0f, 1.0f - f), 1.0f);
    }
    ax::Node::draw(renderer, transform, flags);
}

}
