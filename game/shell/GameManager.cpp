/*
 * Drives a run from the title menu into a zone and back. A sign-in over HTTP at the gateway yields
 * a server address; update loads the remaining sprite sheets one per frame and then opens the TCP
 * link. Commands from the server wait in a queue that runCommands walks; configure builds the zone
 * and enterGame shows it. A deadline guards the time between connecting and entering. The ways out
 * of a zone go through reset, which closes the link and empties the queue, while its callers put
 * the menu and overlay right.
 */
#include "shell/GameManager.h"

#include <GLFW/glfw3.h>
#include <fmt/format.h>

#include <initializer_list>
#include <utility>

#include "2d/LayerColor.h"
#include "2d/RenderTexture.h"
#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Clock.h"
#include "base/Director.h"
#include "base/events/EventListenerCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/scheduling/Scheduler.h"
#include "base/actions/FadeTo.h"
#include "base/Log.h"
#include "base/actions/RepeatForever.h"
#include "base/actions/RotateBy.h"
#include "platform/Application.h"
#include "platform/RenderViewImpl.h"
#include "platform/UserDefault.h"
#include "network/Uri.h"
#include "platform/linux/DataProtection.h"
#include "gui/DefaultInputManager.h"
#include "render/WorldRenderer.h"
#include "shell/AssetManager.h"
#include "base/AudioManager.h"
#include "shell/commands/GameCommand.h"
#include "shell/HttpFetcher.h"
#include "shell/MainMenu.h"
#include "base/NodeHelpers.h"
#include "shell/ServerAddress.h"
#include "shell/TcpClient.h"
#include "base/ValueHelpers.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/SpineManager.h"
#include "world/WorldZone.h"
namespace kelvor {

namespace {

// Set by getInstance and cleared by the destructor; it does not add a reference of its own beyond
// the one getInstance leaves.
GameManager* instance = nullptr;
constexpr const char* kDefaultGateway = "http://127.0.0.1:5001";
// Topmost, OK button, no icon.
constexpr int32_t kTopmostOkBox = 256;
// Puts the overlay above the menu and the zone, which are added without an order of their own.
constexpr int32_t kOverlayZOrder = 80;

using Members = std::initializer_list<std::pair<const char*, std::string>>;

// An object of string members in the given order.
rapidjson::Document makeBody(Members members)
{
    // Values are copied into the document, but names are only referenced, so they must outlive it;
    // string literals do.
    rapidjson::Document document;
    document.SetObject();
    auto& allocator = document.GetAllocator();
    for (const auto& [name, value] : members)
        document.AddMember(rapidjson::StringRef(name), rapidjson::Value(value.c_str(), value.size(), allocator),
                           allocator);
    return document;
}

// Gives null when the value is no object, the member is missing or it is not a string, so callers
// need one check. The result points into the object and is valid only as long as that is.
const rapidjson::Value* stringMember(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsString() ? &found->value : nullptr;
}

// Takes the stored length, so a zero character inside the text does not cut it short. The value
// must be a string.
std::string text(const rapidjson::Value& value)
{
    return std::string(value.GetString(), value.GetStringLength());
}

}

GameManager* GameManager::getInstance()
{
    if (instance)
        return instance;
    // Registered before init runs, so what init builds can reach the manager.
    instance = new GameManager();
    if (!instance->init()) {
        delete instance;
        instance = nullptr;
        return nullptr;
    }
    // The autorelease gives up the reference from new and the retain adds one that stays. The
    // owner releases that one; later calls return the pointer without adding another.
    instance->autorelease();
    instance->retain();
    return instance;
}

GameManager* GameManager::getExistingInstance()
{
    return instance;
}

bool GameManager::init()
{
    if (!Node::init())
        return false;
    // The menu needs these sheets at once; the world's sheets only go into the queue below.
    if (!AssetManager::loadEssentialAssets()) {
        ax::messageBox("Failed to load base game assets.\nThe application will close.", "Error", kTopmostOkBox);
        return false;
    }
    sheetQueue.assign(AssetManager::gameAssets.begin(), AssetManager::gameAssets.end());
    // The game runs without sound when there is no audio manager, hence the null checks wherever
    // audio is used.
    audio = AudioManager::getInstance();
    if (audio)
        addChild(audio);
    readGateway();
    // Built before the client info is requested, because replies go to the menu when no other
    // listener is set.
    menu = MainMenu::create();
    if (!menu)
        return false;
    addChild(menu);
    updateAvailable = false;
    requestClientInfo();
    player = Player::create(this);
    // The player and the input manager are not children of this node, so it holds its own
    // reference to each until the destructor.
    player->retain();
    input = DefaultInputManager::create(this);
    input->retain();
    hookCursorEnter();
    tcpClient = new TcpClient();
    tcpClient->autorelease();
    tcpClient->retain();
    ax::logInfo("{}[GameManager] Current user: {}\n", getCurrentUser().userName);
    scheduleUpdate();
    // Commands run from their own scheduled callback, apart from update.
    scheduleCallback([this](float) { runCommands(); }, "runCommands");
    resetListener = getEventDispatcher()->addCustomEventListener(ax::Director::EVENT_RESET,
                                                                 [this](ax::EventCustom*) { releaseScene(); });
    return true;
}

void GameManager::releaseScene()
{
    // The director drops every listener right after this one.
    resetListener = nullptr;
    // Frees the nodes that menu, zone and overlay point to, unless someone else holds them, so the
    // three pointers are cleared next.
    removeAllChildrenWithCleanup(true);
    menu = nullptr;
    zone = nullptr;
    overlay = nullptr;
    SpineManager::destroyInstance();
}

GameManager::~GameManager()
{
    instance = nullptr;
    // Null after releaseScene, when the director has taken care of the listener itself.
    if (resetListener)
        getEventDispatcher()->removeEventListener(resetListener);
    releaseCommands();
    if (tcpClient)
        tcpClient->release();
    if (config)
        config->release();
    if (player)
        player->release();
    if (input)
        input->release();
    SpineManager::destroyInstance();
    AudioManager::destroyInstance();
}

void GameManager::hookCursorEnter()
{
    // Without a desktop window there is nothing to hook, and the event is simply not sent.
    auto* view = dynamic_cast<ax::RenderViewImpl*>(ax::Director::getInstance()->getRenderView());
    if (!view || !view->getWindow())
        return;
    // GLFW takes a plain function pointer, so the lambda captures nothing and reaches the
    // dispatcher through the director.
    glfwSetCursorEnterCallback(view->getWindow(), [](GLFWwindow*, int entered) {
        // Listeners get a pointer to this local and must read it during the dispatch.
        bool inside = entered != 0;
        ax::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("cursorEnteredWindow", &inside);
    });
}

void GameManager::update(float dt)
{
    // A long stall counts as one frame of at most kMaxFrameTime, for the zone and the audio as
    // well as for elapsedTime.
    dt = std::min(dt, kMaxFrameTime);
    Node::update(dt);
    // One sheet per frame keeps the progress display moving. The link opens in the same frame as
    // the last sheet; a sheet that fails clears connectPending and leaves the queue filled, so no
    // connect follows.
    if (connectPending) {
        loadNextAsset();
        if (sheetQueue.empty()) {
            connectPending = false;
            connectTcpClient();
        }
    }
    tcpClient->update();
    checkConfigurationTime();
    if (zone && zone->getState() == WorldZone::ACTIVE)
        zone->update(dt);
    if (audio)
        audio->update(dt);
    elapsedTime += dt;
}

void GameManager::connectTcpClient()
{
    // The clock counts nanoseconds, as the division by 1'000'000'000 in the log lines shows. The
    // deadline is set before connecting, so the time the connect takes counts too.
    configurationDeadline = ax::Director::getInstance()->getClock().now() + kConfigurationTimeLimit;
    configured = false;
    tcpClient->connect(serverHost, serverPort);
}

void GameManager::checkConfigurationTime()
{
    // Zero means that nothing is being waited for.
    if (configurationDeadline == 0 || ax::Director::getInstance()->getClock().now() < configurationDeadline)
        return;
    // The flag only chooses the log line; the player sees the same error either way.
    if (configured)
        ax::logWarn("{}[GameManager] The game server did not let the player into the zone within {} s; disconnecting\n",
                    kConfigurationTimeLimit / 1'000'000'000);
    else
        ax::logWarn("{}[GameManager] No configuration from the game server within {} s; disconnecting\n",
                    kConfigurationTimeLimit / 1'000'000'000);
    // Also sets the deadline to zero, so the timeout fires once.
    reset();
    returnToMenuWith(kNoConfigurationError);
}

void GameManager::returnToMenuWith(const std::string& reason)
{
    // Not a zone change any more: the player is back at the title screen.
    player->setChangingZone(false);
    zoneChangeRetries = 0;
    // A delayed sign-in that is still waiting would otherwise pull the player out of the menu.
    ax::Director::getInstance()->getScheduler()->unscheduleKey("zoneChangeRetry", this);
    hideOverlay();
    menu->showPlayMenu();
    // An empty reason brings the menu back without an error, for callers that report it
    // themselves.
    if (!reason.empty())
        menu->showError(reason);
    menu->setVisible(true);
}

void GameManager::queueCommand(GameCommand* command)
{
    uint64_t cost = command->getDecodedBytes();
    // An empty queue takes a command of any size, so one that is larger than the budget alone can
    // still run.
    if (!commandQueue.empty() && queuedDecodedBytes + cost > kCommandQueueBudget) {
        ax::logError("{}[GameManager] Server commands exceed the queue's {} MiB budget; disconnecting\n",
                     kCommandQueueBudget >> 20);
        // The command is refused before it is retained, and the lost link is then handled as any
        // other disconnect.
        tcpClient->disconnect();
        onSocketDisconnected();
        return;
    }
    // Priority commands form a block at the front, in order of arrival. With P1, P2, N1 queued, a
    // new P3 goes before N1 and a new N2 goes to the end.
    if (command->isPriority()) {
        auto position = commandQueue.begin();
        while (position != commandQueue.end() && (*position)->isPriority())
            ++position;
        commandQueue.insert(position, command);
    } else {
        commandQueue.push_back(command);
    }
    // The queue's own reference, given back by runCommands when the command is done or by
    // releaseCommands.
    command->retain();
    queuedDecodedBytes += cost;
}

void GameManager::runCommands()
{
    // By index: a command may reset the manager, which empties the queue under the walk.
    for (size_t i = 0; i < commandQueue.size();) {
        GameCommand* command = commandQueue[i];
        // Keeps the command alive through the checks below even if its own execute empties the
        // queue.
        command->retain();
        command->execute();
        bool done = command->isDone();
        // After a reset the slot is gone or holds something else, and the queue's reference and
        // byte count are already settled.
        bool stillQueued = i < commandQueue.size() && commandQueue[i] == command;
        if (done && stillQueued) {
            // The next command moves into this slot, so the index stays. A command that is not
            // done keeps its place and runs again on the next walk.
            commandQueue.erase(commandQueue.begin() + ptrdiff_t(i));
            // The minimum keeps the count from dropping below zero.
            queuedDecodedBytes -= std::min(queuedDecodedBytes, command->getDecodedBytes());
            command->release();
        } else if (stillQueued) {
            ++i;
        }
        command->release();
    }
    // Done after the walk, when no command is running whose queue the reset would empty.
    if (kickEndsLink)
        endKickedLink();
}

void GameManager::endKickedLink()
{
    kickEndsLink = false;
    ax::logInfo("{}[GameManager] Leaving the game server after a kick\n");
    // onKick has already set the play menu and its message, so only the overlay and visibility are
    // left to do.
    reset();
    hideOverlay();
    menu->setVisible(true);
}

void GameManager::releaseCommands()
{
    for (GameCommand* command : commandQueue)
        command->release();
    commandQueue.clear();
    // Must go to zero with the queue, or the budget would count commands that no longer exist.
    queuedDecodedBytes = 0;
}

void GameManager::loadNextAsset()
{
    if (sheetQueue.empty())
        return;
    const size_t count = AssetManager::gameAssets.size();
    // Sheets already loaded before this call. For the first of 25 it is 0 and the bar goes to 1/25
    // = 0.04; for the last it is 24, the bar reaches 1.0 and the text becomes "Configuring...".
    const size_t loaded = count - sheetQueue.size();
    std::string_view sheet = sheetQueue.front();
    if (!AssetManager::loadAssets(std::span<const std::string_view>(&sheet, 1))) {
        // The sheet stays at the front of the queue, so the next sign-in starts again with it.
        connectPending = false;
        menu->showError(fmt::format("Oops! Failed to load asset:\n{}", sheet));
        return;
    }
    sheetQueue.erase(sheetQueue.begin());
    float fraction = float(loaded + 1) / float(count);
    std::string text = sheetQueue.empty() ? std::string("Configuring...")
                                          : fmt::format("Loading texture {} of {}...", loaded, count);
    menu->showProgress(text, fraction);
}

void GameManager::configure(const ax::ValueMap& configuration)
{
    // The wait goes on until the server lets the player in; a repeated configuration in the zone starts none.
    if (!zone || zone->getState() != WorldZone::ACTIVE) {
        configurationDeadline = ax::Director::getInstance()->getClock().now() + kConfigurationTimeLimit;
        configured = true;
    }
    // Comes before the menu is hidden, because the overlay takes a picture of the menu as it is
    // drawn now. An overlay left from a reconnect is kept.
    showOverlay(false);
    menu->setVisible(false);
    // Configuration and zone are made once and reused; a later configuration only reaches the
    // audio manager.
    if (!config) {
        config = GameConfig::create(configuration);
        config->retain();
    }
    if (!zone) {
        zone = WorldZone::create(this);
        if (zone) {
            zone->setUp();
            // Drawn only while the player is in it, so the title screen is never hidden behind it.
            zone->setVisible(false);
            addChild(zone);
        }
    }
    static const ax::ValueMap noAudio;
    if (audio)
        audio->configure(ax_util::getValueMap(configuration, "audio", noAudio));
}

void GameManager::enterGame(const std::string& title)
{
    ax::logInfo("{}[GameManager] Entering game\n");
    // The player is in, so the deadline ends and a later zone change gets its full number of
    // retries.
    configurationDeadline = 0;
    zoneChangeRetries = 0;
    int32_t others = 0;
    if (zone) {
        zone->enter();
        zone->setVisible(true);
        others = zone->getOtherPlayerCount();
    }
    input->enterGame();
    // With 1 other player the text reads "1 other player.", with 3 "3 other players."; without a
    // zone the count stays 0.
    std::string text = others == 0 ? std::string("You are alone at the moment.")
                                   : fmt::format("You are joining {} other player{}.", others, others >= 2 ? "s" : "");
    ax::ValueMap alert;
    alert["t"] = ax::Value(title);
    alert["t2"] = ax::Value(std::move(text));
    // Type 6 goes out as "bigAlert", so this call from within notify does not come back here.
    notify(6, ax::Value(std::move(alert)));
}

void GameManager::notify(uint32_t type, const ax::Value& value)
{
    auto dispatch = [this, &value](const char* name) {
        // The event takes a pointer to non-const data, so each dispatch gets its own copy, which
        // lives only until the dispatch returns.
        ax::Value copy = value;
        getEventDispatcher()->dispatchCustomEvent(name, &copy);
    };
    // Types 3 and 4 differ only in colour, white and yellow. Type 333 carries the title for
    // entering the zone, and unknown types are ignored.
    switch (type) {
    case 1:
        dispatch("alert");
        break;
    case 3:
        player->showFloatingText(value.asString(), ax::Color3B(255, 255, 255), true, false);
        break;
    case 4:
        player->showFloatingText(value.asString(), ax::Color3B(255, 229, 30), true, false);
        break;
    case 6:
        dispatch("bigAlert");
        break;
    case 10:
        dispatch("accomplishmentAlert");
        break;
    case 333:
        enterGame(value.asString());
        break;
    default:
        break;
    }
}

void GameManager::onKick(const std::string& message, bool reconnect)
{
    // Only marks the zone change and covers the screen. The new sign-in follows when the link
    // drops and onSocketDisconnected finds the mark.
    if (reconnect) {
        // A kick that ends the link wins over one that asks for a reconnect in the same breath.
        if (kickEndsLink)
            return;
        ax::logInfo("{}[GameManager] Kick wants reconnect: {}\n", ax::clipForLog(message));
        showOverlay(true);
        player->setChangingZone(true);
        return;
    }
    menu->showPlayMenu();
    menu->showError(message);
    // The server may keep the link open; the zone is left all the same. Not from inside the running command,
    // whose queue a reset empties.
    player->setChangingZone(false);
    // runCommands sees this after its walk and calls endKickedLink.
    kickEndsLink = true;
}

void GameManager::onSocketDisconnected(const std::string& reason)
{
    // Worked out before reset, which makes the zone leave; used for the log line alone.
    const char* stateName = "none";
    if (zone) {
        switch (zone->getState()) {
        case WorldZone::INACTIVE:
            stateName = "inactive";
            break;
        case WorldZone::ACTIVE:
            stateName = "active";
            break;
        case WorldZone::LEAVING:
            stateName = "leaving";
            break;
        }
    }
    ax::logInfo("{}[GameManager] ===== Socket disconnected (zone state: {}) =====\n", stateName);
    // The link is gone whether or not the zone was entered: nothing it queued runs any more.
    reset();
    if (player->isChangingZone()) {
        // Tells a server that could not be reached from one that accepted and then ended the link.
        // The first case waits before the next sign-in and, once given up, shows the connect error
        // itself.
        const bool serverAway = reason == TcpClient::kConnectFailedError;
        if (!rejoinAfterZoneChange(serverAway))
            returnToMenuWith(serverAway ? reason : std::string(kZoneChangeFailedError));
        return;
    }
    // A connect that failed or broke while signing in or loading ends the menu's busy state too.
    hideOverlay();
    // The reason is shown only if the menu was busy; a link lost at another time leads back to the
    // menu without a message.
    if (menu->isLoading()) {
        menu->showPlayMenu();
        if (!reason.empty())
            menu->showError(reason);
    }
    menu->setVisible(true);
}

// The sign-in after the server ended the link comes at once; while the server cannot be reached, the
// next ones wait, so a dead server is not hammered. Every sign-in counts until the player is in a zone, so
// a server that sends each arrival away again is given up as well.
bool GameManager::rejoinAfterZoneChange(bool serverAway)
{
    auto rejoin = [this](float) {
        // The zone change may have been given up meanwhile.
        if (!player->isChangingZone())
            return;
        // Read when the sign-in happens, so a delayed one uses the session stored by then.
        User user = getCurrentUser();
        loginWithToken(user.userName, user.token);
    };
    if (zoneChangeRetries >= kMaxZoneChangeRetries) {
        ax::logWarn("{}[GameManager] The game server stayed away for the zone change; giving up\n");
        return false;
    }
    // enterGame and returnToMenuWith set the count back to zero.
    ++zoneChangeRetries;
    if (serverAway)
        ax_util::scheduleOnce(rejoin, this, kZoneChangeRetryDelay, "zoneChangeRetry");
    else
        rejoin(0.0f);
    // True says that a sign-in was started or scheduled, not that it worked; a failure arrives
    // later in failSignIn.
    return true;
}

// Ends the current game: runs what has priority, leaves the zone, closes the link and drops the
// queue. It leaves the menu and the overlay as they are, so each caller decides what the player
// sees next.
void GameManager::reset()
{
    ax::logInfo("{}[GameManager] reset\n");
    // Priority commands still take effect, the others are dropped unrun. They are collected with a
    // reference of their own first, since executing one may change the queue.
    std::vector<GameCommand*> priority;
    for (GameCommand* command : commandQueue)
        if (command->isPriority()) {
            command->retain();
            priority.push_back(command);
        }
    for (GameCommand* command : priority) {
        command->execute();
        command->release();
    }
    player->reset();
    if (zone) {
        zone->leave();
        zone->setVisible(false);
    }
    input->exitGame();
    tcpClient->disconnect();
    configurationDeadline = 0;
    // Cleared after the priority commands, because a kick handled among them could set it again.
    kickEndsLink = false;
    releaseCommands();
    if (audio)
        audio->stopAmbience();
}

void GameManager::backToMenu()
{
    reset();
    hideOverlay();
    menu->showPlayMenu();
    menu->setVisible(true);
}

void GameManager::showOverlay(bool withGear)
{
    // An overlay on screen stays as it is, so asking for the gear later does not add one.
    if (overlay)
        return;
    overlay = ax::Node::create();
    addChildWithZOrder(overlay, kOverlayZOrder);
    ax::Director* director = ax::Director::getInstance();
    const ax::Size window = director->getWindowSize();
    // The layers from back to front are black, the snapshot, the blue tint and the gear. The black
    // layer covers the scene even if no snapshot could be made.
    overlay->addChildWithZOrder(ax::LayerColor::createWithColor(ax::Color4B(0, 0, 0, 255)), 0);
    // Before the first configuration there is no zone to show, so the menu stands behind a reconnect too.
    ax::Node* source = withGear && zone ? static_cast<ax::Node*>(zone->getWorldRenderer()) : menu;
    if (ax::RenderTexture* snapshot = snapshotOf(source, window))
        overlay->addChildWithZOrder(snapshot, 1);
    ax::LayerColor* tint = ax::LayerColor::createWithColor(ax::Color4B(0, 0, 50, 255));
    tint->setOpacity(0);
    // Fades from clear to 128 of 255, about half, in three seconds.
    tint->runAction(ax::FadeTo::create(3.0f, 128));
    overlay->addChildWithZOrder(tint, 2);
    if (!withGear)
        return;
    ax::Sprite* gear = ax::Sprite::createWithSpriteFrameName("icons/gear");
    // Without the sprite frame the overlay still does its work, just with no gear.
    if (!gear)
        return;
    gear->setPosition(ax::Vec2(window.width / 2.0f, window.height / 2.0f));
    gear->setScale(0.75f);
    gear->runAction(ax::RepeatForever::create(ax::RotateBy::create(1.0f, 360.0f)));
    overlay->addChildWithZOrder(gear, 3);
}

ax::RenderTexture* GameManager::snapshotOf(ax::Node* source, const ax::Size& window)
{
    // Below 1 the cast to whole pixels would give a texture of size 0.
    if (!source || window.width < 1.0f || window.height < 1.0f)
        return nullptr;
    ax::RenderTexture* snapshot = ax::RenderTexture::createWithFormat(
        int32_t(window.width), int32_t(window.height), ax::backend::PixelFormat::RGB8);
    if (!snapshot)
        return nullptr;
    // Left at the origin: the texture's sprite already sits at the texture's centre.
    snapshot->beginWithClear(0.0f, 0.0f, 0.0f, 0.0f);
    source->visitSelf();
    snapshot->end();
    // Drawn now, so the snapshot holds the source as it was and not as the next frame leaves it.
    ax::Director::getInstance()->getRenderer()->render();
    return snapshot;
}

void GameManager::hideOverlay()
{
    if (!overlay)
        return;
    // The pointer is cleared along with the node, because showOverlay takes null to mean that none
    // is up.
    overlay->removeFromParent();
    overlay = nullptr;
}

void GameManager::readGateway()
{
    gateway = std::string(ax::UserDefault::getInstance()->getStringForKey("gatewayServer", kDefaultGateway));
    ax::logInfo("{}[GameManager] Gateway server: {}\n", ax::network::urlForLog(gateway));
}

void GameManager::fetchClientInfo()
{
    // Reads the setting again, so a gateway changed since the start is used for this and later
    // requests.
    readGateway();
    requestClientInfo();
}

void GameManager::requestClientInfo()
{
    auto* settings = ax::UserDefault::getInstance();
    std::string releaseUrl(settings->getStringForKey("releaseInfoUrl", ""));
    // The release check is optional and independent of the news request; either may fail without
    // stopping the other. Both callbacks hold a bare pointer to the manager, which must still
    // exist when a reply comes.
    if (!releaseUrl.empty())
        http::get(releaseUrl, [this](const std::string& error, const rapidjson::Document& reply) {
            handleReleaseInfo(error, reply);
        });
    http::get(fmt::format("{}/clients", gateway), [this](const std::string& error, const rapidjson::Document& reply) {
        handleClientData(error, reply);
    });
}

void GameManager::login(const std::string& name, const std::string& password)
{
    authenticateWithData("sessions", makeBody({{"name", name}, {"password", password},
                                               {"version", kProtocolVersion}, {"platform", kPlatform}}));
}

void GameManager::loginWithToken(const std::string& name, const std::string& token)
{
    authenticateWithData("sessions", makeBody({{"name", name}, {"token", token}, {"version", kProtocolVersion},
                                               {"platform", kPlatform}}));
}

void GameManager::registerPlayer(const std::string& name)
{
    // Registration names the version field differently from a sign-in, but its reply is handled in
    // the same way.
    authenticateWithData("players",
                         makeBody({{"name", name}, {"current_client_version", kProtocolVersion}, {"platform", kPlatform}}));
}

void GameManager::sendForgotPasswordRequest(const std::string& email)
{
    http::postJson(fmt::format("{}/passwords/request", gateway), makeBody({{"email", email}}),
                   [this](const std::string& error, const rapidjson::Document&) {
                       // On success the listener moves on to the form where the player enters the
                       // token and a new password.
                       if (!error.empty())
                           showError(error);
                       else
                           listener()->showResetPasswordMenu();
                   });
}

void GameManager::sendResetPasswordRequest(const std::string& email, const std::string& token,
                                           const std::string& password)
{
    http::postJson(fmt::format("{}/passwords/reset", gateway),
                   makeBody({{"email", email}, {"token", token}, {"password", password}}),
                   [this](const std::string& error, const rapidjson::Document&) {
                       if (!error.empty())
                           showError(error);
                       else
                           listener()->showPlayMenu();
                   });
}

User GameManager::getCurrentUser() const
{
    auto* settings = ax::UserDefault::getInstance();
    std::string name(settings->getStringForKey("currentUser.username", ""));
    std::string stored(settings->getStringForKey("currentUser.token", ""));
    // Both parts are needed; half a session counts as none and gives an empty user.
    if (name.empty() || stored.empty())
        return {};
    std::optional<std::string> token = ax::platform::DataProtection().unprotect(stored);
    // A token that cannot be unsealed is treated as no session, and the stored value is left in
    // place.
    if (!token) {
        ax::logError("{}[GameManager] The stored session token could not be read\n");
        return {};
    }
    return {name, *token};
}

void GameManager::resumeSession()
{
    User user = getCurrentUser();
    loginWithToken(user.userName, user.token);
}

// Only forgets the stored session; the link, the zone and the menu are not touched.
void GameManager::logout()
{
    auto* settings = ax::UserDefault::getInstance();
    settings->deleteValueForKey("currentUser.username");
    settings->deleteValueForKey("currentUser.token");
}

void GameManager::authenticateWithData(const std::string& path, const rapidjson::Document& body)
{
    // Password sign-in, token sign-in and registration all meet here, so their replies all end in
    // handleAuthentication.
    http::postJson(fmt::format("{}/{}", gateway, path), body,
                   [this](const std::string& error, const rapidjson::Document& reply) {
                       handleAuthentication(error, reply);
                   });
}

void GameManager::handleAuthentication(const std::string& error, const rapidjson::Document& reply)
{
    if (!error.empty()) {
        failSignIn(error);
        return;
    }
    ax::logInfo("{}[GameManager] Authentication status: OK\n");
    const rapidjson::Value* server = stringMember(reply, "server");
    const rapidjson::Value* name = stringMember(reply, "name");
    const rapidjson::Value* token = stringMember(reply, "auth_token");
    // All three are needed to go on: the address to connect to, and the name and token to store
    // for later sign-ins.
    if (!server || !name || !token) {
        ax::logError("{}[GameManager] Sign-in reply lacks a server, name or token\n");
        failSignIn(http::kInvalidResponse);
        return;
    }
    // Checked before anything is stored, so a reply that cannot be followed changes no setting.
    std::optional<ServerAddress> address = parseServerAddress(text(*server));
    if (!address) {
        failSignIn(http::kInvalidResponse);
        return;
    }
    player->setName(text(*name));
    storeSession(text(*name), text(*token));
    // Told before connecting, so the listener can react before the first sheet loads or the link
    // opens.
    listener()->onSignedIn();
    connectToServer(*address);
}

void GameManager::failSignIn(const std::string& text)
{
    // A sign-in for a zone change that fails leaves the overlay too.
    if (player->isChangingZone() || overlay)
        returnToMenuWith("");
    // returnToMenuWith got an empty reason, so the error appears once, through the listener.
    showError(text);
}

void GameManager::storeSession(const std::string& name, const std::string& token)
{
    auto* settings = ax::UserDefault::getInstance();
    settings->setStringForKey("currentUser.username", name);
    // Read before it is overwritten, since the check at the end needs to know how the old token
    // was stored.
    std::string previous(settings->getStringForKey("currentUser.token", ""));
    std::optional<std::string> sealed = ax::platform::DataProtection().protect(token);
    if (!sealed) {
        // Never kept in the clear: the player signs in with the password next time.
        ax::logError("{}[GameManager] Couldn't protect the session token; it is not stored\n");
        // The name stays, but without a token getCurrentUser gives an empty user.
        settings->deleteValueForKey("currentUser.token");
    } else {
        settings->setStringForKey("currentUser.token", *sealed);
    }
    // The store appends updates, so an older plain token would stay in the file until it is rewritten.
    if (!previous.empty() && !ax::platform::DataProtection::isProtected(previous))
        settings->flush();
}

std::optional<ServerAddress> GameManager::parseServerAddress(const std::string& address)
{
    std::optional<ServerAddress> parsed = ServerAddress::parse(address);
    if (!parsed)
        ax::logInfo("{}[GameManager] Invalid server host: {}\n", ax::clipForLog(address));
    return parsed;
}

// False means that the address could not be read. True means only that it was accepted; the link
// may still have to wait for the sheets.
bool GameManager::connectToServer(const std::string& address)
{
    std::optional<ServerAddress> parsed = parseServerAddress(address);
    if (!parsed)
        return false;
    connectToServer(*parsed);
    return true;
}

void GameManager::connectToServer(const ServerAddress& address)
{
    // Kept in members because the connect may happen many frames later, from update.
    serverHost = address.host;
    serverPort = address.port;
    // The first sign-in of a run loads the world's sheets first; update connects after the last one.
    if (!sheetQueue.empty()) {
        connectPending = true;
        return;
    }
    connectTcpClient();
}

void GameManager::handleReleaseInfo(const std::string& error, const rapidjson::Document& reply)
{
    if (!error.empty()) {
        ax::logError("{}[GameManager] Couldn't fetch release info: {}\n", ax::clipForLog(error));
        return;
    }
    const rapidjson::Value* tag = stringMember(reply, "tag_name");
    if (!tag)
        return;
    std::string latest = text(*tag);
    // The tag may come with or without a leading v, and the client's version is put in the same
    // form before comparing.
    std::string expected = latest.starts_with('v') ? fmt::format("v{}", kClientVersion) : kClientVersion;
    ax::logInfo("{}[GameManager] Fetched latest release: {}\n", ax::clipForLog(latest));
    // A plain text comparison: any other tag, even an older release, counts as an update.
    if (latest == expected)
        return;
    updateAvailable = true;
    // The play menu on screen is built again so that it carries the notice.
    if (menu->getCurrentMenu() == MainMenu::PLAY && !menu->isLoading())
        menu->showPlayMenu();
}

void GameManager::handleClientData(const std::string& error, const rapidjson::Document& reply)
{
    if (!error.empty()) {
        ax::logError("{}[GameManager] Couldn't fetch client data: {}\n", ax::clipForLog(error));
        return;
    }
    // A reply without posts is accepted quietly; posts of the wrong type are logged as an error.
    if (!reply.IsObject() || !reply.HasMember("posts"))
        return;
    const rapidjson::Value& posts = reply["posts"];
    if (!posts.IsArray()) {
        ax::logError("{}[GameManager] Couldn't fetch client data: {}\n", http::kInvalidResponse);
        return;
    }
    std::vector<NewsPost> news;
    for (const rapidjson::Value& post : posts.GetArray()) {
        const rapidjson::Value* title = stringMember(post, "title");
        const rapidjson::Value* content = stringMember(post, "content");
        const rapidjson::Value* published = stringMember(post, "published_at");
        // One incomplete post discards the whole list, so the listener gets either every post or
        // no call. An empty list is still passed on.
        if (!title || !content || !published) {
            ax::logError("{}[GameManager] Couldn't fetch client data: {}\n", http::kInvalidResponse);
            return;
        }
        news.push_back({text(*title), text(*content), text(*published)});
    }
    listener()->showNews(news);
}

void GameManager::showError(const std::string& text)
{
    listener()->showError(text);
}

GatewayListener* GameManager::listener() const
{
    // The menu takes the gateway's results unless another listener has been set.
    return gatewayListener ? gatewayListener : menu;
}

}
