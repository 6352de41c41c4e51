/*
 * Puts frames without a texture into the shared SpriteFrameCache and takes them out by name in the
 * destructor. The frames added through one object share a sheet.
 */
#include "support/RegisteredFrames.h"

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "2d/sprites/SpriteSheet.h"

namespace kelvor::test {

RegisteredFrames::RegisteredFrames(std::initializer_list<std::string> frameNames)
{
    for (const std::string& name : frameNames)
        add(name);
}

RegisteredFrames::~RegisteredFrames()
{
    for (const std::string& name : names)
        ax::SpriteFrameCache::getInstance()->eraseFrame(name);
}

ax::SpriteFrame* RegisteredFrames::add(const std::string& name)
{
    // Made on the first add, so an object that registers nothing creates no sheet.
    if (!sheet) {
        sheet = std::make_shared<ax::SpriteSheet>();
        sheet->path = "registered-frames.plist";
    }
    ax::SpriteFrame* frame = ax::SpriteFrame::createWithTexture(nullptr, ax::Rect(0, 0, 8, 8), false, ax::Vec2(),
                                                                ax::Size(8, 8));
    ax::SpriteFrameCache::getInstance()->insertFrame(sheet, name, frame);
    names.push_back(name);
    return frame;
}

// Asks the cache, not this object's names, so it also sees frames registered elsewhere.
ax::SpriteFrame* RegisteredFrames::find(const std::string& name)
{
    return ax::SpriteFrameCache::getInstance()->findFrame(name);
}

}
