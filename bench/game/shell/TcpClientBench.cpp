/*
 * Sends batches of small frames over a real local socket and times how long the client takes to
 * turn them into queued commands. The test's own end of the connection writes and the client is
 * polled on the same thread, so there is no server and no second thread in this code. Each pass
 * waits for exactly one batch in the game manager's queue and then empties it, and the next pass
 * relies on that empty queue. The commands are released without being executed here.
 */
#include <benchmark/benchmark.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <vector>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "platform/FileUtils.h"
#include "shell/GameManager.h"
#include "shell/TcpClient.h"
#include "support/QuietLog.h"
#include "support/RecordingDevice.h"

namespace {

using asio::ip::tcp;

// Health frames [i] as the server sends them, back to back.
std::vector<uint8_t> healthFrames(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        // Msgpack for an array of one 16-bit number, high byte first: frame 999 ends in 0x03,
        // 0xe7. The number only holds counts up to 65536 without repeating.
        uint8_t payload[] = {0x91, 0xcd, uint8_t(i >> 8), uint8_t(i)};
        // The command code 18, then the payload's length of 4 with its low byte first. With the
        // header each frame takes 9 bytes, so a batch of 1000 is 9000 bytes.
        uint8_t header[] = {18, sizeof payload, 0, 0, 0};
        bytes.insert(bytes.end(), header, header + sizeof header);
        bytes.insert(bytes.end(), payload, payload + sizeof payload);
    }
    return bytes;
}

void BM_FramesThroughLoopback(benchmark::State& state)
{
    constexpr int kFramesPerBatch = 1000;
    kelvor::bench::QuietLog quiet;
    // The game manager takes the frames. It is made only once the placeholder assets' sprite sheets load,
    // and without it the client hangs up on every connection.
    static auto* device = [] {
        auto* scope = new ax::test::RecordingDeviceScope();
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, true);
        return scope;
    }();
    (void)device;
    kelvor::GameManager* manager = kelvor::GameManager::getInstance();
    if (!manager) {
        state.SkipWithError("no game manager: the placeholder assets did not load");
        return;
    }
    asio::io_context context;
    // Port 0 lets the system pick a free one, which is why the client is given the port read back
    // from the acceptor.
    tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    kelvor::TcpClient client;
    client.connect("127.0.0.1", acceptor.local_endpoint().port());
    // Blocks until a connection arrives, so the client must have started connecting before this
    // line.
    tcp::socket peer = acceptor.accept();
    while (!client.isOpen())
        client.update();

    std::vector<uint8_t> batch = healthFrames(kFramesPerBatch);
    for (auto _ : state) {
        asio::write(peer, asio::buffer(batch));
        // The count starts from zero only because the previous pass released its commands;
        // anything left over would end the wait early.
        while (manager->getCommandQueue().size() < size_t(kFramesPerBatch))
            client.update();
        manager->releaseCommands();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFramesPerBatch);
    client.disconnect();
}
BENCHMARK(BM_FramesThroughLoopback)->Unit(benchmark::kMillisecond);

}
