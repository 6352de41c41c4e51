/*
 * Exercises DataProtection through its public calls: protect turns a secret into a stored string,
 * unprotect turns it back, and the key file at the constructor's path ties the two together. Tests
 * put several objects on one path to show that the key comes back from disk, and on different
 * paths to show that a value does not open under another key. The race between two clients uses
 * forked processes, with a pipe as the starting gate and files to exchange values. Other cases
 * cover a key file that is absent, damaged or not a regular file.
 */
#include "platform/linux/DataProtection.h"

#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using ax::platform::DataProtection;
using ax::test::ScopedEnvironment;
using ax::test::TempDirectory;

namespace {

// Masking with perms::all keeps the nine read, write and execute bits and leaves out set-uid,
// set-gid and sticky.
std::filesystem::perms permissionsOf(const std::string& path)
{
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}

// One client: starts when the pipe closes, protects its own secret, publishes it and reads the
// other client's back under the key it has in memory.
int protectAndReadTheOther(const TempDirectory& dir, int self, int startPipe)
{
    char byte = 0;
    // Nothing is written to the pipe, so read blocks until the last write end is closed and then
    // returns 0. Any other result means the gate failed.
    if (read(startPipe, &byte, 1) != 0)
        return 2;
    DataProtection protection(dir / "protection.key");
    const auto stored = protection.protect("secret-" + std::to_string(self));
    if (!stored)
        return 3;
    // The other client polls for the final name, so the value is written under a .part name first.
    // The rename makes it appear complete, and a half-written value is not picked up.
    dir.writeFile("value-" + std::to_string(self) + ".part", *stored);
    std::filesystem::rename(dir / ("value-" + std::to_string(self) + ".part"), dir / ("value-" + std::to_string(self)));
    const std::string other = "value-" + std::to_string(1 - self);
    if (!ax::test::waitUntil([&] { return dir.exists(other); }))
        return 4;
    // The exit status tells the parent which step failed: 1 is a wrong secret, 2 the gate, 3
    // protect, and 4 the wait for the other client's file.
    return protection.unprotect(dir.readFile(other)) == "secret-" + std::to_string(1 - self) ? 0 : 1;
}

}

TEST(DataProtection, ProtectedValueRoundTripsAndDoesNotShowTheSecret)
{
    TempDirectory dir;
    DataProtection protection(dir / "app/protection.key");
    const std::string secret = "session-token-0123456789";
    const auto stored = protection.protect(secret);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(DataProtection::isProtected(*stored));
    EXPECT_EQ(stored->find(secret), std::string::npos);
    EXPECT_EQ(protection.unprotect(*stored), secret);
    EXPECT_EQ(DataProtection(dir / "app/protection.key").unprotect(*stored), secret) << "the key persists";
}

TEST(DataProtection, EveryValueGetsItsOwnNonce)
{
    TempDirectory dir;
    DataProtection protection(dir / "protection.key");
    EXPECT_NE(protection.protect("same"), protection.protect("same"));
    EXPECT_EQ(protection.unprotect(*protection.protect("")), "");
}

