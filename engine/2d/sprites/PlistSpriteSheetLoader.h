#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "2d/sprites/SpritePolygon.h"
#include "2d/sprites/SpriteSheetLoader.h"
#include "base/math/Rect.h"
#include "base/math/Size.h"
#include "base/Value.h"
#include "base/math/Vec2.h"

namespace ax {

// Reads sprite sheets stored as XML property lists ("frames" and "metadata", formats 0 to 3).
// Sheets are outside input: a bad entry is skipped, never read past.
class PlistSpriteSheetLoader : public SpriteSheetLoader {
public:
    static constexpr uint32_t kFormat = 1;

    uint32_t getFormat() override { return kFormat; }
    void loadFromContent(const Data& content, Texture2D* texture, SpriteFrameCache& cache) override;
    void loadWithTextureFile(std::string_view filePath, std::string_view textureFileName,
                             SpriteFrameCache& cache) override;
    void loadWithTexture(std::string_view filePath, Texture2D* texture, SpriteFrameCache& cache) override;
    void load(std::string_view filePath, SpriteFrameCache& cache) override;
    void reload(std::string_view filePath, SpriteFrameCache& cache) override;

    // "{x,y}"; zero on any fault.
    static Vec2 pointFromString(std::string_view text);
    static Size sizeFromString(std::string_view text);
    // "{{x,y},{w,h}}"; zero on any fault.
    static Rect rectFromString(std::string_view text);

    // Empty when an index is beyond the vertices, the lists disagree in length or the atlas size is 0.
    static std::optional<SpritePolygon> initializePolygonInfo(const Size& atlasSize, const Size& untrimmedSize,
                                                              std::string_view vertices,
                                                              std::string_view verticesUV,
                                                              std::string_view triangles);

    // The sheet's texture path: "textureFileName" inside the sheet's folder, else the sheet's name with
    // ".png". Empty when the name is absolute or climbs out with "..".
    static std::string texturePathFor(const ValueMap& dictionary, std::string_view sheetPath);

private:
    void addSpriteFramesWithTexturePath(const ValueMap& dictionary, std::string_view texturePath,
                                        std::string_view sheetPath, SpriteFrameCache& cache);
    void addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture, std::string_view sheetPath,
                                       SpriteFrameCache& cache);
    void reloadSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture,
                                          std::string_view sheetPath, SpriteFrameCache& cache);
};

}
