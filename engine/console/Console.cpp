/*
 * Carries out text commands that arrive over a socket: a table of named commands, with callbacks
 * and nested subcommands, steers the director, the view, the texture cache, the file system and
 * simulated touches. The constructor fills the table through addCommands, whose entries bind
 * handlers to this console. Many handlers post their work to the main thread through queue; where
 * such work prints a reply, it also sends the prompt, because the handler has returned by then.
 * Uploads work differently: they read the file name and the Base64 data straight from the socket,
 * up to the line feed.
 */
#include "console/Console.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include <sys/socket.h>
#include <unistd.h>

#include "base/Base64.h"
#include "base/Configuration.h"
#include "base/Director.h"
#include "base/Node.h"
#include "base/Random.h"
#include "base/Scene.h"
#include "base/scheduling/Scheduler.h"
#include "base/StartupConstants.h"
#include "base/Utils.h"
#include "platform/FileUtils.h"
#include "platform/RenderView.h"
#include "renderer/TextureCache.h"

namespace ax {

namespace {

constexpr uint16_t kInputEvents = 0x300;
// Largest number of bytes handed to one send call by sendToConsole.
constexpr size_t kSendPiece = 512;
// One byte is kept for the terminator, so sendFormatted delivers at most 16385 characters; longer
// text is cut.
constexpr size_t kFormatBuffer = 16386;
constexpr size_t kUploadNameLimit = 511;
constexpr size_t kUploadReadBytes = 65536;
// 64 shifted left by 20 bits gives 67108864 bytes, compared with the decoded size and not with the
// Base64 text.
constexpr uint64_t kUploadFileLimit = 64ull << 20;
// A longer swipe moves more than one point per step, so any swipe queues a bounded number of moves.
constexpr float kMaxSwipeSteps = 8192.0f;
// Slashes, backslash and colon would let a name point outside the writable folder. A line feed met
// while reading the name means the line ended before any data.
constexpr std::string_view kRefusedNameCharacters = ":/\\?%*<>\"|\r\n\t";

enum TouchPhase { TOUCH_BEGIN, TOUCH_MOVE, TOUCH_END };

// The table grows once it is half full, which spends memory to keep lookups short. Both the
// console's own table and the subcommand tables are made here.
Console::CommandMap makeCommandMap()
{
    Console::CommandMap map;
    map.max_load_factor(0.5f);
    return map;
}

// Returns before the work has run, so the work must capture values and not references to a
// handler's locals.
void queue(std::function<void()> work)
{
    Director::getInstance()->getScheduler()->runOnMainThread(std::move(work));
}

const char* onOff(bool on)
{
    return on ? "on" : "off";
}

// One byte from the socket: 1 when read, 0 at the end or on failure, -1 when interrupted.
int receiveByte(Console::SocketHandle socket, char& byte)
{
    const ssize_t received = ::recv(socket, &byte, 1, 0);
    if (received == 1)
        return 1;
    // EINTR is not the end of the data: receiveUploadName tries again on -1 and stops on 0.
    return received < 0 && errno == EINTR ? -1 : 0;
}

// Up to capacity bytes of the upload's data, never past its line feed: peeked first, so what follows the
// line stays for whoever reads the socket next. 0 at the end of the data or on failure.
size_t receiveUploadPiece(Console::SocketHandle socket, char* buffer, size_t capacity)
{
    ssize_t peeked = 0;
    do {
        // MSG_PEEK copies the bytes but leaves them queued, so the second recv can take exactly
        // the part that belongs to the upload.
        peeked = ::recv(socket, buffer, capacity, MSG_PEEK);
    } while (peeked < 0 && errno == EINTR);
    if (peeked <= 0)
        return 0;
    const void* lineEnd = std::memchr(buffer, '\n', size_t(peeked));
    // The line feed itself is taken too. If QUJD, a line feed and exit are waiting, the line feed
    // is at index 4, so five bytes are taken and exit stays in the socket.
    const size_t wanted = lineEnd ? size_t(static_cast<const char*>(lineEnd) - buffer) + 1 : size_t(peeked);
    ssize_t taken = 0;
    do {
        taken = ::recv(socket, buffer, wanted, 0);
    } while (taken < 0 && errno == EINTR);
    return taken > 0 ? size_t(taken) : 0;
}

// The begin, move and end events of one gesture share this id, so it must be set before the first
// of them is queued.
void seedTouchId(std::atomic<int>& touchId)
{
    ax::srand(uint32_t(std::time(nullptr)));
    touchId = ax::rand();
}

}

Console::Command::Command(std::string name, std::string help, Callback callback)
    : name(std::move(name)), help(std::move(help)), callback(std::move(callback)), subCommands(makeCommandMap())
{
}

// Subcommands are held by unique_ptr, so they are cloned one by one. Each clone runs this
// constructor again, which copies the whole tree below it.
Console::Command::Command(const Command& other)
    : name(other.name), help(other.help), callback(other.callback), subCommands(makeCommandMap())
{
    for (const auto& [subName, subCommand] : other.subCommands)
        subCommands.emplace(subName, std::make_unique<Command>(*subCommand));
}

Console::Command& Console::Command::operator=(const Command& other)
{
    // The full copy is built as a temporary before anything here changes, so an exception while
    // copying leaves this command as it was.
    if (this != &other)
        *this = Command(other);
    return *this;
}

// Stores a deep copy, so later changes to the argument have no effect here. A subcommand of the
// same name is replaced and destroyed, which ends the life of pointers getSubCommand returned for
// it.
void Console::Command::addSubCommand(const Command& subCommand)
{
    subCommands.insert_or_assign(subCommand.getName(), std::make_unique<Command>(subCommand));
}

// Gives null for an unknown name. The command stays owned by this table, so the caller must not
// delete it.
const Console::Command* Console::Command::getSubCommand(std::string_view subName) const
{
    const auto found = subCommands.find(subName);
    return found == subCommands.end() ? nullptr : found->second.get();
}

const std::string& Console::Utility::prompt()
{
    static const std::string text = "> ";
    return text;
}

// Returns the sum of what the send calls reported. Empty input sends nothing and returns 0.
int Console::Utility::sendToConsole(SocketHandle socket, const void* bytes, size_t length, int flags)
{
    const auto* data = static_cast<const char*>(bytes);
    // Output equal to the prompt is refused, so the prompt has to go through sendPrompt, which
    // calls send directly.
    if (std::string_view(data, length) == prompt()) {
        std::fputs("bad parameter error: a buffer is the prompt string.\n", stderr);
        return 0;
    }
    int total = 0;
    // A text of 1300 bytes goes out as pieces of 512, 512 and 276 bytes.
    for (size_t offset = 0; offset < length; offset += kSendPiece) {
        const size_t piece = std::min(kSendPiece, length - offset);
        // MSG_NOSIGNAL makes a write to a closed connection return an error; without it SIGPIPE
        // would by default end the process.
        total += int(::send(socket, data + offset, piece, flags | MSG_NOSIGNAL));
    }
    return total;
}

void Console::Utility::sendFormatted(SocketHandle socket, const char* format, ...)
{
    std::vector<char> buffer(kFormatBuffer);
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    // Zero means empty text and a negative value a formatting error; neither sends anything.
    if (wanted <= 0)
        return;
    // vsnprintf returns the length the full text needs, even when it had to cut it. Without the
    // cap, the send would read past the buffer.
    sendToConsole(socket, buffer.data(), std::min(size_t(wanted), buffer.size() - 1), 0);
}

void Console::Utility::sendPrompt(SocketHandle socket)
{
    ::send(socket, prompt().data(), prompt().size(), MSG_NOSIGNAL);
}

// Two delimiters in a row give an empty piece, while one at the very end adds none: "a,,b," split
// at commas gives "a", "" and "b". Empty text gives no pieces.
std::vector<std::string> Console::Utility::split(std::string_view text, char delimiter)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find(delimiter, start), text.size());
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