TEST(DataProtection, KeyFileIsPrivateAndOutsideTheSettings)
{
    TempDirectory dir;
    DataProtection protection(dir / "cfg/app/protection.key");
    ASSERT_TRUE(protection.protect("x"));
    // The test does not make cfg/app itself. Calling protect creates it, with mode 0700 for the
    // folder and 0600 for the file.
    EXPECT_EQ(permissionsOf(dir / "cfg/app/protection.key"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(permissionsOf(dir / "cfg/app"), std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::file_size(dir / "cfg/app/protection.key"), 32u);
}

TEST(DataProtection, PlainValuesFromOlderSettingsAreReadAsTheyAre)
{
    TempDirectory dir;
    DataProtection protection(dir / "protection.key");
    EXPECT_EQ(protection.unprotect("legacy-plain-token"), "legacy-plain-token");
    EXPECT_FALSE(dir.exists("protection.key")) << "reading a plain value needs no key";
}

TEST(DataProtection, TamperedOrForeignValuesAreRefused)
{
    TempDirectory dir;
    DataProtection protection(dir / "a.key");
    const std::string stored = *protection.protect("secret");
    std::string flipped = stored;
    char& middle = flipped[flipped.size() / 2];
    // Choosing between two letters guarantees a real change: 'A' becomes 'B', and anything else
    // becomes 'A'.
    middle = middle == 'A' ? 'B' : 'A';
    const std::string cases[] = {flipped, "dp1:", "dp1:!!!!", "dp1:QUJD", stored.substr(0, stored.size() - 4)};
    for (const std::string& c : cases)
        EXPECT_FALSE(protection.unprotect(c)) << c;
    EXPECT_FALSE(DataProtection(dir / "other.key").unprotect(stored)) << "another user's key";
}

TEST(DataProtection, DamagedKeyFileIsReplaced)
{
    TempDirectory dir;
    // Five bytes cannot be a 32-byte key. The second object below has only the file to go by, so
    // its success shows that the replacement was saved to disk.
    dir.writeFile("protection.key", "short");
    DataProtection protection(dir / "protection.key");
    const auto stored = protection.protect("secret");
    ASSERT_TRUE(stored);
    EXPECT_EQ(DataProtection(dir / "protection.key").unprotect(*stored), "secret");
}

TEST(DataProtection, DefaultKeyLivesInTheUserConfigurationFolder)
{
    TempDirectory dir;
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", dir / "xdg");
        EXPECT_EQ(DataProtection::defaultKeyPath(), dir / "xdg/engine_platform_tests/protection.key");
    }
    ScopedEnvironment config("XDG_CONFIG_HOME", "");
    // HOME is redirected as well, so the fallback to .config does not depend on the account that
    // runs the test.
    ScopedEnvironment home("HOME", dir / "home");
    EXPECT_EQ(DataProtection::defaultKeyPath(), dir / "home/.config/engine_platform_tests/protection.key");
}

TEST(DataProtection, TwoClientsStartingAtOnceShareOneKey)
{
    // The race exists only while there is no key file yet, so each trial starts in a fresh
    // directory.
    for (int trial = 0; trial < 10; ++trial) {
        TempDirectory dir;
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        int children[2];
        for (int self = 0; self < 2; ++self) {
            children[self] = ax::test::forkChild([&] {
                // A child that kept its inherited write end open would hold the pipe open itself
                // and wait forever in read.
                close(start[1]);
                return protectAndReadTheOther(dir, self, start[0]);
            });
        }
        close(start[0]);
        // Closing the parent's write end after both forks releases the two clients at nearly the
        // same moment.
        close(start[1]);
        for (int self = 0; self < 2; ++self)
            EXPECT_EQ(ax::test::waitChild(children[self]), 0) << "trial " << trial << ", client " << self;
    }
}

TEST(DataProtection, KeyFileThatCannotBeReadIsKeptAndNothingIsProtected)
{
    struct Case {
        const char* name;
        void (*arrange)(const TempDirectory& dir);
    };
    const Case cases[] = {
        {"symbolic link", [](const TempDirectory& dir) {
             // The link's target has the right length for a key, so the refusal comes from the
             // link and not from the contents.
             dir.writeFile("real.key", std::string(32, 'k'));
             std::filesystem::create_symlink(dir / "real.key", dir / "protection.key");
         }},
        {"folder", [](const TempDirectory& dir) { std::filesystem::create_directory(dir / "protection.key"); }},
    };
    for (const Case& c : cases) {
        TempDirectory dir;
        c.arrange(dir);
        // symlink_status does not follow links, so a link replaced by a regular file would show up
        // as a changed type.
        const auto before = std::filesystem::symlink_status(dir / "protection.key").type();
        ax::test::LogCapture capture;
        DataProtection protection(dir / "protection.key");
        EXPECT_FALSE(protection.protect("secret")) << c.name;
        EXPECT_FALSE(protection.unprotect("dp1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")) << c.name;
        EXPECT_TRUE(capture.contains("[DataProtection] Key file '" + (dir / "protection.key") + "' cannot be read or created\n")) << c.name;
        EXPECT_FALSE(capture.contains("replacing it")) << c.name;
        EXPECT_EQ(std::filesystem::symlink_status(dir / "protection.key").type(), before) << c.name;
    }
}
