/*
 * Keeps a gradient as large as the window and passes each update on to the parallax sprites among
 * its children. init makes the gradient and the resize listener, while the size is first applied
 * on entering or at a resize event. rebuild calls clear, which is empty here, as is updateColors;
 * subclasses can override all three.
 */
#include "render/Parallaxer.h"

#include "2d/LayerGradient.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "render/ParallaxSprite.h"
#include "base/GameEvents.h"

namespace kelvor {

Parallaxer::~Parallaxer()
{
    // Null when init failed before registering. The callback captures this node, so the listener
    // must be removed before the node is gone.
    if (!resizeListener)
        return;
    getEventDispatcher()->removeEventListener(resizeListener);
    resizeListener->release();
}

bool Parallaxer::init()
{
    if (!Node::init())
        return false;
    gradient = ax::LayerGradient::createWithColors(ax::Color4B(157, 192, 102, 255), ax::Color4B(176, 176, 36, 255));
    if (!gradient)
        return false;
    gradient->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
    addChild(gradient);
    // Registered with the dispatcher directly so that a backdrop outside the running scene follows too.
    // Held, since a director reset drops the dispatcher's reference before this node goes.
    resizeListener = getEventDispatcher()->addCustomEventListener(GameEvents::windowResized,
                                                                  [this](ax::EventCustom*) { fitWindow(); });
    if (resizeListener)
        resizeListener->retain();
    return true;
}

void Parallaxer::onEnter()
{
    Node::onEnter();
    fitWindow();
}

void Parallaxer::update(float dt)
{
    updateSprites(dt);
    updateColors(dt);
}

void Parallaxer::rebuild()
{
    clear();
}

void Parallaxer::clear() {}

void Parallaxer::updateSprites(float dt)
{
    // The cast passes over the gradient, which is a child too.
    for (ax::Node* child : getChildren())
        if (auto* sprite = dynamic_cast<ParallaxSprite*>(child))
            sprite->updateParallax(dt);
}

void Parallaxer::updateColors(float) {}

// Uses the gradient without a test, so init must have succeeded.
void Parallaxer::fitWindow()
{
    const ax::Size size = getDirector()->getWindowSize();
    gradient->setContentSize(size);
    setContentSize(size);
}

}
