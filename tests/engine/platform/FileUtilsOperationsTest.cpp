/*
 * Runs the file service against real files in a temporary folder and checks both what it returns
 * and what is left on disk. The fixture roots the service in that folder, so relative names
 * resolve there for reads and listings, while writes, moves and removals mostly get full paths.
 * Test data is placed and read back through the folder helper or std::filesystem, not through the
 * service, so an error in the service cannot hide itself. Outcomes are compared as statuses,
 * booleans, -1 sizes or empty values.
 */
#include "FileUtilsTestSupport.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using ax::FileUtils;
using ax::test::RootedFileUtils;
using ax::test::TempDirectory;
namespace fs = std::filesystem;

namespace {

struct FileUtilsOperations : testing::Test {
    TempDirectory dir;
    // Must stay declared after dir: members are built in declaration order, and this one needs the
    // folder's path.
    RootedFileUtils files{dir.path()};

    // Directory order is unspecified, so the result is sorted to allow comparison with a fixed
    // list. The flag picks between the call that fills a caller's vector and the one that returns
    // its own.
    std::vector<std::string> sortedListing(const std::string& folder, bool recursive) const
    {
        std::vector<std::string> listed;
        if (recursive)
            files.listFilesRecursively(folder, &listed);
        else
            listed = files.listFiles(folder);
        std::sort(listed.begin(), listed.end());
        return listed;
    }
};

class CurrentDirectory {
public:
    // The old folder is saved in the initializer, before the body changes it. The working
    // directory belongs to the whole process, so other threads see the change until the destructor
    // restores it.
    explicit CurrentDirectory(const std::string& path) : previous(fs::current_path()) { fs::current_path(path); }
    ~CurrentDirectory() { fs::current_path(previous); }

private:
    fs::path previous;
};

}

TEST_F(FileUtilsOperations, ReadsReportTheirStatusAndKeepEveryByte)
{
    // The length is explicit because the text holds a NUL: 3 bytes of byte order mark, two lines
    // of 8 bytes plus CR LF each, the NUL and "end" make 3 + 10 + 10 + 1 + 3 = 27. Without it the
    // string would stop at 23 bytes.
    const std::string raw("\xEF\xBB\xBFline one\r\nline two\r\n\0end", 27);
    dir.writeFile("raw.txt", raw);
    dir.writeFile("empty.txt", "");

    std::string text;
    ax::ResizableBufferAdapter<std::string> adapter(&text);
    EXPECT_EQ(files.getContents("", &adapter), FileUtils::Status::EMPTY_NAME);
    EXPECT_EQ(files.getContents("missing.txt", &adapter), FileUtils::Status::OPEN_FAILED);
    EXPECT_EQ(files.getContents("empty.txt", &adapter), FileUtils::Status::OK);
    EXPECT_EQ(text, "");
    EXPECT_EQ(files.getContents("raw.txt", &adapter), FileUtils::Status::OK);
    EXPECT_EQ(text, raw);

    EXPECT_EQ(files.getStringFromFile("raw.txt"), raw);
    // A missing file gives the same empty string as an empty file would; only the status from
    // getContents tells the two apart.
    EXPECT_EQ(files.getStringFromFile("missing.txt"), "");
    const ax::Data data = files.getDataFromFile("raw.txt");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize())), raw);
    EXPECT_TRUE(files.getDataFromFile("empty.txt").isNull());
}

