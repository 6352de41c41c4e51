/*
 * Tests TextureCache end to end, with image files in a temporary folder on the search path, a
 * recording GPU device and, for the asynchronous tests, a loader thread. Synchronous loads are
 * checked for their key, for sharing and for what a failure leaves in the cache. An asynchronous
 * request for an uncached file is decoded on the loader thread and delivered from the scheduler's
 * update, so nothing arrives until a test runs frames through pumpUntil(). Files that are cached
 * or missing, and requests after a stop, call back inside the request itself. The remaining tests
 * cover callbacks being cleared, uploads failing and the cache being stopped or released while
 * requests wait.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "ImageTestSupport.h"
#include "base/Data.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "base/AutoreleasePool.h"
#include "base/scheduling/Scheduler.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "support/WaitUntil.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"
#include "support/TempDirectory.h"

namespace {

using ax::Texture2D;
using ax::TextureCache;
using ax::test::RecordingTexture;

// An unchecked cast, valid for textures created while the fixture's recording device is in place.
RecordingTexture* gpu(Texture2D* texture)
{
    return static_cast<RecordingTexture*>(texture->getBackendTexture());
}

class TextureCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        director = ax::Director::getInstance();
        cache = new TextureCache();
        // The fixtures are copied rather than used in place, so a test can put broken files or
        // alpha companions beside them.
        for (const char* name : {"rgba.png", "etc1.pkm", "panel.9.png", "rgb.jpg"})
            std::filesystem::copy_file(imageFixturePath(name), folder / name);
        // The folder goes to the front of the search paths, so bare names such as "rgba.png"
        // resolve to the copies.
        ax::FileUtils::getInstance()->addSearchPath(folder.path(), true);
    }

    // The order matters: the loader is stopped before the cache goes, and the autorelease pool is
    // cleared before the director is destroyed. The cache may already be null, because some tests
    // release it themselves.
    void TearDown() override
    {
        if (cache)
            cache->stopAsyncLoader();
        releaseCache();
        ax::FileUtils::getInstance()->purgeCachedEntries();
        ax::FileUtils::getInstance()->setSearchPaths({});
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
    }

    // Resetting the pointer lets a test release the cache early without TearDown releasing it a
    // second time.
    void releaseCache()
    {
        if (cache)
            cache->release();
        cache = nullptr;
    }

    // Runs main-thread frames until the condition holds; the loader thread decodes meanwhile.
    template <typename Condition>
    bool pumpUntil(Condition done)
    {
        // A frame time of 0 is enough, because the delivery timer needs an update rather than
        // elapsed time. The short sleep leaves the loader thread room to work between frames.
        return ax::test::waitUntil(done, [this] {
            director->getScheduler()->update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }

    ScopedGpuCapabilities capabilities{softwareGpu()};
    ax::test::RecordingDeviceScope device;
    ax::test::LogCapture log;
    ax::test::TempDirectory folder;
    ax::Director* director = nullptr;
    TextureCache* cache = nullptr;
};

TEST_F(TextureCacheTest, AFileLoadsOnceUnderItsFullPathWhateverItsSpelling)
{
    Texture2D* texture = cache->addImage("rgba.png");
    ASSERT_NE(texture, nullptr);
    // The bare name and the full path lead to the same entry, because the key is the resolved
    // path. The single upload below confirms that the second call loaded nothing.
    EXPECT_EQ(cache->addImage(folder / "rgba.png"), texture);
    EXPECT_EQ(cache->getTextureForKey("rgba.png"), texture);
    EXPECT_EQ(cache->getTextureFilePath(texture), folder / "rgba.png");
    EXPECT_EQ(gpu(texture)->uploads.size(), 1u);
    EXPECT_EQ(texture->getPixelsWide(), 8);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 1>");

    // Removal resolves the short name in the same way as lookup does.
    cache->removeTextureForKey("rgba.png");
    EXPECT_EQ(cache->getTextureForKey("rgba.png"), nullptr);
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 0>");
}

TEST_F(TextureCacheTest, MissingOrUndecodableFilesGiveNull)
{
    // The eight signature bytes are a genuine PNG signature and the rest is junk, so the file is
    // recognised by its header and fails in decoding.
    folder.writeFile("broken.png", "\x89PNG\r\n\x1a\n not really");
    EXPECT_EQ(cache->addImage("missing.png"), nullptr);
    EXPECT_EQ(cache->addImage("broken.png"), nullptr);
    EXPECT_FALSE(cache->reloadTexture("missing.png"));
    const std::string bytes = "no image";
    ax::Data data;
    data.copy(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
    // A failed decode must not leave an entry under the caller's key, which the count of 0 below
    // verifies.
    EXPECT_EQ(cache->addImageFromData(data, "memory"), nullptr);
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 0>");
}

TEST_F(TextureCacheTest, ImagesFromMemoryAreCachedUnderTheCallersKey)
{
    const std::vector<uint8_t> file = readImageFixture("rgb.png");
    ax::Data data;
    data.copy(file.data(), int64_t(file.size()));
    Texture2D* texture = cache->addImageFromData(data, "memory:rgb");
    ASSERT_NE(texture, nullptr);
    // The data is empty this time, so the texture can come only from the key lookup, which must
    // happen before any decoding.
    EXPECT_EQ(cache->addImageFromData(ax::Data(), "memory:rgb"), texture);
    EXPECT_EQ(cache->getTextureForKey("memory:rgb"), texture);
}

TEST_F(TextureCacheTest, WhiteTextureIsOneSharedOpaqueTwoByTwoTexture)
{
    Texture2D* white = cache->getWhiteTexture();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(cache->getWhiteTexture(), white);
    EXPECT_EQ(cache->getTextureForKey("/white-texture"), white);
    EXPECT_EQ(white->getPixelsWide(), 2);
    EXPECT_EQ(white->getPixelsHigh(), 2);
    // 2 x 2 pixels at 4 bytes each make 16 bytes of 0xFF, which is opaque white.
    EXPECT_EQ(gpu(white)->lastData, std::vector<uint8_t>(16, 0xFF));
}

TEST_F(TextureCacheTest, NinePatchFileGetsItsWholeTextureCentre)
{
    Texture2D* panel = cache->addImage("panel.9.png");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->hasNinePatchInfo());
    // A null frame asks for the rectangle of the whole texture, which is where a standalone
    // nine-patch file stores its centre.
    const ax::Rect& centre = panel->getNinePatchCenterRect(nullptr);
    EXPECT_FLOAT_EQ(centre.origin.x, 3);
    EXPECT_FLOAT_EQ(centre.origin.y, 2);
    EXPECT_FLOAT_EQ(centre.size.width, 4);
    EXPECT_FLOAT_EQ(centre.size.height, 3);
    EXPECT_FALSE(cache->addImage("rgba.png")->hasNinePatchInfo());
}

TEST_F(TextureCacheTest, Etc1FileTakesItsAlphaCompanionAsASecondPlane)
{
    // The companion is found by appending "@alpha" to the full file name, extension included. The
    // same image serves as colour and alpha, since the test looks at the plane flag and not at the
    // pixels.
    std::filesystem::copy_file(imageFixturePath("etc1.pkm"), folder / "etc1.pkm@alpha");
    std::filesystem::copy_file(imageFixturePath("etc1.pkm"), folder / "lone.pkm");
    Texture2D* tiles = cache->addImage("etc1.pkm");
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->getSamplerFlags() & Texture2D::DUAL_SAMPLER, Texture2D::DUAL_SAMPLER);
    log.clear();
    Texture2D* lone = cache->addImage("lone.pkm");
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->getSamplerFlags() & Texture2D::DUAL_SAMPLER, 0);
    // A missing companion is normal and must not be logged.
    EXPECT_FALSE(log.contains("alpha"));
}

TEST_F(TextureCacheTest, DebugDumpReportsSizesInKibibytes)
{
    const std::vector<uint8_t> pixels(256 * 256 * 4, 0x40);
    auto* image = new ax::Image();
    ASSERT_TRUE(image->initWithRgbaPixels(pixels.data(), int64_t(pixels.size()), 256, 256, 8, false));
    // The image is released right after this call, so the texture has to have taken what it needs
    // from it. The "rc=1" in the dump is then the cache's own reference.
    Texture2D* texture = cache->addDecodedImage(image, "big");
    image->release();
    ASSERT_NE(texture, nullptr);
    const std::string dump = cache->dumpDebugInfo();
    EXPECT_NE(dump.find("\"big\" rc=1 id="), std::string::npos) << dump;
    // 256 * 256 * 4 is 262144 bytes, or 256 KB, and 256 / 1024 gives the 0.25 MB of the total
    // line.
    EXPECT_NE(dump.find(" 256 x 256 @ 32 bpp => 256 KB\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TextureCache dumpDebugInfo: 1 textures, for 256 KB (0.25 MB)\n"), std::string::npos) << dump;
}

TEST_F(TextureCacheTest, AsyncTwoRequestsForOneFileBothGetTheTextureOnTheMainThread)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<Texture2D*> delivered;
    bool offMainThread = false;
    auto callback = [&](Texture2D* texture) {
        offMainThread |= std::this_thread::get_id() != mainThread;
        delivered.push_back(texture);
    };
    cache->addImageAsync("rgba.png", callback);
    // Issued before any frame has run, so the first request cannot have been delivered yet and the
    // file is not in the cache.
    cache->addImageAsync("rgba.png", callback);
    // Holds however fast the loader is, because delivery waits for a scheduler update.
    EXPECT_TRUE(delivered.empty());
    ASSERT_TRUE(pumpUntil([&] { return delivered.size() == 2; }));
    ASSERT_NE(delivered[0], nullptr);
    EXPECT_EQ(delivered[1], delivered[0]);
    EXPECT_FALSE(offMainThread);
    EXPECT_EQ(cache->getTextureForKey("rgba.png"), delivered[0]);
    // Drops references still waiting in the autorelease pool; without this the count below could
    // include them. The one that remains is the cache's.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(delivered[0]->getReferenceCount(), 1u);

    // A cached file calls back before the request returns.
    Texture2D* immediate = nullptr;
    // No frame is pumped before the check, so the callback must have run inside the call.
    cache->addImageAsync("rgba.png", [&](Texture2D* texture) { immediate = texture; });
    EXPECT_EQ(immediate, delivered[0]);
}

TEST_F(TextureCacheTest, AsyncMissingFileCallsBackNullAtOnce)
{
    bool called = false;
    // A non-null marker that is never dereferenced. It separates a callback that delivered null
    // from one that left the result untouched.
    Texture2D* result = reinterpret_cast<Texture2D*>(1);
    cache->addImageAsync("missing.png", [&](Texture2D* texture) { called = true, result = texture; });
    EXPECT_TRUE(called);
    EXPECT_EQ(result, nullptr);
}

TEST_F(TextureCacheTest, AsyncUndecodableFileIsDeliveredAsNullWithItsLine)
{
    folder.writeFile("broken.png", "\x89PNG\r\n\x1a\n not really");
    bool called = false;
    Texture2D* result = reinterpret_cast<Texture2D*>(1);
    // Unlike a missing file, this one exists, so the request goes through the loader and the null
    // arrives with a later frame.
    cache->addImageAsync("broken.png", [&](Texture2D* texture) { called = true, result = texture; });
    ASSERT_TRUE(pumpUntil([&] { return called; }));
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(log.contains("engine: failed to call TextureCache::addImageAsync(" + folder / "broken.png" + ")"));
}

TEST_F(TextureCacheTest, AsyncClearedCallbackNeverRunsButTheTextureIsCached)
{
    int calls = 0;
    bool otherDone = false;
    // The third argument names the callback, so it is cleared by that name. The next request has
    // none and is cleared by its file path instead.
    cache->addImageAsync("rgba.png", [&](Texture2D*) { ++calls; }, "panel-owner");
    cache->addImageAsync("rgb.jpg", [&](Texture2D*) { ++calls; });
    // Serves as a marker: once this last request is delivered, the two before it are expected to
    // have been processed, so the lookups below need no further waiting.
    cache->addImageAsync("panel.9.png", [&](Texture2D*) { otherDone = true; });
    // No frame has run since the requests were made, so neither callback can have fired before it
    // is cleared.
    cache->clearAsyncCallback("panel-owner");
    cache->clearAsyncCallback("rgb.jpg");
    ASSERT_TRUE(pumpUntil([&] { return otherDone; }));
    EXPECT_EQ(calls, 0);
    EXPECT_NE(cache->getTextureForKey("rgba.png"), nullptr);
    EXPECT_NE(cache->getTextureForKey("rgb.jpg"), nullptr);
}

TEST_F(TextureCacheTest, AsyncEtc1RequestTakesItsCompanion)
{
    std::filesystem::copy_file(imageFixturePath("etc1.pkm"), folder / "etc1.pkm@alpha");
    Texture2D* delivered = nullptr;
    cache->addImageAsync("etc1.pkm", [&](Texture2D* texture) { delivered = texture; });
    ASSERT_TRUE(pumpUntil([&] { return delivered != nullptr; }));
    // The second plane must already be attached when the callback runs, not added in a later
    // frame.
    EXPECT_EQ(delivered->getSamplerFlags() & Texture2D::DUAL_SAMPLER, Texture2D::DUAL_SAMPLER);
}

TEST_F(TextureCacheTest, AsyncDeliveryTimerLeavesTheSchedulerWhenReleasedWithRequestsPending)
{
    std::vector<std::string> names;
    // Separate copies give separate paths, so these are fifty distinct loads and the queue is
    // likely to be busy when the cache is released.
    for (int i = 0; i < 50; ++i) {
        names.push_back("pending" + std::to_string(i) + ".png");
        std::filesystem::copy_file(imageFixturePath("rgba.png"), folder / names.back());
    }
    int calls = 0;
    for (const std::string& name : names)
        cache->addImageAsync(name, [&](Texture2D*) { ++calls; });
    // The cache goes without a stop: a timer still scheduled would now run on freed memory.
    void* released = cache;
    releaseCache();
    // Pausing only sticks to a target the scheduler still holds.
    director->getScheduler()->pauseTarget(released);
    EXPECT_FALSE(director->getScheduler()->isTargetPaused(released));
    for (int frame = 0; frame < 3; ++frame)
        director->getScheduler()->update(0.0f);
    // The callbacks refer to a local variable, and none of them may run once the cache has been
    // released.
    EXPECT_EQ(calls, 0);
}

TEST_F(TextureCacheTest, AsyncFailedUploadIsNeitherCachedNorDelivered)
{
    // Set on the driver rather than on one texture, because the cache creates the texture itself
    // during delivery.
    device.driver->failTextureUploads = true;
    bool called = false;
    Texture2D* result = reinterpret_cast<Texture2D*>(1);
    cache->addImageAsync("rgba.png", [&](Texture2D* texture) { called = true, result = texture; });
    ASSERT_TRUE(pumpUntil([&] { return called; }));
    EXPECT_EQ(result, nullptr);
    // The failed texture must not stay under the key, or the later addImage would return it
    // instead of loading again.
    EXPECT_EQ(cache->getTextureForKey("rgba.png"), nullptr);
    EXPECT_TRUE(log.contains("Couldn't create texture for file:"));

    device.driver->failTextureUploads = false;
    // The same file now loads normally, so the failure has left nothing behind that blocks a
    // retry.
    Texture2D* texture = cache->addImage("rgba.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 8);
}

TEST_F(TextureCacheTest, AsyncStopDropsWaitingRequestsWithoutCallingThem)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("copy" + std::to_string(i) + ".png");
        std::filesystem::copy_file(imageFixturePath("rgba.png"), folder / names.back());
    }
    int calls = 0;
    for (const std::string& name : names)
        cache->addImageAsync(name, [&](Texture2D*) { ++calls; });
    // Stopping comes before the release here, the ordinary shutdown order; requests still in the
    // queue are dropped without a callback.
    cache->stopAsyncLoader();
    releaseCache();
    for (int frame = 0; frame < 3; ++frame)
        director->getScheduler()->update(0.0f);
    EXPECT_EQ(calls, 0);

    cache = new TextureCache();
    // Stopped before any request was made, so this covers a loader that never had work.
    cache->stopAsyncLoader();
    bool called = false;
    // The flag becomes true only for a null texture, so the check below proves both that the
    // callback ran at once and that it delivered nothing.
    cache->addImageAsync("rgba.png", [&](Texture2D* texture) { called = texture == nullptr; });
    EXPECT_TRUE(called);
}

}
