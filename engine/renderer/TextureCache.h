#pragma once

// Makes and shares textures under a key: the resolved full path for image files, the caller's key for
// images given in memory. Loads run on the main thread, or on one loader thread that only decodes:
// the textures are then made on the main thread by a per-frame scheduler timer, which also runs the
// requesters' callbacks. The director owns the one cache.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/HashLookup.h"
#include "base/Object.h"
#include "renderer/PixelFormat.h"

namespace ax {

class Data;
class Image;
class Texture2D;

class TextureCache : public Object {
public:
    using TextureCallback = std::function<void(Texture2D*)>;

    // Appended to an ETC1 file's path to name the file that holds its alpha.
    static constexpr std::string_view kEtc1AlphaFileSuffix = "@alpha";
    static constexpr std::string_view kWhiteTextureKey = "/white-texture";

    TextureCache();
    // The loader thread must have been stopped with stopAsyncLoader first.
    ~TextureCache() override;

    virtual std::string getDescription() const;

    // Every texture returned belongs to the cache; a caller that keeps one retains it.
    Texture2D* addImage(std::string_view path);
    Texture2D* addImageWithPixelFormat(std::string_view path, backend::PixelFormat renderFormat);
    // The image stays the caller's.
    Texture2D* addDecodedImage(Image* image, std::string_view key);
    Texture2D* addDecodedImageWithPixelFormat(Image* image, std::string_view key, backend::PixelFormat renderFormat);
    Texture2D* addImageFromData(const Data& data, std::string_view key);

    // The callback runs on the main thread: at once for a cached or missing file (and after
    // stopAsyncLoader, with null), else from the delivery timer once the file is decoded.
    virtual void addImageAsync(std::string_view path, TextureCallback callback);
    virtual void addImageAsync(std::string_view path, TextureCallback callback, std::string_view callbackKey);
    // The requests still load and their textures are still cached; only their callbacks are dropped.
    virtual void clearAsyncCallback(std::string_view callbackKey);
    virtual void clearAllAsyncCallbacks();

    // The key itself, else its full path.
    Texture2D* getTextureForKey(std::string_view key) const;
    std::string getTextureFilePath(Texture2D* texture) const;
    Texture2D* getWhiteTexture();
    bool reloadTexture(std::string_view path);
    void removeTextureForKey(std::string_view key);
    void removeAllTextures();
    std::string dumpDebugInfo() const;

    // Ends the loader thread after its current decode, drops the waiting requests without calling
    // their callbacks and takes the delivery timer off the scheduler. Later requests call back null.
    void stopAsyncLoader();

private:
    struct AsyncLoadRequest {
        AsyncLoadRequest(std::string fullPath, TextureCallback callback, std::string callbackKey, backend::PixelFormat pixelFormat);
        ~AsyncLoadRequest();
        AsyncLoadRequest(const AsyncLoadRequest&) = delete;
        AsyncLoadRequest& operator=(const AsyncLoadRequest&) = delete;

        std::string fullPath;
        TextureCallback callback;
        std::string callbackKey;
        Image* image;
        Image* alphaImage;
        backend::PixelFormat pixelFormat;
        bool loadSuccess = false;
    };

    void loaderThreadMain();
    AsyncLoadRequest* nextRequest();
    static void decodeRequest(AsyncLoadRequest& request);
    void deliverAsyncResults(float dt);
    AsyncLoadRequest* nextResponse();
    Texture2D* makeDeliveredTexture(const AsyncLoadRequest& request);
    void finishAsyncRequest();

    Texture2D* findTexture(std::string_view key) const;
    Texture2D* storeTexture(std::string_view key, Texture2D* texture);
    static void applyNinePatch(Texture2D* texture, Image* image, std::string_view path);
    static void addAlphaPlane(Texture2D* texture, std::string_view path, backend::PixelFormat renderFormat);

    std::unique_ptr<std::thread> loaderThread;
    // Main thread only; owns the requests, in request order.
    std::deque<AsyncLoadRequest*> pendingRequests;
    std::deque<AsyncLoadRequest*> requestQueue;
    std::deque<AsyncLoadRequest*> responseQueue;
    std::mutex requestMutex;
    std::mutex responseMutex;
    std::condition_variable wakeCondition;
    std::atomic<bool> quit{false};
    bool loaderStopped = false;
    int32_t asyncRefCount = 0;
    hlookup::string_map<Texture2D*> textures;
};

}
