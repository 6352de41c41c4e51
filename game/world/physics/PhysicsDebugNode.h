#pragma once

// Draws every body and shape of the current zone's space, for finding collision faults by eye. Hidden
// until a key switches it on; while shown it draws anew every frame, from buffers it keeps.

#include <vector>

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>

#include "2d/DrawNode.h"

namespace kelvor {

class ChipmunkSpace;

class PhysicsDebugNode : public ax::DrawNode {
public:
    static PhysicsDebugNode* create();

    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;
    // Replaces the drawing with the space's bodies and shapes.
    void drawSpace(ChipmunkSpace* space);

private:
    PhysicsDebugNode() = default;

    static void drawBody(cpBody* body, void* node);
    static void drawShape(cpShape* shape, void* node);
    void drawPolygonShape(const cpShape* shape, const cpTransform& place);

    // The turned and moved corners of the polygon being drawn.
    std::vector<ax::Vec2> corners;
};

}
