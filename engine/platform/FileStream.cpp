/*
 * Gives a file descriptor the interface of a stream whose calls go through a table of functions.
 * The table pointer is also the open flag: while it is null the stream is closed, whatever the
 * handle holds. open() sets the table only after the descriptor is obtained, and close() and
 * moving away clear it, so one stream at a time closes a descriptor. Reads and writes may move
 * fewer bytes than asked for, so callers go by the returned count.
 */
#include "platform/FileStream.h"

#include "platform/linux/LinuxFile.h"

#include <cerrno>
#include <climits>
#include <utility>

namespace ax {

namespace {

constexpr int kInvalidHandle = -1;
// Failed reads and writes report this one code in place of the system's own.
constexpr int kReadWriteError = EACCES;
constexpr int kSeekError = EINVAL;

// A signed 32-bit count can only report this much.
uint32_t clampCount(uint32_t count)
{
    return count > uint32_t(INT_MAX) ? uint32_t(INT_MAX) : count;
}

int readOperation(int handle, bool, void* buffer, uint32_t count)
{
    // A request for 3,000,000,000 bytes is passed on as 2,147,483,647, so the result fits an int.
    const int64_t got = platform::readFile(handle, buffer, clampCount(count));
    if (got < 0) {
        errno = kReadWriteError;
        return -1;
    }
    return int(got);
}

// An append stream is opened with O_APPEND, so every write lands at the end without a separate seek.
int writeOperation(int handle, bool, const void* buffer, uint32_t count)
{
    const int64_t put = platform::writeFile(handle, buffer, clampCount(count));
    if (put < 0) {
        errno = kReadWriteError;
        return -1;
    }
    return int(put);
}

int64_t seekOperation(int handle, bool, int64_t offset, int origin)
{
    const int64_t position = platform::seekFile(handle, offset, origin);
    if (position < 0)
        errno = kSeekError;
    return position;
}

int closeOperation(int handle, bool)
{
    return platform::closeFile(handle);
}

int64_t sizeOperation(int handle, bool)
{
    const int64_t size = platform::fileSize(handle);
    // A failed query is reported as 0, not as a negative size.
    return size < 0 ? 0 : size;
}

int errorCodeOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

// Keeps the position, clamped to the new end when the file was cut below it.
int resizeOperation(int handle, bool append, int64_t length)
{
    // Cleared first, so that a non-zero errno afterwards comes from the calls below.
    errno = 0;
    const int64_t position = seekOperation(handle, append, 0, 1);
    // Measuring the end moves the position, which is why the old one was read first. Origins 0, 1
    // and 2 are the start, the current position and the end.
    const int64_t end = seekOperation(handle, append, 0, 2);
    int code = 0;
    int64_t restore = position;
    if (position < 0 || end < 0) {
        code = errorCodeOr(kSeekError);
    } else if (length < 0) {
        code = kSeekError;
    } else if (!platform::truncateFile(handle, length)) {
        code = errorCodeOr(kReadWriteError);
    } else if (length < end && length < position) {
        // With the position at 80 in a file of 100 bytes, a cut to 50 restores to 50, while a cut
        // to 90 restores to 80.
        restore = length;
    }
    // The position is put back after a failed truncation too; it is left alone only if it could
    // not be read.
    if (restore >= 0 && seekOperation(handle, append, restore, 0) < 0 && code == 0)
        errno = kSeekError;
    return code;
}

// The entries are matched by position, so their order must follow the fields of Operations.
constexpr FileStream::Operations fileOperations{
    readOperation, writeOperation, seekOperation, closeOperation, sizeOperation, resizeOperation,
};

// A closed stream answers like a failed call instead of touching a stale descriptor.
int closedError()
{
    errno = EBADF;
    return -1;
}

platform::FileAccess accessFor(int mode)
{
    // The low two bits of the mode are the index, so the order must follow the mode values, and no
    // mode can reach past the table.
    static constexpr platform::FileAccess byMode[] = {
        platform::FileAccess::ReadOnly,
        platform::FileAccess::ReadWriteTruncate,
        platform::FileAccess::ReadWriteAppend,
        platform::FileAccess::ReadWrite,
    };
    return byMode[mode & 3];
}

}

// The source keeps its handle number but loses its table, so its destructor does not close the
// descriptor that moved here.
FileStream::FileStream(FileStream&& other) noexcept
    : handle(other.handle), append(other.append), operations(std::exchange(other.operations, nullptr))
{
}

FileStream& FileStream::operator=(FileStream&& other) noexcept
{
    // Without this test, a stream assigned to itself would close its own file.
    if (this != &other) {
        close();
        handle = other.handle;
        append = other.append;
        operations = std::exchange(other.operations, nullptr);
    }
    return *this;
}

FileStream::~FileStream()
{
    close();
}

// Opening an open stream again closes its file first rather than leaking the descriptor.
bool FileStream::open(std::string_view path, int mode)
{
    close();
    handle = platform::openFile(path, accessFor(mode));
    // After a failed open the stream is closed, even if it held a file before.
    if (handle == kInvalidHandle)
        return false;
    append = (mode & 3) == APPEND;
    operations = &fileOperations;
    return true;
}

int FileStream::close()
{
    // Closing twice is harmless: the second call finds no table and never reaches the descriptor,
    // whose number may be in use again by then.
    if (!operations)
        return 0;
    operations->close(handle, append);
    operations = nullptr;
    handle = kInvalidHandle;
    return 0;
}

int64_t FileStream::seek(int64_t offset, int origin)
{
    if (!operations)
        return closedError();
    return operations->seek(handle, append, offset, origin);
}

int FileStream::read(void* buffer, uint32_t count)
{
    if (!operations)
        return closedError();
    return operations->read(handle, append, buffer, count);
}

int FileStream::write(const void* buffer, uint32_t count)
{
    if (!operations)
        return closedError();
    return operations->write(handle, append, buffer, count);
}

int64_t FileStream::tell()
{
    return seek(0, 1);
}

int64_t FileStream::size()
{
    if (!operations)
        return 0;
    return operations->size(handle, append);
}

bool FileStream::resize(int64_t length)
{
    // closedError() returns -1, so this is false with errno set to EBADF.
    if (!operations)
        return closedError() == 0;
    return operations->resize(handle, append, length) == 0;
}

bool FileStream::isOpen() const
{
    return operations != nullptr;
}

int FileStream::nativeHandle() const
{
    // The handle is given out only while the file operations are in use.
    return operations == &fileOperations ? handle : kInvalidHandle;
}

FileStream::operator bool() const
{
    return isOpen();
}

}
