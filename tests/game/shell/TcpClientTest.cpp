/*
 * Tests the game's TCP client at two levels. The first group hands bytes straight to the packet
 * handler: frames are cut out of the receive buffer, inflated where the message calls for it,
 * unpacked and queued as commands on the game manager, whose queue and log the tests then read.
 * The second group talks to a real server process on the loopback address, where packets arrive
 * only while the client is updated, so the helpers keep running frames as they wait. The command
 * queue belongs to a singleton and is emptied around each fixture test. One more test runs in a
 * child process, because it needs a process in which no game manager was made.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "platform/linux/DataProtection.h"
#include "shell/commands/GameCommand.h"
#include "shell/GameManager.h"
#include "shell/wire/MsgpackWriter.h"
#include "shell/wire/MsgpackReader.h"
#include "shell/TcpClient.h"
#include "AllocationCounter.h"
#include "support/ChildProcess.h"
#include "support/GameServerFixture.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"
#include "support/WaitUntil.h"

namespace {

using kelvor::GameManager;
using kelvor::TcpClient;

// Builds a frame by hand: the id, four length bytes with the lowest first, then the payload. It
// does not use the client's own encoder, so a mistake there cannot hide behind the same mistake
// here. A payload of 300 bytes gives the length bytes 2c 01 00 00.
std::vector<uint8_t> frameBytes(uint8_t id, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> frame = {id};
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(uint8_t(payload.size() >> shift));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// The payload is an array with the health as its single element, the one queuedHealth() reads
// back. Small values thus make a frame of 7 bytes: 5 of header, 1 for the array and 1 for the
// number.
std::vector<uint8_t> healthFrame(int health)
{
    std::vector<uint8_t> payload;
    kelvor::msgpack::packArray(payload, {ax::Value(health)});
    return frameBytes(18, payload);
}

// A dialog payload [1, {"k": "x..."}] of exactly size bytes (size above 64 KiB).
std::vector<uint8_t> dialogPayload(size_t size)
{
    ax::ValueMap answer;
    // Everything around the text takes 10 bytes: 1 for the array, 1 for the number, 1 for the map,
    // 2 for the key and 5 for the header of a long string. That header has 5 bytes only above
    // 65535 characters, hence the lower limit on size.
    answer["k"] = ax::Value(std::string(size - 10, 'x'));
    std::vector<uint8_t> payload;
    kelvor::msgpack::packArray(payload, {ax::Value(1), ax::Value(std::move(answer))});
    return payload;
}

std::vector<uint8_t> compressed(const std::vector<uint8_t>& bytes)
{
    // Starts with room for the worst case. compress2() then overwrites size with the length really
    // used, and the final resize cuts the rest off.
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 9);
    out.resize(size);
    return out;
}

// A msgpack container header with a 32-bit count.
void appendHeader(std::vector<uint8_t>& bytes, uint8_t type, uint32_t count)
{
    bytes.push_back(type);
    // Msgpack stores counts with the highest byte first, the reverse of the length in the frame
    // header.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(count >> shift));
}

// Payloads of exactly the inflate buffer's size that announce or decode far more than they hold.
std::vector<uint8_t> nestedCounts()
{
    constexpr uint32_t kLevels = kelvor::msgpack::Reader::kMaxDepth;
    std::vector<uint8_t> bytes;
    // Every level announces as many elements as there are bytes behind the last header. No count
    // is larger than the data left, so each looks plausible by itself, and only reserving room for
    // all levels together becomes huge.
    for (uint32_t level = 0; level < kLevels; ++level)
        appendHeader(bytes, 0xdd, uint32_t(TcpClient::kInflateBufferBytes - 5 * kLevels));
    // Fills the rest with nil values of one byte each.
    bytes.resize(TcpClient::kInflateBufferBytes, 0xc0);
    return bytes;
}

std::vector<uint8_t> arrayOfEmptyMaps()
{
    std::vector<uint8_t> bytes;
    // A complete and valid array: after the 5 header bytes, each remaining byte is an empty map,
    // 4194299 of them. The cost lies in the decoded values, which take far more room than one
    // byte.
    appendHeader(bytes, 0xdd, uint32_t(TcpClient::kInflateBufferBytes - 5));
    bytes.resize(TcpClient::kInflateBufferBytes, 0x80);
    return bytes;
}

std::vector<uint8_t> mapOfEmptyMaps()
{
    std::vector<uint8_t> bytes;
    // Each pair takes two bytes, an empty string as key and an empty map as value, so half of the
    // remaining bytes gives the count. All keys are equal.
    const uint32_t count = uint32_t(TcpClient::kInflateBufferBytes - 5) / 2;
    appendHeader(bytes, 0xdf, count);
    for (uint32_t i = 0; i < count; ++i) {
        bytes.push_back(0xa0);
        bytes.push_back(0x80);
    }
    return bytes;
}

// Reads the first element of every queued command without looking at its id and without draining
// the queue, so values pile up until releaseCommands(). A command without data shows as -1.
std::vector<int> queuedHealth()
{
    std::vector<int> values;
    for (auto* command : GameManager::getInstance()->getCommandQueue())
        values.push_back(command->getData().empty() ? -1 : command->getData()[0].asInt());
    return values;
}

// The director's end of frame: commands that nobody retained die here.
void endFrame()
{
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST(GameMessageFrame, HeaderIsTheIdThenTheLengthLittleEndian)
{
    struct Case {
        uint8_t id;
        size_t payloadBytes;
        std::vector<uint8_t> header;
    };
    // The lengths fill one, two and three bytes to show the byte order: 300 is 0x012c and is
    // written as 2c 01.
    const Case cases[] = {
        {1, 0, {0x01, 0x00, 0x00, 0x00, 0x00}},
        {18, 2, {0x12, 0x02, 0x00, 0x00, 0x00}},
        {255, 300, {0xff, 0x2c, 0x01, 0x00, 0x00}},
        {45, 0x012345, {0x2d, 0x45, 0x23, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> payload(c.payloadBytes, 0xa5);
        std::vector<uint8_t> frame = kelvor::GameMessageFrame::encode(c.id, payload);
        ASSERT_EQ(frame.size(), kelvor::GameMessageFrame::kHeaderBytes + c.payloadBytes) << int(c.id);
        EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 5), c.header) << int(c.id);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), frame.begin() + 5)) << int(c.id);
        kelvor::GameMessageFrame header = kelvor::GameMessageFrame::readHeader(c.header.data());
        EXPECT_EQ(header.messageId, c.id);
        EXPECT_EQ(header.payloadLength, c.payloadBytes);
    }
    // The length is unsigned, so four full bytes read as 4294967295 and not as -1. Reading a
    // header does not refuse such a length; that is left to the client.
    const uint8_t widest[] = {7, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(kelvor::GameMessageFrame::readHeader(widest).payloadLength, 4294967295u);
}

// Feeds a client that has no connection, so framing and decoding run synchronously and the queue
// can be checked right after a call.
class TcpClientFrames : public testing::Test {
protected:
    void SetUp() override
    {
        // The queue outlives the tests, so leftovers from an earlier one would be counted here.
        GameManager::getInstance()->releaseCommands();
        // What the manager logged while it started, when this test made it, is not the client's.
        capture.clear();
    }
    void TearDown() override
    {
        endFrame();
        GameManager::getInstance()->releaseCommands();
    }

    void feed(const std::vector<uint8_t>& bytes) { client.onPacket(bytes.data(), bytes.size()); }

    ax::test::LogCapture capture;
    // Declared after the capture and so destroyed before it, which means that anything the client
    // logs on its way out still has a listener.
    TcpClient client;
};

TEST_F(TcpClientFrames, TwoFramesInOnePacketAreHandledInOrder)
{
    std::vector<uint8_t> packet = healthFrame(1);
    std::vector<uint8_t> second = healthFrame(2);
    packet.insert(packet.end(), second.begin(), second.end());
    feed(packet);
    EXPECT_EQ(queuedHealth(), (std::vector<int>{1, 2}));
}

TEST_F(TcpClientFrames, SplitFrameIsHandledOnlyOnceComplete)
{
    std::vector<uint8_t> frame = healthFrame(7);
    // The cuts fall after the id, inside the length, right behind the header, and one byte before
    // the end. For this 7-byte frame the last cut is at 6.
    for (size_t cut : {size_t(1), size_t(3), size_t(5), frame.size() - 1}) {
        GameManager::getInstance()->releaseCommands();
        feed({frame.begin(), frame.begin() + long(cut)});
        EXPECT_TRUE(queuedHealth().empty()) << cut;
        feed({frame.begin() + long(cut), frame.end()});
        EXPECT_EQ(queuedHealth(), std::vector<int>{7}) << cut;
    }
}

TEST_F(TcpClientFrames, EmptyPacketWithoutBytesChangesNothing)
{
    std::vector<uint8_t> frame = healthFrame(3);
    // Leaves two header bytes waiting in the buffer, which the empty packet must neither drop nor
    // complete.
    feed({frame.begin(), frame.begin() + 2});
    client.onPacket(nullptr, 0);
    feed({frame.begin() + 2, frame.end()});
    EXPECT_EQ(queuedHealth(), std::vector<int>{3});
}

TEST_F(TcpClientFrames, EmptyPayloadReachesTheCommandAndFailsToUnpack)
{
    // A length of zero makes the frame complete with its header alone, so it is passed on and
    // refused by the unpacking, not by the framing.
    feed(frameBytes(18, {}));
    EXPECT_TRUE(queuedHealth().empty());
    EXPECT_TRUE(capture.contains("------------------\nCommand error in 18: Message unpack failed\n"
                                 "Data does not match descriptor: \n------------------\n\n"));
}

TEST_F(TcpClientFrames, DroppedCommandsDoNotWaitForTheEndOfTheFrame)
{
    // Empties the pool first, so the later count covers only what the four frames leave behind.
    endFrame();
    ax::AutoreleasePool* pool = ax::PoolManager::getInstance()->getCurrentPool();
    for (int i = 0; i < 3; ++i)
        feed(frameBytes(18, {}));
    feed(healthFrame(5));
    // Checked before any end of frame: neither the three refused commands nor the queued one may
    // sit in the pool.
    EXPECT_EQ(pool->getObjectCount(), 0u);
    EXPECT_EQ(queuedHealth(), std::vector<int>{5});
}

TEST_F(TcpClientFrames, FrameWithoutCommandIsSkippedSilently)
{
    // The payload is a valid empty array, so the silence comes from the id without a command and
    // not from a decoding error. The frame behind it must still be found.
    std::vector<uint8_t> packet = frameBytes(10, {0x90});
    std::vector<uint8_t> next = healthFrame(4);
    packet.insert(packet.end(), next.begin(), next.end());
    feed(packet);
    EXPECT_EQ(queuedHealth(), std::vector<int>{4});
    EXPECT_TRUE(capture.lines().empty());
}

// A header for the largest frame the buffer holds, with an id that has no command.
std::vector<uint8_t> largestFrameHeader()
{
    // The length bytes read 0x0007fffb, or 524283. With the 5 header bytes this makes 524288,
    // exactly the size of the receive buffer.
    return {10, 0xfb, 0xff, 0x07, 0x00};
}

TEST_F(TcpClientFrames, LargestFrameIsTakenHoweverThePacketsCutIt)
{
    // Ties the bytes written by hand to the client's limit, so a changed buffer size fails here
    // and not in some confusing way below.
    ASSERT_EQ(kelvor::GameMessageFrame::readHeader(largestFrameHeader().data()).payloadLength, TcpClient::kMaxPayloadBytes);
    // Ending in a packet that brings the next frame too.
    feed(largestFrameHeader());
    // All of the payload but one byte. The next packet brings that byte together with a whole
    // health frame, so the buffer has to be emptied before the rest is taken.
    feed(std::vector<uint8_t>(TcpClient::kReceiveBufferBytes - 6, 0));
    std::vector<uint8_t> rest = {0};
    std::vector<uint8_t> next = healthFrame(8);
    rest.insert(rest.end(), next.begin(), next.end());
    feed(rest);
    EXPECT_EQ(queuedHealth(), std::vector<int>{8});

    // In one packet larger than the buffer, between two small frames.
    std::vector<uint8_t> packet = healthFrame(9);
    const std::vector<uint8_t> header = largestFrameHeader();
    packet.insert(packet.end(), header.begin(), header.end());
    // The packet comes to 7 + 524288 + 7 = 524302 bytes, more than the buffer holds, so it can
    // only be taken in pieces. The 8 from the first half is still queued and leads the result.
    packet.resize(packet.size() + TcpClient::kMaxPayloadBytes, 0);
    next = healthFrame(10);
    packet.insert(packet.end(), next.begin(), next.end());
    feed(packet);
    EXPECT_EQ(queuedHealth(), (std::vector<int>{8, 9, 10}));
    EXPECT_FALSE(capture.contains("Read buffer limit reached!"));
}

TEST_F(TcpClientFrames, ImpossibleFrameLengthIsRefusedAtOnce)
{
    // One byte above the limit, and two values near the top of the range. Adding the 5 header
    // bytes to 0xffffffff in 32 bits would wrap round to 4, which must not pass as a small frame.
    for (uint32_t length : {uint32_t(TcpClient::kMaxPayloadBytes + 1), 0xfffffff0u, 0xffffffffu}) {
        capture.clear();
        GameManager::getInstance()->releaseCommands();
        std::vector<uint8_t> packet = healthFrame(1);
        std::vector<uint8_t> header = {18, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
            uint8_t(length >> 24)};
        packet.insert(packet.end(), header.begin(), header.end());
        std::vector<uint8_t> behind = healthFrame(2);
        packet.insert(packet.end(), behind.begin(), behind.end());
        feed(packet);
        EXPECT_TRUE(capture.contains(fmt::format("[TcpClient] Frame length {} exceeds the read buffer\n", length)))
            << length;
        // The frame in front of the bad header still counts, but with an impossible length nobody
        // can tell where the next frame starts, so the rest is dropped.
        EXPECT_EQ(queuedHealth(), std::vector<int>{1}) << "nothing behind the header is framed";
        // The buffer was cleared with the refusal, so a new packet is read from its first byte as
        // a fresh header.
        feed(healthFrame(3));
        EXPECT_EQ(queuedHealth(), (std::vector<int>{1, 3})) << length;
    }
}

TEST_F(TcpClientFrames, CompressedPayloadIsInflatedUpToTheLimit)
{
    struct Case {
        size_t size;
        bool queued;
    };
    for (const Case& c : {Case{TcpClient::kInflateBufferBytes, true}, Case{TcpClient::kInflateBufferBytes + 1, false}}) {
        GameManager::getInstance()->releaseCommands();
        std::vector<uint8_t> payload = compressed(dialogPayload(c.size));
        // Goes past the framing on purpose, since only the inflating is tested here.
        client.handleFrame(45, payload.data(), uint32_t(payload.size()));
        EXPECT_EQ(GameManager::getInstance()->getCommandQueue().size(), c.queued ? 1u : 0u) << c.size;
    }
    EXPECT_TRUE(capture.contains("[TcpClient] Uncompressed payload length (4194305) exceeds buffer size!\n"));
}

TEST_F(TcpClientFrames, CompressedPayloadThatIsNotZlibFailsAsACommandError)
{
    // Read as plain msgpack, these bytes begin with a proper [1, {}]. The failure therefore shows
    // that message 45 is not accepted without compression.
    std::vector<uint8_t> garbage = {0x92, 0x01, 0x80, 0x00};
    client.handleFrame(45, garbage.data(), uint32_t(garbage.size()));
    EXPECT_TRUE(GameManager::getInstance()->getCommandQueue().empty());
    EXPECT_TRUE(capture.contains("Command error in 45: Message unpack failed"));
}

TEST_F(TcpClientFrames, HostilePayloadsAreRefusedWithinTheDecodingBudget)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        {"nested 32-bit counts", nestedCounts()},
        {"array of empty maps", arrayOfEmptyMaps()},
        {"map of empty maps", mapOfEmptyMaps()},
    };
    // The budget, the one array it may reserve and the inflated payload's bookkeeping.
    constexpr uint64_t kPeakLimit = kelvor::msgpack::Reader::kMaxDecodedBytes + (8u << 20);
    for (const Case& c : cases) {
        capture.clear();
        std::vector<uint8_t> packed = compressed(c.payload);
        // Created after the payload is packed, so building the test data does not count towards
        // the peak.
        kelvor::test::AllocationPeak peak;
        client.handleFrame(45, packed.data(), uint32_t(packed.size()));
        EXPECT_LE(peak.bytes(), kPeakLimit) << c.name;
        EXPECT_TRUE(capture.contains("Command error in 45: Message unpack failed")) << c.name;
        EXPECT_TRUE(GameManager::getInstance()->getCommandQueue().empty()) << c.name;
    }
}

TEST_F(TcpClientFrames, AllocationFailureWhileUnpackingIsAnUnpackFailure)
{
    std::vector<uint8_t> payload = compressed(dialogPayload(1 << 20));
    {
        // The text alone needs 1 MiB, so a limit of 256 KiB cannot be kept. The inner scope lifts
        // the limit before the log is checked.
        kelvor::test::AllocationLimit limit(256 << 10);
        client.handleFrame(45, payload.data(), uint32_t(payload.size()));
    }
    EXPECT_TRUE(capture.contains("[GameCommand] CRITICAL ERROR: Message unpack failed"));
    EXPECT_TRUE(capture.contains("Command error in 45: Message unpack failed"));
    // The same bytes succeed once memory is available, so the failure left nothing broken in the
    // client.
    client.handleFrame(45, payload.data(), uint32_t(payload.size()));
    EXPECT_EQ(GameManager::getInstance()->getCommandQueue().size(), 1u);
}

// Four block frames of three million zeros each, about 46 MiB decoded each and then dropped as entries that
// are not arrays, and a health frame: more than one update decodes.
std::vector<uint8_t> beyondOneUpdate()
{
    std::vector<uint8_t> zeros;
    // Each of the three million zero bytes is a whole number by itself, so the array is valid
    // msgpack although its entries are useless to the command. The zeros pack into a small frame,
    // which lets all four fit into the receive buffer.
    appendHeader(zeros, 0xdd, 3000000);
    zeros.resize(zeros.size() + 3000000, 0x00);
    std::vector<uint8_t> packet;
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> frame = frameBytes(3, compressed(zeros));
        packet.insert(packet.end(), frame.begin(), frame.end());
    }
    std::vector<uint8_t> health = healthFrame(6);
    packet.insert(packet.end(), health.begin(), health.end());
    return packet;
}

TEST_F(TcpClientFrames, FramesBeyondTheUpdateBudgetWaitForTheNextUpdate)
{
    std::vector<uint8_t> packet = beyondOneUpdate();
    // Counts the refusals in the log, which is how the test sees how many of the four block frames
    // were decoded so far.
    auto refusedBlockFrames = [this] {
        std::vector<std::string> texts = capture.texts();
        return std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
            return text.find("Command error in 3:") != std::string::npos;
        });
    };
    // Starts a fresh update, so the budget is full when the packet comes in.
    client.update();
    feed(packet);
    // Three frames decode to about 138 MiB and use the budget up, so the fourth waits in the
    // buffer. The health frame waits too, as it may not overtake it.
    EXPECT_EQ(refusedBlockFrames(), 3);
    EXPECT_TRUE(queuedHealth().empty());
    client.update();
    EXPECT_EQ(refusedBlockFrames(), 4);
    EXPECT_EQ(queuedHealth(), std::vector<int>{6});
}

TEST_F(TcpClientFrames, BufferFilledWithFramesWaitingForTheBudgetOverflows)
{
    client.update();
    feed(beyondOneUpdate());
    // Frames are still waiting, so a further packet of the full buffer size cannot fit and cannot
    // be worked off either.
    feed(std::vector<uint8_t>(TcpClient::kReceiveBufferBytes, 0));
    EXPECT_TRUE(capture.contains("[TcpClient] Read buffer limit reached!\n"));
    client.update();
    EXPECT_TRUE(queuedHealth().empty()) << "the waiting frames went with the buffer";
    // After the overflow the client starts from an empty buffer and reads new frames as usual.
    feed(healthFrame(7));
    EXPECT_EQ(queuedHealth(), std::vector<int>{7});
}

TEST_F(TcpClientFrames, ChunkDataOfFourMebibytesStillDecodes)
{
    // The fixed seed gives the same data on every run.
    std::mt19937 random(5);
    ax::ValueVector entries;
    // Adds entries until the total is within 8192 bytes of the limit. An entry has 400 blocks of
    // at most 5 bytes and a few bytes around them, about 2000 in all, so the last one cannot push
    // the payload over the limit.
    for (size_t entryBytes = 0; entryBytes < TcpClient::kInflateBufferBytes - 8192;) {
        ax::ValueVector blocks;
        for (int block = 0; block < 400; ++block) {
            blocks.emplace_back(int(random() % 900));
            blocks.emplace_back(int(random() % 120));
            blocks.emplace_back(int(random() % 4));
        }
        entries.emplace_back(ax::ValueVector{ax::Value(int(entries.size())), ax::Value(0), ax::Value(20), ax::Value(20),
            ax::Value(std::move(blocks))});
        std::vector<uint8_t> entry;
        // Packs the entry by itself only to learn its size.
        kelvor::msgpack::packValue(entry, entries.back());
        entryBytes += entry.size();
    }
    std::vector<uint8_t> payload;
    kelvor::msgpack::packArray(payload, entries);
    ASSERT_LE(payload.size(), TcpClient::kInflateBufferBytes);
    std::vector<uint8_t> packed = compressed(payload);
    client.handleFrame(3, packed.data(), uint32_t(packed.size()));
    ASSERT_EQ(GameManager::getInstance()->getCommandQueue().size(), 1u);
    // Compares the number of entries too, so a budget that cut the data short would not go
    // unnoticed.
    EXPECT_EQ(GameManager::getInstance()->getCommandQueue()[0]->getData().size(), entries.size());
}

TEST_F(TcpClientFrames, SendingWithoutConnectionWarnsAndDrops)
{
    client.send(5, {ax::Value(1.0f)});
    // Exactly one line: the message is dropped with a warning and not kept for a later connection.
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].level, ax::LogLevel::Warn);
    EXPECT_EQ(capture.lines()[0].text, "[TcpClient] Attempted to send message while channel is closed\n");
}

constexpr const char* kNoManagerChildVariable = "KELVOR_NO_GAME_MANAGER_TEST";

// In a process of its own, where no game manager exists yet; without its sheets none can be made.
TEST(MissingGameManager, TcpClientHandlersCarryOnWhenNoneCanBeMade)
{
    // Without the variable this is the parent: it starts the same executable with a filter for
    // just this test, sets the variable, and expects exit code 0. The child skips this block and
    // runs the rest. The parent must return here, since an earlier test may have made a manager in
    // its process.
    if (!std::getenv(kNoManagerChildVariable)) {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        EXPECT_EQ(ax::test::runChildProcess(ax::test::currentExecutable(), {filter}, std::filesystem::current_path(),
                                            {{kNoManagerChildVariable, "1"}}),
                  0);
        return;
    }
    ax::test::TempDirectory empty;
    // The search path has to change before the first request for the manager, and the cached
    // lookups are purged so that files found earlier do not count.
    ax::FileUtils::getInstance()->setSearchPaths({empty.path()});
    ax::FileUtils::getInstance()->purgeCachedEntries();
    ASSERT_EQ(GameManager::getInstance(), nullptr);
    ax::test::LogCapture log;
    TcpClient client;
    client.onChannelOpened(nullptr);
    EXPECT_FALSE(client.isOpen());
    EXPECT_TRUE(log.contains("[TcpClient] No game manager to take the connection; disconnecting"));
    // Neither call has a result to check. The test holds if the child gets through them and ends
    // normally.
    std::vector<uint8_t> frame = healthFrame(1);
    client.onPacket(frame.data(), frame.size());
    client.onChannelClosed();
}

// Against the Python fixture server on 127.0.0.1.
class TcpClientLoopback : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        GameManager::getInstance()->releaseCommands();
        // The first message carries the identity stored by the last sign-in.
        setenv("XDG_DATA_HOME", (home / "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "/config").c_str(), 1);
        ax::UserDefault::destroyInstance();
        auto* settings = ax::UserDefault::getInstance();
        settings->setStringForKey("currentUser.username", "tester");
        settings->setStringForKey("currentUser.token", *ax::platform::DataProtection().protect("secret-token"));
    }
    void TearDown() override
    {
        // Closes the link first, so no further packets can queue commands while the rest is
        // cleaned up. The settings are dropped before the variables that point to the temporary
        // home are removed.
        client.disconnect();
        endFrame();
        GameManager::getInstance()->releaseCommands();
        ax::UserDefault::destroyInstance();
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }

    ax::test::TempDirectory home;

    // Runs frames until done() holds; false after a generous deadline.
    bool runFramesUntil(const std::function<bool()>& done)
    {
        // Each round runs one client update and then clears the pool, as a real frame would.
        // Frames that were read but not yet handled therefore move on only while this waits.
        return ax::test::waitUntil(done, [this] {
            client.update();
            endFrame();
        });
    }

    // Sends a line to the server and returns its answer. The client keeps running meanwhile,
    // because some answers, such as the one to "expect-hello", depend on what the client sends. If
    // the deadline passes, the result is "no reply", which fails the caller's comparison with a
    // readable text.
    std::string ask(const std::string& line)
    {
        server.request(line);
        std::string reply = "no reply";
        runFramesUntil([&] {
            auto answer = server.pollReply();
            if (answer)
                reply = *answer;
            return answer.has_value();
        });
        return reply;
    }

    void connect()
    {
        client.connect("127.0.0.1", server.port());
        // "initial" is true until a configuration of this run built the game's rules.
        const bool initial = GameManager::getInstance()->getConfig() == nullptr;
        // The server compares the greeting with the name and token from SetUp(), so this step
        // proves that the stored token was turned back into plain text. A failure ends only this
        // helper, not the calling test.
        ASSERT_EQ(ask(std::string("expect-hello tester secret-token") + (initial ? "" : " later")), "ok");
        ASSERT_TRUE(client.isOpen());
    }

    bool disconnectReported() const { return capture.contains("[GameManager] ===== Socket disconnected"); }

    ax::test::LogCapture capture;
    kelvor::test::GameServerFixture server;
    // Declared last and destroyed first, while the server and the log capture still exist.
    TcpClient client;
};

TEST_F(TcpClientLoopback, FirstMessageIsTheHelloByteForByte)
{
    connect();
    EXPECT_TRUE(capture.contains("[TcpClient] Connecting to 127.0.0.1:"));
    EXPECT_TRUE(capture.contains("[TcpClient] Channel opened!\n"));
    // The token goes over the wire but must not appear in the log.
    EXPECT_FALSE(capture.contains("secret-token"));
}

TEST_F(TcpClientLoopback, ServerFramesBecomeQueuedCommands)
{
    connect();
    // One frame, then two equal ones, make the three that are awaited.
    ASSERT_EQ(ask("frame 18 [1]"), "ok");
    ASSERT_EQ(ask("pair 18 [2]"), "ok");
    ASSERT_TRUE(runFramesUntil([] { return queuedHealth().size() == 3; }));
    ASSERT_EQ(ask("split 18 [3] 3"), "ok");
    // That nothing arrives cannot be waited for, so ten frames are run to give the incomplete
    // message a chance to show up wrongly.
    for (int frame = 0; frame < 10; ++frame) {
        client.update();
        endFrame();
    }
    EXPECT_EQ(queuedHealth().size(), 3u);
    ASSERT_EQ(ask("rest"), "ok");
    ASSERT_TRUE(runFramesUntil([] { return queuedHealth().size() == 4; }));
    EXPECT_EQ(queuedHealth(), (std::vector<int>{1, 2, 2, 3}));
}

TEST_F(TcpClientLoopback, BurstQueuedWhileNotUpdatingArrivesWholeAndInOrder)
{
    connect();
    server.request("numbered 18 300");
    // No update while the server sends, so the packets pile up in the deferred queue.
    std::optional<std::string> reply;
    // This wait has no frame step, so the client is not updated until the server has finished
    // sending.
    ax::test::waitUntil([&] { return (reply = server.pollReply()).has_value(); });
    ASSERT_EQ(reply.value_or("none"), "ok");
    ASSERT_TRUE(runFramesUntil([] { return queuedHealth().size() == 300; }));
    std::vector<int> expected;
    for (int i = 0; i < 300; ++i)
        expected.push_back(i);
    EXPECT_EQ(queuedHealth(), expected);
}

TEST_F(TcpClientLoopback, OneUpdateTakesAtMost128Events)
{
    connect();
    // Two thousand frames sent a millisecond apart arrive as far more than 128 packets, even when a loaded
    // machine wakes the reading thread only every ten milliseconds.
    constexpr int kFrames = 2000;
    server.request("numbered 18 " + std::to_string(kFrames));
    std::optional<std::string> reply;
    ax::test::waitUntil([&] { return (reply = server.pollReply()).has_value(); });
    ASSERT_EQ(reply.value_or("none"), "ok");
    client.update();
    size_t afterOneUpdate = queuedHealth().size();
    // The bounds are loose because one packet may carry several frames: the first update must take
    // something, but not everything. The wait below then shows that nothing was lost.
    EXPECT_GT(afterOneUpdate, 0u);
    EXPECT_LT(afterOneUpdate, size_t(kFrames));
    ASSERT_TRUE(runFramesUntil([] { return queuedHealth().size() == kFrames; }));
    EXPECT_EQ(queuedHealth().back(), kFrames - 1);
}

TEST_F(TcpClientLoopback, CompressedFramesAreTakenUpToFourMebibytes)
{
    connect();
    // The first size is exactly the limit and the second one byte above it. The small frame behind
    // them shows that the refusal keeps the link open.
    ASSERT_EQ(ask("zframe 45 4194304"), "ok");
    ASSERT_EQ(ask("zframe 45 4194305"), "ok");
    ASSERT_EQ(ask("frame 18 [1]"), "ok");
    ASSERT_TRUE(runFramesUntil([] { return GameManager::getInstance()->getCommandQueue().size() == 2; }));
    EXPECT_TRUE(capture.contains("Uncompressed payload length (4194305) exceeds buffer size!"));
    // The values are read whatever the id: the first 1 belongs to the compressed message 45, the
    // second to the health frame.
    EXPECT_EQ(queuedHealth(), (std::vector<int>{1, 1}));
}

TEST_F(TcpClientLoopback, LargestFrameAmongOthersArrivesOverManyReads)
{
    connect();
    ASSERT_EQ(ask("largest"), "ok");
    ASSERT_TRUE(runFramesUntil([] { return queuedHealth().size() == 2; }));
    EXPECT_EQ(queuedHealth(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(capture.contains("Read buffer limit reached!"));
    EXPECT_TRUE(client.isOpen());
}

TEST_F(TcpClientLoopback, FrameThatCanNeverCompleteClosesTheLinkAtOnce)
{
    connect();
    // Only the header comes; the server then waits for the client.
    ASSERT_EQ(ask("header 4294967280"), "ok");
    // No payload follows, so the client has to decide from the header alone instead of waiting for
    // 4294967280 bytes.
    ASSERT_TRUE(runFramesUntil([&] { return disconnectReported(); }));
    EXPECT_TRUE(capture.contains("[TcpClient] Frame length 4294967280 exceeds the read buffer\n"));
    EXPECT_TRUE(capture.contains("[TcpClient] Channel closed!\n"));
    EXPECT_FALSE(client.isOpen());
    // Asks the server as well, so the link is known to be closed on both ends.
    EXPECT_EQ(ask("wait-closed"), "closed");
}

// Disconnects the client from inside its own dispatch, as the game manager's reset does.
class DisconnectOnClose : public ax::test::LogCapture {
public:
    explicit DisconnectOnClose(TcpClient& client) : client(client) {}
    void write(const ax::LogItem& item, std::string_view tag) override
    {
        // Records the line first, then disconnects in the middle of the client's own logging call,
        // so the client is re-entered before its close handling has finished.
        LogCapture::write(item, tag);
        if (item.text.find("[TcpClient] Channel closed!") != std::string::npos)
            client.disconnect();
    }

private:
    TcpClient& client;
};

TEST_F(TcpClientLoopback, ServerClosingDuringDispatchIsSafe)
{
    connect();
    DisconnectOnClose sink(client);
    ASSERT_EQ(ask("frame 18 [1]"), "ok");
    ASSERT_EQ(ask("close"), "ok");
    // The loss must still be reported to the game manager, although the client was already
    // disconnected from within.
    ASSERT_TRUE(runFramesUntil([&] { return sink.contains("Socket disconnected"); }));
    EXPECT_FALSE(client.isOpen());
    // Using the client after the nested disconnect must be harmless: the update finds nothing to
    // do and the send is dropped with a warning.
    client.update();
    client.send(18, {});
    EXPECT_TRUE(sink.contains("Attempted to send message while channel is closed"));
}

TEST_F(TcpClientLoopback, DisconnectEndsTheLinkWithoutALossReport)
{
    connect();
    client.disconnect();
    EXPECT_FALSE(client.isOpen());
    EXPECT_EQ(ask("wait-closed"), "closed");
    // Gives a close event that might still be queued the chance to be delivered, so the two checks
    // below mean something.
    client.update();
    EXPECT_FALSE(capture.contains("Channel closed!"));
    EXPECT_FALSE(disconnectReported());
}

TEST_F(TcpClientLoopback, FailedConnectIsReportedAsALostConnection)
{
    uint16_t closedPort = 0;
    {
        // A second server is started only to learn a port number. It ends with the scope, which
        // leaves the port without a listener.
        kelvor::test::GameServerFixture other;
        closedPort = other.port();
    }
    client.connect("127.0.0.1", closedPort);
    ASSERT_TRUE(runFramesUntil([&] { return disconnectReported(); }));
    EXPECT_TRUE(capture.contains("[TcpClient] Connection failed\n"));
    EXPECT_FALSE(client.isOpen());
}

}