bool Console::Utility::isFloat(std::string_view text)
{
    // C float reading without its skipping of white space; infinities and NaN are no coordinates.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return false;
    const std::string terminated(text);
    char* end = nullptr;
    const float value = std::strtof(terminated.c_str(), &end);
    // The whole text must be consumed, so "1.5x" fails, and so does text with a zero byte inside.
    // A value too large for a float, such as "1e99", becomes infinite and fails as well.
    return end == terminated.c_str() + terminated.size() && std::isfinite(value);
}

void Console::Utility::sendHelp(SocketHandle socket, const CommandMap& commands, const char* title)
{
    sendFormatted(socket, "%s", title);
    for (const auto& [name, command] : commands) {
        // A command without help text stays out of the list, as the unnamed subcommand of
        // resolution does.
        if (command->getHelp().empty())
            continue;
        sendFormatted(socket, "\t%s", name.c_str());
        // Lines up the help column for tab stops of eight: "fps" gets three tabs, "scenegraph"
        // with ten characters gets two, and names of 24 characters or more get none.
        const int tabs = 3 - int(name.size() / 8);
        if (tabs > 0)
            sendFormatted(socket, "%s", std::string(size_t(tabs), '\t').c_str());
        sendFormatted(socket, "%s\n", command->getHelp().c_str());
    }
}

