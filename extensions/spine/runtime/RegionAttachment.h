#pragma once

#include "spine/runtime/Attachment.h"
#include "spine/runtime/Color.h"
#include "spine/runtime/Vector.h"

namespace spine {

class Bone;
class Slot;
struct AtlasRegion;

// A textured rectangle placed on its bone. Its four corners come in the order bottom-left, upper-left,
// upper-right, bottom-right (so corners 1 and 3 are opposite), each as an x, y pair.
class RegionAttachment : public Attachment {
public:
    static const RTTI rtti;

    explicit RegionAttachment(std::string name);
    const RTTI& getRTTI() const override { return rtti; }

    const std::string& getPath() const { return path; }
    void setPath(std::string value) { path = std::move(value); }
    AtlasRegion* getRegion() const { return region; }
    void setRegion(AtlasRegion* value) { region = value; }
    Color& getColor() { return color; }

    float x = 0;
    float y = 0;
    float rotation = 0;
    float scaleX = 1;
    float scaleY = 1;
    float width = 0;
    float height = 0;

    // Recomputes the corner offsets and texture coordinates after the fields or the region changed.
    void updateRegion();

    // The four world corners from out[offset], one x, y pair every `stride` floats.
    void computeWorldVertices(const Bone& bone, float* out, size_t offset = 0, size_t stride = 2) const;
    void computeWorldVertices(const Slot& slot, float* out, size_t offset = 0, size_t stride = 2) const;

    // u, v for the four corners in corner order.
    const Vector<float>& getUVs() const { return uvs; }
    // The corners in the bone's space.
    const Vector<float>& getOffset() const { return offsets; }

private:
    std::string path;
    AtlasRegion* region = nullptr;
    Color color;
    Vector<float> offsets;
    Vector<float> uvs;
};

}
