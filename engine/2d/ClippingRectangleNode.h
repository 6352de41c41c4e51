#pragma once

#include "base/Node.h"
#include "base/math/Rect.h"
#include "renderer/Renderer.h"

namespace ax {

// Cuts its own drawing and its subtree's to an axis-aligned rectangle with the scissor test. The test
// is switched by two callback commands around the subtree's commands, at render time; both carry the
// node's global z-order, so subtree commands of another order fall outside the clipped stretch.
class ClippingRectangleNode : public Node {
public:
    static ClippingRectangleNode* create();

    // In the node's own space; applies from the next render.
    void setClippingRegion(const Rect& region) { clippingRegion = region; }
    const Rect& getClippingRegion() const { return clippingRegion; }

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

protected:
    ClippingRectangleNode() = default;

    void onBeforeVisitScissor();
    void onAfterVisitScissor();

private:
    Rect clippingRegion;
    // The outer state, test flag and rectangle, so that nested clipping hands the outer one back.
    bool previousScissorEnabled = false;
    ScissorRect previousScissorRect;
};

}
