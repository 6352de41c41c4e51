// Sprite sheets from memory, registered into a fresh frame cache as a sheet shipped with the client
// would be; every frame the sheet names is then looked up and its polygon walked, as a sprite would.
#include <cstddef>
#include <cstdint>

#include "2d/sprites/PlistSpriteSheetLoader.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Data.h"
#include "platform/FileUtils.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

namespace {

void walkFrame(const ax::SpriteFrame* frame)
{
    const auto& mesh = frame->getPolygonInfo().getTriangles();
    float sum = frame->getRect().size.width + frame->getOffset().x + frame->getUntrimmedSize().height;
    for (uint32_t i = 0; i < mesh.indexCount; ++i) {
        if (mesh.indices[i] >= mesh.vertCount)
            __builtin_trap();
        sum += mesh.verts[mesh.indices[i]].texCoord.u;
    }
    kelvor::fuzz::FuzzEnvironment::keep(sum);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    ax::Data content;
    content.copy(data, int64_t(size));
    ax::SpriteFrameCache* cache = ax::SpriteFrameCache::getInstance();
    ax::PlistSpriteSheetLoader loader;
    loader.loadFromContent(content, nullptr, *cache);

    const ax::ValueMap sheet =
        ax::FileUtils::getInstance()->getValueMapFromData(reinterpret_cast<const char*>(data), int(size));
    const auto frames = sheet.find("frames");
    if (frames != sheet.end())
        for (const auto& [name, entry] : frames->second.asValueMap())
            if (const ax::SpriteFrame* frame = cache->findFrame(name))
                walkFrame(frame);
    ax::SpriteFrameCache::destroyInstance();
    return 0;
}
