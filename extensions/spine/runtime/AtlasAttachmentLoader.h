#pragma once

#include "spine/runtime/AttachmentLoader.h"

namespace spine {

class Atlas;
struct AtlasRegion;

// Region and mesh attachments take the atlas region named by their path. One whose region the atlas
// lacks is skipped with a log line, so the rest of the skeleton still loads.
class AtlasAttachmentLoader : public AttachmentLoader {
public:
    explicit AtlasAttachmentLoader(Atlas* atlas) : atlas(atlas) {}
    ~AtlasAttachmentLoader() override = default;

    RegionAttachment* newRegionAttachment(Skin& skin, const std::string& name, const std::string& path) override;
    MeshAttachment* newMeshAttachment(Skin& skin, const std::string& name, const std::string& path) override;
    BoundingBoxAttachment* newBoundingBoxAttachment(Skin& skin, const std::string& name) override;
    PathAttachment* newPathAttachment(Skin& skin, const std::string& name) override;
    PointAttachment* newPointAttachment(Skin& skin, const std::string& name) override;
    ClippingAttachment* newClippingAttachment(Skin& skin, const std::string& name) override;

private:
    AtlasRegion* findRegion(const std::string& path) const;

    Atlas* atlas;
};

}
