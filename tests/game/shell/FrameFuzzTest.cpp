#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <vector>

#include "support/MsgpackTestValues.h"
#include "base/AutoreleasePool.h"
#include "base/Log.h"
#include "base/PoolManager.h"
#include "shell/GameCommand.h"
#include "shell/GameManager.h"
#include "shell/MsgpackReader.h"
#include "shell/MsgpackWriter.h"
#include "shell/TcpClient.h"

namespace {

constexpr int kServerIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 17, 18, 20, 23, 29, 30, 33, 35, 44, 45, 53, 61, 255};

std::vector<uint8_t> seedPayload(std::mt19937& random)
{
    std::vector<uint8_t> payload;
    ax::ValueVector values = kelvor::test::randomArray(random, 1);
    kelvor::msgpack::packArray(payload, values);
    if (random() % 3 == 0) {
        uLongf size = compressBound(uLong(payload.size()));
        std::vector<uint8_t> packed(size);
        compress2(packed.data(), &size, payload.data(), uLong(payload.size()), 1);
        packed.resize(size);
        return packed;
    }
    return payload;
}

void mutate(std::mt19937& random, std::vector<uint8_t>& bytes)
{
    int edits = 1 + int(random() % 4);
    for (int i = 0; i < edits && !bytes.empty(); ++i) {
        size_t at = random() % bytes.size();
        switch (random() % 5) {
        case 0:
            bytes[at] ^= uint8_t(1u << (random() % 8));
            break;
        case 1:
            bytes[at] = uint8_t(random());
            break;
        case 2:
            bytes.insert(bytes.begin() + long(at), uint8_t(random()));
            break;
        case 3:
            bytes.erase(bytes.begin() + long(at));
            break;
        default:
            bytes.resize(at);
            break;
        }
    }
}

// Stands in for the console while thousands of malformed frames are logged.
class SilentSink : public ax::LogSink {
public:
    SilentSink() { ax::setLogSink(this); }
    ~SilentSink() override { ax::setLogSink(nullptr); }
    void write(const ax::LogItem&, std::string_view) override {}
};

TEST(FrameFuzz, MutatedStreamsNeverBreakTheFrameCutterOrTheCodec)
{
    SilentSink silence;
    std::mt19937 random(424242);
    kelvor::TcpClient client;
    kelvor::GameManager* manager = kelvor::GameManager::getInstance();
    for (int round = 0; round < 600; ++round) {
        std::vector<uint8_t> stream;
        for (int frame = 0, frames = 1 + int(random() % 4); frame < frames; ++frame) {
            std::vector<uint8_t> payload = seedPayload(random);
            stream.push_back(uint8_t(kServerIds[random() % std::size(kServerIds)]));
            for (int shift = 0; shift < 32; shift += 8)
                stream.push_back(uint8_t(payload.size() >> shift));
            stream.insert(stream.end(), payload.begin(), payload.end());
        }
        mutate(random, stream);
        for (size_t offset = 0; offset < stream.size();) {
            size_t chunk = std::min(stream.size() - offset, size_t(1 + random() % 64));
            client.onPacket(stream.data() + offset, chunk);
            offset += chunk;
        }
        for (auto* command : manager->getCommandQueue())
            EXPECT_TRUE(command->getErrors().empty());
        manager->releaseCommands();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

TEST(FrameFuzz, MutatedPayloadsEitherParseOrThrowTheParseError)
{
    std::mt19937 random(777);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bytes;
        kelvor::msgpack::packArray(bytes, kelvor::test::randomArray(random, 1));
        mutate(random, bytes);
        kelvor::msgpack::Reader reader(bytes.data(), bytes.size());
        try {
            kelvor::msgpack::unpackArray(reader);
            EXPECT_LE(reader.position, bytes.size());
        } catch (const kelvor::msgpack::ParseException&) {
        }
    }
}

}
