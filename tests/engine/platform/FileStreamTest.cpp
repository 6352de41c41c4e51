/*
 * Runs FileStream on real files in temporary directories. The tests cover what each open mode does
 * to missing and existing contents, how reading, writing, seeking and resizing move the position,
 * and which return values and errno codes a failure gives. Others follow ownership of the native
 * handle through moves and reopening, and the answers of a stream with no open file.
 */
#include "platform/FileStream.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using ax::FileStream;
using ax::test::TempDirectory;

namespace {

// Works from any position because it rewinds first, and leaves the position after the last byte
// read. A failed read returns -1, which max turns into 0; converted to size_t directly, it would
// ask for an enormous string.
std::string readAll(FileStream& stream)
{
    std::string text(size_t(stream.size()), '\0');
    stream.seek(0, 0);
    text.resize(size_t(std::max(0, stream.read(text.data(), uint32_t(text.size())))));
    return text;
}

}

TEST(FileStream, MissingFileOpensOnlyInTheCreatingModes)
{
    struct Case {
        int mode;
        bool opens;
    };
    const Case cases[] = {{FileStream::READ, false}, {FileStream::WRITE, true}, {FileStream::APPEND, true}, {FileStream::UPDATE, true}};
    for (const Case& c : cases) {
        TempDirectory dir;
        FileStream stream;
        EXPECT_EQ(stream.open(dir / "missing.bin", c.mode), c.opens) << "mode " << c.mode;
        EXPECT_EQ(bool(stream), c.opens);
        // A failed open for reading must not leave a new file behind.
        EXPECT_EQ(dir.exists("missing.bin"), c.opens);
    }
}

TEST(FileStream, ModesTreatExistingContentsAsTheirNamesSay)
{
    struct Case {
        int mode;
        std::string expected;
    };
    // The write follows a seek to 0. WRITE has emptied the file, so only xy remains; UPDATE
    // replaces the first two of the six characters; APPEND disregards the seek and adds xy at the
    // end.
    const Case cases[] = {
        {FileStream::WRITE, "xy"},
        {FileStream::UPDATE, "xy3456"},
        {FileStream::APPEND, "123456xy"},
    };
    for (const Case& c : cases) {
        TempDirectory dir;
        dir.writeFile("f", "123456");
        FileStream stream;
        ASSERT_TRUE(stream.open(dir / "f", c.mode));
        stream.seek(0, 0);
        EXPECT_EQ(stream.write("xy", 2), 2);
        stream.close();
        EXPECT_EQ(dir.readFile("f"), c.expected) << "mode " << c.mode;
    }
}

TEST(FileStream, AppendWritesAtTheEndWhileReadsUseTheCurrentPosition)
{
    TempDirectory dir;
    dir.writeFile("f", "abcdef");
    FileStream stream;
    ASSERT_TRUE(stream.open(dir / "f", FileStream::APPEND));
    ASSERT_EQ(stream.seek(1, 0), 1);
    char two[2] = {};
    ASSERT_EQ(stream.read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "bc");
    // This seek has no effect on the write that follows: Z lands after f, although the earlier
    // seek to 1 did decide where the read began.
    stream.seek(0, 0);
    stream.write("Z", 1);
    EXPECT_EQ(readAll(stream), "abcdefZ");
}

TEST(FileStream, ReadAtTheEndReturnsZeroAndSizeAndTellFollowTheFile)
{
    TempDirectory dir;
    dir.writeFile("f", "12345");
    FileStream stream;
    ASSERT_TRUE(stream.open(dir / "f", FileStream::READ));
    EXPECT_EQ(stream.size(), 5);
    // Origin 2 counts from the end, so 5 - 2 gives 3 and leaves two bytes to read.
    EXPECT_EQ(stream.seek(-2, 2), 3);
    EXPECT_EQ(stream.tell(), 3);
    char buffer[10];
    // Ten bytes are requested and two remain. A short count is not an error, and 0 then marks the
    // end.
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 2);
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 0);
    EXPECT_EQ(stream.seek(100, 0), 100) << "positions past the end are allowed";
}

