/*
 * Holds one reference to each texture under its full path or a caller's key, so repeated requests
 * share it. Synchronous calls look up, decode, upload and store in one go. Asynchronous ones pass
 * a request to a loader thread that only decodes; a scheduler timer then uploads the result and
 * runs the callback. The two mutexes guard the queues and the quit mark, while the texture map,
 * the pending list and the request count stay off the loader thread and need no lock. Stopping the
 * loader is final for asynchronous loading.
 */
#include "renderer/TextureCache.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/Data.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/scheduling/Scheduler.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"
#include "renderer/NinePatchImageParser.h"
#include "renderer/Texture2D.h"

namespace ax {

namespace {

using backend::PixelFormat;

constexpr size_t kDebugLineCapacity = 1023;

void appendDebugLine(std::string& out, std::string line)
{
    // The minimum matters because resize would pad a shorter line with null characters.
    line.resize(std::min(line.size(), kDebugLineCapacity));
    out += line;
}

Scheduler* scheduler()
{
    return Director::getInstance()->getScheduler();
}

}

// Both images exist from the start, so the loader thread only has to fill them. The request owns
// one reference to each until it is deleted.
TextureCache::AsyncLoadRequest::AsyncLoadRequest(std::string fullPath, TextureCallback callback, std::string callbackKey,
                                                 PixelFormat pixelFormat)
    : fullPath(std::move(fullPath)), callback(std::move(callback)), callbackKey(std::move(callbackKey)), image(new Image()),
      alphaImage(new Image()), pixelFormat(pixelFormat)
{
}

TextureCache::AsyncLoadRequest::~AsyncLoadRequest()
{
    image->release();
    alphaImage->release();
}

TextureCache::TextureCache()
{
    // Keeps the table at most half full, spending memory on shorter searches.
    textures.max_load_factor(0.5f);
}

TextureCache::~TextureCache()
{
    removeAllTextures();
    // A cache released without stopAsyncLoader still ends its thread before the requests go.
    if (loaderThread && loaderThread->joinable()) {
        {
            // Set under the mutex so that the loader cannot test the old value and then fall
            // asleep after the notification has gone by.
            std::lock_guard<std::mutex> lock(requestMutex);
            quit = true;
        }
        wakeCondition.notify_one();
        loaderThread->join();
    }
    // A request stays in this list from addImageAsync until nextResponse takes it, whether it is
    // queued, being decoded or decoded, so one loop frees them all.
    for (AsyncLoadRequest* request : pendingRequests)
        delete request;
    // With requests undelivered the delivery timer still names this cache.
    if (asyncRefCount > 0)
        scheduler()->unscheduleSelector(static_cast<SEL_SCHEDULE>(&TextureCache::deliverAsyncResults), this);
}

std::string TextureCache::getDescription() const
{
    return fmt::format("<TextureCache | Number of textures = {}>", textures.size());
}

Texture2D* TextureCache::addImage(std::string_view path)
{
    return addImageWithPixelFormat(path, Texture2D::getDefaultAlphaPixelFormat());
}

Texture2D* TextureCache::addImageWithPixelFormat(std::string_view path, PixelFormat renderFormat)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty())
        return nullptr;
    // A cached texture comes back as it was made, even when another render format is asked for
    // now.
    if (Texture2D* cached = findTexture(fullPath))
        return cached;
    // This function holds the image's first reference and gives it up on each way out.
    auto* image = new Image();
    if (!image->initWithImageFile(fullPath)) {
        image->release();
        return nullptr;
    }
    auto* texture = new Texture2D();
    if (!texture->initWithImage(image, renderFormat)) {
        logWarn("{}Couldn't create texture for file:{} in TextureCache\n", path);
        texture->release();
        image->release();
        return nullptr;
    }
    storeTexture(fullPath, texture);
    // ETC1 carries no alpha, so a companion file named by the path plus a suffix supplies it as
    // plane 1. Without that file the texture stands as it is.
    if (image->getFileType() == Image::Format::ETC1)
        addAlphaPlane(texture, std::string(path) + std::string(kEtc1AlphaFileSuffix), renderFormat);
    applyNinePatch(texture, image, path);
    image->release();
    return texture;
}

Texture2D* TextureCache::addDecodedImage(Image* image, std::string_view key)
{
    return addDecodedImageWithPixelFormat(image, key, Texture2D::getDefaultAlphaPixelFormat());
}