Console::Console() : commands(makeCommandMap())
{
    // The interrupter's descriptor shares the poll list with the sockets, so it is in place before
    // any client can be added.
    pollEntries.push_back({interrupter.read_descriptor(), kInputEvents});
    addCommands();
}

Console::~Console() = default;

// Stores a deep copy; a command already registered under the name is replaced along with its
// subcommands.
void Console::addCommand(const Command& command)
{
    commands.insert_or_assign(command.getName(), std::make_unique<Command>(command));
}

// Does nothing when no command has that name, so the parent must be registered first.
void Console::addSubCommand(std::string_view commandName, const Command& subCommand)
{
    const auto found = commands.find(commandName);
    if (found != commands.end())
        found.value()->addSubCommand(subCommand);
}

// The returned function holds this console's address and must not outlive it.
Console::Callback Console::bind(void (Console::*handler)(SocketHandle, std::string_view))
{
    return [this, handler](SocketHandle socket, std::string_view args) { (this->*handler)(socket, args); };
}

void Console::addCommands()
{
    addCommand({"allocator", "Display allocator diagnostics for all allocators. Args: [-h | help | ]",
        bind(&Console::commandAllocator)});
    addCommand({"config", "Print the Configuration object. Args: [-h | help | ]", bind(&Console::commandConfig)});
    Command debugMsg("debugmsg", "Whether or not to forward the debug messages on the console. Args: [-h | help | on | off | ]",
        bind(&Console::commandDebugMsg));
    debugMsg.addSubCommand({"on", "enable debug logging", bind(&Console::commandDebugMsgSubCommandOnOff)});
    debugMsg.addSubCommand({"off", "disable debug logging", bind(&Console::commandDebugMsgSubCommandOnOff)});
    // addCommand copies the command with its subcommands as they are now. Anything added to the
    // local object after this line would not reach the table.
    addCommand(debugMsg);
    addDirectorCommands();
    addCommand({"exit", "Close connection to the console. Args: [-h | help | ]", bind(&Console::commandExit)});
    addSettingCommands();
    addTouchCommands();
    // The argument text is ignored because commandUpload reads the name and data from the socket
    // itself.
    addCommand({"upload", "upload file. Args: [filename base64_encoded_data]",
        [this](SocketHandle socket, std::string_view) { commandUpload(socket); }});
    addCommand({"version", "print version string ", bind(&Console::commandVersion)});
}

