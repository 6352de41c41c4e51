/*
 * Shows a column of group buttons on the right and the zones of the latest answer as icons on the
 * left. A button click goes through search(), which either opens another level of buttons or sends
 * a query; the answer comes back later through showResults(), which replaces the icons. A timer
 * compares the cursor with the icons and keeps the nearest one highlighted, and a touch acts on
 * that icon rather than on the touch position. The highlighted pointer is not owned, so it is
 * cleared whenever icons are removed or start to leave.
 */
#include "gui/windows/TeleportPanel.h"

#include <cmath>

#include "2d/sprites/Sprite.h"
#include "base/Director.h"
#include "base/Random.h"
#include "base/actions/CallFuncN.h"
#include "base/actions/DelayTime.h"
#include "base/actions/EaseIn.h"
#include "base/actions/FadeIn.h"
#include "base/actions/FadeOut.h"
#include "base/actions/FadeTo.h"
#include "base/actions/MoveBy.h"
#include "base/actions/Sequence.h"
#include "base/actions/Spawn.h"
#include "base/events/Touch.h"
#include "gui/DefaultInputManager.h"
#include "gui/GameGui.h"
#include "gui/MultiLabel.h"
#include "gui/SpriteButton.h"
#include "gui/windows/TeleportIcon.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"
#include "world/GameConfig.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

constexpr const char* kSearchCaption = "Search";
constexpr const char* kUpdateKey = "update";
const ax::Color3B kCaptionTint(255, 240, 50);
const ax::Color3B kFolderTint(250, 200, 10);

// Ends an action sequence by taking the node out of its parent, so a departing icon needs no
// further bookkeeping.
ax::CallFuncN* removeSelf()
{
    return ax::CallFuncN::create([](ax::Node* self) { self->removeFromParent(); });
}

// A folder's caption and entries: the first entry of its map.
bool folderOf(const ax::Value& group, std::string& caption, const ax::Value** entries)
{
    // Entries after the first are ignored. On success the returned pointer refers into the group
    // itself, so it is valid only as long as that value lives.
    if (group.getType() != ax::Value::Type::MAP || group.asValueMap().empty())
        return false;
    const auto& first = *group.asValueMap().begin();
    caption = first.first;
    *entries = &first.second;
    return true;
}

}

TeleportPanel* TeleportPanel::create()
{
    auto* panel = new TeleportPanel();
    if (!panel->initPanel()) {
        delete panel;
        return nullptr;
    }
    panel->autorelease();
    return panel;
}

TeleportPanel::~TeleportPanel()
{
    // The buttons in the map carry a reference of their own, which removing the child nodes does
    // not give back.
    releaseGroupButtons();
}

bool TeleportPanel::initPanel()
{
    if (!Node::init() || !initWithStyle("v2-transparent/brass"))
        return false;
    const ax::Size window = ax::Director::getInstance()->getWindowSize();
    setAnchorPoint(ax::Vec2(0.5f, 0.5f));
    setPosition(ax::Vec2(window.width / 2.0f, window.height / 2.0f));
    setContentSize(ax::Size(window.width - 200.0f, window.height - 50.0f));
    setFillTexture("map-background.png", 212);
    icons = ax::Node::create();
    addChildWithZOrder(icons, 1);
    buttons = ax::Node::create();
    buttons->setAnchorPoint(ax::Vec2(1.0f, 1.0f));
    // Group buttons hang from this point, 40 units in from the top right corner, and stack towards
    // negative y.
    buttons->setPosition(ax::Vec2(getContentSize().width - 40.0f, getContentSize().height - 40.0f));
    addChildWithZOrder(buttons, 1);
    pointer = ax::Sprite::createWithSpriteFrameName("icons/triangle-up");
    // An empty sprite stands in when the frame is missing, because the other methods use the
    // pointer without a null check.
    if (!pointer)
        pointer = ax::Sprite::create();
    pointer->setRotation(-90.0f);
    pointer->setScale(0.4f);
    pointer->setColor(ax::Color3B(57, 50, 36));
    pointer->setOpacity(0);
    addChildWithZOrder(pointer, 1);
    return true;
}

