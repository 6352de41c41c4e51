/*
 * Checks how names become full paths: by search path order, through caches of earlier results, and
 * by rules for absolute, relative and externally supplied names. Each test lays out files in a
 * temporary folder that serves as the resource root, then compares the resolved path, where an
 * empty string means not found or refused. Several tests delete or add files between two lookups,
 * so that the answer reveals whether it came from the cache or the disk. The last ones cover the
 * writable folder and lookups from several threads during purges.
 */
#include "FileUtilsTestSupport.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

using ax::test::RootedFileUtils;
using ax::test::ScopedEnvironment;
using ax::test::TempDirectory;

namespace {

struct FileUtilsPath : testing::Test {
    TempDirectory dir;
    // Declared after dir because its constructor needs the folder's path.
    RootedFileUtils files{dir.path()};
};

}

TEST_F(FileUtilsPath, SearchPathsAreTriedInOrderAndOnlyFilesCount)
{
    dir.writeFile("first/a.png", "1");
    dir.writeFile("second/a.png", "2");
    dir.writeFile("second/b.png", "2");
    // A folder with the wanted name in the first search path. The lookup has to pass over it and
    // go on to the regular file in "second".
    std::filesystem::create_directories(dir / "first/folder.png");
    dir.writeFile("second/folder.png", "2");
    files.setSearchPaths({"first", "second"});
    EXPECT_EQ(files.fullPathForFilename("a.png"), dir / "first/a.png");
    EXPECT_EQ(files.fullPathForFilename("b.png"), dir / "second/b.png");
    EXPECT_EQ(files.fullPathForFilename("folder.png"), dir / "second/folder.png");
    EXPECT_EQ(files.fullPathForFilename(""), "");
}

TEST_F(FileUtilsPath, ResolvedNamesAreCachedAndMissingNamesAreNot)
{
    EXPECT_EQ(files.fullPathForFilename("late.txt"), "");
    dir.writeFile("late.txt", "x");
    EXPECT_EQ(files.fullPathForFilename("late.txt"), dir / "late.txt") << "a miss is never cached";

    // With the file gone, only the cache can still answer with this path. Adding a search path,
    // even in front, leaves cached results in place; they hold until purgeCachedEntries.
    std::filesystem::remove(dir / "late.txt");
    dir.writeFile("front/late.txt", "x");
    files.addSearchPath(dir / "front", true);
    EXPECT_EQ(files.fullPathForFilename("late.txt"), dir / "late.txt") << "the cached result holds";
    files.purgeCachedEntries();
    EXPECT_EQ(files.fullPathForFilename("late.txt"), dir / "front/late.txt");
}

namespace {

// Stands for another thread that replaces the search paths while a lookup probes the file system.
class PathsReplacedDuringProbe : public RootedFileUtils {
public:
    using RootedFileUtils::RootedFileUtils;

    // Mutable because the const probe below has to empty it.
    mutable std::vector<std::string> replacement;

protected:
    bool isFileExistInternal(std::string_view fullPath) const override
    {
        // exchange empties the member before setSearchPaths runs, so the swap happens once and
        // later probes go straight to the base class.
        if (!replacement.empty())
            self->setSearchPaths(std::exchange(replacement, {}));
        return RootedFileUtils::isFileExistInternal(fullPath);
    }

private:
    // A non-const pointer to this object, through which the const override can call
    // setSearchPaths. A copy of the object would still point at the original.
    PathsReplacedDuringProbe* self = this;
};

}

TEST_F(FileUtilsPath, ResultFoundUnderReplacedSearchPathsIsNotCached)
{
    dir.writeFile("old/a.png", "1");
    dir.writeFile("new/a.png", "2");
    PathsReplacedDuringProbe service(dir.path());
    service.setSearchPaths({"old"});
    service.replacement = {"new"};
    // The probe for old/a.png swaps the paths to "new" midway, and this lookup still finishes with
    // the old list. Had its result been cached after the swap, the second lookup would return
    // old/a.png as well.
    EXPECT_EQ(service.fullPathForFilename("a.png"), dir / "old/a.png") << "the lookup that was under way";
    EXPECT_EQ(service.fullPathForFilename("a.png"), dir / "new/a.png") << "the next lookup uses the new paths";
}

TEST_F(FileUtilsPath, AbsoluteNamesPassUnchangedAndBackslashesActAsSeparators)
{
    // An absolute name comes back as given, with no check that the file exists.
    EXPECT_EQ(files.fullPathForFilename("/no/such/file"), "/no/such/file");
    dir.writeFile("a/b.png", "x");
    EXPECT_EQ(files.fullPathForFilename("a\\b.png"), dir / "a/b.png");
    // Removing the file separates cache from disk: the backslash spelling is still answered from
    // its entry, while "a/b.png" has none, probes the disk and finds nothing.
    std::filesystem::remove(dir / "a/b.png");
    EXPECT_EQ(files.fullPathForFilename("a\\b.png"), dir / "a/b.png") << "cached under the written form";
    EXPECT_EQ(files.fullPathForFilename("a/b.png"), "") << "the other spelling is its own entry";
}