void Console::addDirectorCommands()
{
    // The parent is given no callback of its own; the work is in its subcommands.
    Command director("director", "director commands, type -h or [director help] to list supported directives");
    director.addSubCommand({"pause", "pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU consumption",
        bind(&Console::commandDirectorSubCommandPause)});
    director.addSubCommand({"resume", "resume all scheduled timers", bind(&Console::commandDirectorSubCommandResume)});
    director.addSubCommand(
        {"stop", "Stops the animation. Nothing will be drawn.", bind(&Console::commandDirectorSubCommandStop)});
    director.addSubCommand({"start", "Restart the animation again, Call this function only if [director stop] was called earlier",
        bind(&Console::commandDirectorSubCommandStart)});
    director.addSubCommand({"end", "exit this app.", bind(&Console::commandDirectorSubCommandEnd)});
    addCommand(director);
}

void Console::addSettingCommands()
{
    Command fileUtils("fileutils", "Flush or print the FileUtils info. Args: [-h | help | flush | ]",
        bind(&Console::commandFileUtils));
    fileUtils.addSubCommand({"flush", "Purges the file searching cache.", bind(&Console::commandFileUtilsSubCommandFlush)});
    addCommand(fileUtils);

    Command fps("fps", "Turn on / off the FPS. Args: [-h | help | on | off | ]", bind(&Console::commandFps));
    fps.addSubCommand({"on", "Display the FPS on the bottom-left corner.", bind(&Console::commandFpsSubCommandOnOff)});
    fps.addSubCommand({"off", "Hide the FPS on the bottom-left corner.", bind(&Console::commandFpsSubCommandOnOff)});
    addCommand(fps);

    addCommand({"help", "Print this message. Args: [ ]", bind(&Console::commandHelp)});

    Command projection("projection", "Change or print the current projection. Args: [-h | help | 2d | 3d | ]",
        bind(&Console::commandProjection));
    projection.addSubCommand(
        {"2d", "sets a 2D projection (orthogonal projection).", bind(&Console::commandProjectionSubCommand2d)});
    projection.addSubCommand({"3d", "sets a 3D projection with a fovy=60, znear=0.5f and zfar=1500.",
        bind(&Console::commandProjectionSubCommand3d)});
    addCommand(projection);

    Command resolution("resolution",
        "Change or print the window resolution. Args: [-h | help | width height resolution_policy | ]",
        bind(&Console::commandResolution));
    // Registered under the empty name to print the current resolution, while the parent's callback
    // sets a new one.
    resolution.addSubCommand({"", "", bind(&Console::commandResolutionSubCommandEmpty)});
    addCommand(resolution);

    addCommand({"scenegraph", "Print the scene graph",
        [this](SocketHandle socket, std::string_view) { commandSceneGraph(socket, {}); }});

    Command texture("texture", "Flush or print the TextureCache info. Args: [-h | help | flush | ] ",
        bind(&Console::commandTextures));
    texture.addSubCommand({"flush", "Purges the dictionary of loaded textures.", bind(&Console::commandTexturesSubCommandFlush)});
    addCommand(texture);
}

void Console::addTouchCommands()
{
    Command touch("touch", "simulate touch event via console, type -h or [touch help] to list supported directives");
    touch.addSubCommand({"tap", "touch tap x y: simulate touch tap at (x,y).", bind(&Console::commandTouchSubCommandTap)});
    touch.addSubCommand({"swipe", "touch swipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).",
        bind(&Console::commandTouchSubCommandSwipe)});
    addCommand(touch);
}

void Console::commandAllocator(SocketHandle socket, std::string_view)
{
    Utility::sendFormatted(socket, "allocator diagnostics not available. AX_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in Config\n");
}

void Console::commandConfig(SocketHandle socket, std::string_view)
{
    // The configuration is read on the main thread. The prompt is sent from the same function so
    // that it follows the text.
    queue([socket] {
        Utility::sendFormatted(socket, "%s", Configuration::getInstance()->getInfo().c_str());
        Utility::sendPrompt(socket);
    });
}

void Console::commandDebugMsg(SocketHandle socket, std::string_view)
{
    Utility::sendFormatted(socket, "Debug message is: %s\n", onOff(forwardDebugMessages));
}

void Console::commandDebugMsgSubCommandOnOff(SocketHandle, std::string_view args)
{
    // Serves both subcommands: exactly "on" enables forwarding, and any other text disables it.
    forwardDebugMessages = args == "on";
}

