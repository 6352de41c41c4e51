#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include <tsl/robin_map.h>

#include "2d/sprites/ISpriteSheetLoader.h"
#include "2d/sprites/SpriteSheet.h"
#include "base/math/Rect.h"

namespace ax {

class SpriteFrame;
class Texture2D;

// Sprite frames by name and the sheets they came from. Names and paths are keyed by their XXH64 hash
// (seed 0); two names with equal hashes are one name.
class SpriteFrameCache {
public:
    static constexpr uint32_t kPlistFormat = 1;

    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    virtual ~SpriteFrameCache();

    // A second loader for a registered format is dropped.
    void registerSpriteSheetLoader(std::shared_ptr<ISpriteSheetLoader> loader);
    // Without a loader for the format, nothing happens.
    void addSpriteFramesWithFile(std::string_view sheetPath, uint32_t format = kPlistFormat);

    SpriteFrame* findFrame(std::string_view name) const;
    // Registers (or replaces) the frame under the name for the sheet.
    void insertFrame(const std::shared_ptr<SpriteSheet>& sheet, std::string_view name, SpriteFrame* frame);
    bool eraseFrame(uint64_t frameId);
    bool eraseFrame(std::string_view name);

    std::shared_ptr<SpriteSheet> getSpriteSheet(std::string_view sheetPath) const;
    bool isSpriteSheetInUse(std::string_view sheetPath) const;
    // Registered at least one frame and went through the whole sheet, with none erased since.
    bool isSpriteSheetLoaded(std::string_view sheetPath) const;

    void addSpriteFrameCapInset(SpriteFrame* frame, const Rect& centerRect, Texture2D* texture);

    static uint64_t hashOf(std::string_view text);

private:
    SpriteFrameCache();

    template <typename T>
    using IdMap = tsl::robin_map<uint64_t, T>;

    IdMap<SpriteFrame*> spriteFrames;
    IdMap<std::shared_ptr<SpriteSheet>> spriteSheets;
    IdMap<std::shared_ptr<SpriteSheet>> frameToSheet;
    std::map<uint32_t, std::shared_ptr<ISpriteSheetLoader>> loaders;
};

}
