#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/HashLookup.h"
#include "base/Object.h"
#include "network/kit/select_interrupter.h"

namespace ax {

class IFileStream;
class Node;

// The debug console's table of text commands for steering a running game from a terminal. Handlers
// answer on the socket they are given; engine work they start runs on the main thread. Nothing in the
// client listens for terminals: the table, the handlers and the wake-up pair are all there is.
class Console : public Object {
public:
    using SocketHandle = int;
    using Callback = std::function<void(SocketHandle, std::string_view)>;

    class Command {
    public:
        Command(std::string name, std::string help, Callback callback = {});
        Command(const Command& other);
        Command& operator=(const Command& other);
        Command(Command&&) = default;
        Command& operator=(Command&&) = default;
        ~Command() = default;

        const std::string& getName() const { return name; }
        const std::string& getHelp() const { return help; }
        const Callback& getCallback() const { return callback; }
        // Replaces a sub-command of the same name.
        void addSubCommand(const Command& subCommand);
        const Command* getSubCommand(std::string_view subName) const;
        const hlookup::string_map<std::unique_ptr<Command>>& getSubCommands() const { return subCommands; }

    private:
        std::string name;
        std::string help;
        Callback callback;
        hlookup::string_map<std::unique_ptr<Command>> subCommands;
    };

    using CommandMap = hlookup::string_map<std::unique_ptr<Command>>;

    class Utility {
    public:
        // Sends in pieces of at most 512 bytes; a buffer that is the prompt itself is refused.
        static int sendToConsole(SocketHandle socket, const void* bytes, size_t length, int flags);
        // Output longer than the 16 KiB buffer is cut.
        static void sendFormatted(SocketHandle socket, const char* format, ...) __attribute__((format(printf, 2, 3)));
        static std::vector<std::string> split(std::string_view text, char delimiter);
        static bool isFloat(std::string_view text);
        static void sendHelp(SocketHandle socket, const CommandMap& commands, const char* title);
        static void sendPrompt(SocketHandle socket);
        static const std::string& prompt();
    };

    Console();
    ~Console() override;

    virtual char getCommandSeparator() const { return commandSeparator; }
    virtual void setCommandSeparator(char separator) { commandSeparator = separator; }

    // Replaces a command of the same name.
    void addCommand(const Command& command);
    // Does nothing when the command does not exist.
    void addSubCommand(std::string_view commandName, const Command& subCommand);

protected:
    struct PollEntry {
        SocketHandle socket;
        uint16_t events;
    };

    void commandAllocator(SocketHandle socket, std::string_view args);
    void commandConfig(SocketHandle socket, std::string_view args);
    void commandDebugMsg(SocketHandle socket, std::string_view args);
    void commandDebugMsgSubCommandOnOff(SocketHandle socket, std::string_view args);
    void commandDirectorSubCommandPause(SocketHandle socket, std::string_view args);
    void commandDirectorSubCommandResume(SocketHandle socket, std::string_view args);
    void commandDirectorSubCommandStop(SocketHandle socket, std::string_view args);
    void commandDirectorSubCommandStart(SocketHandle socket, std::string_view args);
    void commandDirectorSubCommandEnd(SocketHandle socket, std::string_view args);
    void commandExit(SocketHandle socket, std::string_view args);
    void commandFileUtils(SocketHandle socket, std::string_view args);
    void commandFileUtilsSubCommandFlush(SocketHandle socket, std::string_view args);
    void commandFps(SocketHandle socket, std::string_view args);
    void commandFpsSubCommandOnOff(SocketHandle socket, std::string_view args);
    void commandHelp(SocketHandle socket, std::string_view args);
    void commandProjection(SocketHandle socket, std::string_view args);
    void commandProjectionSubCommand2d(SocketHandle socket, std::string_view args);
    void commandProjectionSubCommand3d(SocketHandle socket, std::string_view args);
    void commandResolution(SocketHandle socket, std::string_view args);
    void commandResolutionSubCommandEmpty(SocketHandle socket, std::string_view args);
    void commandSceneGraph(SocketHandle socket, std::string_view args);
    void commandTextures(SocketHandle socket, std::string_view args);
    void commandTexturesSubCommandFlush(SocketHandle socket, std::string_view args);
    void commandTouchSubCommandTap(SocketHandle socket, std::string_view args);
    void commandTouchSubCommandSwipe(SocketHandle socket, std::string_view args);
    void commandUpload(SocketHandle socket);
    void commandVersion(SocketHandle socket, std::string_view args);

    void printFileUtils(SocketHandle socket);
    void printSceneGraphRoot(SocketHandle socket);
    int printSceneGraph(SocketHandle socket, Node* node, int level);

    char commandSeparator = '|';
    std::vector<SocketHandle> clientSockets;
    std::vector<PollEntry> pollEntries;
    yasio::inet::select_interrupter interrupter;
    CommandMap commands;
    bool forwardDebugMessages = false;
    std::atomic<int> touchId = 0;
    std::string writablePath;

private:
    void addCommands();
    void addDirectorCommands();
    void addSettingCommands();
    void addTouchCommands();
    // Binds a member handler to this console.
    Callback bind(void (Console::*handler)(SocketHandle, std::string_view));
    void queueTouch(int phase, float x, float y);
    // The upload's file name, up to the first blank; nothing when a character refuses it.
    static std::optional<std::string> receiveUploadName(SocketHandle socket);
    static bool isUploadNameAllowed(std::string_view name);
    // Decodes base64 groups up to the line's end into the stream; false once more than the file limit came.
    static bool receiveUploadData(SocketHandle socket, IFileStream& stream);
};

}