void Console::commandDirectorSubCommandPause(SocketHandle, std::string_view)
{
    queue([] { Director::getInstance()->pause(); });
}

void Console::commandDirectorSubCommandResume(SocketHandle, std::string_view)
{
    Director::getInstance()->resume();
}

void Console::commandDirectorSubCommandStop(SocketHandle, std::string_view)
{
    queue([] { Director::getInstance()->stopAnimation(); });
}

void Console::commandDirectorSubCommandStart(SocketHandle, std::string_view)
{
    Director::getInstance()->startAnimation();
}

void Console::commandDirectorSubCommandEnd(SocketHandle, std::string_view)
{
    Director::getInstance()->end();
}

void Console::commandExit(SocketHandle socket, std::string_view)
{
    // The socket leaves both lists before it is closed, since the system may give the same
    // descriptor number to the next connection.
    std::erase_if(pollEntries, [socket](const PollEntry& entry) { return entry.socket == socket; });
    std::erase(clientSockets, socket);
    ::close(socket);
}

void Console::commandFileUtils(SocketHandle socket, std::string_view)
{
    // Captures this, so the console must still exist when the queued function runs.
    queue([this, socket] { printFileUtils(socket); });
}

void Console::commandFileUtilsSubCommandFlush(SocketHandle, std::string_view)
{
    FileUtils::getInstance()->purgeCachedEntries();
}

void Console::commandFps(SocketHandle socket, std::string_view)
{
    Utility::sendFormatted(socket, "FPS is: %s\n", onOff(Director::getInstance()->isDisplayStats()));
}

void Console::commandFpsSubCommandOnOff(SocketHandle, std::string_view args)
{
    // Compared before queueing, because the viewed text may be gone by the time the queued
    // function runs.
    const bool on = args == "on";
    queue([on] { Director::getInstance()->setDisplayStats(on); });
}

void Console::commandHelp(SocketHandle socket, std::string_view)
{
    Utility::sendHelp(socket, commands, "\nAvailable commands:\n");
}

void Console::commandProjection(SocketHandle socket, std::string_view)
{
    const char* names[] = {"2d", "3d", "custom"};
    const auto projection = int(Director::getInstance()->getProjection());
    // The range check guards the array index; a value outside 0 to 2 prints as unknown.
    const char* name = projection >= 0 && projection <= 2 ? names[projection] : "unknown";
    Utility::sendFormatted(socket, "Current projection: %s\n", name);
}

void Console::commandProjectionSubCommand2d(SocketHandle, std::string_view)
{
    queue([] { Director::getInstance()->setProjection(Director::Projection::_2D); });
}

void Console::commandProjectionSubCommand3d(SocketHandle, std::string_view)
{
    queue([] { Director::getInstance()->setProjection(Director::Projection::_3D); });
}

void Console::commandResolution(SocketHandle, std::string_view args)
{
    // "960 640 1" gives width 960, height 640 and policy 1. Text after the third value is ignored.
    std::istringstream stream{std::string(args)};
    float width = 0.0f;
    float height = 0.0f;
    int policy = 0;
    // Without all three values there is no resolution to set.
    if (!(stream >> width >> height >> policy))
        return;
    queue([width, height, policy] {
        RenderView* view = Director::getInstance()->getRenderView();
        if (view != nullptr)
            view->setDesignResolutionSize(width, height, ResolutionPolicy(policy));
    });
}

void Console::commandResolutionSubCommandEmpty(SocketHandle socket, std::string_view)
{
    Director* director = Director::getInstance();
    RenderView* view = director->getRenderView();
    if (view == nullptr)
        return;
    const Size points = director->getWindowSize();
    const Size pixels = director->getWindowSizeInPixels();
    const Size design = view->getDesignResolutionSize();
    const Rect visible = view->getVisibleRect();
    // The sizes hold floating-point values, so the casts match the %d conversions and drop any
    // fraction.
    Utility::sendFormatted(socket,
        "Window size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design resolution)\nResolution Policy: %d\n"
        "Visible Rect:\n\torigin: %d x %d\n\tsize: %d x %d\n",
        int(points.width), int(points.height), int(pixels.width), int(pixels.height), int(design.width),
        int(design.height), int(view->getResolutionPolicy()), int(visible.origin.x), int(visible.origin.y),
        int(visible.size.width), int(visible.size.height));
}

