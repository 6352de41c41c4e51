#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/HashLookup.h"
#include "spine/runtime/SpineObject.h"

namespace spine {

class TextureLoader;

enum class Format { Alpha, Intensity, LuminanceAlpha, RGB565, RGBA4444, RGB888, RGBA8888 };

// Numbered as the engine's texture loader expects them.
enum class TextureFilter {
    Unknown = 0,
    Nearest = 1,
    Linear = 2,
    MipMap = 3,
    MipMapNearestNearest = 4,
    MipMapLinearNearest = 5,
    MipMapNearestLinear = 6,
    MipMapLinearLinear = 7,
};

enum class TextureWrap { MirroredRepeat = 0, ClampToEdge = 1, Repeat = 2 };

struct AtlasPage : SpineObject {
    std::string name;
    std::string texturePath;
    Format format = Format::RGBA8888;
    TextureFilter minFilter = TextureFilter::Nearest;
    TextureFilter magFilter = TextureFilter::Nearest;
    TextureWrap uWrap = TextureWrap::ClampToEdge;
    TextureWrap vWrap = TextureWrap::ClampToEdge;
    int width = 0;
    int height = 0;
    bool pma = false;
    int index = 0;
    // The engine's texture, set by the texture loader.
    void* texture = nullptr;
};

// A packed image on a page. Bounds and sizes are in pixels of the unrotated image; degrees says how far
// the packer turned it counter-clockwise on the page (0, 90, 180 or 270).
struct AtlasRegion : SpineObject {
    AtlasPage* page = nullptr;
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float u = 0;
    float v = 0;
    float u2 = 0;
    float v2 = 0;
    float offsetX = 0;
    float offsetY = 0;
    int originalWidth = 0;
    int originalHeight = 0;
    int degrees = 0;
    int index = -1;
    std::vector<int> splits;
    std::vector<int> pads;

    // Texture coordinates of a point of the original image, measured in pixels from its top-left corner.
    void imageToUV(float imageX, float imageY, float& outU, float& outV) const;
};

// The published atlas text format: pages with their size, format, filter, repeat and premultiplication,
// each followed by its regions with bounds, offsets and rotation. Both the current keys
// (bounds/offsets) and the older ones (xy/size/orig/offset) are read.
class Atlas : public SpineObject {
public:
    // Reads the file through the extension; page images are found beside it.
    static Atlas* createFromFile(const std::string& path, TextureLoader* textureLoader, bool createTexture = true);
    // Null, and one log line, when the text is malformed.
    static Atlas* create(std::string_view text, const std::string& directory, TextureLoader* textureLoader,
        bool createTexture = true);

    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;
    ~Atlas();

    // The first region of the name, or null.
    AtlasRegion* findRegion(std::string_view name) const;
    const std::vector<std::unique_ptr<AtlasPage>>& getPages() const { return pages; }
    const std::vector<std::unique_ptr<AtlasRegion>>& getRegions() const { return regions; }

private:
    Atlas() = default;
    class Reader;

    void loadTextures(const std::string& directory);

    std::vector<std::unique_ptr<AtlasPage>> pages;
    std::vector<std::unique_ptr<AtlasRegion>> regions;
    // Skeletons look every attachment's region up by name while they are read.
    hlookup::string_map<AtlasRegion*> regionsByName;
    TextureLoader* textureLoader = nullptr;
};

}
