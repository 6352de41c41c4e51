/*
 * Brackets the drawing of a subtree with two render-time callbacks. The first saves the renderer's
 * scissor state and sets the node's own rectangle, the second puts the saved state back.
 */
#include "2d/ClippingRectangleNode.h"

#include "base/Director.h"
#include "platform/RenderView.h"
#include "renderer/commands/CallbackCommand.h"

namespace ax {

ClippingRectangleNode* ClippingRectangleNode::create()
{
    auto* node = new ClippingRectangleNode();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

void ClippingRectangleNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // The commands must be added in this order around Node::visit. They capture the node itself
    // and run later, so it has to stay alive until they have been executed.
    CallbackCommand* before = renderer->nextCallbackCommand();
    before->setGlobalOrder(getGlobalZOrder());
    before->func = [this] { onBeforeVisitScissor(); };
    renderer->addCommand(before);

    Node::visit(renderer, parentTransform, parentFlags);

    CallbackCommand* after = renderer->nextCallbackCommand();
    after->setGlobalOrder(getGlobalZOrder());
    after->func = [this] { onAfterVisitScissor(); };
    renderer->addCommand(after);
}

void ClippingRectangleNode::onBeforeVisitScissor()
{
    Renderer* renderer = getDirector()->getRenderer();
    previousScissorEnabled = renderer->getScissorTest();
    previousScissorRect = renderer->getScissorRect();
    renderer->setScissorTest(true);

    // Only scale reaches the size: the rectangle stays axis-aligned in window space.
    float scaleX = getScaleX();
    float scaleY = getScaleY();
    // The product starts from the node's own scale: with a scale of 2 under a parent of 0.5, a
    // region 100 wide stays 100 points wide.
    for (const Node* ancestor = getParent(); ancestor; ancestor = ancestor->getParent()) {
        scaleX *= ancestor->getScaleX();
        scaleY *= ancestor->getScaleY();
    }
    const Vec2 origin = convertToWorldSpace(clippingRegion.origin);
    if (RenderView* view = getDirector()->getRenderView())
        view->setScissorInPoints(origin.x, origin.y, clippingRegion.size.width * scaleX,
                                 clippingRegion.size.height * scaleY);
}

void ClippingRectangleNode::onAfterVisitScissor()
{
    Renderer* renderer = getDirector()->getRenderer();
    renderer->setScissorTest(previousScissorEnabled);
    // The rectangle was read from the renderer, so it goes back there directly and not through the
    // view, which takes points.
    renderer->setScissorRect(float(previousScissorRect.x), float(previousScissorRect.y),
                             float(previousScissorRect.width), float(previousScissorRect.height));
}

}