void Console::commandSceneGraph(SocketHandle socket, std::string_view)
{
    queue([this, socket] { printSceneGraphRoot(socket); });
}

void Console::commandTextures(SocketHandle socket, std::string_view)
{
    queue([socket] {
        TextureCache* cache = Director::getInstance()->getTextureCache();
        // Without a texture cache the reply is empty, but the prompt still follows.
        const std::string info = cache != nullptr ? cache->dumpDebugInfo() : std::string();
        Utility::sendFormatted(socket, "%s", info.c_str());
        Utility::sendPrompt(socket);
    });
}

void Console::commandTexturesSubCommandFlush(SocketHandle, std::string_view)
{
    queue([] {
        TextureCache* cache = Director::getInstance()->getTextureCache();
        if (cache != nullptr)
            cache->removeAllTextures();
    });
}

// Posts one touch event. The view is looked up when the function runs, and the event is dropped if
// there is none.
void Console::queueTouch(int phase, float x, float y)
{
    queue([this, phase, x, y] {
        RenderView* view = Director::getInstance()->getRenderView();
        if (view == nullptr)
            return;
        // Read at the time of the event, not when it was queued. The touch handlers take arrays,
        // so a count of 1 goes with the addresses of single values.
        const intptr_t id = touchId;
        if (phase == TOUCH_BEGIN)
            view->handleTouchesBegin(1, &id, &x, &y);
        else if (phase == TOUCH_MOVE)
            view->handleTouchesMove(1, &id, &x, &y);
        else
            view->handleTouchesEnd(1, &id, &x, &y);
    });
}

void Console::commandTouchSubCommandTap(SocketHandle socket, std::string_view args)
{
    // The subcommand's own name is the first piece, so "tap 10 20" gives three pieces with the
    // coordinates at 1 and 2.
    const std::vector<std::string> pieces = Utility::split(args, ' ');
    if (pieces.size() != 3 || !Utility::isFloat(pieces[1]) || !Utility::isFloat(pieces[2])) {
        Utility::sendFormatted(socket, "touch: invalid arguments.\n");
        return;
    }
    const auto x = float(utils::atof(pieces[1].c_str()));
    const auto y = float(utils::atof(pieces[2].c_str()));
    seedTouchId(touchId);
    // Begin and end sit in one queued function, so no other queued work can come between them.
    queue([this, x, y] {
        RenderView* view = Director::getInstance()->getRenderView();
        if (view == nullptr)
            return;
        const intptr_t id = touchId;
        view->handleTouchesBegin(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
    });
}

void Console::commandTouchSubCommandSwipe(SocketHandle socket, std::string_view args)
{
    const std::vector<std::string> pieces = Utility::split(args, ' ');
    // The size is tested first, so begin() + 1 is not formed on an empty list. The five pieces are
    // the name swipe and four coordinates.
    const bool valid = pieces.size() == 5 &&
        std::all_of(pieces.begin() + 1, pieces.end(), [](const std::string& piece) { return Utility::isFloat(piece); });
    if (!valid) {
        Utility::sendFormatted(socket, "touch: invalid arguments.\n");
        return;
    }
    const auto x1 = float(utils::atof(pieces[1].c_str()));
    const auto y1 = float(utils::atof(pieces[2].c_str()));
    const auto x2 = float(utils::atof(pieces[3].c_str()));
    const auto y2 = float(utils::atof(pieces[4].c_str()));
    // Finite ends can still be further apart than a float holds.
    float dx = std::abs(x1 - x2);
    float dy = std::abs(y1 - y2);
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        Utility::sendFormatted(socket, "touch: invalid arguments.\n");
        return;
    }
    seedTouchId(touchId);
    // The events are queued one by one and depend on running in the order they were posted: begin,
    // moves, end.
    queueTouch(TOUCH_BEGIN, x1, y1);

    // Steps of one point, or of the length that keeps their number at kMaxSwipeSteps.
    const float unit = std::max(1.0f, std::max(dx, dy) / kMaxSwipeSteps);
    // From here dx and dy count steps and not points. A swipe of 81920 points has a unit of 10 and
    // 8192 steps; one of 300 points has a unit of 1 and 300 steps.
    dx /= unit;
    dy /= unit;
    // The direction is carried by the sign, as dx and dy are absolute. An axis without movement
    // gets 0.
    const float stepX = x1 < x2 ? unit : (x1 > x2 ? -unit : 0.0f);
    const float stepY = y1 < y2 ? unit : (y1 > y2 ? -unit : 0.0f);
    float x = x1;
    float y = y1;
    // The longer axis sets the number of moves. Equal distances take the other branch, where a
    // swipe of zero length queues no moves at all.
    if (dx > dy) {
        // Stopping at 1 leaves the last step to the end event: a swipe from (0,0) to (10,0) queues
        // nine moves, x from 1 to 9, and ends at 10. It also keeps the divisor above zero.
        for (; dx > 1.0f; dx -= 1.0f) {
            x += stepX;
            y += stepY * dy / dx;
            queueTouch(TOUCH_MOVE, x, y);
        }
    } else {
        for (; dy > 1.0f; dy -= 1.0f) {
            x += stepX * dx / dy;
            y += stepY;
            queueTouch(TOUCH_MOVE, x, y);
        }
    }
    // Uses the requested end point and not the summed x and y, so rounding along the way does not
    // shift where the swipe ends.
    queueTouch(TOUCH_END, x2, y2);
}

