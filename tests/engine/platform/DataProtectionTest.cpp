#include "platform/linux/DataProtection.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

using ax::platform::DataProtection;
using ax::test::ScopedEnvironment;
using ax::test::TempDirectory;

namespace {

std::filesystem::perms permissionsOf(const std::string& path)
{
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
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
    middle = middle == 'A' ? 'B' : 'A';
    const std::string cases[] = {flipped, "dp1:", "dp1:!!!!", "dp1:QUJD", stored.substr(0, stored.size() - 4)};
    for (const std::string& c : cases)
        EXPECT_FALSE(protection.unprotect(c)) << c;
    EXPECT_FALSE(DataProtection(dir / "other.key").unprotect(stored)) << "another user's key";
}

TEST(DataProtection, DamagedKeyFileIsReplaced)
{
    TempDirectory dir;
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
    ScopedEnvironment home("HOME", dir / "home");
    EXPECT_EQ(DataProtection::defaultKeyPath(), dir / "home/.config/engine_platform_tests/protection.key");
}
