/*
 * Chooses the folders the program reads from and writes to, and carries out file operations
 * through the platform functions. init derives the resource root from the working and executable
 * folders, while getWritablePath works out the data folder anew on each call and creates it if
 * needed. Existence checks rest on pathKind, and name lookups go to the base class after their
 * slashes are unified.
 */
#include "platform/linux/FileUtilsLinux.h"

#include "base/Log.h"
#include "platform/linux/LinuxFile.h"

#include <algorithm>
#include <cerrno>

namespace ax {

namespace {

constexpr unsigned kPrivateFolderMode = 0700;
constexpr unsigned kFolderMode = 0777; // narrowed by the umask

// On Linux a backslash is an ordinary character in a name, so a path such as "ui\a.png" would not
// be found under the folder "ui".
std::string withForwardSlashes(std::string_view path)
{
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

std::string folderOfExecutable()
{
    const std::string path = platform::executablePath();
    const size_t slash = path.find_last_of('/');
    // Keeps the slash, so "/opt/app/run" gives "/opt/app/" and a name can be appended directly.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string dataHome()
{
    const auto xdg = platform::environmentVariable("XDG_DATA_HOME");
    if (xdg && !xdg->empty() && xdg->front() == '/')
        return *xdg;
    const auto home = platform::environmentVariable("HOME");
    if (home && !home->empty())
        return *home + "/.local/share";
    return {};
}

}

bool FileUtilsLinux::init()
{
    // A folder set before init is kept.
    if (executableDirectory.empty())
        executableDirectory = folderOfExecutable();
    std::string workingDirectory = platform::currentDirectory();
    // Both sides of the comparison below need a closing slash. When the working directory cannot
    // be read, the executable's folder stands in and the two are equal.
    workingDirectory = workingDirectory.empty() ? executableDirectory : withTrailingSlash(workingDirectory);
    const bool startedBesideExecutable = workingDirectory == executableDirectory;
    // Content/ is considered only for a start beside the executable; from elsewhere the working
    // folder itself is the root.
    if (startedBesideExecutable && isDirectoryExistInternal("Content/"))
        defaultResourceRoot = executableDirectory + "Content/";
    else
        defaultResourceRoot = workingDirectory;
    FileUtils::init();
    // Keeps files beside the executable reachable when the program starts in another folder.
    if (!startedBesideExecutable)
        addSearchPath(executableDirectory);
    return true;
}

std::string FileUtilsLinux::getPlatformWritablePath() const
{
    return getWritablePath();
}

std::string FileUtilsLinux::getWritablePath() const
{
    // A non-empty result is returned as it is, neither created nor made private here.
    std::string chosen = userWritablePath();
    if (!chosen.empty())
        return chosen;
    const std::string home = dataHome();
    const std::string stem = platform::executableStem();
    if (home.empty() || stem.empty())
        return folderOfExecutable();
    // With HOME=/home/u, no XDG_DATA_HOME and an executable named game.x86_64, this is
    // "/home/u/.local/share/game/".
    const std::string folder = home + "/" + stem + "/";
    if (!platform::makeDirectories(folder, kPrivateFolderMode)) {
        logWarn("{}[FileUtilsLinux] Cannot create the writable folder '{}'\n", folder);
        // The path is returned even so; a result from this method does not prove that the folder
        // exists.
        return folder;
    }
    // The settings, with the user's session, live here: a folder an older run left open is closed.
    if (!platform::restrictFolderToOwner(folder))
        logWarn("{}[FileUtilsLinux] Cannot make the writable folder '{}' private\n", folder);
    return folder;
}

// Succeeds only when a folder stands at the path afterwards; a file in the way is a failure.
bool FileUtilsLinux::createDirectory(std::string_view dirPath) const
{
    if (dirPath.empty())
        return false;
    if (isDirectoryExistInternal(dirPath))
        return true;
    // The loop runs one step past the last character so that a final part without a slash is
    // handled too: "a/b" tries "a", then "a/b".
    for (size_t end = 0; end <= dirPath.size(); ++end) {
        if (end < dirPath.size() && dirPath[end] != '/' && dirPath[end] != '\\')
            continue;
        // Skips the empty prefix before a leading slash and repeats from doubled or closing
        // slashes: "/a//b/" tries only "/a" and "/a//b".
        if (end == 0 || dirPath[end - 1] == '/' || dirPath[end - 1] == '\\')
            continue;
        const std::string_view prefix = dirPath.substr(0, end);
        const platform::PathKind kind = platform::pathKind(prefix);
        if (kind == platform::PathKind::Directory)
            continue;
        if (kind != platform::PathKind::Missing)
            return false;
        // EEXIST means something appeared at the path after the check, perhaps from another
        // process; the check at the end still decides.
        if (!platform::makeDirectory(prefix, kFolderMode) && errno != EEXIST) {
            logError("{}Fail create directory {} !Error code is 0x{:x}\n", dirPath, errno);
            return false;
        }
    }
    return isDirectoryExistInternal(dirPath);
}

bool FileUtilsLinux::removeDirectory(std::string_view dirPath) const
{
    return platform::removeTree(dirPath);
}

bool FileUtilsLinux::removeFile(std::string_view filepath) const
{
    if (platform::removeFileAt(filepath))
        return true;
    logError("{}Fail remove file {} !Error code is 0x{:x}\n", filepath, errno);
    return false;
}

// rename() replaces the target atomically, so a failed move never loses it.
bool FileUtilsLinux::renameFile(std::string_view oldFullPath, std::string_view newFullPath) const
{
    if (platform::renamePath(oldFullPath, newFullPath))
        return true;
    logError("{}Fail to rename file {} to {} !Error code is 0x{:x}\n", oldFullPath, newFullPath, errno);
    return false;
}

bool FileUtilsLinux::renameFile(std::string_view folder, std::string_view oldName, std::string_view newName) const
{
    // The parts are joined without a separator, so folder must end in one.
    return renameFile(std::string(folder) + std::string(oldName), std::string(folder) + std::string(newName));
}

int64_t FileUtilsLinux::getFileSize(std::string_view filepath) const
{
    return platform::fileSizeAt(filepath);
}

bool FileUtilsLinux::isFileExistInternal(std::string_view fullPath) const
{
    // Links are followed, so a link to a regular file counts; devices and sockets do not.
    return platform::pathKind(fullPath) == platform::PathKind::File;
}

bool FileUtilsLinux::isDirectoryExistInternal(std::string_view fullPath) const
{
    return platform::pathKind(fullPath) == platform::PathKind::Directory;
}

std::string FileUtilsLinux::getPathForFilename(std::string_view filename, std::string_view searchPath) const
{
    return FileUtils::getPathForFilename(withForwardSlashes(filename), withForwardSlashes(searchPath));
}

std::string FileUtilsLinux::getFullPathForFilenameWithinDirectory(std::string_view directory, std::string_view filename) const
{
    return FileUtils::getFullPathForFilenameWithinDirectory(withForwardSlashes(directory), withForwardSlashes(filename));
}

}
