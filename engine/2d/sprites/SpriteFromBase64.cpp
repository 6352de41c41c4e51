/*
 * Makes a sprite from base64 image text by way of the texture cache. The key is looked up first,
 * and only a miss decodes the text, builds a temporary image and hands it to the cache.
 */
#include "2d/sprites/SpriteFromBase64.h"

#include <cstdlib>
#include <cstring>

#include "2d/sprites/Sprite.h"
#include "base/Base64.h"
#include "base/Director.h"
#include "renderer/Image.h"
#include "renderer/TextureCache.h"

namespace ax::utils {

namespace {

Texture2D* decodeIntoCache(TextureCache* cache, const char* base64Text, const char* key)
{
    uint8_t* bytes = nullptr;
    const int length = base64Decode(base64Text, static_cast<uint32_t>(std::strlen(base64Text)), &bytes);
    if (!bytes)
        return nullptr;
    auto* image = new Image();
    const bool decoded = image->initWithImageData(bytes, length);
    // The image has read the bytes by now, so they go whether or not it could use them.
    std::free(bytes);
    Texture2D* texture = decoded ? cache->addDecodedImage(image, key) : nullptr;
    image->release();
    return texture;
}

}

Sprite* createSpriteWithBase64(const char* base64Text, const char* key)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    Texture2D* texture = cache->getTextureForKey(key);
    if (!texture)
        texture = decodeIntoCache(cache, base64Text, key);
    return texture ? Sprite::createWithTexture(texture) : nullptr;
}

}