void TeleportPanel::onEnter()
{
    Panel::onEnter();
    // Twenty checks a second are enough for highlighting. The key lets onExit() stop exactly this
    // timer, so nothing runs while the panel is outside the scene.
    scheduleCallbackWithInterval([this](float dt) { update(dt); }, 0.05f, kUpdateKey);
}

void TeleportPanel::onExit()
{
    unscheduleKey(kUpdateKey);
    Panel::onExit();
}

const ax::ValueVector& TeleportPanel::topLevel() const
{
    // Static because the result is returned by reference and must outlive the call when there is
    // no configuration.
    static const ax::ValueVector none;
    const GameConfig* config = GameConfig::getCurrent();
    return config ? ax_util::getValueVector(config->getConfiguration(), "zone search v2", none) : none;
}

void TeleportPanel::open(void* block)
{
    teleporter = block;
    pointer->setOpacity(0);
    // Forgetting the last query makes the next answer place the pointer again, even if it is for
    // the same group.
    currentQuery.clear();
    depth = 0;
    showGroups({});
    // Must be dropped before the icons go, or the next update would call into a removed icon.
    highlighted = nullptr;
    if (emptyLabel) {
        emptyLabel->removeFromParent();
        emptyLabel = nullptr;
    }
    icons->removeAllChildren();
    setVisible(true);
    // The panel opens with no icons and fills once the answer to this first query arrives.
    if (GameGui* gui = GameGui::getCurrent(); gui && gui->getZone())
        gui->getZone()->send(kZoneSearchMessage, ax::ValueVector{ax::Value(kPopularQuery)});
}

void TeleportPanel::releaseGroupButtons()
{
    // Balances the retain() in createGroupButton().
    for (const auto& [caption, button] : groupButtons)
        button->release();
    groupButtons.clear();
}

void TeleportPanel::showGroups(const ax::ValueVector& groups)
{
    buttons->removeAllChildren();
    releaseGroupButtons();
    if (groups.empty())
        depth = 0;
    // A copy, because it is cut to size and extended below while the configuration must stay as it
    // is.
    ax::ValueVector shown = groups.empty() ? topLevel() : groups;
    if (shown.size() > kMaxGroupButtons)
        shown.resize(kMaxGroupButtons);
    // An empty value stands for "Back". It is added after the cut, so it is never lost: a folder
    // of 30 entries gives 24 buttons, then Back, then Exit.
    if (!groups.empty())
        shown.emplace_back();
    float y = 0.0f;
    for (const ax::Value& group : shown) {
        SpriteButton* button = createGroupButton(group);
        if (!button)
            continue;
        button->setPosition(ax::Vec2(0.0f, y));
        // Skipped groups do not get here and so leave no gap in the column.
        y -= ax_util::getScaledHeight(button) + 16.0f;
    }
    SpriteButton* exit = SpriteButton::create("buttons/brass");
    if (!exit)
        return;
    if (exit->caption) {
        exit->caption->setString("Exit");
        exit->caption->setColor(kCaptionTint);
    }
    exit->setColor(ax::Color3B(150, 50, 10));
    exit->setAnchorPoint(ax::Vec2(1.0f, 1.0f));
    exit->setPosition(ax::Vec2(0.0f, y));
    exit->setName("Exit");
    // Closing goes through the display instead of hiding the panel here.
    exit->onClick = [] {
        if (GameGui* gui = GameGui::getCurrent())
            gui->deactivateZoneTeleport();
    };
    buttons->addChild(exit);
}

