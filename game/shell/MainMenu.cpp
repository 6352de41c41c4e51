/*
 * Runs the title screen: a backdrop with passing crows, the logo, a news panel and one form area
 * that the play menu and the forms take in turn. A page starts with beginMenu, which empties the
 * area and records the page in currentMenu, then adds its fields and buttons. Submitting checks
 * the fields, calls showBusy and passes the texts to the game manager; the server form stores a
 * setting instead. Answers arrive through the listener methods, and showError uses currentMenu to
 * rebuild the form above its message. onEnter shows the first page and starts update.
 */
#include "shell/MainMenu.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "2d/Menu.h"
#include "2d/MenuItemLabel.h"
#include "2d/ParticleSmoke.h"
#include "2d/ProgressTimer.h"
#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "base/actions/DelayTime.h"
#include "base/actions/EaseExponentialOut.h"
#include "base/actions/FadeIn.h"
#include "base/actions/MoveBy.h"
#include "base/actions/MoveTo.h"
#include "base/actions/RepeatForever.h"
#include "base/actions/RotateBy.h"
#include "base/actions/Sequence.h"
#include "base/actions/Spawn.h"
#include "base/Configuration.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "gui/MultiLabel.h"
#include "gui/Panel.h"
#include "gui/SpriteButton.h"
#include "gui/TabsBar.h"
#include "gui/TextField.h"
#include "platform/Application.h"
#include "platform/RenderView.h"
#include "platform/UserDefault.h"
#include "render/CavernRenderer.h"
#include "renderer/TextureCache.h"
#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "base/NodeHelpers.h"
#include "spine/SkeletonAnimation.h"
#include "ui/EditBox.h"
#include "ui/Label.h"
#include "world/SpineManager.h"

