/*
 * Builds one process-wide environment on first use: log output dropped, files redirected to a
 * scratch folder, and on request a recording render device and a game manager. The constructor
 * must run before the game manager starts, since it sets the folders that settings and key files
 * go to. gameManager() does its one-time preparation and then caches the instance;
 * freshGameManager() releases that instance and goes through the same call again. At exit the
 * manager is released first, while the environment is still alive, and the scratch folder goes
 * last.
 */
#include "support/FuzzEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/AutoreleasePool.h"
#include "base/Log.h"
#include "base/PoolManager.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"
#include "shell/GameManager.h"
#include "support/RecordingDevice.h"
#include "ui/fonts/FontAtlasCache.h"

namespace kelvor::fuzz {
namespace {

class DroppingSink : public ax::LogSink {
public:
    void write(const ax::LogItem& item, std::string_view tag) override
    {
        // Touch the finished line so that a fault in building it still shows.
        volatile size_t length = item.text.size() + tag.size();
        (void)length;
    }
};

DroppingSink droppingSink;

// A 1 x 1 opaque white RGBA PNG.
constexpr uint8_t kPixelPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
    0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0x0f, 0x04, 0x00, 0x09, 0xfb, 0x03, 0xfd, 0xfb, 0x5e,
    0x6b, 0x2b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Volatile accesses are observable effects, so the compiler has to compute every value added here.
volatile size_t keptDigest = 0;
volatile float keptSum = 0;

}

FuzzEnvironment& FuzzEnvironment::get()
{
    static FuzzEnvironment environment;
    return environment;
}

FuzzEnvironment::FuzzEnvironment()
{
    ax::setLogSink(&droppingSink);
    // In memory where possible: the settings store syncs every write, which a disk makes slow.
    std::error_code ignored;
    // The error_code form does not throw; a missing /dev/shm just gives false and picks the
    // system's temporary folder.
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kelvor-fuzz-XXXXXX").string();
    // mkdtemp() replaces the six X characters in place, so the string must be writable and
    // afterwards holds the real folder name.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("kelvor-fuzz: mkdtemp");
        std::abort();
    }
    scratch = pattern;
    // The settings store and the session key file go to the scratch folder, never the user's own.
    setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    ax::FileUtils::getInstance()->setWritablePath(scratch);
}

FuzzEnvironment::~FuzzEnvironment()
{
    // Detached first, so that anything logged later in the shutdown does not reach the sink.
    ax::setLogSink(nullptr);
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(scratch, ignored);
}

std::string FuzzEnvironment::assetPath(std::string_view name)
{
    return std::string(KELVOR_FUZZ_ASSETS) + "/" + std::string(name);
}

void FuzzEnvironment::useRecordingDevice()
{
    // The lambda runs once however often this is called. Its inner statics last until the process
    // ends, as they must: the override is given a pointer to capabilities.
    static const bool installed = [] {
        static ax::Image::GpuCapabilities capabilities;
        capabilities.maxTextureSize = 4096;
        ax::Image::setCapabilityOverride(&capabilities);
        static ax::test::RecordingDeviceScope device;
        return true;
    }();
    (void)installed;
}

GameManager* FuzzEnvironment::gameManager()
{
    // Kept apart from the manager's own lifetime, so a replaced manager does not add the search
    // paths a second time.
    static const bool prepared = [this] {
        useRecordingDevice();
        writeFile("pixel.png", kPixelPng, sizeof(kPixelPng));
        ax::FileUtils::getInstance()->addSearchPath(scratch, true);
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_FUZZ_ASSETS);
        return true;
    }();
    (void)prepared;
    if (manager)
        return manager;
    manager = GameManager::getInstance();
    if (!manager) {
        std::fputs("kelvor-fuzz: the game manager did not start\n", stderr);
        std::abort();
    }
    // Handlers run in reverse order of registration: this one before the destructor of the font atlas
    // cache's map, which the manager's labels made.
    static const bool releasedAtExit = (std::atexit([] { get().releaseAtExit(); }) == 0);
    (void)releasedAtExit;
    return manager;
}

void FuzzEnvironment::releaseAtExit()
{
    // Pending autoreleases go first, since they may hold references to the manager. The pool is
    // cleared again after the manager's release and after the purge, for whatever each of them
    // left in it.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    if (manager)
        manager->release();
    manager = nullptr;
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::FontAtlasCache::purgeCachedData();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

GameManager* FuzzEnvironment::freshGameManager()
{
    if (manager) {
        // The pool's reference goes first, so that the instance's own is the last.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        manager->release();
        // Null lets gameManager() get past its early return and ask for an instance again.
        manager = nullptr;
    }
    return gameManager();
}

void FuzzEnvironment::keep(size_t digest)
{
    keptDigest = keptDigest + digest;
}

void FuzzEnvironment::keep(float sum)
{
    keptSum = keptSum + sum;
}

std::string FuzzEnvironment::writeFile(std::string_view name, const uint8_t* data, size_t size) const
{
    std::string path = scratch + "/" + std::string(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    out.close();
    // Checked after close(), so a failure that shows only when the buffer is flushed is caught
    // too.
    if (!out) {
        std::perror("kelvor-fuzz: writing the scratch file");
        std::abort();
    }
    return path;
}

}
