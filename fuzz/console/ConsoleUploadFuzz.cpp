// The console's upload reading a terminal's bytes from a socket: the file name up to a blank, then base64
// groups up to a line feed, written into a folder of the scratch space that is emptied after every run.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "console/Console.h"
#include "platform/FileUtils.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

namespace {

class UploadConsole : public ax::Console {
public:
    using Console::commandUpload;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    const auto& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    static const std::string folder = environment.scratchPath() + "/uploads/";
    static UploadConsole console;
    std::filesystem::create_directories(folder);
    ax::FileUtils::getInstance()->setWritablePath(folder);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return 0;
    // The terminal's side: sends the input, then ends its half, then takes whatever the console answered.
    std::thread terminal([&] {
        for (size_t sent = 0; sent < size;) {
            const ssize_t count = ::send(ends[1], data + sent, size - sent, MSG_NOSIGNAL);
            if (count <= 0)
                break;
            sent += size_t(count);
        }
        ::shutdown(ends[1], SHUT_WR);
    });
    console.commandUpload(ends[0]);
    // Unread input would keep the terminal waiting for room.
    ::shutdown(ends[0], SHUT_RD);
    terminal.join();
    ::close(ends[0]);
    ::close(ends[1]);
    std::filesystem::remove_all(folder);
    return 0;
}