namespace kelvor {

namespace {

constexpr const char* kMusicKey = "musicEnabled";
constexpr const char* kGatewayKey = "gatewayServer";
constexpr const char* kSmallFont = "console+hd.fnt";
constexpr const char* kBigFont = "menu.fnt";
// Posts after the eighth are dropped by showNews, which keeps the row of tabs short.
constexpr size_t kMaxNews = 8;
// A field's own limit of 20 characters would cut addresses and reset tokens short.
constexpr int kMaxEmailLength = 254;
constexpr int kMaxTokenLength = 128;
const ax::Color3B kMusicOn(209, 157, 34);
const ax::Color3B kMusicOff(96, 96, 96);
const ax::Color3B kYellow(255, 220, 10);
const ax::Color3B kDarkBrown(40, 20, 1);

// The nine frames that spell the game's name in the logo.
constexpr const char* kLogoLetters[] = {"logo-1", "logo-2", "logo-3", "logo-4", "logo-5",
                                        "logo-6", "logo-7", "logo-8", "logo-9"};

// Uniform in [0, 1) from the top 24 bits of the shared generator.
float uniformRandom()
{
    // A float holds 24 bits exactly, so the largest result is 16777215 / 16777216 and cannot round
    // up to 1.
    return float(ax::getRandomEngine()() >> 8) / 16777216.0f;
}

// One turn per second until stopped. Callers stop the gear's earlier actions first, because two
// relative rotations running together would add up.
ax::Action* spinForever()
{
    return ax::RepeatForever::create(ax::RotateBy::create(1.0f, 360.0f));
}

// Wraps a label as a clickable item. A null action is allowed and makes the click do nothing,
// which serves for the blank spacer line in the play menu.
ax::MenuItem* menuItem(ax::Node* label, std::function<void()> action)
{
    ax::MenuItemLabel* item = ax::MenuItemLabel::create(label);
    // The action may rebuild the menu that holds the item; the item outlives the activation.
    item->setCallback([action = std::move(action)](ax::Object* sender) {
        if (!action)
            return;
        sender->retain();
        action();
        // autorelease balances the retain but puts the drop off until the pool is drained, so the
        // code that invoked the callback still has a live item when it returns.
        sender->autorelease();
    });
    return item;
}

}

// Returns null when init fails. Otherwise the menu is autoreleased, so the caller has to add it to
// a parent or retain it before the pool is next drained.
MainMenu* MainMenu::create()
{
    auto* menu = new MainMenu();
    if (!menu->init()) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

MainMenu::~MainMenu()
{
    // Balances the retain in init. init can return before the gear is made, and create then
    // deletes the menu, hence the test.
    if (gear)
        gear->release();
}

bool MainMenu::init()
{
    if (!Node::init())
        return false;
    gameManager = GameManager::getInstance();
    musicEnabled = ax::UserDefault::getInstance()->getBoolForKey(kMusicKey, true);

    // Missing artwork leaves its place empty; the engine has logged the frame or font.
    gear = ax::Sprite::createWithSpriteFrameName("icons/gear");
    // The other methods use gear without a null test, so an empty sprite stands in for a missing
    // frame.
    if (!gear)
        gear = ax::Sprite::create();
    // The gear moves in and out of formArea. Without this reference, clearing the area in
    // beginMenu would free it while the member still points to it.
    gear->retain();
    progressDial = ax::ProgressTimer::create(ax::Sprite::createWithSpriteFrameName("icons/gear"));
    if (progressDial) {
        progressDial->setAnchorPoint({0.0f, 0.0f});
        progressDial->setVisible(false);
        // As a child of the gear, set at its lower left corner, the dial covers the same frame and
        // travels with it. showBusy hides it until showProgress receives a fraction.
        gear->addChildWithZOrder(progressDial, 1);
    }

    versionLabel = MultiLabel::create("console-shadow+hd.fnt", fmt::format("{} v{} ({})", "kelvor",
                                                                          GameManager::kClientVersion,
                                                                          GameManager::kProtocolVersion));
    if (versionLabel) {
        versionLabel->setAlignment(ax::TextHAlignment::RIGHT, versionLabel->getVerticalAlignment());
        versionLabel->setLineSpacing(5.0f);
        versionLabel->setAnchorPoint({1.0f, 0.0f});
        versionLabel->setScale(0.5f);
        addChildWithZOrder(versionLabel, 4);
    }

    background = ax::Node::create();
    addChild(background);
    backdrop = CavernRenderer::create(nullptr);
    backdrop->setColors(ax::Color3B(40, 21, 46), ax::Color3B(230, 181, 255));
    backdrop->updateColors(1.0f);
    background->addChild(backdrop);

    // Holds the frame, the pipe, the steam and the form area, so updateLayout moves and scales
    // them as one. The z orders inside put the steam (1) behind the pipe (2), the frame (5) above
    // both and the form (6) on top.
    title = ax::Node::create();
    title->setAnchorPoint({1.0f, 0.0f});
    addChildWithZOrder(title, 3);
    if (ax::Sprite* frame = ax::Sprite::createWithSpriteFrameName("title/frame")) {
        frame->setAnchorPoint({1.0f, 0.0f});
        frame->setPositionXY(198.0f, -104.0f);
        frame->setScale(0.85f);
        title->addChildWithZOrder(frame, 5);
        // Made only together with the frame, because it copies the frame's position and scale to
        // line up with it.
        if (ax::Sprite* pipe = ax::Sprite::createWithSpriteFrameName("title/pipe")) {
            pipe->setAnchorPoint({1.0f, 0.0f});
            pipe->setPosition(frame->getPosition());
            pipe->setScale(frame->getScale());
            title->addChildWithZOrder(pipe, 2);
        }
    }
    if (ax::ParticleSmoke* steam = ax::ParticleSmoke::createWithTotalParticles(100)) {
        if (ax::Texture2D* texture = getDirector()->getTextureCache()->addImage("steam-4.png"))
            steam->setTexture(texture);
        steam->setEndColor(ax::Color4F(0.0f, 0.0f, 0.0f, 0.0f));
        steam->setAnchorPoint({1.0f, 0.0f});
        steam->setPositionXY(-50.0f, 805.0f);
        steam->setScale(1.3f);
        title->addChildWithZOrder(steam, 1);
    }

    logo = ax::SpriteBatchNode::createWithFile("title.png", 29);
    if (logo) {
        logo->setAnchorPoint({0.0f, 1.0f});
        logo->setScale(0.6f);
        addChildWithZOrder(logo, 20);
        for (const char* letter : kLogoLetters) {
            ax::Sprite* sprite = ax::Sprite::createWithSpriteFrameName(fmt::format("title/{}", letter));
            if (!sprite)
                continue;
            sprite->setAnchorPoint(logo->getAnchorPoint());
            // Letters start transparent at a common place; onEnter fades them in and spreads them
            // out.
            sprite->setOpacity(0);
            logo->addChild(sprite);
        }
    }

    musicToggle = SpriteButton::create("buttons/music");
    if (musicToggle) {
        musicToggle->setAnchorPoint({1.0f, 1.0f});
        musicToggle->setScale(0.6f);
        musicToggle->setColor(musicEnabled ? kMusicOn : kMusicOff);
        musicToggle->onClick = [this] { toggleMusic(); };
        addChildWithZOrder(musicToggle, 4);
    }

    newsPanel = ax::Node::create();
    newsPanel->setContentSize(ax::Size(600.0f, 350.0f));
    newsPanel->setAnchorPoint({0.0f, 0.0f});
    // Hidden until updateLayout, which decides by the width of the window whether there is room
    // for the news.
    newsPanel->setVisible(false);
    addChild(newsPanel);

    formArea = ax::Node::create();
    formArea->setAnchorPoint({0.0f, 0.0f});
    formArea->setContentSize(ax::Size(535.5f, 374.0f));
    formArea->setPositionXY(-475.5f, 166.0f);
    title->addChildWithZOrder(formArea, 6);
    return true;
}

// The flag flips first because the stored value, the playback and the button colour are all taken
// from it. init reads the stored value at the next start, so the choice holds even when there is
// no audio manager.
void MainMenu::toggleMusic()
{
    musicEnabled = !musicEnabled;
    ax::UserDefault::getInstance()->setBoolForKey(kMusicKey, musicEnabled);
    if (AudioManager* audio = AudioManager::getInstance()) {
        if (musicEnabled)
            audio->playTitleMusic();
        else
            audio->stopMusic();
    }
    if (musicToggle)
        musicToggle->setColor(musicEnabled ? kMusicOn : kMusicOff);
}

void MainMenu::onEnter()
{
    Node::onEnter();
    showPlayMenu();
    // The closure holds this and the listener is not tied to the node's lifetime, so the pointer
    // is kept for onExit to remove it.
    resizeListener = getEventDispatcher()->addCustomEventListener("glview_window_resized",
                                                                  [this](ax::EventCustom*) { updateLayout(); });
    // Three opening flights with their own height, size and delay. The last argument is the z
    // order, so the third and largest crow passes in front of the others.
    flyCharacter("crow", "auto", "glide", {0.0f, 0.65f}, {1.0f, 0.55f}, 0.35f, 1.5f, 5.0f, 0);
    flyCharacter("crow", "auto", "flap", {0.0f, 0.5f}, {1.0f, 0.55f}, 0.4f, 1.0f, 7.0f, 1);
    flyCharacter("crow", "auto", "flap", {0.0f, 0.365f}, {0.85f, 1.0f}, 0.5f, 1.0f, 4.0f, 2);
    // The longest opening flight ends after 1 + 7 = 8 seconds, so the sky is empty for about six
    // seconds before update sends the next crow.
    nextCrowTime = ax::utils::getTimeInSeconds() + 14.0;
    // A negative side makes the next crow start at the right edge; update flips the sign after
    // that.
    crowSide = -1.0f;
    if (logo) {
        int index = 0;
        for (ax::Node* letter : logo->getChildren()) {
            letter->setOpacity(0);
            // Letters share the half-second delay and the 5 second slide but differ in fade and
            // distance: index 0 fades in over 1 second and stays in place, index 8 takes 9 seconds
            // and slides 80 units. A letter whose frame was missing has no child here, so the
            // following ones close the gap.
            auto* appear = ax::Spawn::createWithTwoActions(
                ax::FadeIn::create(float(index + 1)),
                ax::EaseExponentialOut::create(ax::MoveBy::create(5.0f, ax::Vec2(10.0f * float(index), 0.0f))));
            letter->runAction(ax::Sequence::createWithTwoActions(ax::DelayTime::create(0.5f), appear));
            ++index;
        }
    }
    if (musicEnabled)
        if (AudioManager* audio = AudioManager::getInstance())
            audio->playTitleMusic();
    // The listener reports changes of size only, so the first placement has to be made here.
    updateLayout();
    scheduleUpdate();
}

void MainMenu::onExit()
{
    if (resizeListener) {
        getEventDispatcher()->removeEventListener(resizeListener);
        resizeListener = nullptr;
    }
    Node::onExit();
}

// Above a width of 1024 the title shrinks to 0.7 and moves to the right, which leaves the left
// side to the logo and the news. At 1024 or below it stands near the centre at full size and both
// are hidden. With an origin of 0, a width of 1536 puts the title at x = 1386, and a width of 1024
// at x = 722.
void MainMenu::updateLayout()
{
    const ax::Vec2 origin = getDirector()->getVisibleOrigin();
    const ax::Size size = getDirector()->getVisibleSize();
    const bool wide = size.width > 1024.0f;
    backdrop->setPosition(origin);
    backdrop->setContentSize(size);
    if (versionLabel)
        versionLabel->setPositionXY(origin.x + size.width - 10.0f, origin.y + 10.0f);
    title->setPositionXY(wide ? origin.x + size.width - 150.0f : origin.x + size.width / 2.0f + 210.0f, origin.y);
    title->setScale(wide ? 0.7f : 1.0f);
    if (logo) {
        logo->setPositionXY(origin.x + 40.0f, origin.y + size.height - 40.0f);
        logo->setVisible(wide);
    }
    newsPanel->setPositionXY(origin.x + 80.0f, origin.y + size.height - 300.0f);
    newsPanel->setVisible(wide);
    if (musicToggle)
        musicToggle->setPositionXY(origin.x + size.width - 10.0f, origin.y + size.height - 10.0f);
}

// Sends a looping figure across the background. start and end are fractions of the design size,
// and the path is lengthened by 80 units at both ends so that the figure enters and leaves outside
// the picture. On 1536 by 864, a flight from {0, 0.65} to {1, 0.55} runs from about (-80, 570) to
// (1616, 467). An unknown skeleton is skipped without an error.
void MainMenu::flyCharacter(const std::string& skeleton, const std::string& skin, const std::string& animation,
                            const ax::Vec2& start, const ax::Vec2& end, float scale, float delay, float duration,
                            int32_t z)
{
    spine::SkeletonData* data = SpineManager::getInstance()->getSkeletonData(skeleton);
    if (!data)
        return;
    // Used when there is no render view to ask for the design size.
    ax::Size size(1536.0f, 864.0f);
    if (const ax::RenderView* view = getDirector()->getRenderView())
        size = view->getDesignResolutionSize();
    ax::Vec2 direction = end - start;
    direction.normalize();
    auto* character = spine::SkeletonAnimation::createWithData(data);
    if (!character)
        return;
    character->setSkin(skin);
    character->addAnimation(0, animation, true);
    character->setPositionXY(start.x * size.width - 80.0f * direction.x, start.y * size.height - 80.0f * direction.y);
    character->setScale(scale);
    // Leftward flights mirror the figure. This has to follow setScale, which sets both axes and
    // would undo the mirroring.
    if (direction.x < 0.0f)
        character->setScaleX(-character->getScaleX());
    const ax::Vec2 target(end.x * size.width + 80.0f * direction.x, end.y * size.height + 80.0f * direction.y);
    // This sequence is the character's one action, and update takes a character without running
    // actions as landed. The delay counts as running, so a waiting figure is not removed early.
    character->runAction(ax::Sequence::createWithTwoActions(ax::DelayTime::create(delay),
                                                            ax::MoveTo::create(duration, target)));
    background->addChildWithZOrder(character, z);
}

void MainMenu::update(float)
{
    const double now = ax::utils::getTimeInSeconds();
    if (now >= nextCrowTime) {
        // A hidden menu skips the flight but still moves the time and the side on, so no flights
        // pile up for the moment it is shown again.
        if (isVisible()) {
            const float x0 = crowSide < 0.0f ? 1.0f : 0.0f;
            // Separate statements fix the order of the draws, since C++ leaves the evaluation
            // order of function arguments open.
            const float r1 = uniformRandom();
            const float r2 = uniformRandom();
            const float r3 = uniformRandom();
            const float r4 = uniformRandom();
            // The start height lies between 0.1 and 0.9, so a draw of 0.5 gives 0.5. The end
            // height covers the full range, the scale runs from 0.5 to 0.55 and the flight takes 5
            // to 6 seconds.
            flyCharacter("crow", "auto", "flap", {x0, 0.1f + (0.9f - 0.1f) * r1}, {1.0f - x0, r2},
                         0.5f + (0.55f - 0.5f) * r3, 0.0f, 5.0f + r4, 0);
        }
        // The next flight follows in 10 to 20 seconds and comes from the other side.
        nextCrowTime = now + 10.0 + 10.0 * double(uniformRandom());
        crowSide = -crowSide;
    }
    // Landed figures are gathered first because removing a child changes the list being walked.
    // The cast keeps the backdrop, which is a child of the same node, out of the removal.
    std::vector<ax::Node*> landed;
    for (ax::Node* child : background->getChildren())
        if (dynamic_cast<spine::SkeletonAnimation*>(child) && child->getNumberOfRunningActions() == 0)
            landed.push_back(child);
    for (ax::Node* child : landed)
        child->removeFromParentAndCleanup(true);
}

bool MainMenu::isLoading() const
{
    // The gear's parent doubles as the busy flag: showBusy attaches the gear to formArea, and
    // beginMenu detaches it by clearing the area.
    return gear->getParent() != nullptr;
}

void MainMenu::showProgress(const std::string& text, float fraction)
{
    progressText = text;
    // Looked up by tag instead of kept as a member, because clearing the form area destroys the
    // label.
    auto* status = dynamic_cast<MultiLabel*>(formArea->getChildByTag(kStatusTag));
    if (!status) {
        status = MultiLabel::create(kSmallFont, " ");
        if (!status)
            return;
        status->setPositionXY(gear->getPositionX(), gear->getPositionY() - ax_util::getScaledHeight(gear) + 25.0f);
        status->setColor(kYellow);
        formArea->addChildWithTag(status, 10, kStatusTag);
    }
    status->setString(text);
    if (fraction < 0.0f)
        return;
    progressFraction = fraction;
    if (progressDial) {
        progressDial->setVisible(true);
        progressDial->setPercentage(fraction * 100.0f);
    }
    gear->setColor(ax::Color3B(128, 128, 128));
    gear->stopAllActions();
    if (fraction >= 1.0f)
        gear->runAction(spinForever());
    else
        gear->setRotation(0.0f);
}

// Turns the current form into a waiting page. Buttons and menus are hidden and the rest is dimmed,
// but nothing of the form is destroyed, which matters because this is called from the callbacks of
// those same widgets.
void MainMenu::showBusy()
{
    for (ax::Node* child : formArea->getChildren()) {
        if (dynamic_cast<ax::Menu*>(child) || dynamic_cast<SpriteButton*>(child))
            child->setVisible(false);
        else
            child->setOpacity(127);
    }
    if (progressDial)
        progressDial->setVisible(false);
    // The gear may still hang in the area from an earlier call, and a node must not be added while
    // it has a parent. The reference taken in init keeps it alive in between.
    gear->removeFromParentAndCleanup(true);
    const ax::Size& area = formArea->getContentSize();
    gear->setPositionXY(area.width / 2.0f, area.height / 2.0f);
    gear->setRotation(0.0f);
    gear->setScale(0.65f);
    gear->setColor(ax::Color3B::WHITE);
    gear->stopAllActions();
    formArea->addChildWithZOrder(gear, 10);
    gear->runAction(spinForever());
}

// Replaces the whole panel with the new posts, so an empty list leaves it blank. Visibility is
// left to updateLayout. Positions run downwards from the panel's origin, which makes the y values
// negative.
void MainMenu::showNews(const std::vector<NewsPost>& posts)
{
    newsPanel->removeAllChildrenWithCleanup(true);
    if (posts.empty())
        return;
    ax::Label* header = ax::Label::createWithBMFont(kBigFont, "News", ax::TextHAlignment::LEFT, 0);
    if (!header)
        return;
    header->setAnchorPoint({0.0f, 1.0f});
    header->setScale(0.43355f);
    newsPanel->addChild(header);
    // The header hangs from y = 0 by its top edge, so this is the y of its lower edge, from which
    // the tabs and the posts are measured.
    const float a = header->getPositionY() - ax_util::getScaledHeight(header);
    TabsBar* tabs = TabsBar::create();
    tabs->setAnchorPoint({0.0f, 0.0f});
    tabs->setDotScale(0.5f);
    tabs->setPositionXY(-7.0f, a - 35.0f);
    newsPanel->addChild(tabs);
    const size_t count = std::min(posts.size(), kMaxNews);
    for (size_t i = 0; i < count; ++i) {
        const NewsPost& post = posts[i];
        ax::Node* container = ax::Node::create();
        container->setAnchorPoint({0.0f, 0.0f});
        newsPanel->addChild(container);
        MultiLabel* heading = MultiLabel::create(kSmallFont, post.title);
        MultiLabel* date = MultiLabel::create(kSmallFont, post.publishedAt);
        MultiLabel* content = MultiLabel::create(kSmallFont, post.content);
        if (!heading || !date || !content)
            continue;
        for (MultiLabel* label : {heading, date, content}) {
            label->setAnchorPoint({0.0f, 1.0f});
            container->addChild(label);
        }
        date->setPositionY(-(ax_util::getScaledHeight(heading) + 4.0f));
        date->setScale(0.75f);
        date->setColor(ax::Color3B(159, 172, 89));
        content->setMaxLineWidth(ax_util::getScaledWidth(newsPanel) - 25.0f);
        // The date's scale has to be set before this line, because its scaled height decides where
        // the content begins.
        content->setPositionY(date->getPositionY() - (ax_util::getScaledHeight(date) + 19.0f));
        content->setScale(0.8f);
        content->setColor(ax::Color3B(212, 212, 212));
        // A single post needs no tabs and sits 15 units below the header. Several posts become
        // tabs and start 35 + 15 = 50 units below it, which leaves room for the tab bar.
        if (count == 1) {
            container->setPositionY(a - 15.0f);
        } else {
            container->setPositionY(tabs->getPositionY() - 15.0f);
            tabs->addTab(container);
        }
    }
}

// Common start of the pages. Clearing the area destroys the old widgets, so pointers to earlier
// fields are invalid afterwards, and it also detaches the gear, which ends the busy state.
void MainMenu::beginMenu(Menu menu)
{
    // Indexed by Menu, so the order must match the enum and a new value needs an entry here.
    static const char* const names[] = {"play menu", "login form", "registration form", "server form",
                                        "forgot-password form", "reset-password form", "help menu"};
    if (menu != PLAY)
        ax::logInfo("{}[MainMenu] Showing the {}\n", names[menu]);
    currentMenu = menu;
    errorText.clear();
    formArea->removeAllChildrenWithCleanup(true);
}

// Finds fields among the direct children of formArea; a field nested deeper would be missed.
std::vector<TextField*> MainMenu::getTextFields() const
{
    std::vector<TextField*> fields;
    for (ax::Node* child : formArea->getChildren())
        if (auto* field = dynamic_cast<TextField*>(child))
            fields.push_back(field);
    return fields;
}

// Stacks a field below previous, or at the top of the form when that is null. The first field's
// top is at 374 - 15 = 359; if it is 60 high its y is 299, and the next one starts at 289. Returns
// null when the field cannot be made, so callers test their fields before using them.
TextField* MainMenu::addTextField(const std::string& caption, const std::string& hint, TextField* previous)
{
    const float top = previous ? previous->getPositionY() - 10.0f : formArea->getContentSize().height - 15.0f;
    TextField* field = TextField::create(kSmallFont);
    if (!field)
        return nullptr;
    field->setCaption(caption);
    field->setTextColor(kYellow);
    field->setHint(hint);
    field->setWidth(formArea->getContentSize().width - 40.0f);
    // Undoes the scaling of the form for the border: at a cumulative scale of 0.7 the factor is
    // about 1.43. A scale of 0 would divide by zero, so 1 is used then.
    const float scale = ax_util::getCumulativeScale(formArea);
    field->getBorder()->setBorderScale(scale > 0.0f ? 1.0f / scale : 1.0f);
    // Caption, hint and width are set by now, so the height read on the next line fits them.
    field->updateLayout();
    field->setPositionXY(25.0f, top - field->getContentSize().height);
    formArea->addChild(field);
    // The first field takes the focus, so the player can type at once.
    if (!previous)
        field->setFocused(true);
    return field;
}

// Adds the button that returns to the play menu and, when caption is given, a confirming one that
// runs action. With an empty caption the first button reads "Okay" instead of "Cancel" and action
// is ignored.
void MainMenu::addFormButtons(const std::string& caption, std::function<void()> action)
{
    SpriteButton* back = SpriteButton::createWithBackground("title/cancel-button-back", "title/cancel-button-border", true);
    if (!back)
        return;
    back->onClick = [this] { showPlayMenu(); };
    if (back->caption)
        back->caption->setString(caption.empty() ? "Okay" : "Cancel");
    back->setAnchorPoint({0.0f, 0.0f});
    back->setPositionXY(30.0f, 40.0f);
    back->setScale(0.75f);
    ax_util::runColorPulse(back, ax::Color3B(205, 205, 205), back->getColor(), 1.0f);
    formArea->addChildWithZOrder(back, 1);
    if (caption.empty())
        return;
    SpriteButton* ok = SpriteButton::createWithBackground("title/ok-button-back", "title/ok-button-border", true);
    if (!ok)
        return;
    ok->onClick = std::move(action);
    if (ok->caption) {
        ok->caption->setString(caption);
        ok->caption->setPositionXY(ok->getContentSize().width / 2.0f - 10.0f, ok->getContentSize().height / 2.0f);
    }
    ok->setAnchorPoint({0.0f, 0.0f});
    // Placed directly against the right edge of the back button, whose scale must already be set
    // for this width to be right.
    ok->setPositionXY(back->getPositionX() + ax_util::getScaledWidth(back), back->getPositionY());
    ok->setScale(0.75f);
    const ax::Color3B green(100, 232, 100);
    ok->setColor(green);
    ax_util::runColorPulse(ok, ax::Color3B(50, 182, 50), green, 1.0f);
    formArea->addChildWithZOrder(ok, 1);
}

// Tests for empty texts only; a field with nothing but spaces counts as filled. The submit actions
// return without a message when this fails.
bool MainMenu::allFilled(const std::vector<TextField*>& fields)
{
    return std::all_of(fields.begin(), fields.end(), [](TextField* field) { return !field->getText().empty(); });
}

// Return moves the focus from one field to the next and submits on the last; a form with a single
// field submits at once. The order of the vector is the order of the focus, so it should follow
// the layout.
void MainMenu::chainReturn(const std::vector<TextField*>& fields, const std::function<void()>& submit)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i + 1 < fields.size()) {
            TextField* next = fields[i + 1];
            fields[i]->onReturnKey = [next] { next->setFocused(true); };
        } else {
            fields[i]->onReturnKey = submit;
        }
    }
}

