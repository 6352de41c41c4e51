/*
 * Starts the application on the engine and tears its part down again. The context attributes
 * describe the window, and onLaunch then builds the view if there is none, sets the frame pacing
 * and design size, and runs a scene whose child is the game manager. A failed game manager makes
 * onLaunch return false before a scene is run.
 */
#include "shell/AppDelegate.h"

#include "base/Director.h"
#include "base/Scene.h"
#include "platform/RenderView.h"
#include "platform/RenderViewImpl.h"
#include "shell/GameManager.h"

namespace {
constexpr float kDesignWidth = 1536.0f;
constexpr float kDesignHeight = 864.0f;
constexpr float kFrameInterval = 1.0f / 240.0f;
}

AppDelegate::~AppDelegate()
{
    // Null when onLaunch never got as far as the manager or the manager failed to start.
    if (gameManager)
        gameManager->release();
}

ax::GraphicsContextAttributes AppDelegate::windowAttributes()
{
    ax::GraphicsContextAttributes attributes;
    attributes.redBits = 8;
    attributes.greenBits = 8;
    attributes.blueBits = 8;
    attributes.alphaBits = 8;
    attributes.depthBits = 24;
    attributes.stencilBits = 8;
    attributes.multisamplingCount = 0;
    attributes.visible = true;
    attributes.decorated = true;
    attributes.vsync = true;
    attributes.parentWindow = nullptr;
    return attributes;
}

void AppDelegate::initGraphicsContextAttributes()
{
    ax::RenderView::setGraphicsContextAttributes(windowAttributes());
}

bool AppDelegate::onLaunch()
{
    ax::Director* director = ax::Director::getInstance();
    // A view that is already set is kept, so its window size stands.
    if (!director->getRenderView()) {
        ax::RenderView* view =
            ax::RenderViewImpl::createWithRect("kelvor", ax::Rect(0.0f, 0.0f, kDesignWidth, kDesignHeight), 1.0f, true);
        director->setRenderView(view);
    }
    director->setAnimationInterval(kFrameInterval);
    director->setFrameRateReport(frameRateReport);
    // NO_BORDER fills the window at one scale and crops what overhangs, so the edges of the design
    // area may be out of sight.
    director->getRenderView()->setDesignResolutionSize(kDesignWidth, kDesignHeight, ax::ResolutionPolicy::NO_BORDER);

    // The delegate keeps the singleton's own reference and releases it when it is destroyed.
    gameManager = kelvor::GameManager::getInstance();
    if (!gameManager)
        return false;
    ax::Scene* scene = ax::Scene::create();
    scene->addChild(gameManager);
    director->runWithScene(scene);
    return true;
}