TEST_F(FileUtilsPath, SearchPathListsAreBuiltFromTheResourceRoot)
{
    const std::string root = dir.path();
    files.addSearchPath("data");
    files.addSearchPath("/x");
    files.addSearchPath("/x");
    // Relative entries are joined to the root, each entry gets a closing slash, and duplicates
    // stay. The original list keeps the strings as passed and leaves out the root.
    EXPECT_EQ(files.getSearchPaths(), (std::vector<std::string>{root, root + "data/", "/x/", "/x/"}));
    EXPECT_EQ(files.getOriginalSearchPaths(), (std::vector<std::string>{"data", "/x", "/x"}));

    struct Case {
        std::vector<std::string> requested;
        std::vector<std::string> expected;
    };
    // Setting the list puts the root at the end unless the request already names it: {"a"} becomes
    // {root/a/, root}, while {"b", root} does not get a second root.
    const Case cases[] = {
        {{"a"}, {root + "a/", root}},
        {{}, {root}},
        {{"b", root}, {root + "b/", root}},
    };
    for (const Case& c : cases) {
        files.setSearchPaths(c.requested);
        EXPECT_EQ(files.getSearchPaths(), c.expected);
        EXPECT_EQ(files.getOriginalSearchPaths(), c.requested);
    }
}

TEST_F(FileUtilsPath, AbsolutePathsFollowTheEngineRules)
{
    struct Case {
        const char* path;
        bool absolute;
    };
    // A drive needs a letter, a colon and at least one more character, so "C:" and "1:x" are
    // relative but "C:x" is absolute. A leading slash or backslash is enough by itself.
    const Case cases[] = {{"", false}, {"C:", false}, {"1:x", false}, {"rel/x", false}, {"C:x", true},
        {"\\\\?\\x", true}, {"\\\\.\\x", true}, {"/x", true}, {"\\x", true}};
    for (const Case& c : cases)
        EXPECT_EQ(files.isAbsolutePath(c.path), c.absolute) << c.path;
}

TEST_F(FileUtilsPath, DirectoriesResolveToFoldersOnly)
{
    std::filesystem::create_directories(dir / "second/fonts");
    // The reverse of the file lookup: a regular file with the wanted name is passed over in favour
    // of the folder in the next search path.
    dir.writeFile("first/fonts", "a file, not a folder");
    files.setSearchPaths({"first", "second"});
    EXPECT_EQ(files.fullPathForDirectory("fonts"), dir / "second/fonts/");
    EXPECT_EQ(files.fullPathForDirectory("missing"), "");
    EXPECT_EQ(files.fullPathForDirectory("/tmp/none"), "/tmp/none/");
    EXPECT_EQ(files.fullPathForDirectory(""), "");
}

TEST_F(FileUtilsPath, RelativeFilesJoinAtTheirLastSlash)
{
    // Everything up to the last slash of the second argument is kept, so "x/y/" + "b.png". Neither
    // file has to exist.
    EXPECT_EQ(files.fullPathFromRelativeFile("b.png", "x/y/a.plist"), "x/y/b.png");
    EXPECT_EQ(files.fullPathFromRelativeFile("b.png", "a.plist"), "b.png");
}

TEST_F(FileUtilsPath, ExternalNamesCannotLeaveTheResourceRoot)
{
    dir.writeFile("sounds/hit.ogg", "x");
    dir.writeFile("secret.txt", "x");
    EXPECT_EQ(files.fullPathForExternalName("sounds/hit.ogg"), dir / "sounds/hit.ogg");
    // The last name is 14 characters, a NUL and ".png", 19 in all. Read as a C string it would
    // name the existing hit.ogg, so the whole length has to be examined.
    const std::string refused[] = {"", "/etc/passwd", "\\etc", "C:x", "../secret.txt", "sounds/../../secret.txt",
        "sounds\\..\\..\\secret.txt", "..", std::string("sounds/hit.ogg\0.png", 19)};
    for (const std::string& name : refused)
        EXPECT_EQ(files.fullPathForExternalName(name), "") << name;
    // Two dots are refused only as a whole component; inside a longer name they are ordinary
    // characters.
    EXPECT_TRUE(ax::FileUtils::isSafeExternalName("a..b/c...ogg"));
}

TEST_F(FileUtilsPath, WritableFolderIsPrivateUnderTheDataHome)
{
    const ScopedEnvironment data("XDG_DATA_HOME", dir / "data");
    const std::string folder = files.getWritablePath();
    EXPECT_EQ(folder, dir / "data/engine_platform_tests/");
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    EXPECT_EQ(files.getPlatformWritablePath(), folder);

    // Opens the folder to mode 0741. The next getWritablePath is called for its side effect, which
    // brings the mode back to 0700.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
        std::filesystem::perms::others_exec);
    files.getWritablePath();
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all)
        << "a folder an older run left open is closed";

    files.setWritablePath("/save");
    EXPECT_EQ(files.getWritablePath(), "/save/");
    // An empty path drops the override, and the platform's default folder applies again.
    files.setWritablePath("");
    EXPECT_EQ(files.getWritablePath(), folder);

    // An empty XDG_DATA_HOME counts as unset, so the folder falls back to .local/share under HOME.
    const ScopedEnvironment noData("XDG_DATA_HOME", "");
    const ScopedEnvironment home("HOME", dir / "home");
    EXPECT_EQ(files.getWritablePath(), dir / "home/.local/share/engine_platform_tests/");
}

TEST_F(FileUtilsPath, ConcurrentResolutionSharesTheCaches)
{
    for (int i = 0; i < 16; ++i)
        dir.writeFile("f" + std::to_string(i), "x");
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([this] {
            for (int round = 0; round < 50; ++round) {
                for (int i = 0; i < 16; ++i)
                    EXPECT_EQ(files.fullPathForFilename("f" + std::to_string(i)), dir / ("f" + std::to_string(i)));
                EXPECT_EQ(files.fullPathForDirectory("."), dir / "./");
            }
        });
    }
    // Purges race with the four workers, so a lookup may hit the cache or probe again; either way
    // it must give the same path. The files are written before the threads start and do not
    // change.
    for (int round = 0; round < 50; ++round)
        files.purgeCachedEntries();
    // The workers use the fixture through this, so they must end before the test does.
    for (std::thread& worker : workers)
        worker.join();
}