// Collects the items from top to bottom and then aligns them as one column. What is offered
// depends on the stored user: a name gives Play and Log out, an empty name gives New Player and
// Log in. A label that cannot be made leaves its item out.
void MainMenu::addPlayItems()
{
    std::vector<ax::MenuItem*> items;
    auto big = [&](const char* text, float scale, std::function<void()> action) {
        if (ax::Label* label = ax::Label::createWithBMFont(kBigFont, text, ax::TextHAlignment::LEFT, 0)) {
            label->setScale(scale);
            items.push_back(menuItem(label, std::move(action)));
        }
    };
    // Returns the new item so that the caller can change it later, or null when the label fails.
    auto small = [&](const char* text, const ax::Color3B& color, std::function<void()> action) -> ax::MenuItem* {
        MultiLabel* label = MultiLabel::create(kSmallFont, text);
        if (!label)
            return nullptr;
        label->setColor(color);
        items.push_back(menuItem(label, std::move(action)));
        return items.back();
    };
    auto click = [] {
        if (AudioManager* audio = AudioManager::getInstance())
            audio->playClick();
    };
    if (!gameManager->getCurrentUser().userName.empty()) {
        big("Play", 0.9f, [this, click] {
            click();
            showBusy();
            gameManager->resumeSession();
        });
        big("Log out", 0.6f, [this, click] {
            click();
            gameManager->logout();
            // The items depend on the current user, so the page has to be rebuilt after the
            // logout.
            showPlayMenu();
        });
    } else {
        big("New Player", 0.7f, [this, click] {
            click();
            showRegistrationMenu();
        });
        big("Log in", 0.6f, [this, click] {
            click();
            showLoginMenu();
        });
    }
    small(" ", ax::Color3B::WHITE, nullptr);
    small("Help", kDarkBrown, [this, click] {
        click();
        showHelpMenu();
    });
    small("Change server", kDarkBrown, [this, click] {
        click();
        showServerMenu();
    });
    small("Forgot password?", kDarkBrown, [this, click] {
        click();
        showForgotPasswordMenu();
    });
    float raise = 0.0f;
    if (gameManager->isUpdateAvailable()) {
        ax::MenuItem* update = small("New update available!", kYellow, nullptr);
        if (update) {
            ax::Node* label = static_cast<ax::MenuItemLabel*>(update)->getLabel();
            ax_util::runColorPulse(label, ax::Color3B(216, 178, 8), kYellow, 1.0f);
            // Set afterwards because the callback needs the label, which exists only once the item
            // is made. It replaces the wrapper from menuItem and does not keep the item alive, so
            // it must not rebuild the menu.
            update->setCallback([this, click, label](ax::Object*) {
                click();
                openLink("releasePageUrl");
                // Stops the running pulse before starting a new one, so that two do not work on
                // the same colour.
                label->stopAllActions();
                ax_util::runColorPulse(label, ax::Color3B(216, 178, 8), kYellow, 1.0f);
            });
            // The extra line makes the centred column longer, so it is lifted by a third of that
            // line's height: 30 units give about 10.
            raise = 0.333f * ax_util::getScaledHeight(update);
        }
    }
    ax::Menu* menu = ax::Menu::createWithItems(items);
    menu->alignItemsVerticallyWithPadding(10.0f);
    const ax::Size& area = formArea->getContentSize();
    menu->setPositionXY(area.width / 2.0f, area.height / 2.0f + raise);
    formArea->addChild(menu);
}

