// A terminal's arguments as the console's commands read them: byte 0 picks the command (resolution,
// touch tap, touch swipe, debug messages on or off, or the splitting and number check they use); the
// rest is the argument text. What a command queues for the main thread runs after it, as the next
// frame would run it; with no window it touches nothing.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Director.h"
#include "base/scheduling/Scheduler.h"
#include "console/Console.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

namespace {

class ArgumentConsole : public ax::Console {
public:
    using Console::commandDebugMsgSubCommandOnOff;
    using Console::commandResolution;
    using Console::commandTouchSubCommandSwipe;
    using Console::commandTouchSubCommandTap;
};

// The console's answers go to a socket pair whose other end is emptied after every run.
struct Terminal {
    Terminal()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            ends[0] = ends[1] = -1;
    }
    void drain() const
    {
        char buffer[4096];
        while (ends[1] >= 0 && ::recv(ends[1], buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
        }
    }
    int ends[2];
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    static ArgumentConsole console;
    static const Terminal terminal;
    const std::string_view args(reinterpret_cast<const char*>(data + 1), size - 1);
    const int socket = terminal.ends[0];
    switch (data[0] % 5) {
    case 0:
        console.commandResolution(socket, args);
        break;
    case 1:
        console.commandTouchSubCommandTap(socket, args);
        break;
    case 2:
        console.commandTouchSubCommandSwipe(socket, args);
        break;
    case 3:
        console.commandDebugMsgSubCommandOnOff(socket, args);
        break;
    default: {
        const std::vector<std::string> pieces = ax::Console::Utility::split(args, char(data[0] >> 3));
        size_t digest = pieces.size();
        for (const std::string& piece : pieces)
            digest += ax::Console::Utility::isFloat(piece);
        kelvor::fuzz::FuzzEnvironment::keep(digest);
    }
    }
    ax::Director::getInstance()->getScheduler()->update(0.0f);
    terminal.drain();
    return 0;
}
