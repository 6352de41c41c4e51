/*
 * Turns resource names into full paths and reads, writes and lists files. A relative name is tried
 * against the search paths in order, and a hit is cached; pathMutex guards the paths, both caches
 * and the generation number that rises when the caches are cleared. The overloads with a callback
 * pack their arguments into a job that calls the blocking overload of the same name, and hand it
 * over with the callback. Writes and streams take paths as given, without a search. An empty path
 * stands for "not found" throughout the lookups.
 */
#include "platform/FileUtils.h"

#include "base/Director.h"
#include "base/scheduling/JobSystem.h"
#include "base/Log.h"
#include "base/scheduling/Scheduler.h"
#include "platform/DictMaker.h"
#include "platform/FileStream.h"
#include "platform/PlistWriter.h"
#include "platform/SAXParser.h"
#include "platform/linux/FileUtilsLinux.h"
#include "platform/linux/LinuxFile.h"

#include <mutex>
#include <new>

namespace ax {

std::string FileUtils::executableDirectory;
std::atomic<FileUtils*> FileUtils::instance{nullptr};
std::atomic<bool> FileUtils::sharedFlag{true};

namespace {

constexpr float kCacheLoadFactor = 0.5f;
// The stream takes a 32-bit byte count, so a larger size could not be passed to a single read.
constexpr uint64_t kMaxReadableSize = 0xFFFF'FFFFull;

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}

FileUtils* FileUtils::getInstance()
{
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the constructed object. The creation path takes no lock, so the first call has to
    // finish before other threads call in.
    if (FileUtils* existing = instance.load(std::memory_order_acquire))
        return existing;
    // Stored before init, so services built during init can reach it.
    auto* created = new FileUtilsLinux();
    instance.store(created, std::memory_order_release);
    if (!created->init()) {
        // The slot is emptied before the object goes, so no later call gets the dead pointer, and
        // the next call tries again.
        instance.store(nullptr, std::memory_order_release);
        delete created;
        logError("{}ERROR: Could not init FileUtilsLinux\n");
        return nullptr;
    }
    return created;
}

void FileUtils::destroyInstance()
{
    // The slot is null before the destructor runs, and a second call deletes null, which does
    // nothing. Pointers obtained earlier are invalid afterwards.
    delete instance.exchange(nullptr, std::memory_order_acq_rel);
}

const std::string& FileUtils::getExecutableDirectory()
{
    return executableDirectory;
}

FileUtils::~FileUtils() = default;

std::string FileUtils::withTrailingSlash(std::string path)
{
    // An empty path stays empty; a slash added to it would turn it into the root directory.
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

FileUtils::PathCache FileUtils::makeCache()
{
    PathCache cache;
    cache.max_load_factor(kCacheLoadFactor);
    return cache;
}

bool FileUtils::init()
{
    std::unique_lock lock(pathMutex);
    // The root is copied into the list here, so changing defaultResourceRoot later does not alter
    // this entry.
    searchPaths.push_back(defaultResourceRoot);
    return true;
}

void FileUtils::purgeCachedEntries()
{
    std::unique_lock lock(pathMutex);
    clearCaches();
}

std::vector<std::pair<std::string, std::string>> FileUtils::getFullPathCache() const
{
    std::shared_lock lock(pathMutex);
    // The caller gets a copy made under the lock and can walk it while other threads add entries.
    return {fullPathCache.begin(), fullPathCache.end()};
}

// Callers hold pathMutex exclusively. The raised generation tells a search already under way that
// its result is out of date for the cache.
void FileUtils::clearCaches()
{
    fullPathCache.clear();
    directoryPathCache.clear();
    ++cacheGeneration;
}

// Nothing enqueues once the director stopped its workers for teardown: the operation is dropped,
// as its completion would be.
void FileUtils::enqueueOffthread(std::function<void()> job)
{
    JobSystem* jobs = Director::getInstance()->getJobSystem();
    if (!jobs) {
        logWarn("{}[FileUtils] Workers are stopped; file operation dropped\n");
        return;
    }
    jobs->enqueueTask(std::move(job));
}

void FileUtils::runOnMainThread(std::function<void()> delivery)
{
    Director::getInstance()->getScheduler()->runOnMainThread(std::move(delivery));
}

void FileUtils::logOffthreadFailure(std::string_view what)
{
    logError("{}[FileUtils] File operation failed: {}\n", clipForLog(what));
}

void FileUtils::getStringFromFile(std::string_view filename, std::function<void(std::string)> callback) const
{
    // The name is resolved now, on the calling thread, so later changes to the search paths do not
    // affect the job. A name found nowhere becomes an empty path, which reads as an empty string.
    // The job fetches the instance itself instead of capturing this object.
    performOperationOffthread([path = fullPathForFilename(filename)] { return FileUtils::getInstance()->getStringFromFile(path); },
        std::move(callback));
}

void FileUtils::getDataFromFile(std::string_view filename, std::function<void(Data)> callback) const
{
    performOperationOffthread([path = fullPathForFilename(filename)] { return FileUtils::getInstance()->getDataFromFile(path); },
        std::move(callback));
}

void FileUtils::writeStringToFile(std::string text, std::string_view fullPath, std::function<void(bool)> callback) const
{
    // The job owns its text and path, since the caller's view may be gone by the time it runs.
    performOperationOffthread([text = std::move(text), path = std::string(fullPath)] {
        return FileUtils::getInstance()->writeStringToFile(std::string_view(text), path);
    },
        std::move(callback));
}

void FileUtils::writeDataToFile(Data data, std::string_view fullPath, std::function<void(bool)> callback) const
{
    performOperationOffthread([data = std::move(data), path = std::string(fullPath)] {
        return FileUtils::getInstance()->writeDataToFile(data, path);
    },
        std::move(callback));
}

void FileUtils::writeValueMapToFile(ValueMap dict, std::string_view fullPath, std::function<void(bool)> callback) const
{
    // The map moves into the job, so turning it into XML is part of the job's work and not done in
    // this call.
    performOperationOffthread([dict = std::move(dict), path = std::string(fullPath)] {
        return FileUtils::getInstance()->writeValueMapToFile(dict, path);
    },
        std::move(callback));
}

void FileUtils::writeValueVectorToFile(ValueVector vecData, std::string_view fullPath, std::function<void(bool)> callback) const
{
    performOperationOffthread([vecData = std::move(vecData), path = std::string(fullPath)] {
        return FileUtils::getInstance()->writeValueVectorToFile(vecData, path);
    },
        std::move(callback));
}

void FileUtils::isFileExist(std::string_view filename, std::function<void(bool)> callback) const
{
    // An unresolved name arrives in the job as an empty path, for which the answer is false.
    performOperationOffthread([path = fullPathForFilename(filename)] { return FileUtils::getInstance()->isFileExist(path); },
        std::move(callback));
}

void FileUtils::isDirectoryExist(std::string_view dirPath, std::function<void(bool)> callback) const
{
    // The directory name is passed on unresolved, so the search paths that count are those in
    // force when the job runs.
    performOperationOffthread([path = std::string(dirPath)] { return FileUtils::getInstance()->isDirectoryExist(path); },
        std::move(callback));
}

void FileUtils::removeFile(std::string_view filepath, std::function<void(bool)> callback) const
{
    performOperationOffthread([path = fullPathForFilename(filepath)] { return FileUtils::getInstance()->removeFile(path); },
        std::move(callback));
}

void FileUtils::renameFile(std::string_view folder, std::string_view oldName, std::string_view newName,
    std::function<void(bool)> callback) const
{
    // The folder and both names are copied as given, without going through the search paths.
    performOperationOffthread([folder = std::string(folder), oldName = std::string(oldName), newName = std::string(newName)] {
        return FileUtils::getInstance()->renameFile(folder, oldName, newName);
    },
        std::move(callback));
}

// Sizes the buffer first and then fills it with one read. Failures before the resize leave the
// buffer as it was passed in.
FileUtils::Status FileUtils::getContents(std::string_view filename, ResizableBuffer* buffer) const
{
    if (filename.empty())
        return Status::EMPTY_NAME;
    FileStream stream;
    if (!stream.open(fullPathForFilename(filename), FileStream::READ))
        return Status::OPEN_FAILED;
    const int64_t size = stream.size();
    if (size < 0)
        return Status::SIZE_QUERY_FAILED;
    if (uint64_t(size) > kMaxReadableSize)
        return Status::TOO_LARGE;
    try {
        buffer->resize(size_t(size));
    } catch (const std::bad_alloc&) {
        // A size within the limit can still exceed the available memory; that ends in a status
        // instead of an exception.
        logError("{}[FileUtils] No memory to read {} bytes of '{}'\n", size, clipForLog(filename));
        return Status::TOO_LARGE;
    }
    // An empty file skips the read, and a failed read counts as 0 bytes.
    const int got = size > 0 ? stream.read(buffer->buffer(), uint32_t(size)) : 0;
    const int64_t count = got < 0 ? 0 : got;
    if (count < size) {
        // The buffer is cut to what arrived: if 60 of 100 bytes were read, the caller gets those
        // 60 and READ_INCOMPLETE, not 40 bytes of filler.
        buffer->resize(size_t(count));
        return Status::READ_INCOMPLETE;
    }
    return Status::OK;
}

std::string FileUtils::getStringFromFile(std::string_view filename) const
{
    std::string text;
    ResizableBufferAdapter<std::string> adapter(&text);
    // The adapter lets the read go straight into the string. The status is dropped, so the result
    // is empty when the file cannot be opened and partial after a short read.
    getContents(filename, &adapter);
    return text;
}

Data FileUtils::getDataFromFile(std::string_view filename) const
{
    Data data;
    ResizableBufferAdapter<Data> adapter(&data);
    getContents(filename, &adapter);
    return data;
}

std::string FileUtils::fullPathForFilename(std::string_view filename) const
{
    if (filename.empty())
        return {};
    // An absolute path comes back unchanged without checking that the file exists; a relative name
    // gives a path only if it was found.
    if (isAbsolutePath(filename))
        return std::string(filename);
    return cachedSearch(fullPathCache, filename, &FileUtils::searchedPath);
}

std::string FileUtils::searchedPath(std::string_view filename, const std::vector<std::string>& paths) const
{
    // The first hit wins, so the order of the search paths is their priority.
    for (const std::string& searchPath : paths) {
        std::string candidate = getPathForFilename(filename, searchPath);
        if (!candidate.empty())
            return candidate;
    }
    return {};
}

std::string FileUtils::fullPathFromRelativeFile(std::string_view filename, std::string_view relativeFile) const
{
    const size_t slash = relativeFile.find_last_of('/');
    if (slash == std::string_view::npos)
        return std::string(filename);
    // The name takes the place of the last component: "a.png" relative to "ui/menu.plist" gives
    // "ui/a.png". Nothing is looked up on disk.
    return std::string(relativeFile.substr(0, slash + 1)) + std::string(filename);
}

std::string FileUtils::fullPathForDirectory(std::string_view dirPath) const
{
    if (dirPath.empty())
        return {};
    // As with files, an absolute path is not probed. The result ends with a slash, so names can be
    // appended directly.
    if (isAbsolutePath(dirPath))
        return withTrailingSlash(std::string(dirPath));
    return cachedSearch(directoryPathCache, dirPath, &FileUtils::searchedDirectory);
}

// The file system is probed without the lock, over a copy of the search paths, so a slow probe
// never holds up the main thread and a result found under paths replaced meanwhile is not kept.
std::string FileUtils::cachedSearch(PathCache& cache, std::string_view name, Search search) const
{
    std::vector<std::string> paths;
    uint64_t generation = 0;
    {
        std::shared_lock lock(pathMutex);
        // The hit is copied out while the shared lock is held, as another thread may clear the
        // cache right after.
        if (auto cached = cache.find(name); cached != cache.end())
            return cached->second;
        paths = searchPaths;
        generation = cacheGeneration;
    }
    std::string found = (this->*search)(name, paths);
    // A miss is not remembered, so a file that appears later is found by the next call.
    if (!found.empty()) {
        std::unique_lock lock(pathMutex);
        // If the search began at generation 4 and the caches were cleared meanwhile, the number is
        // now 5: the caller still gets the path, but it is not stored. If another thread stored
        // the same name first, its entry stays.
        if (generation == cacheGeneration)
            cache.emplace(std::string(name), found);
    }
    return found;
}

std::string FileUtils::searchedDirectory(std::string_view dirPath, const std::vector<std::string>& paths) const
{
    // The slash is added before probing, so the candidate returned already has the form that
    // callers expect.
    const std::string name = withTrailingSlash(std::string(dirPath));
    for (const std::string& searchPath : paths) {
        std::string candidate = getPathForDirectory(name, searchPath);
        if (isDirectoryExistInternal(candidate))
            return candidate;
    }
    return {};
}

// Accepts names that stay below the directory they are appended to, judging by the text alone: no
// absolute form and no ".." component. Both kinds of slash separate components.
bool FileUtils::isSafeExternalName(std::string_view name)
{
    // System calls end a path at the first zero byte, so the name opened would differ from the
    // name checked here.
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return false;
    // A drive prefix is refused even when nothing follows it, which isAbsolutePath() would not
    // count as absolute.
    if (name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':'))
        return false;
    size_t start = 0;
    // "a/../b" is split into "a" and "..", and refused there; "a..b" is one component and passes.
    // For the last component the end is the size of the name, so the next start lies beyond it and
    // the loop stops.
    while (start <= name.size()) {
        const size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string FileUtils::fullPathForExternalName(std::string_view name) const
{
    if (!isSafeExternalName(name)) {
        logWarn("{}[FileUtils] Refused resource name '{}'\n", clipForLog(name));
        // A refused name looks to the caller like one that was not found.
        return {};
    }
    return fullPathForFilename(name);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths)
{
    // The copy comes before any member changes, so the argument may even be the list that is being
    // replaced.
    std::vector<std::string> requested = paths;
    std::unique_lock lock(pathMutex);
    originalSearchPaths = std::move(requested);
    // Clearing the caches and rebuilding the list share one lock, so no reader sees old results
    // beside new paths.
    clearCaches();
    searchPaths.clear();
    bool rootListed = false;
    for (const std::string& path : originalSearchPaths) {
        // A relative entry is placed under the resource root: with the root "/app/res/", "ui"
        // becomes "/app/res/ui/".
        std::string resolved = withTrailingSlash((isAbsolutePath(path) ? std::string() : defaultResourceRoot) + path);
        rootListed = rootListed || path == defaultResourceRoot;
        searchPaths.push_back(std::move(resolved));
    }
    // Unless the caller gave the root a place of its own, it goes last, so resources there are
    // still found but any listed path takes precedence.
    if (!rootListed)
        searchPaths.push_back(defaultResourceRoot);
}

void FileUtils::addSearchPath(std::string_view path, bool front)
{
    std::string resolved = withTrailingSlash((isAbsolutePath(path) ? std::string() : defaultResourceRoot) + std::string(path));
    std::unique_lock lock(pathMutex);
    // Both lists grow at the same end, one with the path as given and the other with the resolved
    // one. A path at the front is tried before the existing ones, a path at the back after them.
    if (front) {
        originalSearchPaths.insert(originalSearchPaths.begin(), std::string(path));
        searchPaths.insert(searchPaths.begin(), std::move(resolved));
    } else {
        originalSearchPaths.emplace_back(path);
        searchPaths.push_back(std::move(resolved));
    }
}

void FileUtils::setWritablePath(std::string_view path)
{
    std::unique_lock lock(pathMutex);
    writablePath = withTrailingSlash(std::string(path));
}

std::string FileUtils::userWritablePath() const
{
    std::shared_lock lock(pathMutex);
    // A copy is returned, because a reference would be read after the lock is released.
    return writablePath;
}

void FileUtils::setSharedFlag(bool flag)
{
    sharedFlag = flag;
}

bool FileUtils::isSharedFlagSet() const
{
    return sharedFlag;
}

namespace {

// The maker points into its own results while it parses, so it stays in place.
void parsePropertyList(DictMaker& maker, std::string_view resolvedPath, const char* bytes, size_t size)
{
    SAXParser parser;
    parser.setDelegator(&maker);
    // Bytes in memory take precedence over the path. With neither, nothing is parsed and the
    // maker's results stay empty.
    if (bytes)
        parser.parse(bytes, size, SAXParser::TextMode::VERBATIM);
    else if (!resolvedPath.empty())
        parser.parse(resolvedPath, SAXParser::TextMode::VERBATIM);
}

}

ValueMap FileUtils::getValueMapFromFile(std::string_view filename) const
{
    DictMaker maker;
    // The kind has to be set before the parse, because the maker checks it when the outermost
    // container opens. A list with an array at the top gives an empty map.
    maker.resultKind = DictMaker::ResultKind::DICTIONARY;
    parsePropertyList(maker, fullPathForFilename(filename), nullptr, 0);
    // The explicit move is needed: a member of a local object is otherwise copied on return.
    return std::move(maker.resultMap);
}

ValueMap FileUtils::getValueMapFromData(const char* bytes, int size) const
{
    // A negative size would turn into a huge one when converted to size_t below.
    if (!bytes || size <= 0)
        return {};
    DictMaker maker;
    maker.resultKind = DictMaker::ResultKind::DICTIONARY;
    parsePropertyList(maker, {}, bytes, size_t(size));
    return std::move(maker.resultMap);
}

ValueVector FileUtils::getValueVectorFromFile(std::string_view filename) const
{
    DictMaker maker;
    // Here a dict at the top is what gives an empty result.
    maker.resultKind = DictMaker::ResultKind::ARRAY;
    parsePropertyList(maker, fullPathForFilename(filename), nullptr, 0);
    return std::move(maker.resultVector);
}

bool FileUtils::writeToFile(const ValueMap& dict, std::string_view fullPath) const
{
    return writeValueMapToFile(dict, fullPath);
}

// The writer's empty text is a refusal: the file keeps what it held.
bool FileUtils::writeValueMapToFile(const ValueMap& dict, std::string_view fullPath) const
{
    const std::string xml = PlistWriter::toXml(dict);
    return !xml.empty() && writeStringToFile(xml, fullPath);
}

bool FileUtils::writeValueVectorToFile(const ValueVector& vecData, std::string_view fullPath) const
{
    const std::string xml = PlistWriter::toXml(vecData);
    return !xml.empty() && writeStringToFile(xml, fullPath);
}

bool FileUtils::writeStringToFile(std::string_view text, std::string_view fullPath) const
{
    // The path goes to the platform as given, so a relative one is not looked up under the search
    // paths.
    return platform::writeFileAtomically(fullPath, text.data(), text.size());
}

bool FileUtils::writeDataToFile(const Data& data, std::string_view fullPath) const
{
    return platform::writeFileAtomically(fullPath, data.getBytes(), size_t(data.getSize()));
}

std::unique_ptr<IFileStream> FileUtils::openFileStream(std::string_view filePath, IFileStream::Mode mode) const
{
    // Null means the open failed. The path is not resolved here, so callers with a resource name
    // resolve it first.
    auto stream = std::make_unique<FileStream>();
    if (!stream->open(filePath, mode))
        return nullptr;
    return stream;
}

bool FileUtils::isFileExist(std::string_view filename) const
{
    // An absolute path is probed on each call, while a relative name that was found before is
    // answered from the cache.
    if (isAbsolutePath(filename))
        return isFileExistInternal(filename);
    return !fullPathForFilename(filename).empty();
}

bool FileUtils::isAbsolutePath(std::string_view path) const
{
    // The drive form needs something after the colon: "C:/" is absolute, "C:" is not.
    if (path.size() > 2 && isAsciiLetter(path[0]) && path[1] == ':')
        return true;
    if (path.size() >= 4 && (path.substr(0, 4) == "\\\\?\\" || path.substr(0, 4) == "\\\\.\\"))
        return true;
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

bool FileUtils::isDirectoryExist(std::string_view dirPath) const
{
    // fullPathForDirectory() returns absolute paths unprobed, so they have to be checked here.
    if (isAbsolutePath(dirPath))
        return isDirectoryExistInternal(dirPath);
    return !fullPathForDirectory(dirPath).empty();
}

bool FileUtils::isDirectoryExistInternal(std::string_view) const
{
    // With this answer, a search for a relative directory finds nothing.
    return false;
}

bool FileUtils::createDirectory(std::string_view) const
{
    // The base creates nothing and says so; its versions of removing and renaming below likewise
    // return false.
    return false;
}

bool FileUtils::removeDirectory(std::string_view) const
{
    return false;
}

bool FileUtils::removeFile(std::string_view) const
{
    return false;
}

bool FileUtils::renameFile(std::string_view, std::string_view) const
{
    return false;
}

bool FileUtils::renameFile(std::string_view, std::string_view, std::string_view) const
{
    return false;
}

int64_t FileUtils::getFileSize(std::string_view) const
{
    return 0;
}

std::vector<std::string> FileUtils::listFiles(std::string_view dirPath) const
{
    std::vector<std::string> files;
    const std::string folder = fullPathForDirectory(dirPath);
    // A folder that cannot be resolved gives an empty list, just as an empty folder does.
    if (!folder.empty())
        appendListing(folder, files, false);
    return files;
}

void FileUtils::listFilesRecursively(std::string_view dirPath, std::vector<std::string>* files) const
{
    const std::string folder = fullPathForDirectory(dirPath);
    // Entries are appended to what the list already holds, and the pointer must not be null.
    if (!folder.empty())
        appendListing(folder, *files, true);
}

// Listed symbolic links to folders are not entered, so a link back up the tree cannot loop.
void FileUtils::appendListing(const std::string& folder, std::vector<std::string>& files, bool recursive) const
{
    const auto entries = platform::listDirectory(folder);
    // A folder that cannot be listed is skipped, and the entries gathered so far remain.
    if (!entries)
        return;
    for (const platform::DirectoryEntry& entry : *entries) {
        if (entry.kind == platform::PathKind::File) {
            // The name is joined directly, so the folder must end with a slash;
            // fullPathForDirectory() and the recursion below both see to that.
            files.push_back(folder + entry.name);
        } else if (entry.kind == platform::PathKind::Directory) {
            std::string subfolder = folder + entry.name + "/";
            // The final slash tells folders from files in the list, and a folder comes before its
            // contents. Entries of other kinds are left out.
            files.push_back(subfolder);
            if (recursive && !entry.isLink)
                appendListing(subfolder, files, true);
        }
    }
}

std::string FileUtils::getFileExtension(std::string_view filePath)
{
    const size_t slash = filePath.find_last_of('/');
    // Only the last component is searched, so the dot in "v1.2/readme" does not count as an
    // extension.
    const std::string_view name = slash == std::string_view::npos ? filePath : filePath.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return {};
    // The dot belongs to the result, and only the last one counts: "img/A.PNG" gives ".png" and
    // "x.tar.gz" gives ".gz".
    std::string extension(name.substr(dot));
    for (char& c : extension)
        c = lowerAscii(c);
    return extension;
}

std::string FileUtils::getPathForFilename(std::string_view filename, std::string_view searchPath) const
{
    const size_t slash = filename.find_last_of('/');
    // Folders within the name move over to the directory: "ui/ok.png" under "/res/" is looked up
    // as "ok.png" in "/res/ui/".
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : filename.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
    return getFullPathForFilenameWithinDirectory(std::string(searchPath) + std::string(folder), file);
}

std::string FileUtils::getPathForDirectory(std::string_view dirPath, std::string_view searchPath) const
{
    // The parts are joined without a separator or a probe: the search path must already end with a
    // slash, and searchedDirectory() checks the result.
    return std::string(searchPath) + std::string(dirPath);
}

std::string FileUtils::getFullPathForFilenameWithinDirectory(std::string_view directory, std::string_view filename) const
{
    std::string path = withTrailingSlash(std::string(directory)) + std::string(filename);
    // The empty string tells searchedPath() to go on to the next search path.
    return isFileExistInternal(path) ? path : std::string();
}

}