void MainMenu::showPlayMenu()
{
    beginMenu(PLAY);
    const User user = gameManager->getCurrentUser();
    if (user.userName.empty())
        ax::logInfo("{}[MainMenu] Play menu: no stored user\n");
    else
        ax::logInfo("{}[MainMenu] Play menu: playing as {}\n", user.userName);
    addPlayItems();
}

void MainMenu::showLoginMenu()
{
    beginMenu(LOGIN);
    TextField* name = addTextField("Username", "", nullptr);
    TextField* password = addTextField("Password", "", name);
    if (!name || !password)
        return;
    password->setPasswordMode(true);
    // The closure holds plain pointers to the fields, which stay valid only as long as this form
    // is on screen.
    auto submit = [this, name, password] {
        if (!allFilled({name, password}))
            return;
        // Copies, so the texts survive if an answer rebuilds the form while the login call is
        // still running.
        const std::string user = name->getText();
        const std::string secret = password->getText();
        // Comes before the request: an answer given during the call rebuilds the page, and a later
        // showBusy would cover that page with the gear.
        showBusy();
        gameManager->login(user, secret);
    };
    chainReturn({name, password}, submit);
    addFormButtons("Login", submit);
}

// Asks for a name alone; no password is collected or passed on here.
void MainMenu::showRegistrationMenu()
{
    beginMenu(REGISTRATION);
    TextField* name = addTextField("Username", "Your in-game name. You can use letters, numbers, dashes and periods.",
                                   nullptr);
    if (!name)
        return;
    auto submit = [this, name] {
        if (!allFilled({name}))
            return;
        const std::string user = name->getText();
        showBusy();
        gameManager->registerPlayer(user);
    };
    chainReturn({name}, submit);
    addFormButtons("Go", submit);
}

