/*
 * Times a whole console upload: a thread feeds one prepared line into one end of a socket pair
 * while the console reads the other end on the benchmark thread. The line is built once, before
 * the timing starts.
 */
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "console/Console.h"
#include "platform/FileUtils.h"

// An upload of 16 MiB of base64 through a socket pair into the writable folder: the console's reads of the
// socket and its writes of the file.

namespace {

class BenchConsole : public ax::Console {
public:
    using Console::commandUpload;
};

void ConsoleUpload16MiB(benchmark::State& state)
{
    char folderTemplate[] = "/tmp/kelvor-upload-bench-XXXXXX";
    const std::string folder = std::string(::mkdtemp(folderTemplate)) + "/";
    ax::FileUtils::getInstance()->setWritablePath(folder);
    constexpr size_t kDecodedBytes = 16u << 20;
    std::string line = "upload.bin ";
    // Four characters carry three bytes, so 16,777,216 bytes take 5,592,406 groups, about 22.4
    // million characters.
    for (size_t decoded = 0; decoded < kDecodedBytes; decoded += 3)
        line += "QUJD";
    line += "\n";
    BenchConsole console;
    for (auto _ : state) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
            state.SkipWithError("no socket pair");
            break;
        }
        // The line is far larger than a socket buffer, so sending it from the reading thread would
        // block for good.
        std::thread sender([&] {
            for (size_t sent = 0; sent < line.size();) {
                const ssize_t count = ::send(ends[1], line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
                if (count <= 0)
                    break;
                sent += size_t(count);
            }
        });
        console.commandUpload(ends[0]);
        sender.join();
        ::close(ends[0]);
        ::close(ends[1]);
    }
    // The rate counts the encoded line, not the decoded bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
    std::filesystem::remove_all(folder);
}
BENCHMARK(ConsoleUpload16MiB)->Unit(benchmark::kMillisecond);

}
