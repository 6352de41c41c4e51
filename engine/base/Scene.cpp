/*
 * Draws a node tree once for each visible camera. Both render and visitSelf go through
 * drawThroughCameras, which takes the sorted camera list, loads each camera's matrix and runs the
 * given draw step. The scene keeps its own reference to a default camera, which init creates,
 * removeAllChildren puts back and a projection change resets.
 */
#include "base/Scene.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/Camera.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "renderer/Renderer.h"

namespace ax {

Scene* Scene::create()
{
    auto* scene = new Scene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

Scene::Scene()
{
    // The callback captures this, so the destructor has to remove the listener before the scene is
    // gone.
    projectionListener = getEventDispatcher()->addCustomEventListener(
        Director::EVENT_PROJECTION_CHANGED, [this](EventCustom* event) { onProjectionChanged(event); });
    // Keeps the pointer valid for the destructor, whatever the dispatcher does with its own
    // reference.
    projectionListener->retain();
    Node::setCornerPositioning(true);
    Node::setAnchorPoint(Vec2(0.5f, 0.5f));
    Camera::setVisitingCamera(nullptr);
}

Scene::~Scene()
{
    getEventDispatcher()->removeEventListener(projectionListener);
    projectionListener->release();
    // Cameras that outlive the scene must not point back at it.
    for (Camera* camera : cameras)
        camera->scene = nullptr;
    // Null when init never ran. The release follows the loop above, which may reach this same
    // camera through the list.
    if (defaultCamera)
        defaultCamera->release();
}

std::string Scene::getDescription() const
{
    return fmt::format("<Scene | tag = {}>", getTag());
}

bool Scene::init()
{
    // A repeated init keeps the existing camera and only refreshes the content size.
    if (!defaultCamera) {
        // Held by the scene as well as by the tree, so removing it as a child leaves no dangling pointer.
        defaultCamera = Camera::create();
        defaultCamera->retain();
        addChild(defaultCamera);
    }
    setContentSize(getDirector()->getWindowSize());
    return true;
}

void Scene::onProjectionChanged(EventCustom*)
{
    // The listener is registered in the constructor but the camera is made in init, so an event in
    // between finds none.
    if (defaultCamera)
        defaultCamera->initDefault();
}

const std::vector<Camera*>& Scene::getCameras()
{
    if (camerasOrderDirty) {
        std::stable_sort(cameras.begin(), cameras.end(),
                         [](const Camera* a, const Camera* b) { return a->getOrderKey() < b->getOrderKey(); });
        camerasOrderDirty = false;
    }
    return cameras;
}

void Scene::removeAllChildren()
{
    if (!defaultCamera) {
        Node::removeAllChildren();
        return;
    }
    // The default camera is removed with the other children and then added back, so the scene can
    // still be drawn; the extra reference covers the gap.
    Camera* camera = defaultCamera;
    camera->retain();
    Node::removeAllChildrenWithCleanup(true);
    addChild(camera);
    camera->release();
}

template <typename Draw>
void Scene::drawThroughCameras(const Mat4& additionalTransform, const Mat4* eyeProjection, const Draw& draw)
{
    Director* director = getDirector();
    const std::vector<Camera*>& list = getCameras();
    // By index: a pass may let a camera join, which grows the list.
    for (size_t i = 0; i < list.size(); ++i) {
        Camera* camera = list[i];
        // Skipped before the push below, so the projection stack stays balanced.
        if (!camera->isVisible())
            continue;
        Camera::setVisitingCamera(camera);
        // With E the eye's projection and P the camera's, putting E × P⁻¹ in front of P gives E ×
        // P⁻¹ × P = E, so the eye's projection replaces the camera's.
        if (eyeProjection)
            camera->setAdditionalProjection(*eyeProjection * camera->getProjectionMatrix().getInversed());
        camera->setAdditionalTransform(&additionalTransform);
        director->pushMatrix(Director::MatrixStackType::PROJECTION);
        director->loadMatrix(Director::MatrixStackType::PROJECTION, camera->getViewProjectionMatrix());
        camera->apply();
        camera->clearBackground();
        draw();
        director->popMatrix(Director::MatrixStackType::PROJECTION);
    }
    Camera::setVisitingCamera(nullptr);
}

void Scene::render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection)
{
    const Mat4 sceneTransform = getTransformToParent();
    const Mat4 eyeInverse = eyeTransform.getInversed();
    drawThroughCameras(eyeInverse, eyeProjection, [&] {
        visit(renderer, sceneTransform, 0);
        // Runs inside the pass, while this camera's matrix is loaded; after the loop it would run
        // once for all cameras together.
        renderer->render();
    });
}

void Scene::visitSelf()
{
    // Uses no eye offset or eye projection, and unlike render does not itself call the renderer.
    drawThroughCameras(Mat4::IDENTITY, nullptr, [this] { Node::visitSelf(); });
}

void Scene::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    Node::visit(renderer, parentTransform, parentFlags);
}

void Scene::stepWorld(float) {}

}