void MainMenu::showForgotPasswordMenu()
{
    beginMenu(FORGOT_PASSWORD);
    TextField* email = addTextField("Email",
                                    "If your account exists you will receive an e-mail with a token that can be used "
                                    "to reset your password on the next screen.",
                                    nullptr);
    if (!email)
        return;
    email->getEditBox()->setMaxLength(kMaxEmailLength);
    auto submit = [this, email] {
        if (!allFilled({email}))
            return;
        // Kept in the menu so that the reset form can leave out its address field.
        rememberedEmail = email->getText();
        showBusy();
        gameManager->sendForgotPasswordRequest(rememberedEmail);
    };
    chainReturn({email}, submit);
    addFormButtons("Go", submit);
}

// Builds two or three fields. With a remembered address, email stays null, which makes the token
// field the first one: it moves to the top and takes the focus.
void MainMenu::showResetPasswordMenu()
{
    beginMenu(RESET_PASSWORD);
    // Without a request from this run the address is asked for here.
    TextField* email = rememberedEmail.empty() ? addTextField("Email", "", nullptr) : nullptr;
    TextField* token = addTextField("Password Reset Token", "", email);
    TextField* password = addTextField("New Password", "", token);
    if (!token || !password)
        return;
    password->setPasswordMode(true);
    token->getEditBox()->setMaxLength(kMaxTokenLength);
    if (email)
        email->getEditBox()->setMaxLength(kMaxEmailLength);
    std::vector<TextField*> fields = {token, password};
    if (email)
        fields.insert(fields.begin(), email);
    auto submit = [this, fields, email, token, password] {
        if (!allFilled(fields))
            return;
        // Without an address field the remembered one is read at the time of submitting.
        const std::string address = email ? email->getText() : rememberedEmail;
        const std::string code = token->getText();
        const std::string secret = password->getText();
        showBusy();
        gameManager->sendResetPasswordRequest(address, code, secret);
    };
    chainReturn(fields, submit);
    addFormButtons("Go", submit);
}