// The key is used as given, with no path lookup, and the image stays the caller's to release. When
// the key is already cached the image is ignored.
Texture2D* TextureCache::addDecodedImageWithPixelFormat(Image* image, std::string_view key, PixelFormat renderFormat)
{
    if (Texture2D* cached = findTexture(key))
        return cached;
    auto* texture = new Texture2D();
    if (!texture->initWithImage(image, renderFormat)) {
        texture->release();
        return nullptr;
    }
    return storeTexture(key, texture);
}

Texture2D* TextureCache::addImageFromData(const Data& data, std::string_view key)
{
    // A known key returns before the data is decoded, so new data under an old key changes
    // nothing.
    if (Texture2D* cached = findTexture(key))
        return cached;
    auto* image = new Image();
    if (!image->initWithImageData(data.getBytes(), data.getSize())) {
        image->release();
        return nullptr;
    }
    auto* texture = new Texture2D();
    const bool filled = texture->initWithImage(image);
    image->release();
    if (!filled) {
        logWarn("{}initWithImage failed!\n");
        texture->release();
        return nullptr;
    }
    return storeTexture(key, texture);
}

void TextureCache::addImageAsync(std::string_view path, TextureCallback callback)
{
    // The path as passed, not the resolved one, becomes the key for clearAsyncCallback.
    addImageAsync(path, std::move(callback), path);
}

void TextureCache::addImageAsync(std::string_view path, TextureCallback callback, std::string_view callbackKey)
{
    FileUtils* files = FileUtils::getInstance();
    std::string fullPath = files->fullPathForFilename(path);
    Texture2D* cached = findTexture(fullPath);
    // These cases call back before this function returns, with null unless the texture is cached.
    // Callers must be ready for both an immediate and a later callback.
    if (cached || loaderStopped || fullPath.empty() || !files->isFileExist(fullPath)) {
        if (callback)
            callback(cached);
        return;
    }
    if (!loaderThread) {
        // No lock is needed here because the thread that reads the mark does not exist yet.
        quit = false;
        loaderThread = std::make_unique<std::thread>(&TextureCache::loaderThreadMain, this);
    }
    // The timer runs only while requests are outstanding: the first one starts it and
    // finishAsyncRequest stops it after the last.
    if (asyncRefCount == 0)
        scheduler()->scheduleSelectorForever(static_cast<SEL_SCHEDULE>(&TextureCache::deliverAsyncResults), this, 0, false);
    ++asyncRefCount;
    auto* request = new AsyncLoadRequest(std::move(fullPath), std::move(callback), std::string(callbackKey),
                                         Texture2D::getDefaultAlphaPixelFormat());
    // Must be appended in the same order as requestQueue, since nextResponse pairs the two by
    // position.
    pendingRequests.push_back(request);
    {
        std::lock_guard<std::mutex> lock(requestMutex);
        requestQueue.push_back(request);
    }
    // Notifying after the lock is gone spares the loader from waking only to block on the mutex.
    wakeCondition.notify_one();
}

void TextureCache::clearAsyncCallback(std::string_view callbackKey)
{
    // Several requests may share a key, so the search goes on to the end. The files still load and
    // enter the cache; only the call is dropped. A request already being delivered has left the
    // list and is not affected.
    for (AsyncLoadRequest* request : pendingRequests)
        if (request->callbackKey == callbackKey)
            request->callback = nullptr;
}

void TextureCache::clearAllAsyncCallbacks()
{
    for (AsyncLoadRequest* request : pendingRequests)
        request->callback = nullptr;
}

void TextureCache::loaderThreadMain()
{
    while (AsyncLoadRequest* request = nextRequest()) {
        // Decoding runs outside both locks, so neither queueing nor delivery waits for a slow
        // file.
        decodeRequest(*request);
        std::lock_guard<std::mutex> lock(responseMutex);
        responseQueue.push_back(request);
    }
}

TextureCache::AsyncLoadRequest* TextureCache::nextRequest()
{
    std::unique_lock<std::mutex> lock(requestMutex);
    // The condition also covers spurious wake-ups and notifications sent before the wait began.
    wakeCondition.wait(lock, [this] { return quit || !requestQueue.empty(); });
    // Quitting wins over queued work; whoever set the mark joins the thread and then deletes the
    // requests left over.
    if (quit)
        return nullptr;
    AsyncLoadRequest* request = requestQueue.front();
    requestQueue.pop_front();
    return request;
}

