#pragma once

// The one service through which the engine and the game find and touch files. Paths are UTF-8
// with '/' as separator; folder paths it produces end in '/'.
//
// Threads: the instance and its search paths are set up on the main thread before workers use
// the service; resolution may then run on any thread, its caches are guarded by a shared mutex.

#include "base/Data.h"
#include "base/HashLookup.h"
#include "base/Value.h"
#include "platform/IFileStream.h"
#include "platform/ResizableBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <utility>
#include <string>
#include <exception>
#include <string_view>
#include <type_traits>
#include <vector>


namespace ax {

class FileUtils {
public:
    enum class Status {
        OK = 0,
        EMPTY_NAME = 1,
        OPEN_FAILED = 2,
        READ_INCOMPLETE = 3,
        TOO_LARGE = 5,
        SIZE_QUERY_FAILED = 6,
    };

    static FileUtils* getInstance();
    static void destroyInstance();
    // Folder of the running executable, ending in '/'; kept across destroyInstance.
    static const std::string& getExecutableDirectory();

    FileUtils(const FileUtils&) = delete;
    FileUtils& operator=(const FileUtils&) = delete;
    virtual ~FileUtils();

    virtual void purgeCachedEntries();
    // A copy of the remembered name-to-full-path results.
    std::vector<std::pair<std::string, std::string>> getFullPathCache() const;

    // The forms with a callback run their synchronous form on a job-system worker; the callback
    // always runs on the main thread, at a later scheduler update.
    virtual void getStringFromFile(std::string_view filename, std::function<void(std::string)> callback) const;
    virtual std::string getStringFromFile(std::string_view filename) const;
    virtual void getDataFromFile(std::string_view filename, std::function<void(Data)> callback) const;
    virtual Data getDataFromFile(std::string_view filename) const;
    virtual Status getContents(std::string_view filename, ResizableBuffer* buffer) const;

    virtual std::string fullPathForFilename(std::string_view filename) const;
    virtual std::string fullPathFromRelativeFile(std::string_view filename, std::string_view relativeFile) const;
    virtual std::string fullPathForDirectory(std::string_view dirPath) const;
    // For names that come from outside (server configuration and messages): refuses absolute
    // names, ".." components and NUL bytes, so the result never lies outside the search paths.
    std::string fullPathForExternalName(std::string_view name) const;
    static bool isSafeExternalName(std::string_view name);

    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    // Main thread only: the references are not guarded.
    const std::vector<std::string>& getSearchPaths() const { return searchPaths; }
    const std::vector<std::string>& getOriginalSearchPaths() const { return originalSearchPaths; }
    void addSearchPath(std::string_view path, bool front = false);
    // Where the client's resources lie, with a trailing '/'.
    const std::string& getDefaultResourceRootPath() const { return defaultResourceRoot; }

    virtual std::string getPlatformWritablePath() const = 0;
    virtual std::string getWritablePath() const = 0;
    virtual void setWritablePath(std::string_view path);

    virtual void setSharedFlag(bool flag);
    virtual bool isSharedFlagSet() const;

    // Property lists: the reads resolve the name, the writes use the path unchanged.
    virtual ValueMap getValueMapFromFile(std::string_view filename) const;
    virtual ValueMap getValueMapFromData(const char* bytes, int size) const;
    virtual ValueVector getValueVectorFromFile(std::string_view filename) const;
    virtual bool writeToFile(const ValueMap& dict, std::string_view fullPath) const;
    virtual void writeValueMapToFile(ValueMap dict, std::string_view fullPath, std::function<void(bool)> callback) const;
    virtual bool writeValueMapToFile(const ValueMap& dict, std::string_view fullPath) const;
    virtual void writeValueVectorToFile(ValueVector vecData, std::string_view fullPath, std::function<void(bool)> callback) const;
    virtual bool writeValueVectorToFile(const ValueVector& vecData, std::string_view fullPath) const;

    virtual void writeStringToFile(std::string text, std::string_view fullPath, std::function<void(bool)> callback) const;
    virtual bool writeStringToFile(std::string_view text, std::string_view fullPath) const;
    virtual void writeDataToFile(Data data, std::string_view fullPath, std::function<void(bool)> callback) const;
    virtual bool writeDataToFile(const Data& data, std::string_view fullPath) const;