void MainMenu::showServerMenu()
{
    beginMenu(SERVER);
    const std::string current(ax::UserDefault::getInstance()->getStringForKey(kGatewayKey, kDefaultGateway));
    TextField* server = addTextField("Server", "NOTE: Only connect to servers that you trust.\nThe game must be restarted after saving.", nullptr);
    if (!server)
        return;
    server->setHintColor(ax::Color3B(255, 0, 0));
    server->getEditBox()->setMaxLength(128);
    server->setText(current);
    auto submit = [this, server, current] {
        const std::string entered = server->getText();
        // An empty or unchanged address is ignored, so nothing is stored and no restart is asked
        // for.
        if (entered.empty() || entered == current)
            return;
        ax::UserDefault::getInstance()->setStringForKey(kGatewayKey, entered);
        // showError also serves for this notice. It rebuilds the server form, which reads the
        // setting again and so shows the new address.
        showError("Saved! Please restart the game for your change to take effect.");
    };
    chainReturn({server}, submit);
    addFormButtons("Save", submit);
}

// The address comes from the user settings, not from the code. A key without a value leaves the
// click without effect apart from the log line.
void MainMenu::openLink(const char* settingKey)
{
    const std::string url(ax::UserDefault::getInstance()->getStringForKey(settingKey, ""));
    if (url.empty()) {
        ax::logInfo("{}[MainMenu] No link is set under {}\n", settingKey);
        return;
    }
    ax::Application::getInstance()->openURL(url);
}

