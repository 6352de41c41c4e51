#pragma once

#include <cstdint>

#include "base/math/Mat4.h"
#include "renderer/backend/Types.h"

namespace ax {

// A unit of drawing work that a node hands to the renderer; the renderer tells the kinds apart by
// their code, sorts by global order (3D transparent ones by depth) and executes by kind.
class RenderCommand {
public:
    enum class Type : uint32_t {
        UNKNOWN_COMMAND = 0,
        RESERVED_1 = 1,
        CUSTOM_COMMAND = 2,
        GROUP_COMMAND = 3,
        // Drawn like a custom command; nothing makes one.
        RESERVED_CUSTOM = 4,
        TRIANGLES_COMMAND = 5,
        CALLBACK_COMMAND = 6,
    };

    virtual ~RenderCommand() = default;

    // Stores the global order; with the render-as-3D flag the command becomes 3D and takes the
    // visiting camera's depth of the transform.
    void init(float globalOrder, const Mat4& modelViewTransform, uint32_t flags);

    Type getType() const { return type; }
    float getGlobalOrder() const { return globalOrder; }
    void setGlobalOrder(float order) { globalOrder = order; }
    bool isTransparent() const { return transparent; }
    void setTransparent(bool value) { transparent = value; }
    bool isSkipBatching() const { return skipBatching; }
    void setSkipBatching(bool value) { skipBatching = value; }
    bool is3D() const { return threeD; }
    void set3D(bool value) { threeD = value; }
    float getDepth() const { return depth; }
    bool isWireframe() const { return wireframe; }
    void setWireframe(bool value) { wireframe = value; }
    const Mat4& getModelView() const { return modelView; }
    backend::PipelineDescriptor& getPipelineDescriptor() { return pipelineDescriptor; }
    const backend::PipelineDescriptor& getPipelineDescriptor() const { return pipelineDescriptor; }

    // The base fields as a pool hands the command out again.
    void resetForReuse();

protected:
    explicit RenderCommand(Type type) : type(type) {}
    RenderCommand(const RenderCommand&) = default;
    RenderCommand& operator=(const RenderCommand&) = default;

    Type type;
    float globalOrder = 0;
    bool transparent = true;
    bool skipBatching = false;
    bool threeD = false;
    float depth = 0;
    bool wireframe = false;
    Mat4 modelView;
    backend::PipelineDescriptor pipelineDescriptor;
};

}