TEST_F(FileUtilsOperations, WritesReplaceTheWholeFileAtomically)
{
    dir.writeFile("f.txt", "a much longer old text");
    // Narrows the mode to owner read and write, so the later comparison shows that replacing the
    // contents keeps the target's permissions.
    fs::permissions(dir / "f.txt", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(files.writeStringToFile("new", dir / "f.txt"));
    EXPECT_EQ(dir.readFile("f.txt"), "new");
    EXPECT_EQ(fs::status(dir / "f.txt").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_TRUE(files.writeStringToFile("", dir / "f.txt"));
    EXPECT_TRUE(dir.exists("f.txt"));
    EXPECT_EQ(dir.readFile("f.txt"), "");

    ax::Data data;
    data.copy(reinterpret_cast<const uint8_t*>("bytes"), 5);
    EXPECT_TRUE(files.writeDataToFile(data, dir / "d.bin"));
    EXPECT_EQ(dir.readFile("d.bin"), "bytes");

    // The parent folder does not exist, and the write reports failure instead of creating it.
    EXPECT_FALSE(files.writeStringToFile("x", dir / "missing/f.txt"));
    // The two entries are f.txt and d.bin. directory_iterator skips only "." and "..", so a hidden
    // temporary file from any of the writes above would be counted too.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << "no temporary file left behind";
}

TEST_F(FileUtilsOperations, RelativeWritesGoToTheWorkingDirectory)
{
    TempDirectory elsewhere;
    // Declared after elsewhere so that it is destroyed first: the process leaves the folder before
    // that object ends.
    const CurrentDirectory cwd(elsewhere.path());
    EXPECT_TRUE(files.writeStringToFile("here", "out.txt"));
    EXPECT_EQ(elsewhere.readFile("out.txt"), "here");
    EXPECT_FALSE(dir.exists("out.txt"));
}

TEST_F(FileUtilsOperations, CreateDirectorySucceedsOnlyWhenAFolderStandsThere)
{
    dir.writeFile("file", "x");
    struct Case {
        std::string path;
        bool created;
    };
    // The order matters: the second "a/b/c" asks for a folder the first has just made and must
    // still succeed. "file/sub" has a regular file as its parent, and "file" exists but is no
    // folder, so both are refused.
    const Case cases[] = {
        {dir / "a/b/c", true},
        {dir / "a/b/c", true},
        {dir / "d//e///f/", true},
        {dir / "file/sub", false},
        {dir / "file", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files.createDirectory(c.path), c.created) << c.path;
        EXPECT_EQ(fs::is_directory(c.path), c.created) << c.path;
    }
}

TEST_F(FileUtilsOperations, RemoveDirectoryRemovesTheTreeButNeverFollowsLinks)
{
    TempDirectory outside;
    outside.writeFile("keep.txt", "precious");
    dir.writeFile("tree/ro.txt", "x");
    dir.writeFile("tree/sub/deeper.txt", "x");
    // On POSIX, deleting a file needs write permission on its folder, not on the file, so a
    // read-only file must not stop the removal.
    fs::permissions(dir / "tree/ro.txt", fs::perms::owner_read);
    // A link inside the tree has to be removed as a link. Descending through it would delete
    // keep.txt in the other folder.
    fs::create_directory_symlink(outside.path(), dir / "tree/sub/link");
    fs::create_directory_symlink(outside.path(), dir / "toplink");

    EXPECT_TRUE(files.removeDirectory(dir / "tree"));
    EXPECT_FALSE(dir.exists("tree"));
    EXPECT_EQ(outside.readFile("keep.txt"), "precious");
    EXPECT_FALSE(files.removeDirectory(dir / "toplink")) << "a link is not a folder of this tree";
    EXPECT_EQ(outside.readFile("keep.txt"), "precious");
    EXPECT_FALSE(files.removeDirectory(dir / "missing"));
}

TEST_F(FileUtilsOperations, RemoveAndRenameReplaceAtomically)
{
    dir.writeFile("old.txt", "new contents");
    dir.writeFile("target.txt", "old contents");
    EXPECT_TRUE(files.renameFile(dir / "old.txt", dir / "target.txt"));
    EXPECT_EQ(dir.readFile("target.txt"), "new contents");
    EXPECT_FALSE(dir.exists("old.txt"));

    EXPECT_FALSE(files.renameFile(dir / "gone.txt", dir / "target.txt"));
    EXPECT_EQ(dir.readFile("target.txt"), "new contents") << "a failed move keeps the target";

    EXPECT_TRUE(files.renameFile(dir.path(), "target.txt", "moved.txt"));
    EXPECT_TRUE(dir.exists("moved.txt"));
    dir.writeFile("ab", "x");
    // Cuts the slash that ends dir.path(). The names then bring their own: folder + "/ab" still
    // names the file, which shows that the call adds no separator.
    const std::string folderWithoutSlash = dir.path().substr(0, dir.path().size() - 1);
    EXPECT_TRUE(files.renameFile(folderWithoutSlash, "/ab", "/cd"));
    EXPECT_TRUE(dir.exists("cd")) << "folder and names are joined as given";

    EXPECT_TRUE(files.removeFile(dir / "moved.txt"));
    EXPECT_FALSE(dir.exists("moved.txt"));
    EXPECT_FALSE(files.removeFile(dir / "moved.txt"));
}

TEST_F(FileUtilsOperations, FileSizeIsForRegularFilesAtThePathAsPassed)
{
    dir.writeFile("five", "12345");
    dir.writeFile("sub/only-here", "x");
    // With this search path "only-here" resolves for isFileExist, yet getFileSize returns -1 for
    // it because it does not consult search paths.
    files.addSearchPath("sub");
    EXPECT_EQ(files.getFileSize(dir / "five"), 5);
    EXPECT_EQ(files.getFileSize(dir.path()), -1);
    EXPECT_EQ(files.getFileSize("only-here"), -1);
    EXPECT_EQ(files.getFileSize(""), -1);
    EXPECT_TRUE(files.isFileExist("only-here"));
    EXPECT_FALSE(files.isFileExist(dir / "only-here"));
    EXPECT_TRUE(files.isDirectoryExist("sub"));
    EXPECT_TRUE(files.isDirectoryExist(dir / "sub"));
    EXPECT_FALSE(files.isDirectoryExist(dir / "five"));
}

TEST_F(FileUtilsOperations, ListingsGiveFullPathsWithFoldersEndingInSlash)
{
    dir.writeFile("top/file.txt", "x");
    dir.writeFile("top/sub/inner.txt", "x");
    // The link points back at its own ancestor, so a recursive listing that followed it would run
    // in circles. The link is expected as a folder entry, with nothing listed beneath it.
    fs::create_directory_symlink(dir / "top", dir / "top/sub/loop");
    EXPECT_EQ(sortedListing("top", false), (std::vector<std::string>{dir / "top/file.txt", dir / "top/sub/"}));
    EXPECT_EQ(sortedListing("top", true),
        (std::vector<std::string>{dir / "top/file.txt", dir / "top/sub/", dir / "top/sub/inner.txt", dir / "top/sub/loop/"}));
    EXPECT_TRUE(sortedListing("missing", false).empty());

    // Starts with an entry to show that the recursive listing appends to the caller's vector and
    // does not clear it.
    std::vector<std::string> listed{"kept"};
    files.listFilesRecursively("top/sub", &listed);
    EXPECT_EQ(listed.front(), "kept");
    const auto folder = std::find(listed.begin(), listed.end(), dir / "top/sub/loop/");
    EXPECT_NE(folder, listed.end());
}

TEST_F(FileUtilsOperations, StreamsOpenThroughTheService)
{
    auto stream = files.openFileStream(dir / "s.bin", ax::IFileStream::WRITE);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->write("abc", 3), 3);
    // Destroying the stream closes the file, so the bytes are on disk before they are read back.
    stream.reset();
    EXPECT_EQ(dir.readFile("s.bin"), "abc");
    EXPECT_FALSE(files.openFileStream(dir / "none", ax::IFileStream::READ));
}

TEST(FileUtilsExtension, LooksOnlyAtTheLastComponent)
{
    struct Case {
        const char* path;
        const char* extension;
    };
    // The extension is lowercased and runs from the last dot of the last component: "a.tar.GZ"
    // gives ".gz", and the dot in "dir.d/file" belongs to the folder. ".hidden" counts as all
    // extension, unlike in std::filesystem, which returns an empty one.
    const Case cases[] = {{"dir/Image.PNG", ".png"}, {"noext", ""}, {"dir.d/file", ""}, {"a.tar.GZ", ".gz"}, {".hidden", ".hidden"}};
    for (const Case& c : cases)
        EXPECT_EQ(FileUtils::getFileExtension(c.path), c.extension) << c.path;
}

TEST_F(FileUtilsOperations, PropertyListsRoundTripThroughTheService)
{
    ax::ValueMap settings;
    settings["name"] = ax::Value("kelvor");
    settings["volume"] = ax::Value(7);
    EXPECT_FALSE(files.writeToFile(settings, dir / "conf/settings.plist")) << "no folder yet";
    files.createDirectory(dir / "conf");
    ASSERT_TRUE(files.writeValueMapToFile(settings, dir / "conf/settings.plist"));
    // Written by full path but loaded by a relative name, so the load also goes through the
    // resource root.
    const ax::ValueMap loaded = files.getValueMapFromFile("conf/settings.plist");
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.at("name").asString(), "kelvor");
    EXPECT_EQ(loaded.at("volume").asInt(), 7);

    const std::string text = dir.readFile("conf/settings.plist");
    EXPECT_EQ(files.getValueMapFromData(text.data(), int(text.size())).size(), 2u);
    EXPECT_TRUE(files.getValueMapFromFile("missing.plist").empty());
    // A null pointer with length zero is accepted input and gives an empty map.
    EXPECT_TRUE(files.getValueMapFromData(nullptr, 0).empty());

    ax::ValueVector frames{ax::Value("a"), ax::Value(2)};
    ASSERT_TRUE(files.writeValueVectorToFile(frames, dir / "frames.plist"));
    EXPECT_EQ(files.getValueVectorFromFile("frames.plist").size(), 2u);
}