SpriteButton* TeleportPanel::createGroupButton(const ax::Value& group)
{
    std::string caption;
    ax::Color3B tint = kFolderTint;
    const ax::Value* entries = nullptr;
    if (group.getType() == ax::Value::Type::STRING) {
        caption = GameGui::capServerText(group.asString());
        tint = ax::Color3B::WHITE;
    } else if (group.getType() == ax::Value::Type::NONE) {
        // Clicking it hands the empty value to search(), which takes it for neither a query nor a
        // folder and so returns to the top level, however deep the player is.
        caption = "Back";
    } else if (!folderOf(group, caption, &entries)) {
        // An empty map or a value of another type gets no button.
        return nullptr;
    }
    SpriteButton* button = SpriteButton::create("buttons/brass");
    if (!button)
        return nullptr;
    button->setAnchorPoint(ax::Vec2(1.0f, 1.0f));
    if (button->caption) {
        button->caption->setString(caption);
        button->caption->setColor(kCaptionTint);
    }
    button->setColor(tint);
    button->setName(caption);
    // The group is captured by value, since the list it came from is a local copy in showGroups().
    button->onClick = [this, group] { search(group); };
    buttons->addChild(button);
    button->retain();
    // With duplicate captions the later button takes the map entry and the earlier one loses its
    // extra reference, though it stays on screen as a child.
    if (auto found = groupButtons.find(caption); found != groupButtons.end())
        found->second->release();
    groupButtons[caption] = button;
    return button;
}

SpriteButton* TeleportPanel::getGroupButton(const std::string& caption) const
{
    const auto found = groupButtons.find(caption);
    return found == groupButtons.end() ? nullptr : found->second;
}

void TeleportPanel::search(const ax::Value& group)
{
    if (group.getType() == ax::Value::Type::STRING) {
        const std::string query = group.asString();
        // This caption is reserved: a group with this text does nothing when clicked.
        if (query == kSearchCaption)
            return;
        if (SpriteButton* button = getGroupButton(query))
            button->startSpinner();
        // The old icons leave at once, without waiting for the answer.
        clearTeleporterInterface(true);
        if (GameGui* gui = GameGui::getCurrent(); gui && gui->getZone())
            gui->getZone()->send(kZoneSearchMessage, ax::ValueVector{ax::Value(query)});
        return;
    }
    // A folder or Back replaces the buttons, so the pointer no longer marks any of them.
    pointer->runAction(ax::FadeOut::create(0.5f));
    currentQuery.clear();
    std::string caption;
    const ax::Value* entries = nullptr;
    // Folders deeper than the limit open the top level again, so a hostile tree cannot nest the panel forever.
    if (folderOf(group, caption, &entries) && depth < kMaxGroupDepth && entries->getType() == ax::Value::Type::VECTOR) {
        ++depth;
        showGroups(entries->asValueVector());
        return;
    }
    showGroups({});
}

void TeleportPanel::showResults(const std::string& query, const std::vector<ZoneSearchResult>& results)
{
    // Repeated here because answers can arrive without a preceding click, as after open().
    clearTeleporterInterface(true);
    const ax::Size size = getContentSize();
    // Left of the middle, which keeps the ring away from the buttons.
    const ax::Vec2 centre(size.width * 0.4f, size.height * 0.5f);
    const size_t count = std::min(results.size(), kMaxResults);
    for (size_t i = 0; i < count; ++i) {
        TeleportIcon* icon = TeleportIcon::create(results[i]);
        if (!icon)
            continue;
        icons->addChild(icon);
        ax::Vec2 target = centre;
        if (i > 0) {
            // The first result sits in the centre and the others share the full circle. With five
            // results the ring angles are 0, 90, 180 and 270 degrees, which puts the four icons at
            // the corners of a box reaching 0.175 of the width and 0.2375 of the height from the
            // centre.
            const float angle = count > 1 ? float(i - 1) / float(count - 1) * 360.0f : 0.0f;
            const ax::Vec2 ring = ax_util::rotateVector(ax::Vec2(1.0f, -1.0f), angle);
            target += ax::Vec2(ring.x * size.width * 0.175f, ring.y * size.height * 0.2375f);
        }
        icon->flyIn(target);
    }
    if (SpriteButton* button = getGroupButton(query)) {
        button->stopSpinner();
        // For a repeated query the pointer is already in place and does not blink.
        if (query != currentQuery) {
            // A button's position is its top right corner, so its full width plus 30 leads to the
            // left of it and half its height down to its middle.
            pointer->setPosition(buttons->getPosition() + button->getPosition() -
                ax::Vec2(ax_util::getScaledWidth(button) + 30.0f, ax_util::getScaledHeight(button) * 0.5f));
            pointer->setOpacity(0);
            pointer->runAction(ax::FadeIn::create(0.5f));
        }
    }
    if (count == 0) {
        emptyLabel = MultiLabel::create("console+hd.fnt", GameGui::kNoWorldsFound);
        if (emptyLabel) {
            emptyLabel->setColor(ax::Color3B::BLACK);
            emptyLabel->setPosition(centre);
            emptyLabel->setOpacity(0);
            emptyLabel->runAction(ax::FadeIn::create(0.5f));
            addChildWithZOrder(emptyLabel, kContentZOrder);
        }
    }
    // Stored last, as the comparison above needs the previous query.
    currentQuery = query;
}

