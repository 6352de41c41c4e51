/*
 * Wraps POSIX file calls behind string_view paths, plain descriptors and simple results. Paths are
 * copied to give them a closing zero, and one that is empty or contains a zero byte is refused,
 * since the system would see it cut short. Reads and writes repeat until the count is met or the
 * system stops them. writeFileAtomically fills a temporary file beside the target and renames it
 * into place; removeStaleTemporaries finds leftovers of interrupted writes by the same name
 * prefix.
 */
#include "platform/linux/LinuxFile.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include <fmt/format.h>

namespace ax::platform {

namespace {

// Common Linux file systems allow 255 bytes in a name. Two dots, 200 bytes of stem, 16 hex digits
// and ".tmp" make at most 222.
constexpr size_t kMaxTemporaryStemBytes = 200;
constexpr int kTemporaryNameAttempts = 64;

int openFlags(FileAccess access)
{
    switch (access) {
    case FileAccess::ReadOnly:
        return O_RDONLY;
    case FileAccess::ReadWriteTruncate:
        return O_RDWR | O_CREAT | O_TRUNC;
    case FileAccess::ReadWriteAppend:
        return O_RDWR | O_CREAT | O_APPEND;
    case FileAccess::ReadWrite:
        return O_RDWR | O_CREAT;
    }
    // A value without a case opens read-only, which can neither create nor empty a file.
    return O_RDONLY;
}

PathKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return PathKind::File;
    if (S_ISDIR(mode))
        return PathKind::Directory;
    return PathKind::Other;
}

// Keeps the closing slash and gives an empty string for a bare name, so folder + name is a valid
// path either way.
std::string folderOf(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(path.substr(0, slash + 1));
}

uint64_t randomSuffix()
{
    uint64_t value = 0;
    // The suffix only has to make clashes rare, as O_EXCL catches them; the process id mixed with
    // a stack address is enough when getrandom fails.
    if (getrandom(&value, sizeof value, 0) != ssize_t(sizeof value))
        value = uint64_t(getpid()) ^ uint64_t(reinterpret_cast<uintptr_t>(&value));
    return value;
}

// Gives ".UserDefault.bin." for "/home/u/UserDefault.bin". Creation and cleanup both use it; if
// they built the prefix differently, leftovers would stay behind.
std::string temporaryPrefixOf(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    const std::string_view stem = path.substr(slash == std::string_view::npos ? 0 : slash + 1).substr(0, kMaxTemporaryStemBytes);
    return fmt::format(".{}.", stem);
}

// Opens a new file beside the target with O_EXCL, so no existing file is ever reused.
int createTemporaryBeside(std::string_view path, std::string& temporaryPath)
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        // The file must share the target's folder because rename cannot cross file systems.
        temporaryPath = fmt::format("{}{}{:016x}.tmp", folderOf(path), temporaryPrefixOf(path), randomSuffix());
        const int fd = open(temporaryPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name clash is worth another try; other errors would repeat, so they return at
        // once with errno set.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Declared early because it and removeEntriesOf call each other, one folder level deeper each
// time.
bool removeTreeAt(int parentFd, const char* name);

// Makes a rename in the folder durable; file systems that cannot sync a folder are left as they are.
void syncFolderOf(std::string_view path)
{
    const std::string folder = folderOf(path);
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

bool isLinkAt(int dirFd, const char* name)
{
    struct stat info {};
    return fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Takes over dirFd: closedir closes it along with the stream, and a failed fdopendir closes it by
// hand, so the caller must not.
bool removeEntriesOf(int dirFd)
{
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // The call stands before ok so that the remaining entries are still removed after one has
        // failed.
        ok = removeTreeAt(dirfd(dir), entry->d_name) && ok;
    }
    closedir(dir);
    return ok;
}

// Works on descriptors opened with O_NOFOLLOW, so a link swapped in during the walk is never entered.
bool removeTreeAt(int parentFd, const char* name)
{
    struct stat info {};
    if (fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // The status was taken without following links, so a link is unlinked here and its target is
    // left alone.
    if (!S_ISDIR(info.st_mode))
        return unlinkat(parentFd, name, 0) == 0;
    const int dirFd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    if (!removeEntriesOf(dirFd))
        return false;
    return unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

}

int openFile(std::string_view path, FileAccess access)
{
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        errno = ENOENT;
        return -1;
    }
    const std::string nativePath(path);
    int fd = -1;
    do {
        // The mode applies only when the call creates the file, and the umask narrows it.
        // O_CLOEXEC keeps the descriptor out of programs started later.
        fd = open(nativePath.c_str(), openFlags(access) | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int closeFile(int fd)
{
    return close(fd);
}

// Returns fewer bytes than asked at the end of the file or when an error follows some data, and -1
// only when an error comes first. Asking for 32 bytes of a 20-byte file gives 20, so callers must
// compare the count.
int64_t readFile(int fd, void* buffer, size_t count)
{
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = read(fd, bytes + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return done > 0 ? int64_t(done) : -1;
        if (got == 0)
            break;
        done += size_t(got);
    }
    return int64_t(done);
}

int64_t writeFile(int fd, const void* buffer, size_t count)
{
    const auto* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t put = write(fd, bytes + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        // Zero progress is treated like an error, as repeating the call might never end.
        if (put <= 0)
            return done > 0 ? int64_t(done) : -1;
        done += size_t(put);
    }
    return int64_t(done);
}

int64_t seekFile(int fd, int64_t offset, int origin)
{
    // origin is an index into this table: 0 from the start, 1 from the current position, 2 from
    // the end.
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) {
        errno = EINVAL;
        return -1;
    }
    return int64_t(lseek(fd, off_t(offset), whence[origin]));
}

int64_t fileSize(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return -1;
    return int64_t(info.st_size);
}

bool truncateFile(int fd, int64_t length)
{
    int result = 0;
    do {
        result = ftruncate(fd, off_t(length));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool reserveFileSpace(int fd, int64_t length)
{
    // posix_fallocate returns its error instead of setting errno, so it is copied there. It can
    // lengthen a file but not shorten it, and later writes within the reserved range do not fail
    // for lack of disk space.
    const int error = posix_fallocate(fd, 0, off_t(length));
    if (error != 0)
        errno = error;
    return error == 0;
}

bool syncFile(int fd)
{
    return fsync(fd) == 0;
}

bool restrictToOwner(int fd)
{
    return fchmod(fd, S_IRUSR | S_IWUSR) == 0;
}

bool tryLockExclusive(int fd)
{
    int result = 0;
    do {
        // LOCK_NB returns at once when the lock is held elsewhere. flock ties the lock to one
        // opening of the file, so a second opening in this same process is refused as well.
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Links are followed, so a dangling one is Missing. So is a path that stat cannot reach for any
// other reason, such as a folder without search permission.
PathKind pathKind(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return PathKind::Missing;
    struct stat info {};
    if (stat(std::string(path).c_str(), &info) != 0)
        return PathKind::Missing;
    return kindOf(info.st_mode);
}

int64_t fileSizeAt(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return -1;
    struct stat info {};
    if (stat(std::string(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return int64_t(info.st_size);
}

bool makeDirectory(std::string_view path, unsigned mode)
{
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        errno = ENOENT;
        return false;
    }
    return mkdir(std::string(path).c_str(), mode_t(mode)) == 0;
}

bool makeDirectories(std::string_view path, unsigned mode)
{
    if (path.empty())
        return false;
    // Starting at 1 passes over the root slash. "/a/b/c" tries "/a" and "/a/b" here and the full
    // path after the loop. Results are ignored because the final check decides, which also accepts
    // a folder another process made meanwhile.
    for (size_t end = path.find('/', 1); end != std::string_view::npos; end = path.find('/', end + 1)) {
        const std::string_view prefix = path.substr(0, end);
        if (prefix.back() != '/' && pathKind(prefix) == PathKind::Missing)
            makeDirectory(prefix, mode);
    }
    if (pathKind(path) == PathKind::Missing)
        makeDirectory(path, mode);
    return pathKind(path) == PathKind::Directory;
}

bool restrictFolderToOwner(std::string_view path)
{
    // A trailing slash would make lstat follow a link.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return false;
    const std::string nativePath(path);
    struct stat info {};
    if (lstat(nativePath.c_str(), &info) != 0)
        return false;
    // chmod follows links and would change the folder behind this one, so a link is left as it is
    // and reported as success.
    if (S_ISLNK(info.st_mode))
        return true;
    if (!S_ISDIR(info.st_mode))
        return false;
    if ((info.st_mode & 077) == 0)
        return true;
    // Keeps the owner's bits and clears the rest: 0755 becomes 0700, and 0555 becomes 0500 without
    // gaining write permission.
    return chmod(nativePath.c_str(), info.st_mode & 0700) == 0;
}

bool removeFileAt(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        errno = ENOENT;
        return false;
    }
    return unlink(std::string(path).c_str()) == 0;
}

bool renamePath(std::string_view oldPath, std::string_view newPath)
{
    if (oldPath.empty() || newPath.empty() || oldPath.find('\0') != std::string_view::npos ||
        newPath.find('\0') != std::string_view::npos) {
        errno = ENOENT;
        return false;
    }
    return rename(std::string(oldPath).c_str(), std::string(newPath).c_str()) == 0;
}

bool removeTree(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return false;
    struct stat info {};
    const std::string nativePath(path);
    // A link to a folder is not itself a folder to lstat, so it is refused and the folder behind
    // it is not emptied.
    if (lstat(nativePath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return removeTreeAt(AT_FDCWD, nativePath.c_str());
}

std::optional<std::vector<DirectoryEntry>> listDirectory(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string nativePath(path);
    DIR* dir = opendir(nativePath.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<DirectoryEntry> entries;
    while (dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        // Flag 0 follows links, so kind describes the target and isLink is recorded separately; a
        // dangling link becomes Other.
        const PathKind kind = fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 ? kindOf(info.st_mode) : PathKind::Other;
        // Some file systems do not fill in d_type; only for DT_UNKNOWN is the extra status call
        // made.
        entries.push_back({std::string(name), kind, entry->d_type == DT_LNK || (entry->d_type == DT_UNKNOWN && isLinkAt(dirfd(dir), entry->d_name))});
    }
    closedir(dir);
    return entries;
}

bool writeFileAtomically(std::string_view path, const void* bytes, size_t size)
{
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        errno = ENOENT;
        return false;
    }
    std::string temporaryPath;
    const int fd = createTemporaryBeside(path, temporaryPath);
    if (fd < 0)
        return false;
    struct stat target {};
    const std::string nativePath(path);
    bool ok = true;
    // rename puts a new file in the target's place, so the old permission bits are copied first.
    // Without an existing target the mode left by the umask stays.
    if (stat(nativePath.c_str(), &target) == 0 && S_ISREG(target.st_mode))
        ok = fchmod(fd, target.st_mode & 07777) == 0;
    // The data has to be on disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    ok = ok && writeFile(fd, bytes, size) == int64_t(size) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporaryPath.c_str(), nativePath.c_str()) == 0;
    if (!ok) {
        // unlink may overwrite errno, and the caller needs the error that stopped the write.
        const int error = errno;
        unlink(temporaryPath.c_str());
        errno = error;
        return false;
    }
    // The new contents are already in place, so a failed folder sync does not change the result.
    syncFolderOf(path);
    return true;
}

// Must not run while another write to the same path is under way: its temporary file matches the
// pattern, and removing it would make the rename fail.
void removeStaleTemporaries(std::string_view path)
{
    const std::string folder = folderOf(path);
    const auto entries = listDirectory(folder.empty() ? "." : folder);
    if (!entries)
        return;
    const std::string prefix = temporaryPrefixOf(path);
    for (const DirectoryEntry& entry : *entries) {
        if (entry.kind == PathKind::File && !entry.isLink && entry.name.starts_with(prefix) && entry.name.ends_with(".tmp"))
            removeFileAt(folder + entry.name);
    }
}

std::string executablePath()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // readlink cuts a long path without an error and adds no closing zero, so only a result
        // shorter than the buffer is known to be complete. Otherwise the size doubles, from 256 to
        // 512 and on.
        if (size_t(length) < buffer.size()) {
            buffer.resize(size_t(length));
            return executablePathFromLink(std::move(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Linux adds this mark once the running program's file has been deleted or replaced. Left in,
// "/opt/game (deleted)" would give a different stem, and the folders named after it would change
// while the program runs.
std::string executablePathFromLink(std::string link)
{
    constexpr std::string_view kDeletedMark = " (deleted)";
    if (link.size() > kDeletedMark.size() && link.ends_with(kDeletedMark))
        link.resize(link.size() - kDeletedMark.size());
    return link;
}

std::string executableStem()
{
    const std::string path = executablePath();
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    // Cuts at the last dot only: "game.x86_64" gives "game", "game.1.bin" gives "game.1".
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string currentDirectory()
{
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            // Cuts the buffer at the zero getcwd writes after the path.
            buffer.resize(buffer.find('\0'));
            return buffer;
        }
        // ERANGE is the one error a larger buffer can cure.
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

// Returns a copy because a later change to the environment may invalidate getenv's pointer. An
// unset variable gives nullopt, one set to nothing an empty string.
std::optional<std::string> environmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

}
