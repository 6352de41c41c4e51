/*
 * Declares the pure virtual interface of a sheet loader: a numeric format, loads that are given a
 * texture, a texture file name or neither, and a reload. The target cache is an argument of each
 * load, not loader state.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace ax {

class Data;
class SpriteFrameCache;
class Texture2D;

// Reads one sheet format and registers its frames in the cache.
class ISpriteSheetLoader {
public:
    virtual ~ISpriteSheetLoader() = default;
    virtual uint32_t getFormat() = 0;
    virtual void loadFromContent(const Data& content, Texture2D* texture, SpriteFrameCache& cache) = 0;
    virtual void loadWithTextureFile(std::string_view filePath, std::string_view textureFileName,
                                     SpriteFrameCache& cache) = 0;
    virtual void loadWithTexture(std::string_view filePath, Texture2D* texture, SpriteFrameCache& cache) = 0;
    virtual void load(std::string_view filePath, SpriteFrameCache& cache) = 0;
    virtual void reload(std::string_view filePath, SpriteFrameCache& cache) = 0;
};

}
