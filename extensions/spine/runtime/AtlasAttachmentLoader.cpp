/*
 * Builds the attachments a skeleton needs and ties region and mesh ones to their image in an
 * atlas. Those two kinds resolve their path first and allocate only once a region is found, so a
 * missing region gives null with nothing to free. The other four kinds take no image and are
 * created from their name alone. The skin argument plays no part in any of them.
 */
#include "spine/runtime/AtlasAttachmentLoader.h"

#include "base/Log.h"
#include "spine/runtime/Atlas.h"
#include "spine/runtime/BoundingBoxAttachment.h"
#include "spine/runtime/ClippingAttachment.h"
#include "spine/runtime/MeshAttachment.h"
#include "spine/runtime/PathAttachment.h"
#include "spine/runtime/PointAttachment.h"
#include "spine/runtime/RegionAttachment.h"

namespace spine {

AtlasRegion* AtlasAttachmentLoader::findRegion(const std::string& path) const
{
    // A null atlas ends the same way as an unknown name, so callers have a single null to check.
    AtlasRegion* region = atlas ? atlas->findRegion(path) : nullptr;
    if (!region)
        ax::logWarn("{}[AtlasAttachmentLoader] Region not found in atlas: {}\n", ax::clipForLog(path));
    return region;
}

RegionAttachment* AtlasAttachmentLoader::newRegionAttachment(Skin&, const std::string& name, const std::string& path)
{
    AtlasRegion* region = findRegion(path);
    if (!region)
        return nullptr;
    auto* attachment = new RegionAttachment(name);
    // The region still belongs to the atlas, which holds it in a unique_ptr; deleting the
    // attachment must not delete it.
    attachment->setRegion(region);
    return attachment;
}

MeshAttachment* AtlasAttachmentLoader::newMeshAttachment(Skin&, const std::string& name, const std::string& path)
{
    AtlasRegion* region = findRegion(path);
    if (!region)
        return nullptr;
    auto* attachment = new MeshAttachment(name);
    attachment->setRegion(region);
    return attachment;
}

BoundingBoxAttachment* AtlasAttachmentLoader::newBoundingBoxAttachment(Skin&, const std::string& name)
{
    return new BoundingBoxAttachment(name);
}

PathAttachment* AtlasAttachmentLoader::newPathAttachment(Skin&, const std::string& name)
{
    return new PathAttachment(name);
}

PointAttachment* AtlasAttachmentLoader::newPointAttachment(Skin&, const std::string& name)
{
    return new PointAttachment(name);
}

ClippingAttachment* AtlasAttachmentLoader::newClippingAttachment(Skin&, const std::string& name)
{
    return new ClippingAttachment(name);
}

}
