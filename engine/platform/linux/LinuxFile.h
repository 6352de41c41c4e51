#pragma once

// Thin POSIX file layer: descriptors, whole-transfer reads and writes, locks and file-system calls.
// Every call sets errno as the system does; nothing here logs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ax::platform {

enum class FileAccess {
    ReadOnly,          // existing files only
    ReadWriteTruncate, // created when missing, emptied when present
    ReadWriteAppend,   // created when missing, every write lands at the end
    ReadWrite,         // created when missing, contents kept
};

enum class PathKind { Missing, File, Directory, Other };

struct DirectoryEntry {
    std::string name;
    PathKind kind = PathKind::Other; // links followed
    bool isLink = false;
};

// Descriptor or -1. Opened with O_CLOEXEC; new files get mode 0666 minus the umask.
int openFile(std::string_view path, FileAccess access);
int closeFile(int fd);
// Loop over short transfers and EINTR; the count moved, or -1 when nothing could be moved.
int64_t readFile(int fd, void* buffer, size_t count);
int64_t writeFile(int fd, const void* buffer, size_t count);
// Origin 0 start, 1 current position, 2 end; the new position or -1.
int64_t seekFile(int fd, int64_t offset, int origin);
// -1 when the size cannot be read.
int64_t fileSize(int fd);
bool truncateFile(int fd, int64_t length);
// Reserves blocks up to length so that later writes through a mapping cannot hit a full disk.
bool reserveFileSpace(int fd, int64_t length);
bool syncFile(int fd);
bool restrictToOwner(int fd);
// Non-blocking exclusive advisory lock, released when the descriptor closes.
bool tryLockExclusive(int fd);

PathKind pathKind(std::string_view path);
// Size of a regular file at the path, -1 for anything else.
int64_t fileSizeAt(std::string_view path);
bool makeDirectory(std::string_view path, unsigned mode);
// Creates every missing folder of the path with the mode; true when a folder stands there afterwards.
bool makeDirectories(std::string_view path, unsigned mode);
// Takes group and other access away from a folder; a link to one is the user's choice and left alone.
bool restrictFolderToOwner(std::string_view path);
bool removeFileAt(std::string_view path);
// Replaces the target atomically.
bool renamePath(std::string_view oldPath, std::string_view newPath);
// Removes a tree without following symbolic links: a link is removed, never what it points to.
bool removeTree(std::string_view path);
// Entries without "." and ".."; nullopt when the folder cannot be read.
std::optional<std::vector<DirectoryEntry>> listDirectory(std::string_view path);
// Writes a temporary file beside the target, syncs it, renames it over the target and syncs the
// folder, so readers and a crash see either the old or the new contents. An existing target's
// permissions are kept.
bool writeFileAtomically(std::string_view path, const void* bytes, size_t size);
// Removes what writeFileAtomically left beside the target when a process died during the write;
// only its owner may call it, while no write to that target can be under way.
void removeStaleTemporaries(std::string_view path);

std::string executablePath();
// The path that the text of the /proc/self/exe link names: the kernel marks a file replaced or removed
// while the program runs (an upgrade in place) with " (deleted)" after its path.
std::string executablePathFromLink(std::string link);
// The executable's file name up to its last '.', or the whole name when it has none.
std::string executableStem();
std::string currentDirectory();
std::optional<std::string> environmentVariable(const char* name);

}
