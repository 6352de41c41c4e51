/*
 * Tests the settings store ax::UserDefault through both its getters and the bytes of
 * UserDefault.bin. The file holds a big-endian entry count, then keys and values as
 * length-prefixed strings, then zeros up to its size. The fixture points the process-wide writable
 * path at a fresh folder before a store is built, and a new UserDefault object plays the next run.
 * Only the first open store on a folder writes the file, so a test closes one store before another
 * is to write. The stepped helpers give the kill test a sequence whose position can be read back
 * from the contents.
 */
#include "platform/UserDefault.h"

#include "platform/FileUtils.h"
#include "platform/linux/DataProtection.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

using ax::UserDefault;
using ax::test::TempDirectory;
namespace fs = std::filesystem;

namespace {

// Most significant byte first, so 3 becomes 00 00 00 03. The braces build the string from four
// separate characters, which keeps the zero bytes.
std::string bigEndianCount(uint32_t count)
{
    return {char(count >> 24), char(count >> 16), char(count >> 8), char(count)};
}

// One settings string in the file's format.
std::string encoded(std::string_view text)
{
    std::string out;
    uint32_t length = uint32_t(text.size());
    // Seven bits per byte, lowest first, with the top bit set while more follow. For 200 the first
    // byte is C8, its low seven bits with the mark, and the remaining 1 follows as 01.
    while (length >= 0x80) {
        out += char(uint8_t(length) | 0x80);
        length >>= 7;
    }
    out += char(length);
    return out + std::string(text);
}

// A key and its value simply follow each other; entry("a", "1") is four bytes long.
std::string entry(std::string_view key, std::string_view value)
{
    return encoded(key) + encoded(value);
}

// The path has to be set before a test builds its store. It is cleared afterwards because
// FileUtils is one shared instance that outlives the folder.
struct UserDefaultStore : testing::Test {
    TempDirectory dir;

    void SetUp() override { ax::FileUtils::getInstance()->setWritablePath(dir.path()); }
    void TearDown() override { ax::FileUtils::getInstance()->setWritablePath(""); }

    std::string file() const { return dir.readFile("UserDefault.bin"); }
    size_t fileSize() const { return size_t(fs::file_size(dir / "UserDefault.bin")); }
    void writeFile(std::string_view contents) const { dir.writeFile("UserDefault.bin", contents); }
    // Plays a later run of the program. If an earlier store is still open, the new one can read
    // the file but works in memory.
    std::unique_ptr<UserDefault> reopen() const { return std::make_unique<UserDefault>(); }
};

// A store on a file system without writable shared mappings.
class UnmappableUserDefault : public UserDefault {
protected:
    // Refusing the mapping forces the store onto its other path, where it reads the file and
    // writes out every change at once.
    bool mapStorage(ax::platform::MemoryMap&, int, size_t) override { return false; }
};

// A sequence of settings changes: step s writes key s % kSteppedKeys with generation s / kSteppedKeys + 1.
constexpr int kSteppedKeys = 50;

std::string steppedKey(int index)
{
    return fmt::format("k{:02}", index);
}

// Lengths change with the generation, so rewriting one value moves every entry behind it.
std::string steppedValue(int generation, int index)
{
    // The generation stands first because stepsHeldBy reads it back with atoi, which stops at the
    // colon.
    std::string value = fmt::format("{}:{}:", generation, index);
    // Generations cycle through 1000, 1250 and 1500 bytes; generation 4, for example, gives 1250.
    value.resize(size_t(1000 + generation % 3 * 250), 'v');
    return value;
}

// How many steps the store holds, or -1 when its contents are no state the sequence passes through.
int stepsHeldBy(UserDefault& store)
{
    // Each step raises one key's generation by one, so the generations add up to the number of
    // steps. After 52 steps keys 0 and 1 stand at 2 and the other 48 at 1, which makes 52.
    int steps = 0;
    for (int index = 0; index < kSteppedKeys; ++index)
        steps += std::atoi(std::string(store.getStringForKey(steppedKey(index).c_str())).c_str());
    for (int index = 0; index < kSteppedKeys; ++index) {
        // The sum alone could come from a mixed state, so each value is compared with the one that
        // this step count implies. With 52 steps, key 1 gives (52 - 1 + 49) / 50 = 2 and key 2
        // gives 99 / 50 = 1. A missing key reads as empty and fails here.
        if (store.getStringForKey(steppedKey(index).c_str()) != steppedValue((steps - index + kSteppedKeys - 1) / kSteppedKeys, index))
            return -1;
    }
    return steps;
}

// Resumes the sequence where the file stands, then rewrites forever; tells the pipe once it runs.
int rewriteForever(int readyPipe)
{
    // Returns only on an error, before the loop starts. In that case no byte reaches the pipe
    // unless the write itself went wrong, and the parent can tell the child never ran.
    UserDefault store;
    int steps = stepsHeldBy(store);
    if (steps < 0)
        return 2;
    if (write(readyPipe, "r", 1) != 1)
        return 3;
    // Continuing at the step found in the file keeps the count rising from one child to the next,
    // which the parent relies on when it compares rounds.
    for (;; ++steps) {
        const int index = steps % kSteppedKeys;
        store.setStringForKey(steppedKey(index).c_str(), steppedValue(steps / kSteppedKeys + 1, index));
        // Flushing after each step makes it a finished write of its own, so a kill can land
        // between steps as well as inside one.
        store.flush();
    }
}

}