void TextureCache::decodeRequest(AsyncLoadRequest& request)
{
    // Runs on the loader thread, so it touches only the request and makes no texture. Passing the
    // request through responseMutex afterwards makes these writes visible to the delivering
    // thread.
    request.loadSuccess = request.image->initWithFullPath(request.fullPath);
    if (!request.loadSuccess || request.image->getFileType() != Image::Format::ETC1)
        return;
    const std::string alphaPath = request.fullPath + std::string(kEtc1AlphaFileSuffix);
    // A missing or unreadable alpha file does not fail the request: loadSuccess speaks for the
    // main image alone.
    if (FileUtils::getInstance()->isFileExist(alphaPath))
        request.alphaImage->initWithFullPath(alphaPath);
}

void TextureCache::deliverAsyncResults(float)
{
    while (AsyncLoadRequest* request = nextResponse()) {
        // Looked up again because the texture may have arrived since the request. If one file is
        // requested twice before delivery, the first response stores it and the second reuses it,
        // dropping its own decoded image.
        Texture2D* texture = findTexture(request->fullPath);
        if (!texture && request->loadSuccess)
            texture = makeDeliveredTexture(*request);
        else if (!texture)
            logWarn("{}engine: failed to call TextureCache::addImageAsync({})\n", request->fullPath);
        // Taken out first: the callback may itself request, clear or stop.
        TextureCallback callback = std::move(request->callback);
        delete request;
        if (callback)
            callback(texture);
        // Counted down after the callback, so a callback that requests another image takes the
        // count from 1 to 2 and back to 1, and the timer keeps running.
        finishAsyncRequest();
    }
}

TextureCache::AsyncLoadRequest* TextureCache::nextResponse()
{
    std::lock_guard<std::mutex> lock(responseMutex);
    if (responseQueue.empty())
        return nullptr;
    AsyncLoadRequest* request = responseQueue.front();
    responseQueue.pop_front();
    // One loader thread and two first-in-first-out queues: the oldest pending request is this one.
    pendingRequests.pop_front();
    return request;
}

Texture2D* TextureCache::makeDeliveredTexture(const AsyncLoadRequest& request)
{
    auto* texture = new Texture2D();
    // The format was captured when the request was made, so changing the default in between does
    // not affect it.
    if (!texture->initWithImage(request.image, request.pixelFormat)) {
        logWarn("{}Couldn't create texture for file:{} in TextureCache\n", request.fullPath);
        texture->release();
        return nullptr;
    }
    applyNinePatch(texture, request.image, request.fullPath);
    storeTexture(request.fullPath, texture);
    // The cache owns the first reference. This second one, dropped later by the autorelease pool,
    // keeps the texture valid for the callback even if it is removed from the cache meanwhile.
    texture->retain();
    texture->autorelease();
    if (request.alphaImage->getFileType() == Image::Format::ETC1)
        texture->initWithImageAtIndex(request.alphaImage, request.pixelFormat, 1);
    return texture;
}

void TextureCache::finishAsyncRequest()
{
    // The count may already be zero here, when the callback called stopAsyncLoader.
    if (asyncRefCount > 0 && --asyncRefCount == 0)
        scheduler()->unscheduleSelector(static_cast<SEL_SCHEDULE>(&TextureCache::deliverAsyncResults), this);
}

Texture2D* TextureCache::getTextureForKey(std::string_view key) const
{
    // The raw key goes first, so full paths and made-up keys such as the white texture's are found
    // without a file lookup.
    if (Texture2D* texture = findTexture(key))
        return texture;
    return findTexture(FileUtils::getInstance()->fullPathForFilename(key));
}

std::string TextureCache::getTextureFilePath(Texture2D* texture) const
{
    // The map has no reverse index, so this walks the entries comparing pointers; an unknown
    // texture gives an empty string.
    for (const auto& [key, cached] : textures)
        if (cached == texture)
            return key;
    return {};
}

Texture2D* TextureCache::getWhiteTexture()
{
    if (Texture2D* white = getTextureForKey(kWhiteTextureKey))
        return white;
    // Four pixels of four bytes each: 16 bytes of 0xFF, opaque white. The texture is made on first
    // use and again after it has been removed.
    const std::vector<uint8_t> pixels(2 * 2 * 4, 0xFF);
    auto* image = new Image();
    Texture2D* white = nullptr;
    if (image->initWithRgbaPixels(pixels.data(), int64_t(pixels.size()), 2, 2, 8, false))
        white = addDecodedImageWithPixelFormat(image, kWhiteTextureKey, Texture2D::getDefaultAlphaPixelFormat());
    image->release();
    return white;
}

