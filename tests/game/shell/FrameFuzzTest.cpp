/*
 * Feeds randomly damaged bytes to the client's frame cutter and to the msgpack reader. Both tests
 * build valid input first and then damage it with mutate, so much of it stays close to
 * well-formed. The stream test compares what the client did with framesWithACommand, a second and
 * simpler walk over the same bytes. Fixed seeds drive the generators, whose draws also pick the
 * chunk sizes, so adding or reordering a draw changes the cases that follow.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "AllocationCounter.h"
#include "support/LogCapture.h"
#include "support/MsgpackTestValues.h"
#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "shell/commands/GameCommand.h"
#include "shell/GameManager.h"
#include "shell/wire/MsgpackReader.h"
#include "shell/wire/MsgpackWriter.h"
#include "shell/TcpClient.h"

namespace {

constexpr int kServerIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 17, 18, 20, 23, 29, 30, 33, 35, 44, 45, 53, 61, 255};

// Packs a random array and, for about one payload in three, returns it zlib-compressed instead.
std::vector<uint8_t> seedPayload(std::mt19937& random)
{
    std::vector<uint8_t> payload;
    ax::ValueVector values = kelvor::test::randomArray(random, 1);
    kelvor::msgpack::packArray(payload, values);
    if (random() % 3 == 0) {
        // compressBound gives the worst-case size; compress2 then overwrites it with the real one,
        // to which the buffer is cut.
        uLongf size = compressBound(uLong(payload.size()));
        std::vector<uint8_t> packed(size);
        compress2(packed.data(), &size, payload.data(), uLong(payload.size()), 1);
        packed.resize(size);
        return packed;
    }
    return payload;
}

// Makes one to four edits: flip a bit, overwrite, insert or erase a byte, or truncate. Truncating
// at 0 empties the buffer, which ends the loop before the modulo by size could divide by zero.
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

// Frames in a stream cut the plain way, counting those whose id has a command: each of them must end
// queued or refused with one report.
size_t framesWithACommand(const std::vector<uint8_t>& stream)
{
    size_t count = 0;
    // at never passes the end, so the unsigned subtraction can't wrap.
    for (size_t at = 0; stream.size() - at >= kelvor::GameMessageFrame::kHeaderBytes;) {
        kelvor::GameMessageFrame frame = kelvor::GameMessageFrame::readHeader(stream.data() + at);
        at += kelvor::GameMessageFrame::kHeaderBytes;
        if (stream.size() - at < frame.payloadLength)
            break;
        at += frame.payloadLength;
        // Created just to learn whether the id has a command, hence released at once.
        if (kelvor::GameCommand* command = kelvor::GameCommand::create(frame.messageId)) {
            command->release();
            ++count;
        }
    }
    return count;
}

size_t linesContaining(const ax::test::LogCapture& capture, std::string_view fragment)
{
    std::vector<std::string> texts = capture.texts();
    return size_t(std::count_if(texts.begin(), texts.end(),
        [&](const std::string& text) { return text.find(fragment) != std::string::npos; }));
}

TEST(FrameFuzz, MutatedStreamsNeverBreakTheFrameCutterOrTheCodec)
{
    ax::test::LogCapture capture;
    std::mt19937 random(424242);
    kelvor::TcpClient client;
    kelvor::GameManager* manager = kelvor::GameManager::getInstance();
    for (int round = 0; round < 600; ++round) {
        std::vector<uint8_t> stream;
        for (int frame = 0, frames = 1 + int(random() % 4); frame < frames; ++frame) {
            std::vector<uint8_t> payload = seedPayload(random);
            stream.push_back(uint8_t(kServerIds[random() % std::size(kServerIds)]));
            // The length goes low byte first: 300 is written as 2C 01 00 00.
            for (int shift = 0; shift < 32; shift += 8)
                stream.push_back(uint8_t(payload.size() >> shift));
            stream.insert(stream.end(), payload.begin(), payload.end());
        }
        // Damage can hit headers too; a changed length moves the start of every later frame.
        mutate(random, stream);
        capture.clear();
        kelvor::test::AllocationPeak peak;
        for (size_t offset = 0; offset < stream.size();) {
            // Chunks of 1 to 64 bytes can split a header or payload between calls.
            size_t chunk = std::min(stream.size() - offset, size_t(1 + random() % 64));
            client.onPacket(stream.data() + offset, chunk);
            offset += chunk;
        }
        // Read before the log texts are copied below, which would raise the peak.
        EXPECT_LE(peak.bytes(), kelvor::msgpack::Reader::kMaxDecodedBytes) << round;
        size_t refused = linesContaining(capture, "Command error in ") + linesContaining(capture, "exceeds buffer size");
        EXPECT_EQ(manager->getCommandQueue().size() + refused, framesWithACommand(stream)) << round;
        // A frame left incomplete by the mutation must not swallow the next round's stream.
        client.disconnect();
        client.update();
        // The next round's count needs an empty queue.
        manager->releaseCommands();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// Unframed, uncompressed bytes go straight to the reader. Another exception type would escape the
// catch and fail the test.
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
            // Parsing may stop early, leaving bytes unread, but must not run past the end.
            EXPECT_LE(reader.position, bytes.size());
        } catch (const kelvor::msgpack::ParseException&) {
        }
    }
}

}