TEST(FileStream, FailedCallsReportTheEngineErrorNumbers)
{
    TempDirectory dir;
    dir.writeFile("f", "abc");
    FileStream stream;
    ASSERT_TRUE(stream.open(dir / "f", FileStream::READ));
    // Cleared first, because a successful call need not reset errno and an old code could satisfy
    // the check.
    errno = 0;
    EXPECT_EQ(stream.write("x", 1), -1);
    // POSIX write reports EBADF for a descriptor not open for writing, but callers of the stream
    // see EACCES.
    EXPECT_EQ(errno, EACCES);
    errno = 0;
    EXPECT_EQ(stream.seek(-10, 0), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(FileStream, ResizeKeepsThePositionClampedToTheNewEnd)
{
    struct Case {
        int64_t initialSize;
        int64_t position;
        int64_t newLength;
        int64_t expectedPosition;
    };
    // The expected position is the smaller of the old position and the new length: 50 in a file
    // cut to 10 becomes 10, while 5 stays 5 whether the file shrinks or grows.
    const Case cases[] = {{100, 50, 10, 10}, {100, 5, 10, 5}, {10, 5, 100, 5}, {10, 10, 10, 10}};
    for (const Case& c : cases) {
        TempDirectory dir;
        dir.writeFile("f", std::string(size_t(c.initialSize), 'a'));
        FileStream stream;
        ASSERT_TRUE(stream.open(dir / "f", FileStream::UPDATE));
        stream.seek(c.position, 0);
        EXPECT_TRUE(stream.resize(c.newLength));
        EXPECT_EQ(stream.size(), c.newLength);
        EXPECT_EQ(stream.tell(), c.expectedPosition) << c.initialSize << " -> " << c.newLength << " at " << c.position;
    }
}

TEST(FileStream, GrowingFillsWithZeros)
{
    TempDirectory dir;
    dir.writeFile("f", "ab");
    FileStream stream;
    ASSERT_TRUE(stream.open(dir / "f", FileStream::UPDATE));
    ASSERT_TRUE(stream.resize(5));
    // The explicit length is needed, since without it the string would stop at the first zero and
    // hold just ab.
    EXPECT_EQ(readAll(stream), std::string("ab\0\0\0", 5));
}

TEST(FileStream, ClosedStreamHasNoHandleAndRefusesEveryCall)
{
    FileStream never;
    EXPECT_EQ(never.nativeHandle(), -1);
    EXPECT_EQ(never.close(), 0);
    EXPECT_FALSE(never.isOpen());
    char byte = 0;
    EXPECT_EQ(never.read(&byte, 1), -1);
    EXPECT_EQ(never.write(&byte, 1), -1);
    EXPECT_EQ(never.seek(0, 0), -1);
    // The size is 0 here and not -1, so it cannot tell a closed stream from an empty file.
    EXPECT_EQ(never.size(), 0);
    EXPECT_FALSE(never.resize(1));

    TempDirectory dir;
    FileStream failed;
    EXPECT_FALSE(failed.open(dir / "missing", FileStream::READ));
    EXPECT_EQ(failed.nativeHandle(), -1);
    EXPECT_FALSE(failed.open("", FileStream::WRITE));
}

TEST(FileStream, MovedStreamOwnsTheFileAndTheSourceIsClosed)
{
    TempDirectory dir;
    FileStream source;
    ASSERT_TRUE(source.open(dir / "f", FileStream::WRITE));
    const int handle = source.nativeHandle();
    FileStream target;
    {
        FileStream middle(std::move(source));
        EXPECT_FALSE(source.isOpen());
        EXPECT_EQ(source.nativeHandle(), -1);
        // At the end of this scope middle is destroyed. It must have given up the handle, or its
        // destructor would close the file that target now owns.
        target = std::move(middle);
    }
    ASSERT_TRUE(target.isOpen());
    // The same descriptor number shows that the open file was handed over and not opened a second
    // time.
    EXPECT_EQ(target.nativeHandle(), handle);
    EXPECT_EQ(target.write("ok", 2), 2);
    target.close();
    EXPECT_EQ(dir.readFile("f"), "ok");
}

TEST(FileStream, OpeningAgainClosesThePreviousFile)
{
    TempDirectory dir;
    dir.writeFile("first", "1");
    dir.writeFile("second", "22");
    FileStream stream;
    ASSERT_TRUE(stream.open(dir / "first", FileStream::READ));
    ASSERT_TRUE(stream.open(dir / "second", FileStream::READ));
    EXPECT_EQ(stream.size(), 2);
    // The failed open still closes the second file, so callers cannot go on using the old one
    // after a failure.
    EXPECT_FALSE(stream.open(dir / "missing", FileStream::READ));
    EXPECT_FALSE(stream.isOpen());
}