bool TextureCache::reloadTexture(std::string_view path)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty())
        return false;
    Texture2D* texture = findTexture(fullPath);
    // A path not in the cache is loaded as a new texture, and success then means that it was
    // stored.
    if (!texture)
        return addImageWithPixelFormat(fullPath, Texture2D::getDefaultAlphaPixelFormat()) != nullptr;
    auto* image = new Image();
    // The existing object is refilled, so everyone holding its pointer gets the new picture. If
    // decoding fails, the upload is skipped and the texture keeps its old contents.
    const bool reloaded = image->initWithImageFile(fullPath) && texture->initWithImage(image);
    image->release();
    return reloaded;
}

void TextureCache::removeTextureForKey(std::string_view key)
{
    auto found = textures.find(key);
    if (found == textures.end())
        found = textures.find(FileUtils::getInstance()->fullPathForFilename(key));
    if (found == textures.end())
        return;
    // Gives up only the cache's reference; holders that retained the texture keep it. A later
    // request for the key loads it afresh.
    found->second->release();
    textures.erase(found);
}

void TextureCache::removeAllTextures()
{
    // Asynchronous requests are not cancelled, so their textures can enter the cache after this.
    for (auto& entry : textures)
        entry.second->release();
    textures.clear();
}

std::string TextureCache::dumpDebugInfo() const
{
    std::string out;
    uint64_t totalBytes = 0;
    for (const auto& [key, texture] : textures) {
        // Widened before multiplying so that large sizes cannot overflow. A 512 x 512 texture at
        // 32 bits has 8,388,608 bits: shifted by 3 that is 1,048,576 bytes, by 13 it is 1024 KB.
        // Mipmaps and a second plane are not counted.
        const uint64_t bits = uint64_t(texture->getPixelsWide()) * uint64_t(texture->getPixelsHigh()) * texture->getBitsPerPixel();
        totalBytes += bits >> 3;
        appendDebugLine(out, fmt::format("\"{}\" rc={} id={} {} x {} @ {} bpp => {} KB\n", key, texture->getReferenceCount(),
                                         fmt::ptr(texture->getBackendTexture()), texture->getPixelsWide(),
                                         texture->getPixelsHigh(), texture->getBitsPerPixel(), bits >> 13));
    }
    appendDebugLine(out, fmt::format("TextureCache dumpDebugInfo: {} textures, for {} KB ({:.2f} MB)\n", textures.size(),
                                     totalBytes >> 10, float(double(totalBytes) / (1 << 20))));
    return out;
}

void TextureCache::stopAsyncLoader()
{
    {
        std::lock_guard<std::mutex> lock(requestMutex);
        quit = true;
    }
    wakeCondition.notify_one();
    // Waits for the image being decoded, because the loader still writes to that request; after
    // the join the lists can be cleared without locks.
    if (loaderThread && loaderThread->joinable())
        loaderThread->join();
    loaderStopped = true;
    // Callbacks of these requests are never called.
    for (AsyncLoadRequest* request : pendingRequests)
        delete request;
    pendingRequests.clear();
    requestQueue.clear();
    responseQueue.clear();
    // Undelivered requests are gone; a timer left behind would outlive the cache.
    if (asyncRefCount > 0) {
        asyncRefCount = 0;
        scheduler()->unscheduleSelector(static_cast<SEL_SCHEDULE>(&TextureCache::deliverAsyncResults), this);
    }
}

Texture2D* TextureCache::findTexture(std::string_view key) const
{
    const auto found = textures.find(key);
    return found == textures.end() ? nullptr : found->second;
}

// Takes over the caller's reference and returns a borrowed pointer, which users must retain to
// outlast a removal. Callers check first that the key is not cached.
Texture2D* TextureCache::storeTexture(std::string_view key, Texture2D* texture)
{
    textures.insert_or_assign(std::string(key), texture);
    return texture;
}

void TextureCache::applyNinePatch(Texture2D* texture, Image* image, std::string_view path)
{
    if (!NinePatchImageParser::isNinePatchImage(path))
        return;
    // The parser reads the image itself, so this must run before the image is released. The
    // rectangle spans it all, and the null frame below makes the result apply to the whole
    // texture.
    const NinePatchImageParser parser(image, Rect(0, 0, float(image->getWidth()), float(image->getHeight())), false);
    texture->setNinePatchCenterRect(nullptr, parser.parseCenterRect());
}

void TextureCache::addAlphaPlane(Texture2D* texture, std::string_view alphaPath, PixelFormat renderFormat)
{
    if (!FileUtils::getInstance()->isFileExist(alphaPath))
        return;
    auto* alpha = new Image();
    // The alpha image gets no cache entry of its own. If it cannot be read, plane 1 is left alone
    // and the texture stays usable.
    if (alpha->initWithImageFile(alphaPath))
        texture->initWithImageAtIndex(alpha, renderFormat, 1);
    alpha->release();
}

}