void MainMenu::showHelpMenu()
{
    beginMenu(HELP);
    // With no caption this adds the single button that leads back to the play menu.
    addFormButtons("", nullptr);
    struct Link {
        const char* icon;
        const char* caption;
        const char* settingKey;
    };
    static const Link links[] = {
        {"icons/tutorials", "Tutorials", "tutorialsUrl"},
        {"icons/forums", "Forums", "forumsUrl"},
        {"icons/problem", "Problems", "problemsUrl"},
    };
    const ax::Size& area = formArea->getContentSize();
    float x = 100.0f;
    for (const Link& link : links) {
        SpriteButton* button = SpriteButton::create(link.icon);
        if (!button)
            continue;
        button->setAnchorPoint({0.5f, 0.0f});
        button->setPositionXY(x, area.height - 135.0f);
        if (button->caption) {
            button->caption->setString(link.caption);
            button->caption->setColor(kYellow);
            button->caption->setPositionXY(button->getContentSize().width / 2.0f, -15.0f);
        }
        // The callback runs after this method has returned, so it takes the pointer to the literal
        // instead of a reference to the loop variable.
        const char* key = link.settingKey;
        button->onClick = [this, key] { openLink(key); };
        formArea->addChild(button);
        // Buttons stand at x = 100, 260.65 and 421.3. The step is skipped when a button cannot be
        // made, so no gap is left.
        x += 0.3f * area.width;
    }
}

