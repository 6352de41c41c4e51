/*
 * Lets the code that reads a skeleton create attachments without knowing where their images come
 * from. Region and mesh factories receive a path besides the name, because the image may be called
 * something other than the attachment.
 */
#pragma once

#include <string>

#include "spine/runtime/SpineObject.h"

namespace spine {

class BoundingBoxAttachment;
class ClippingAttachment;
class MeshAttachment;
class PathAttachment;
class PointAttachment;
class RegionAttachment;
class Skin;

// Makes the attachments the skeleton reader asks for. The caller owns what it returns; null skips
// that attachment.
class AttachmentLoader : public SpineObject {
public:
    // Virtual, so deleting an implementation through this type runs its own destructor.
    virtual ~AttachmentLoader() = default;

    virtual RegionAttachment* newRegionAttachment(Skin& skin, const std::string& name, const std::string& path) = 0;
    virtual MeshAttachment* newMeshAttachment(Skin& skin, const std::string& name, const std::string& path) = 0;
    virtual BoundingBoxAttachment* newBoundingBoxAttachment(Skin& skin, const std::string& name) = 0;
    virtual PathAttachment* newPathAttachment(Skin& skin, const std::string& name) = 0;
    virtual PointAttachment* newPointAttachment(Skin& skin, const std::string& name) = 0;
    virtual ClippingAttachment* newClippingAttachment(Skin& skin, const std::string& name) = 0;
};

}
