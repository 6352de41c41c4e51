#pragma once

#include "spine/runtime/Color.h"
#include "spine/runtime/VertexAttachment.h"

namespace spine {

struct AtlasRegion;

// A textured triangle mesh, weighted or not.
class MeshAttachment : public VertexAttachment {
public:
    static const RTTI rtti;

    using VertexAttachment::VertexAttachment;
    const RTTI& getRTTI() const override { return rtti; }

    const std::string& getPath() const { return path; }
    void setPath(std::string value) { path = std::move(value); }
    AtlasRegion* getRegion() const { return region; }
    void setRegion(AtlasRegion* value) { region = value; }
    Color& getColor() { return color; }

    // Texture coordinates within the original image (0 to 1), one pair per vertex.
    Vector<float>& getRegionUVs() { return regionUVs; }
    // Texture coordinates on the atlas page, filled by updateRegion().
    Vector<float>& getUVs() { return uvs; }
    Vector<unsigned short>& getTriangles() { return triangles; }
    int getHullLength() const { return hullLength; }
    void setHullLength(int value) { hullLength = value; }

    float width = 0;
    float height = 0;

    void updateRegion();

private:
    std::string path;
    AtlasRegion* region = nullptr;
    Color color;
    Vector<float> regionUVs;
    Vector<float> uvs;
    Vector<unsigned short> triangles;
    int hullLength = 0;
};

}