    virtual void isFileExist(std::string_view filename, std::function<void(bool)> callback) const;
    virtual bool isFileExist(std::string_view filename) const;
    virtual bool isAbsolutePath(std::string_view path) const;
    virtual void isDirectoryExist(std::string_view dirPath, std::function<void(bool)> callback) const;
    virtual bool isDirectoryExist(std::string_view dirPath) const;
    virtual bool createDirectory(std::string_view dirPath) const;
    virtual bool removeDirectory(std::string_view dirPath) const;
    virtual void removeFile(std::string_view filepath, std::function<void(bool)> callback) const;
    virtual bool removeFile(std::string_view filepath) const;
    virtual void renameFile(std::string_view folder, std::string_view oldName, std::string_view newName,
        std::function<void(bool)> callback) const;
    virtual bool renameFile(std::string_view oldFullPath, std::string_view newFullPath) const;
    virtual bool renameFile(std::string_view folder, std::string_view oldName, std::string_view newName) const;
    virtual int64_t getFileSize(std::string_view filepath) const;
    virtual std::vector<std::string> listFiles(std::string_view dirPath) const;
    virtual void listFilesRecursively(std::string_view dirPath, std::vector<std::string>* files) const;
    virtual std::unique_ptr<IFileStream> openFileStream(std::string_view filePath, IFileStream::Mode mode) const;

    // Lower-cased extension with its dot, looked for only in the last path component.
    static std::string getFileExtension(std::string_view filePath);

    // Runs the action on a worker of the director's job system and hands its result to the
    // callback on the main thread; an action that throws hands over a default result (the
    // operation's failure: false, empty text or data).
    template <typename Action, typename Callback>
    static void performOperationOffthread(Action&& action, Callback&& callback);

protected:
    FileUtils() = default;

    virtual bool init();
    virtual bool isFileExistInternal(std::string_view fullPath) const = 0;
    virtual bool isDirectoryExistInternal(std::string_view fullPath) const;
    virtual std::string getPathForFilename(std::string_view filename, std::string_view searchPath) const;
    virtual std::string getPathForDirectory(std::string_view dirPath, std::string_view searchPath) const;
    virtual std::string getFullPathForFilenameWithinDirectory(std::string_view directory, std::string_view filename) const;

    std::string userWritablePath() const;
    void appendListing(const std::string& folder, std::vector<std::string>& files, bool recursive) const;
    // The path with one '/' at its end; empty stays empty.
    static std::string withTrailingSlash(std::string path);

    static std::string executableDirectory;

    static void enqueueOffthread(std::function<void()> job);
    static void runOnMainThread(std::function<void()> delivery);
    static void logOffthreadFailure(std::string_view what);

    std::vector<std::string> searchPaths;
    std::vector<std::string> originalSearchPaths;
    std::string defaultResourceRoot;
    std::string writablePath;

private:
    using PathCache = hlookup::string_map<std::string>;

    static PathCache makeCache();
    using Search = std::string (FileUtils::*)(std::string_view, const std::vector<std::string>&) const;

    std::string searchedPath(std::string_view filename, const std::vector<std::string>& paths) const;
    std::string searchedDirectory(std::string_view dirPath, const std::vector<std::string>& paths) const;
    // The remembered result for the name, else the search's, remembered when something was found
    // and the caches were not emptied while it ran.
    std::string cachedSearch(PathCache& cache, std::string_view name, Search search) const;
    void clearCaches();

    // Guards the caches, the search paths and the chosen writable folder.
    mutable std::shared_mutex pathMutex;
    mutable PathCache fullPathCache = makeCache();
    mutable PathCache directoryPathCache = makeCache();
    // Counts the times the caches were emptied.
    uint64_t cacheGeneration = 0;

    static std::atomic<FileUtils*> instance;
    static std::atomic<bool> sharedFlag;
};

// The operation always runs on the process-wide service, whatever object the overload was called on.
template <typename Action, typename Callback>
void FileUtils::performOperationOffthread(Action&& action, Callback&& callback)
{
    enqueueOffthread([action = std::forward<Action>(action), callback = std::forward<Callback>(callback)]() mutable {
        std::decay_t<decltype(action())> result{};
        try {
            result = action();
        } catch (const std::exception& error) {
            logOffthreadFailure(error.what());
        } catch (...) {
            logOffthreadFailure("unknown exception");
        }
        runOnMainThread([callback = std::move(callback), result = std::move(result)]() mutable { callback(std::move(result)); });
    });
}

}
