// The client's frame cutter on a byte stream that arrives in chunks of varying size, as the socket hands
// them over, with a new frame's update now and then (which starts a fresh decoding budget and first cuts
// what an earlier update left). The first two bytes pick the chunk sizes (a seed and a largest size);
// the rest is the stream, cut into frames and handed through the command path like a live connection's.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "shell/GameManager.h"
#include "shell/TcpClient.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    // Made first: the client queues what it cuts with the game manager.
    kelvor::fuzz::FuzzEnvironment::get().gameManager();
    if (size < 2 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    uint32_t state = 0x9e3779b9u ^ data[0];
    const size_t largest = size_t(1) << (data[1] % 20);
    static auto* client = new kelvor::TcpClient();
    // What the cutter buffered must not carry over between inputs; a reconnect empties it the same way.
    client->disconnect();
    client->update();
    for (size_t at = 2; at < size;) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        size_t chunk = std::min(size - at, 1 + size_t(state) % largest);
        client->onPacket(data + at, chunk);
        at += chunk;
        if ((state >> 24) % 8 == 0)
            client->update();
    }
    kelvor::fuzz::FuzzEnvironment::get().gameManager()->releaseCommands();
    return 0;
}