void TeleportPanel::clearTeleporterInterface(bool animated)
{
    highlighted = nullptr;
    if (!animated) {
        if (emptyLabel)
            emptyLabel->removeFromParent();
        emptyLabel = nullptr;
        icons->removeAllChildren();
        return;
    }
    if (emptyLabel) {
        ax_util::fadeOutAndRemove(emptyLabel, 0.5f);
        emptyLabel = nullptr;
    }
    // Leaving icons stay children until their own actions remove them, so this loop does not
    // change the list it walks. Those already on their way out are passed over and keep their
    // timing.
    for (ax::Node* child : icons->getChildren()) {
        auto* icon = dynamic_cast<TeleportIcon*>(child);
        if (!icon || !icon->isActive())
            continue;
        const float duration = ax::random(1.0f, 1.2f);
        // Otherwise an unfinished flight towards the ring would pull against the move to the left.
        icon->stopAllActions();
        icon->runAction(ax::Spawn::create({ax::FadeTo::create(duration, 0),
            ax::EaseIn::create(ax::MoveBy::create(duration, ax::Vec2(-150.0f, 0.0f)), 0.4f),
            ax::Sequence::create({ax::DelayTime::create(duration), removeSelf()})}));
        // From here on the icon can be neither highlighted nor touched, although it remains
        // visible for 1.0 to 1.2 seconds.
        icon->setActive(false);
    }
}

std::vector<TeleportIcon*> TeleportPanel::getActiveIcons() const
{
    std::vector<TeleportIcon*> shown;
    for (ax::Node* child : icons->getChildren())
        if (auto* icon = dynamic_cast<TeleportIcon*>(child); icon && icon->isActive())
            shown.push_back(icon);
    return shown;
}

void TeleportPanel::update(float dt)
{
    Panel::update(dt);
    if (!ax_util::isVisibleInHierarchy(this))
        return;
    const DefaultInputManager* input = DefaultInputManager::getCurrent();
    // The cursor is converted into the icons' own space, where their positions can be compared
    // with it directly.
    if (input)
        highlightNearest(icons->convertToNodeSpace(input->getCursorPosition()));
}

void TeleportPanel::highlightNearest(const ax::Vec2& point)
{
    TeleportIcon* nearest = nullptr;
    float best = kHighlightDistance;
    for (TeleportIcon* icon : getActiveIcons()) {
        // Measured from a point 20 right of and 20 above the icon's origin: for an icon at (60,
        // 50) and a cursor at (100, 100) the offset is (-20, -30), a distance of about 36, within
        // the limit of 75.
        const float distance = (icon->getPosition() + ax::Vec2(20.0f, 20.0f) - point).length();
        // The first candidate may lie exactly on the limit; after that only a strictly nearer one
        // wins, so on a tie the earlier icon is kept.
        if (distance <= best && (!nearest || distance < best)) {
            nearest = icon;
            best = distance;
        }
    }
    // Without this the scale action would restart on each timer tick.
    if (nearest == highlighted)
        return;
    if (highlighted)
        highlighted->setHighlighted(false);
    if (nearest)
        nearest->setHighlighted(true);
    highlighted = nearest;
}

bool TeleportPanel::onTouchInside(ax::Touch*)
{
    // Uses what the last timer tick found, and reports the touch as unhandled when no icon was
    // near the cursor.
    if (!highlighted)
        return false;
    highlighted->activate();
    return true;
}

}
