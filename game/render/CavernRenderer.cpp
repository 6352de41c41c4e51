#include "render/CavernRenderer.h"

#include "2d/LayerGradient.h"
#include "shell/ValueHelpers.h"

namespace kelvor {

CavernRenderer* CavernRenderer::create(WorldZone* zone)
{
    auto* renderer = new CavernRenderer(zone);
    if (!renderer->init()) {
        delete renderer;
        return nullptr;
    }
    renderer->gradient = ax::LayerGradient::create();
    renderer->gradient->setVector(ax::Vec2(0.0f, -1.0f));
    renderer->addChild(renderer->gradient);
    renderer->autorelease();
    return renderer;
}

void CavernRenderer::setColors(const ax::Color3B& newTop, const ax::Color3B& newBottom)
{
    top = newTop;
    bottom = newBottom;
}

void CavernRenderer::updateColors(float factor)
{
    shownTop = ax_util::lerpColor3B(shownTop, top, factor, true);
    shownBottom = ax_util::lerpColor3B(shownBottom, bottom, factor, true);
    gradient->setStartColor(shownTop);
    gradient->setEndColor(shownBottom);
}

void CavernRenderer::setContentSize(const ax::Size& size)
{
    Node::setContentSize(size);
    if (gradient)
        gradient->setContentSize(size);
}

}
