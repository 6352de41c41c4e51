#pragma once

// The game's central node and singleton, the only child of the first scene. It drives every frame, owns
// the game-server connection, the configuration, the local player and the input handling, queues and
// runs the server commands, loads the world's sprite sheets after the first sign-in, and moves the
// client between the title screen and a zone. The gateway requests are its own too. World code reaches
// it back through getInstance: the zone hides the overlay, commands configure and notify.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "base/Node.h"
#include "base/Value.h"
#include "shell/GatewayListener.h"
#include "shell/ServerAddress.h"

namespace ax {
class EventListenerCustom;
class RenderTexture;
}

namespace kelvor {

class AudioManager;
class DefaultInputManager;
class GameCommand;
class GameConfig;
class MainMenu;
class Player;
class TcpClient;
class WorldZone;

// The stored identity; both empty when nothing is stored.
struct User {
    std::string userName;
    std::string token;
};

class GameManager : public ax::Node {
public:
    static GameManager* getInstance();
    // The manager if one was made, without making one: for readers of its clock that also run without it.
    static GameManager* getExistingInstance();

    static constexpr const char* kProtocolVersion = "2.11.1";
    static constexpr const char* kClientVersion = "0.4.1";
    static constexpr const char* kPlatform = "engine";
    static constexpr float kMaxFrameTime = 0.2f;
    // Decoded commands cost 50 to 110 bytes per payload byte; a server that queues more than this is cut off.
    // A command that arrives at an empty queue is always taken, so one large command cannot stall the link.
    static constexpr uint64_t kCommandQueueBudget = 64ull << 20;
    // A server that connects but sends no configuration within this time is left, and so is one that sends
    // the configuration but does not let the player into the zone within it (nanoseconds).
    static constexpr int64_t kConfigurationTimeLimit = 30'000'000'000;
    static constexpr const char* kNoConfigurationError = "The game server did not respond.";
    // A zone change signs in again at most this often before the menu shows, however the links end, until
    // the player is in a zone again. While the server cannot be reached, the sign-ins are this far apart.
    static constexpr int kMaxZoneChangeRetries = 5;
    static constexpr float kZoneChangeRetryDelay = 2.0f;
    static constexpr const char* kZoneChangeFailedError = "The game server did not let you into the zone.";

    bool init() override;
    void update(float dt) override;

    // A priority command goes behind the priority commands at the front, every other one to the back.
    void queueCommand(GameCommand* command);
    void runCommands();
    const std::vector<GameCommand*>& getCommandQueue() const { return commandQueue; }
    uint64_t getQueuedDecodedBytes() const { return queuedDecodedBytes; }
    // Releases every queued command.
    void releaseCommands();

    void configure(const ax::ValueMap& configuration);
    void notify(uint32_t type, const ax::Value& value);
    void enterGame(const std::string& title);
    void onKick(const std::string& message, bool reconnect);
    // A reason, when given, is shown in the menu if the link broke while signing in or loading.
    void onSocketDisconnected(const std::string& reason = "");
    void reset();
    void backToMenu();
    void showOverlay(bool withGear);
    void hideOverlay();
    void loadNextAsset();

    // The stored name and the session token unprotected; both empty when nothing usable is stored.
    User getCurrentUser() const;

    // Reads "gatewayServer" again, then asks the gateway for its news and, when "releaseInfoUrl" is set,
    // the code host for the latest release.
    void fetchClientInfo();
    const std::string& getGateway() const { return gateway; }
    // Where gateway replies go; the main menu unless a listener is set.
    void setGatewayListener(GatewayListener* listener) { gatewayListener = listener; }
    bool isUpdateAvailable() const { return updateAvailable; }

    void login(const std::string& name, const std::string& password);
    void loginWithToken(const std::string& name, const std::string& token);
    // A new player is signed in at once with the reply's token.
    void registerPlayer(const std::string& name);
    void sendForgotPasswordRequest(const std::string& email);
    void sendResetPasswordRequest(const std::string& email, const std::string& token, const std::string& password);
    // Signs in again with the stored name and token.
    void resumeSession();
    void logout();

    void handleAuthentication(const std::string& error, const rapidjson::Document& reply);
    void handleReleaseInfo(const std::string& error, const rapidjson::Document& reply);
    void handleClientData(const std::string& error, const rapidjson::Document& reply);
    // "host:port" or "[v6 host]:port" with a port of 1 to 65535; false, with nothing started, for anything
    // else. Connects once the world's sheets are loaded.
    bool connectToServer(const std::string& address);
    void connectToServer(const ServerAddress& address);

    TcpClient* getTcpClient() const { return tcpClient; }
    GameConfig* getConfig() const { return config; }
    Player* getPlayer() const { return player; }
    WorldZone* getZone() const { return zone; }
    MainMenu* getMainMenu() const { return menu; }
    DefaultInputManager* getInputManager() const { return input; }
    Node* getOverlay() const { return overlay; }
    float getElapsedTime() const { return elapsedTime; }
    bool isConnectPending() const { return connectPending; }
    const std::string& getServerHost() const { return serverHost; }
    uint16_t getServerPort() const { return serverPort; }
    size_t getPendingSheetCount() const { return sheetQueue.size(); }

private:
    bool rejoinAfterZoneChange(bool serverAway);
    GameManager() = default;
    ~GameManager() override;

    void connectTcpClient();
    void checkConfigurationTime();
    // Ends a sign-in, a zone change or a wait for the server: no overlay, the play menu with the reason.
    void returnToMenuWith(const std::string& reason);
    // A kick without reconnect ends the link once the command runner is through.
    void endKickedLink();
    void authenticateWithData(const std::string& path, const rapidjson::Document& body);
    void showError(const std::string& text);
    void failSignIn(const std::string& text);
    GatewayListener* listener() const;
    void storeSession(const std::string& name, const std::string& token);
    void hookCursorEnter();
    // The director's end takes the GL context with it: the nodes and skeletons holding textures go first.
    void releaseScene();
    void readGateway();
    void requestClientInfo();
    // The source drawn once into a texture the window's size; null without a window.
    // Logs the invalid-host line for anything that is no server address.
    static std::optional<ServerAddress> parseServerAddress(const std::string& address);
    static ax::RenderTexture* snapshotOf(ax::Node* source, const ax::Size& window);

    std::vector<GameCommand*> commandQueue;
    uint64_t queuedDecodedBytes = 0;
    std::string gateway;
    WorldZone* zone = nullptr;
    GameConfig* config = nullptr;
    Player* player = nullptr;
    DefaultInputManager* input = nullptr;
    std::string serverHost;
    uint16_t serverPort = 0;
    bool connectPending = false;
    // Director clock time by which the configuration, or after it the entry into the zone, must have come;
    // 0 when nothing is awaited.
    int64_t configurationDeadline = 0;
    bool configured = false;
    bool kickEndsLink = false;
    int zoneChangeRetries = 0;
    std::vector<std::string_view> sheetQueue;
    Node* overlay = nullptr;
    MainMenu* menu = nullptr;
    AudioManager* audio = nullptr;
    TcpClient* tcpClient = nullptr;
    float elapsedTime = 0.0f;
    bool updateAvailable = false;
    GatewayListener* gatewayListener = nullptr;
    ax::EventListenerCustom* resetListener = nullptr;
};

}