// Path separators are refused earlier, by receiveUploadName, which leaves the two dot names to be
// caught here. The prefix test covers the settings file and names that extend it.
bool Console::isUploadNameAllowed(std::string_view name)
{
    // The settings store, its lock and its temporaries are never replaced from a terminal, and a name
    // must stay inside the writable folder.
    return !name.empty() && name != "." && name != ".." && !name.starts_with(settingsFileName);
}

// Reads byte by byte so that nothing after the separating space is consumed; the data must still
// be in the socket for receiveUploadData. A refused character gives nullopt, and a socket that
// ends at once gives an empty name, which isUploadNameAllowed rejects.
std::optional<std::string> Console::receiveUploadName(SocketHandle socket)
{
    std::string name;
    for (size_t count = 0; count < kUploadNameLimit; ++count) {
        char byte = 0;
        const int received = receiveByte(socket, byte);
        if (received < 0)
            continue;
        if (received == 0 || byte == ' ')
            break;
        if (kRefusedNameCharacters.find(byte) != std::string_view::npos)
            return std::nullopt;
        name.push_back(byte);
    }
    return name;
}

void Console::commandUpload(SocketHandle socket)
{
    const std::optional<std::string> name = receiveUploadName(socket);
    if (!name || !isUploadNameAllowed(*name)) {
        Utility::sendFormatted(socket, "upload: invalid file name!\n");
        return;
    }
    // Looked up at the first upload and kept for later ones.
    if (writablePath.empty())
        writablePath = FileUtils::getInstance()->getWritablePath();
    const std::string path = writablePath + *name;
    std::unique_ptr<IFileStream> stream = FileUtils::getInstance()->openFileStream(path, IFileStream::WRITE);
    if (!stream) {
        Utility::sendFormatted(socket, "can't create file!\n");
        return;
    }
    if (!receiveUploadData(socket, *stream)) {
        // The stream is closed before the partial file is removed, because some platforms do not
        // delete an open file.
        stream->close();
        FileUtils::getInstance()->removeFile(path);
        Utility::sendFormatted(socket, "upload: file is larger than %d MiB!\n", int(kUploadFileLimit >> 20));
        return;
    }
    stream->close();
}

