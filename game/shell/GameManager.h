#pragma once

// Shell of the game's central manager: only what the server link calls. The full manager (a node that
// drives every frame, the zone, the player, the menus) replaces this shell.

#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "base/Node.h"
#include "shell/GatewayListener.h"

namespace kelvor {

class GameCommand;
class GameConfig;
class TcpClient;

// The stored identity; both empty when nothing is stored.
struct User {
    std::string userName;
    std::string token;
};

class GameManager : public ax::Node {
public:
    static GameManager* getInstance();

    // The stored name and the session token unprotected; both empty when nothing usable is stored.
    User getCurrentUser() const;
    // Null until the first configure command of the run.
    GameConfig* getConfig() const { return config; }

    // A priority command goes behind the priority commands at the front, every other one to the back.
    void queueCommand(GameCommand* command);
    const std::vector<GameCommand*>& getCommandQueue() const { return commandQueue; }

    void onSocketDisconnected();

    static constexpr const char* kProtocolVersion = "2.11.1";
    static constexpr const char* kClientVersion = "0.4.1";
    static constexpr const char* kPlatform = "engine";

    // Reads "gatewayServer" and "releaseInfoUrl" and asks the gateway for its news and, when an address is
    // set, the code host for the latest release.
    void fetchClientInfo();
    const std::string& getGateway() const { return gateway; }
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
    // "host:port" or "[v6 host]:port"; false, with nothing started, for anything else.
    bool connectToServer(const std::string& address);
    TcpClient* getTcpClient() const { return tcpClient; }

    // Shell only: a way to empty the queue.
    void releaseCommands();

private:
    GameManager() = default;
    ~GameManager() override;

    void authenticateWithData(const std::string& path, const rapidjson::Document& body);
    void showError(const std::string& text);
    void storeSession(const std::string& name, const std::string& token);

    std::vector<GameCommand*> commandQueue;
    std::string gateway;
    GatewayListener* gatewayListener = nullptr;
    TcpClient* tcpClient = nullptr;
    bool updateAvailable = false;
    GameConfig* config = nullptr;
};

}
