/*
 * Stores sprite frames under hashes of their names and records which sheet each frame came from. A
 * loader chosen by format receives this cache and can hand its frames to insertFrame, which
 * updates the frame map, the sheet map and the frame-to-sheet map together; eraseFrame undoes all
 * three. The cache holds one reference to each stored frame and releases it on replacement,
 * erasure or destruction.
 */
#include "2d/sprites/SpriteFrameCache.h"

#include <xxhash.h>

#include "2d/sprites/PlistSpriteSheetLoader.h"
#include "2d/sprites/SpriteFrame.h"
#include "renderer/Texture2D.h"

namespace ax {

namespace {
SpriteFrameCache* instance = nullptr;
constexpr float kMaxLoadFactor = 0.5f;
}

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    if (!instance)
        instance = new SpriteFrameCache();
    return instance;
}

void SpriteFrameCache::destroyInstance()
{
    delete instance;
    instance = nullptr;
}

SpriteFrameCache::SpriteFrameCache()
{
    spriteFrames.max_load_factor(kMaxLoadFactor);
    spriteSheets.max_load_factor(kMaxLoadFactor);
    frameToSheet.max_load_factor(kMaxLoadFactor);
    // Reserved after the load factor is set, because the table size depends on it: 20 entries at
    // 0.5 need at least 40 buckets.
    spriteFrames.reserve(20);
    registerSpriteSheetLoader(std::make_shared<PlistSpriteSheetLoader>());
}

SpriteFrameCache::~SpriteFrameCache()
{
    for (auto& [id, frame] : spriteFrames)
        frame->release();
}

uint64_t SpriteFrameCache::hashOf(std::string_view text)
{
    return XXH64(text.data(), text.size(), 0);
}

void SpriteFrameCache::registerSpriteSheetLoader(std::shared_ptr<ISpriteSheetLoader> loader)
{
    if (!loader)
        return;
    // The format is read before the loader is moved away. The first loader registered for a format
    // stays; later ones for it are ignored.
    const uint32_t format = loader->getFormat();
    loaders.try_emplace(format, std::move(loader));
}

void SpriteFrameCache::addSpriteFramesWithFile(std::string_view sheetPath, uint32_t format)
{
    const auto found = loaders.find(format);
    if (found == loaders.end())
        return;
    // The loader stays alive even if a caller re-registers loaders from a callback.
    std::shared_ptr<ISpriteSheetLoader> loader = found->second;
    loader->load(sheetPath, *this);
}

SpriteFrame* SpriteFrameCache::findFrame(std::string_view name) const
{
    const auto found = spriteFrames.find(hashOf(name));
    return found == spriteFrames.end() ? nullptr : found->second;
}

void SpriteFrameCache::insertFrame(const std::shared_ptr<SpriteSheet>& sheet, std::string_view name,
                                   SpriteFrame* frame)
{
    const uint64_t id = hashOf(name);
    frame->setName(name);
    sheet->frames.insert(id);
    // Retained before a previous frame is released, so inserting the same frame again under its
    // name leaves it alive with one cache reference.
    frame->retain();
    auto [slot, inserted] = spriteFrames.try_emplace(id, frame);
    if (!inserted) {
        SpriteFrame* previous = slot->second;
        slot.value() = frame;
        previous->release();
    }
    // All bits set marks a path not hashed yet; the hash is then computed once and kept in the
    // sheet.
    if (sheet->pathId == ~uint64_t(0))
        sheet->pathId = hashOf(sheet->path);
    spriteSheets[sheet->pathId] = sheet;
    frameToSheet[id] = sheet;
}

// Returns whether a sheet owned the frame, not whether a frame was stored. A sheet that loses its
// last frame leaves the sheet map as well.
bool SpriteFrameCache::eraseFrame(uint64_t frameId)
{
    const auto owner = frameToSheet.find(frameId);
    const bool known = owner != frameToSheet.end();
    if (known) {
        // This copy keeps the sheet alive after its map entry is erased, while its frame set is
        // still being changed.
        std::shared_ptr<SpriteSheet> sheet = owner->second;
        frameToSheet.erase(owner);
        // A sheet of three frames that loses one is still in use, but no longer counts as loaded.
        sheet->full = false;
        sheet->frames.erase(frameId);
        if (sheet->frames.empty())
            spriteSheets.erase(hashOf(sheet->path));
    }
    const auto found = spriteFrames.find(frameId);
    if (found != spriteFrames.end()) {
        SpriteFrame* frame = found->second;
        spriteFrames.erase(found);
        frame->release();
    }
    return known;
}

bool SpriteFrameCache::eraseFrame(std::string_view name)
{
    return eraseFrame(hashOf(name));
}

std::shared_ptr<SpriteSheet> SpriteFrameCache::getSpriteSheet(std::string_view sheetPath) const
{
    const auto found = spriteSheets.find(hashOf(sheetPath));
    return found == spriteSheets.end() ? nullptr : found->second;
}

bool SpriteFrameCache::isSpriteSheetInUse(std::string_view sheetPath) const
{
    const auto sheet = getSpriteSheet(sheetPath);
    return sheet && !sheet->frames.empty();
}

bool SpriteFrameCache::isSpriteSheetLoaded(std::string_view sheetPath) const
{
    const auto sheet = getSpriteSheet(sheetPath);
    return sheet && !sheet->frames.empty() && sheet->full;
}

void SpriteFrameCache::addSpriteFrameCapInset(SpriteFrame* frame, const Rect& centerRect, Texture2D* texture)
{
    if (texture)
        texture->setNinePatchCenterRect(frame, centerRect);
}

}