// Returns false only when the decoded size passes the limit. Data that stops without a line feed
// counts as finished, with the decoded part written.
bool Console::receiveUploadData(SocketHandle socket, IFileStream& stream)
{
    std::vector<char> input(kUploadReadBytes);
    std::vector<uint8_t> output;
    // A piece of 65536 characters plus up to three carried over makes at most 16384 groups, or
    // 49152 bytes, so the reserved space is enough.
    output.reserve(kUploadReadBytes);
    char group[4];
    // Stays outside the loop with group, as a group of four characters may be split between two
    // pieces.
    size_t filled = 0;
    uint64_t total = 0;
    bool lineEnded = false;
    while (!lineEnded) {
        const size_t count = receiveUploadPiece(socket, input.data(), input.size());
        if (count == 0)
            break;
        for (size_t i = 0; i < count; ++i) {
            // A piece never goes past the line feed, so it can only be the piece's last byte.
            if (input[i] == '\n') {
                lineEnded = true;
                break;
            }
            group[filled++] = input[i];
            if (filled < sizeof(group))
                continue;
            filled = 0;
            uint8_t decoded[3];
            // Four characters decode to at most three bytes, fewer with padding. A group that
            // yields no bytes adds nothing.
            const int64_t length = utils::base64DecodeInto(decoded, group, sizeof(group));
            if (length > 0)
                output.insert(output.end(), decoded, decoded + length);
        }
        total += output.size();
        // Checked before the piece is written, so the file does not grow past the limit; exactly
        // 64 MiB is still accepted.
        if (total > kUploadFileLimit)
            return false;
        if (!output.empty())
            stream.write(output.data(), uint32_t(output.size()));
        // Empties the buffer but keeps its memory for the next piece. Without this the same bytes
        // would be written and counted again.
        output.clear();
    }
    return true;
}

void Console::commandVersion(SocketHandle socket, std::string_view)
{
    // The temporary string supplies the terminator %s needs and lives until the call returns.
    Utility::sendFormatted(socket, "%s\n", std::string(engineVersion()).c_str());
}

// Runs on the main thread, queued by commandFileUtils, and therefore sends the prompt itself.
void Console::printFileUtils(SocketHandle socket)
{
    FileUtils* files = FileUtils::getInstance();
    Utility::sendFormatted(socket, "\nSearch Paths:\n");
    for (const std::string& path : files->getSearchPaths())
        Utility::sendFormatted(socket, "%s\n", path.c_str());
    Utility::sendFormatted(socket, "\nWritable Path:\n");
    Utility::sendFormatted(socket, "%s\n", files->getWritablePath().c_str());
    Utility::sendFormatted(socket, "\nFull Path Cache:\n");
    for (const auto& [name, fullPath] : files->getFullPathCache())
        Utility::sendFormatted(socket, "%s -> %s\n", name.c_str(), fullPath.c_str());
    Utility::sendPrompt(socket);
}

void Console::printSceneGraphRoot(SocketHandle socket)
{
    Utility::sendFormatted(socket, "\n");
    Scene* scene = Director::getInstance()->getRunningScene();
    // Without a running scene the total is 0, and the line and prompt are still sent.
    const int total = scene != nullptr ? printSceneGraph(socket, scene, 0) : 0;
    Utility::sendFormatted(socket, "Total Nodes: %d\n", total);
    Utility::sendPrompt(socket);
}

// Prints the node, then its subtree depth first, and returns the number of nodes printed. A root
// with two children, one of which has a child, gives 1 + 1 + 2 = 4. The recursion goes as deep as
// the tree.
int Console::printSceneGraph(SocketHandle socket, Node* node, int level)
{
    // One dash per level: the root at level 0 has none, a grandchild has two.
    for (int i = 0; i < level; ++i)
        Utility::sendToConsole(socket, "-", 1, 0);
    Utility::sendFormatted(socket, " %s\n", node->getDescription().c_str());
    int count = 1;
    for (Node* child : node->getChildren())
        count += printSceneGraph(socket, child, level + 1);
    return count;
}

}