// Rebuilds a page from its enum value, which is how showError restores the form it interrupted. A
// new Menu value needs a case here, or the old page would stay on screen.
void MainMenu::showMenu(Menu menu)
{
    switch (menu) {
    case LOGIN:
        showLoginMenu();
        break;
    case REGISTRATION:
        showRegistrationMenu();
        break;
    case SERVER:
        showServerMenu();
        break;
    case FORGOT_PASSWORD:
        showForgotPasswordMenu();
        break;
    case RESET_PASSWORD:
        showResetPasswordMenu();
        break;
    case HELP:
        showHelpMenu();
        break;
    case PLAY:
        showPlayMenu();
        break;
    }
}

void MainMenu::onSignedIn()
{
    // The page itself is left alone, so the gear goes on turning. An error that comes later then
    // opens a plain message page instead of the sign-in form.
    currentMenu = PLAY;
}

// Ends the busy state and shows the text. On a form, the form is rebuilt, which resets what was
// typed, and the message goes below its lowest field. From the play menu, a bare page with an
// "Okay" button takes its place and the message starts at y = 359 - 10 = 349.
void MainMenu::showError(const std::string& text)
{
    float y = formArea->getContentSize().height - 15.0f;
    if (currentMenu != PLAY) {
        showMenu(currentMenu);
        for (TextField* field : getTextFields())
            y = std::min(y, field->getPositionY());
    } else {
        beginMenu(PLAY);
        addFormButtons("", nullptr);
    }
    // Set after the page is rebuilt, because beginMenu clears it.
    errorText = text;
    ax::logInfo("{}[MainMenu] {}\n", ax::clipForLog(text));
    MultiLabel* message = MultiLabel::create(kSmallFont, text);
    if (!message)
        return;
    message->setMaxLineWidth(formArea->getContentSize().width - 30.0f);
    message->setColor(ax::Color3B(255, 200, 0));
    message->setAnchorPoint({0.0f, 1.0f});
    message->setPositionXY(30.0f, y - 10.0f);
    formArea->addChild(message);
}

}