TEST_F(UserDefaultStore, FirstRunWritesTheExactFileFormat)
{
    UserDefault store;
    store.setBoolForKey("musicEnabled", false);
    // Count 1, then length 12 with the key and length 5 with the value. The literals are split
    // because the f of "false" would otherwise be read as another digit of the hexadecimal escape.
    const std::string expected = bigEndianCount(1) + "\x0C" "musicEnabled" "\x05" "false";
    const std::string bytes = file();
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
    // Everything behind the entry up to the 4096 bytes must be zero.
    EXPECT_EQ(bytes.find_first_not_of('\0', expected.size()), std::string::npos);
    // Only the owner may read or write the settings.
    EXPECT_EQ(fs::status(dir / "UserDefault.bin").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The default is true, so false can only have come from the file.
    EXPECT_FALSE(reopen()->getBoolForKey("musicEnabled", true));
}

// Setting a key again appends a second entry instead of changing the first, so the count is 3 for
// two keys. On loading, the later entry replaces the earlier one.
TEST_F(UserDefaultStore, UpdatesAppendAndTheLaterValueWinsInTheNextRun)
{
    {
        UserDefault store;
        store.setStringForKey("gatewayServer", "a.example:1");
        store.setStringForKey("gatewayServer", "b.example:2");
        store.setStringForKey("long", std::string(200, 'v'));
    }
    const std::string bytes = file();
    EXPECT_EQ(bytes.substr(0, 4), bigEndianCount(3));
    // The explicit length of 7 covers the key's length byte, its four letters and the two length
    // bytes of the value.
    EXPECT_NE(bytes.find(std::string("\x04long\xC8\x01", 7)), std::string::npos) << "200 is written as C8 01";
    EXPECT_EQ(reopen()->getStringForKey("gatewayServer"), "b.example:2");
}

// Defaults apply to missing keys alone; text that is present but is no number reads as 0, not as
// 7. Numbers are read from the front, so "12ab" is 12, and integers too large for the type stop at
// its limit. A bool is true for exactly "true", which makes "True" and "1" false.
TEST_F(UserDefaultStore, TypedValuesConvertToAndFromText)
{
    UserDefault store;
    struct Case {
        const char* stored;
        bool asBool;
        int32_t asInteger;
        int64_t asLarge;
        double asDouble;
    };
    const Case cases[] = {
        {"true", true, 0, 0, 0.0},
        {"True", false, 0, 0, 0.0},
        {"1", false, 1, 1, 1.0},
        {"12ab", false, 12, 12, 12.0},
        {"ab", false, 0, 0, 0.0},
        {"3.14159265", false, 3, 3, 3.1415926},
        {"99999999999999999999999", false, INT32_MAX, INT64_MAX, 1e23},
        {"-99999999999", false, INT32_MIN, -99999999999, -99999999999.0},
    };
    for (const Case& c : cases) {
        store.setStringForKey("k", c.stored);
        EXPECT_EQ(store.getBoolForKey("k", true), c.asBool) << c.stored;
        EXPECT_EQ(store.getIntegerForKey("k", 7), c.asInteger) << c.stored;
        EXPECT_EQ(store.getLargeIntForKey("k", 7), c.asLarge) << c.stored;
        EXPECT_DOUBLE_EQ(store.getDoubleForKey("k", 7.0), c.asDouble) << c.stored;
    }
    // The float is widened to double before it is printed, so the digits show the nearest float to
    // 0.1 and not 0.1 itself.
    store.setFloatForKey("f", 0.1f);
    EXPECT_EQ(store.getStringForKey("f"), "0.10000000149011612");
    store.setDoubleForKey("d", 0.5);
    EXPECT_EQ(store.getStringForKey("d"), "0.5");
    // Beyond 32 bits, so a detour through a 32-bit integer would change the value.
    store.setLargeIntForKey("l", -5000000000);
    EXPECT_EQ(store.getLargeIntForKey("l"), -5000000000);
    store.setIntegerForKey("i", -12);
    EXPECT_EQ(store.getStringForKey("i"), "-12");
    EXPECT_EQ(store.getIntegerForKey("missing", 42), 42);
    EXPECT_EQ(store.getStringForKey("missing", "fallback"), "fallback");
}

// Neither an empty nor a null key may add an entry. The file exists all the same, at its first
// size and with a count of zero.
TEST_F(UserDefaultStore, EmptyKeysChangeNothing)
{
    UserDefault store;
    store.setStringForKey("", "x");
    store.setStringForKey(nullptr, "x");
    EXPECT_EQ(store.getStringForKey("", "none"), "none");
    EXPECT_EQ(file(), std::string(4096, '\0'));
}

TEST_F(UserDefaultStore, ReachingTheCapacityExactlyRewritesInsteadOfAppending)
{
    struct Case {
        size_t valueBytes;
        uint32_t count;
    };
    // Used bytes: count 4 + two copies of a=1 (8) + 1 + 1 + 2 + value; 4080 reaches 4096 exactly.
    const Case cases[] = {{4079, 3}, {4080, 2}};
    for (const Case& c : cases) {
        // Each case needs an empty store. The one of the previous round was closed at the end of
        // its loop body.
        fs::remove(dir / "UserDefault.bin");
        UserDefault store;
        store.setStringForKey("a", "1");
        store.setStringForKey("a", "1");
        store.setStringForKey("b", std::string(c.valueBytes, 'x'));
        EXPECT_EQ(file().substr(0, 4), bigEndianCount(c.count)) << c.valueBytes;
        EXPECT_EQ(fileSize(), 4096u) << "the deduplicated contents still fit";
    }
    EXPECT_EQ(reopen()->getStringForKey("b"), std::string(4080, 'x'));
}

// The size is the smallest doubling of 4096 that holds the entries without duplicates. The value
// of 9000 bytes needs 4 + 4 + 2 + 9000 = 9010, so 8192 is too small and the file takes 16384.
TEST_F(UserDefaultStore, FileGrowsByDoublingAsTheContentsGrow)
{
    UserDefault store;
    struct Step {
        size_t valueBytes;
        size_t fileBytes;
    };
    const Step steps[] = {{1000, 4096}, {5000, 8192}, {9000, 16384}, {17000, 32768}};
    for (const Step& step : steps) {
        store.setStringForKey("big", std::string(step.valueBytes, 'z'));
        EXPECT_EQ(fileSize(), step.fileBytes) << step.valueBytes;
    }
    store.setStringForKey("big", "small");
    EXPECT_EQ(fileSize(), 32768u) << "the file never shrinks";
    EXPECT_EQ(reopen()->getStringForKey("big"), "small");
}

// Both token values were appended, so the old one is still on disk when the key is deleted.
// Removing it from memory or appending a marker would not do: the file has to be rewritten, and
// its old bytes cleared.
TEST_F(UserDefaultStore, DeletionLoadsFirstAndLeavesNoTraceOnDisk)
{
    {
        UserDefault store;
        store.setStringForKey("currentUser.username", "alice");
        store.setStringForKey("currentUser.token", "secret-token-value");
        store.setStringForKey("currentUser.token", "second-token-value");
    }
    {
        UserDefault store;
        // Nothing has been read from this store yet, so deletion must load the file first.
        // Otherwise the rewrite would lose the user name too.
        store.deleteValueForKey("currentUser.token");
    }
    const std::string bytes = file();
    EXPECT_EQ(bytes.find("token-value"), std::string::npos);
    EXPECT_EQ(bytes.substr(0, 4), bigEndianCount(1));
    EXPECT_EQ(reopen()->getStringForKey("currentUser.username"), "alice");

    const std::string before = file();
    // Deleting an unknown key must leave the file the same byte for byte.
    reopen()->deleteValueForKey("never-set");
    EXPECT_EQ(file(), before);
}

TEST_F(UserDefaultStore, ShortFileIsReadBeforeItIsExtended)
{
    // These 12 bytes are far below the usual first size. The entries have to be read within the
    // file's own length before it is padded to 4096.
    writeFile(bigEndianCount(2) + entry("a", "1") + entry("b", "2"));
    {
        UserDefault store;
        EXPECT_EQ(store.getStringForKey("a"), "1");
        store.setStringForKey("c", "3");
    }
    EXPECT_EQ(fileSize(), 4096u);
    const auto store = reopen();
    EXPECT_EQ(store->getStringForKey("a"), "1");
    EXPECT_EQ(store->getStringForKey("b"), "2");
    EXPECT_EQ(store->getStringForKey("c"), "3");
}

// The count of 1 ends the contents after a, so the entry behind it is not a setting. Loading must
// still wipe its bytes, since an old value could otherwise stay on disk unnoticed.
TEST_F(UserDefaultStore, StaleBytesBehindTheEntriesAreCleared)
{
    std::string old = bigEndianCount(1) + entry("a", "1") + entry("gone", "old-secret");
    old.resize(4096, '\0');
    writeFile(old);
    EXPECT_EQ(reopen()->getStringForKey("a"), "1");
    EXPECT_EQ(file().find("old-secret"), std::string::npos);
}

// Reading stops at the first entry that does not fit and keeps those before it. A count that is
// too large is harmless, as the data runs out first, but one with the top bit set counts as
// negative and yields nothing. Afterwards the file holds a correct count again, so the next run
// starts clean.
TEST_F(UserDefaultStore, DamagedFilesKeepWhatWasIntactAndAreRewritten)
{
    const std::string good = entry("a", "1") + entry("b", "2");
    struct Case {
        const char* name;
        std::string contents;
        std::vector<std::string> kept;
    };
    // Lengths may take five bytes. Four carry 28 bits, which leaves four bits for the fifth, so 1F
    // there is over the limit of 15 and a sixth byte is too many. FF FF 03 is well formed and
    // means 65535, but points past the end.
    const Case cases[] = {
        {"count only half there", std::string("\0\0", 2), {}},
        {"huge count", bigEndianCount(0x7FFFFFFF) + good, {"a", "b"}},
        {"negative count", bigEndianCount(0x80000000) + good, {}},
        {"count above the entries", bigEndianCount(3) + good, {"a", "b"}},
        {"truncated key", bigEndianCount(3) + good + "\x05" "ab", {"a", "b"}},
        {"truncated value", bigEndianCount(3) + good + "\x01k\x09" "abc", {"a", "b"}},
        {"key length past the end", bigEndianCount(3) + good + "\xFF\xFF\x03", {"a", "b"}},
        {"value length past the end", bigEndianCount(3) + good + "\x01k\xFF\x7F", {"a", "b"}},
        {"length of six bytes", bigEndianCount(3) + good + "\x80\x80\x80\x80\x80\x01", {"a", "b"}},
        {"fifth length byte above 15", bigEndianCount(3) + good + "\xFF\xFF\xFF\xFF\x1F", {"a", "b"}},
        {"length runs off the end", bigEndianCount(3) + good + "\x80", {"a", "b"}},
        {"first entry damaged", bigEndianCount(1) + "\x10" "short", {}},
    };
    for (const Case& c : cases) {
        writeFile(c.contents);
        {
            UserDefault store;
            // Asking for a key that does not exist makes sure the file has been loaded.
            EXPECT_EQ(store.getStringForKey("probe"), "") << c.name;
            for (const std::string& key : c.kept)
                EXPECT_FALSE(store.getStringForKey(key.c_str()).empty()) << c.name << ": " << key;
        }
        const auto store = reopen();
        EXPECT_EQ(file().substr(0, 4), bigEndianCount(uint32_t(c.kept.size()))) << c.name << ": rewritten";
        for (const std::string& key : c.kept)
            EXPECT_FALSE(store->getStringForKey(key.c_str()).empty()) << c.name << ": " << key << " after the rewrite";
        // A repaired store must also take and keep new entries.
        store->setStringForKey("after", "ok");
        EXPECT_EQ(reopen()->getStringForKey("after"), "ok") << c.name;
    }
}

TEST_F(UserDefaultStore, FullDiskDuringGrowthKeepsTheFileAndTheValuesInMemory)
{
    UserDefault store;
    store.setStringForKey("kept", "on disk");
    {
        // The limit lies between the present 4096 bytes and the 8192 that the value of 5000 bytes
        // needs, so growing fails while the old file remains valid.
        const ax::test::ScopedFileSizeLimit fullDisk(6000);
        store.setStringForKey("big", std::string(5000, 'b'));
        EXPECT_EQ(store.getStringForKey("big").size(), 5000u);
        // Once growing has failed, further changes must still be readable from memory.
        store.setStringForKey("later", "memory");
        EXPECT_EQ(store.getStringForKey("later"), "memory");
    }
    EXPECT_EQ(fileSize(), 4096u);
    const auto next = reopen();
    EXPECT_EQ(next->getStringForKey("kept"), "on disk");
    EXPECT_EQ(next->getStringForKey("big"), "");
}

// One byte above the allowed maximum. The store neither loads nor shortens such a file, and keeps
// its settings in memory without writing them.
TEST_F(UserDefaultStore, OversizedFileIsRefusedAndKept)
{
    writeFile(std::string(size_t(UserDefault::kMaxFileSize) + 1, '\0'));
    {
        UserDefault store;
        store.setStringForKey("k", "memory only");
        EXPECT_EQ(store.getStringForKey("k"), "memory only");
    }
    EXPECT_EQ(fileSize(), size_t(UserDefault::kMaxFileSize) + 1);
    EXPECT_EQ(file().find("memory only"), std::string::npos);
}

// While the first store is open, a second one starts with the file's contents, but its changes
// reach neither the file nor the first store.
TEST_F(UserDefaultStore, SecondClientReadsButWorksInMemory)
{
    UserDefault first;
    first.setStringForKey("shared", "first");
    UserDefault second;
    EXPECT_EQ(second.getStringForKey("shared"), "first");
    second.setStringForKey("shared", "second");
    second.setStringForKey("own", "x");
    EXPECT_EQ(second.getStringForKey("shared"), "second");
    EXPECT_EQ(file().find("second"), std::string::npos);
    EXPECT_EQ(first.getStringForKey("shared"), "first");
}

TEST_F(UserDefaultStore, OptionalEncryptionRoundTripsAndHidesTheText)
{
    {
        UserDefault store;
        // Keys are cut to 16 bytes and a short vector is filled up with zeros, so the differently
        // written pair below has to decrypt the same file.
        store.setEncryptEnabled(true, "0123456789abcdef-cut", "iv");
        store.setStringForKey("visibleKey", "visibleValue");
    }
    EXPECT_EQ(file().find("visible"), std::string::npos);
    // Offset 4 is the first byte behind the count: 10, the length of "visibleKey". Since lengths
    // are not encrypted, a file can be walked without the key.
    EXPECT_EQ(file().substr(4, 1), "\x0A") << "lengths stay plain";
    UserDefault store;
    store.setEncryptEnabled(true, "0123456789abcdef", std::string("iv\0\0", 4));
    EXPECT_EQ(store.getStringForKey("visibleKey"), "visibleValue");
}

TEST_F(UserDefaultStore, OptionalEncryptionIsAes128WithFullBlockFeedback)
{
    // The published CFB128-AES128 example vectors: files written by other clients must read back.
    const std::string key("\x2b\x7e\x15\x16\x28\xae\xd2\xa6\xab\xf7\x15\x88\x09\xcf\x4f\x3c", 16);
    const std::string iv("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
    const std::string plain("\x6b\xc1\xbe\xe2\x2e\x40\x9f\x96\xe9\x3d\x7e\x11\x73\x93\x17\x2a"
                            "\xae\x2d\x8a\x57\x1e\x03\xac\x9c\x9e\xb7\x6f\xac\x45\xaf\x8e\x51", 32);
    const std::string cipher("\x3b\x3f\xd9\x2e\xb7\x2d\xad\x20\x33\x34\x49\xf8\xe8\x3c\xfb\x4a"
                             "\xc8\xa6\x45\x37\xa0\xb3\xa9\x3f\xcd\xe3\xcd\xad\x9f\x1c\xe5\x8b", 32);
    UserDefault store;
    store.setEncryptEnabled(true, key, iv);
    // 32 bytes are two whole blocks, and 20 end inside the second. The short result must be a
    // prefix of the long one, with no padding, so encryption keeps every length. The last argument
    // of crypt is 1 to encrypt and 0 to decrypt, and the bytes are changed in place.
    for (const size_t length : {size_t(32), size_t(20)}) {
        std::string bytes = plain.substr(0, length);
        store.crypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 1);
        EXPECT_EQ(bytes, cipher.substr(0, length)) << length;
        store.crypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
        EXPECT_EQ(bytes, plain.substr(0, length)) << length;
    }

    UserDefault unkeyed;
    UserDefault zeroKeyed;
    zeroKeyed.setEncryptEnabled(true, "", "");
    std::string first = plain;
    std::string second = plain;
    unkeyed.crypt(reinterpret_cast<uint8_t*>(first.data()), first.size(), 1);
    zeroKeyed.crypt(reinterpret_cast<uint8_t*>(second.data()), second.size(), 1);
    EXPECT_EQ(first, second) << "no key set yet is the all-zero key";
}

// The store keeps whatever text it is given, so the caller protects the token before setting it
// and unprotects it after reading. A token that was saved without protection comes back unchanged,
// which keeps older settings usable.
TEST_F(UserDefaultStore, SessionTokenIsStoredOnlyInProtectedForm)
{
    ax::platform::DataProtection protection(dir / "config/protection.key");
    const std::string token = "tok-6f1e2d3c4b5a";
    {
        UserDefault store;
        store.setStringForKey("currentUser.token", *protection.protect(token));
    }
    EXPECT_EQ(file().find(token), std::string::npos);
    EXPECT_EQ(protection.unprotect(reopen()->getStringForKey("currentUser.token")), token);

    writeFile(bigEndianCount(1) + entry("currentUser.token", "plain-legacy-token"));
    EXPECT_EQ(protection.unprotect(reopen()->getStringForKey("currentUser.token")), "plain-legacy-token");
}

// Destroying the shared instance must leave its settings on disk for the next one. The second
// destroy matters as well: an instance left behind would still belong to this test's folder when
// others ask for it.
TEST_F(UserDefaultStore, SharedInstanceIsBuiltAgainAfterDestruction)
{
    UserDefault* first = UserDefault::getInstance();
    EXPECT_EQ(UserDefault::getInstance(), first);
    first->setStringForKey("k", "v");
    UserDefault::destroyInstance();
    EXPECT_EQ(UserDefault::getInstance()->getStringForKey("k"), "v");
    UserDefault::destroyInstance();
}

// In memory-backed folders: a kill loses nothing the page cache holds, and syncs cost nothing there.
TEST(UserDefaultKilled, ProcessKilledAtAnyMomentLeavesTheOldOrTheNewSettingsWhole)
{
    // Has to come before the directory is created, or the folder would land in the usual temporary
    // place.
    const ax::test::ScopedEnvironment memoryFolder("TMPDIR", "/dev/shm");
    const TempDirectory dir;
    ax::FileUtils::getInstance()->setWritablePath(dir.path());
    {
        // Generation 0 of all keys is the state of zero steps. The block closes this store so that
        // the first child can become the writer.
        UserDefault store;
        for (int index = 0; index < kSteppedKeys; ++index)
            store.setStringForKey(steppedKey(index).c_str(), steppedValue(0, index));
        store.flush();
    }

    std::mt19937 random(20261226);
    int lastSteps = 0;
    for (int round = 0; round < 200; ++round) {
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        const int child = ax::test::forkChild([&] { return rewriteForever(ready[1]); });
        // The parent's copy of the write end must be closed before reading. With it open, the read
        // would wait forever for a child that ended without sending its byte.
        close(ready[1]);
        char byte = 0;
        const bool running = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        // Up to about 1.5 milliseconds, so the kills land at different points of the writing loop.
        if (running)
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
        // The child is killed before the assertion, which may leave the test; otherwise a failure
        // would leave a child that writes forever.
        ax::test::killChild(child);
        ASSERT_TRUE(running) << "round " << round << ": the child could not read what the last one left";
        UserDefault store;
        const int steps = stepsHeldBy(store);
        // A damaged state gives -1 and so fails as well. A count below the last round's would mean
        // that a finished write was undone.
        ASSERT_GE(steps, lastSteps) << "round " << round << ": keys lost, mixed or older than a finished write";
        lastSteps = steps;
    }
    // How far the writers got depends on the machine's load; that they got anywhere shows the kills
    // landed among finished and unfinished writes.
    EXPECT_GT(lastSteps, 0);
    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(dir.path()))
        names.push_back(file.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"UserDefault.bin", "UserDefault.bin.lock"}))
        << "temporary files of killed writers are removed by the next owner";
    // This test does without the fixture, so it clears the shared path itself.
    ax::FileUtils::getInstance()->setWritablePath("");
}

