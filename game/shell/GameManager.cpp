#include "shell/GameManager.h"

#include <fmt/format.h>

#include <initializer_list>
#include <utility>

#include "base/Log.h"
#include "platform/UserDefault.h"
#include "platform/linux/DataProtection.h"
#include "shell/GameCommand.h"
#include "shell/HttpFetcher.h"
#include "shell/ServerAddress.h"
#include "shell/TcpClient.h"

namespace kelvor {

namespace {

GameManager* instance = nullptr;
constexpr const char* kDefaultGateway = "http://127.0.0.1:5001";

using Members = std::initializer_list<std::pair<const char*, std::string>>;

// An object of string members in the given order.
rapidjson::Document makeBody(Members members)
{
    rapidjson::Document document;
    document.SetObject();
    auto& allocator = document.GetAllocator();
    for (const auto& [name, value] : members)
        document.AddMember(rapidjson::StringRef(name), rapidjson::Value(value.c_str(), value.size(), allocator),
                           allocator);
    return document;
}

const rapidjson::Value* stringMember(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsString() ? &found->value : nullptr;
}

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
    instance->autorelease();
    instance->retain();
    return instance;
}

GameManager::~GameManager()
{
    instance = nullptr;
    releaseCommands();
    if (tcpClient)
        tcpClient->release();
}

void GameManager::queueCommand(GameCommand* command)
{
    if (command->isPriority()) {
        auto position = commandQueue.begin();
        while (position != commandQueue.end() && (*position)->isPriority())
            ++position;
        commandQueue.insert(position, command);
    } else {
        commandQueue.push_back(command);
    }
    command->retain();
}

void GameManager::onSocketDisconnected()
{
    ax::logInfo("{}[GameManager] ===== Socket disconnected (zone state: {}) =====\n", "none");
}

void GameManager::releaseCommands()
{
    for (GameCommand* command : commandQueue)
        command->release();
    commandQueue.clear();
}

void GameManager::fetchClientInfo()
{
    auto* settings = ax::UserDefault::getInstance();
    gateway = std::string(settings->getStringForKey("gatewayServer", kDefaultGateway));
    ax::logInfo("{}[GameManager] Gateway server: {}\n", gateway);
    std::string releaseUrl(settings->getStringForKey("releaseInfoUrl", ""));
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
    authenticateWithData("players",
                         makeBody({{"name", name}, {"current_client_version", kProtocolVersion}, {"platform", kPlatform}}));
}

void GameManager::sendForgotPasswordRequest(const std::string& email)
{
    http::postJson(fmt::format("{}/passwords/request", gateway), makeBody({{"email", email}}),
                   [this](const std::string& error, const rapidjson::Document&) {
                       if (!error.empty())
                           showError(error);
                       else if (gatewayListener)
                           gatewayListener->showResetPasswordMenu();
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
                       else if (gatewayListener)
                           gatewayListener->showPlayMenu();
                   });
}

User GameManager::getCurrentUser() const
{
    auto* settings = ax::UserDefault::getInstance();
    std::string name(settings->getStringForKey("currentUser.username", ""));
    std::string stored(settings->getStringForKey("currentUser.token", ""));
    if (name.empty() || stored.empty())
        return {};
    std::optional<std::string> token = ax::platform::DataProtection().unprotect(stored);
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

void GameManager::logout()
{
    auto* settings = ax::UserDefault::getInstance();
    settings->deleteValueForKey("currentUser.username");
    settings->deleteValueForKey("currentUser.token");
}

void GameManager::authenticateWithData(const std::string& path, const rapidjson::Document& body)
{
    http::postJson(fmt::format("{}/{}", gateway, path), body,
                   [this](const std::string& error, const rapidjson::Document& reply) {
                       handleAuthentication(error, reply);
                   });
}

void GameManager::handleAuthentication(const std::string& error, const rapidjson::Document& reply)
{
    if (!error.empty()) {
        showError(error);
        return;
    }
    ax::logInfo("{}[GameManager] Authentication status: OK\n");
    const rapidjson::Value* server = stringMember(reply, "server");
    const rapidjson::Value* name = stringMember(reply, "name");
    const rapidjson::Value* token = stringMember(reply, "auth_token");
    std::optional<ServerAddress> address = server ? ServerAddress::parse(text(*server)) : std::nullopt;
    if (!address || !name || !token) {
        ax::logError("{}[GameManager] Sign-in reply lacks a valid server, name or token\n");
        showError(http::kInvalidResponse);
        return;
    }
    storeSession(text(*name), text(*token));
    connectToServer(text(*server));
}

void GameManager::storeSession(const std::string& name, const std::string& token)
{
    auto* settings = ax::UserDefault::getInstance();
    settings->setStringForKey("currentUser.username", name);
    std::string previous(settings->getStringForKey("currentUser.token", ""));
    std::optional<std::string> sealed = ax::platform::DataProtection().protect(token);
    if (!sealed) {
        // Never kept in the clear: the player signs in with the password next time.
        ax::logError("{}[GameManager] Couldn't protect the session token; it is not stored\n");
        settings->deleteValueForKey("currentUser.token");
    } else {
        settings->setStringForKey("currentUser.token", *sealed);
    }
    // The store appends updates, so an older plain token would stay in the file until it is rewritten.
    if (!previous.empty() && !ax::platform::DataProtection::isProtected(previous))
        settings->flush();
}

bool GameManager::connectToServer(const std::string& address)
{
    std::optional<ServerAddress> parsed = ServerAddress::parse(address);
    if (!parsed) {
        ax::logError("{}[GameManager] Invalid game server address: {}\n", address);
        return false;
    }
    ax::logInfo("{}[GameManager] Connecting to game server {}\n", address);
    if (!tcpClient)
        tcpClient = new TcpClient();
    tcpClient->connect(parsed->host, parsed->port);
    return true;
}

void GameManager::handleReleaseInfo(const std::string& error, const rapidjson::Document& reply)
{
    if (!error.empty()) {
        ax::logError("{}[GameManager] Couldn't fetch release info: {}\n", error);
        return;
    }
    const rapidjson::Value* tag = stringMember(reply, "tag_name");
    if (!tag)
        return;
    std::string latest = text(*tag);
    std::string expected = latest.starts_with('v') ? fmt::format("v{}", kClientVersion) : kClientVersion;
    ax::logInfo("{}[GameManager] Fetched latest release: {}\n", latest);
    if (latest != expected)
        updateAvailable = true;
}

void GameManager::handleClientData(const std::string& error, const rapidjson::Document& reply)
{
    if (!error.empty()) {
        ax::logError("{}[GameManager] Couldn't fetch client data: {}\n", error);
        return;
    }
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
        if (!title || !content || !published) {
            ax::logError("{}[GameManager] Couldn't fetch client data: {}\n", http::kInvalidResponse);
            return;
        }
        news.push_back({text(*title), text(*content), text(*published)});
    }
    if (gatewayListener)
        gatewayListener->showNews(news);
}

void GameManager::showError(const std::string& text)
{
    if (gatewayListener)
        gatewayListener->showError(text);
}

}