// Flushing and deleting both touch the file while the first store is open. If a rewrite gave up
// the lock, the second store would become a writer and its value would appear on disk.
TEST_F(UserDefaultStore, LockStaysWithTheFirstStoreAcrossItsRewrites)
{
    UserDefault first;
    first.setStringForKey("shared", "first");
    first.flush();
    first.deleteValueForKey("shared");
    first.setStringForKey("shared", "after rewrites");
    UserDefault second;
    second.setStringForKey("shared", "second");
    second.flush();
    EXPECT_EQ(reopen()->getStringForKey("shared"), "after rewrites");
    EXPECT_EQ(file().find("second"), std::string::npos);
    EXPECT_NE(file().find("after rewrites"), std::string::npos);
}

TEST_F(UserDefaultStore, WithoutAMappingTheFileIsReadAndEveryChangeIsWritten)
{
    writeFile(bigEndianCount(2) + entry("a", "1") + entry("b", "2"));
    {
        UnmappableUserDefault store;
        EXPECT_EQ(store.getStringForKey("a"), "1");
        EXPECT_EQ(store.getStringForKey("b"), "2");
        store.setStringForKey("c", "3");
        // Read while the store is still open, so closing it cannot be what wrote the entry.
        EXPECT_NE(file().find(entry("c", "3")), std::string::npos) << "written at once, not at exit";
        store.deleteValueForKey("a");
        // Growth has to work on this path too: 5000 bytes exceed 4096, so the file must reach
        // 8192.
        store.setStringForKey("big", std::string(5000, 'z'));
    }
    EXPECT_EQ(fileSize(), 8192u);
    {
        const auto store = reopen();
        EXPECT_EQ(store->getStringForKey("a"), "");
        EXPECT_EQ(store->getStringForKey("b"), "2");
        EXPECT_EQ(store->getStringForKey("c"), "3");
        EXPECT_EQ(store->getStringForKey("big").size(), 5000u);
    }

    const std::string stale = bigEndianCount(1) + entry("a", "1") + entry("gone", "old-secret");
    writeFile(stale);
    // The temporary store ends with this statement. Stale bytes behind the counted entries must be
    // cleared without a mapping as well.
    EXPECT_EQ(UnmappableUserDefault().getStringForKey("a"), "1");
    EXPECT_EQ(file().find("old-secret"), std::string::npos);
}
