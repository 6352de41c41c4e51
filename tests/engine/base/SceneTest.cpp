/*
 * Checks how a scene manages its cameras and renders once through each visible one. Cameras are
 * children of the scene but join its camera list only when the scene enters, so most tests call
 * onEnter themselves and pair it with onExit. During a render each camera puts its view projection
 * on the director's stack and becomes the visiting camera, and both are undone at the end.
 * Recording nodes note the camera and the projection of each draw. The default camera has special
 * rules: it survives removeAllChildren, and the scene keeps it even when it leaves the tree.
 */
#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "base/Camera.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "base/Scene.h"
#include "renderer/Renderer.h"
#include "support/DrawRecorder.h"
#include "support/SceneGraphFixture.h"

namespace {

using ax::Camera;
using ax::Mat4;
using ax::Scene;
using ax::test::DrawRecorder;
using ax::test::RecordingDrawNode;
using Cameras = std::vector<Camera*>;
using Projection = ax::Director::Projection;
using Stack = ax::Director::MatrixStackType;

class SceneTest : public ax::test::SceneGraphFixture {
protected:
    // The base fixture has to be set up first. The view then gives the director the size that a
    // new scene takes as its content size.
    void SetUp() override
    {
        SceneGraphFixture::SetUp();
        installView(Projection::_2D);
    }

    // Lists one camera for each recorded draw, in drawing order. With a single recording node in
    // the scene this is the order in which the cameras rendered.
    Cameras camerasOfDraws() const
    {
        Cameras cameras;
        for (const auto& call : recorder.calls)
            cameras.push_back(call.camera);
        return cameras;
    }

    DrawRecorder recorder;
};

TEST_F(SceneTest, DefaultCameraJoinsTheCameraListWhenTheSceneEnters)
{
    Scene* scene = Scene::create();
    ASSERT_NE(scene->getDefaultCamera(), nullptr);
    EXPECT_EQ(scene->getDefaultCamera()->getParent(), scene);
    // The camera is already a child here, but the list stays empty until the scene enters.
    EXPECT_TRUE(scene->getCameras().empty());
    EXPECT_EQ(scene->getContentSize(), ax::Size(1536, 864));
    scene->onEnter();
    EXPECT_EQ(scene->getCameras(), Cameras{scene->getDefaultCamera()});
    scene->onExit();
}

TEST_F(SceneTest, RendersOncePerVisibleCameraInTheOrderTheyEntered)
{
    Scene* scene = Scene::create();
    scene->addChild(RecordingDrawNode::create(recorder, "sprite"));
    Camera* second = Camera::create();
    second->setPositionX(0);
    scene->addChild(second);
    scene->onEnter();
    // The default camera exists since create and enters before the one added later, so it renders
    // first.
    Camera* first = scene->getDefaultCamera();
    const Mat4 projectionBefore = director->getMatrix(Stack::PROJECTION);

    scene->render(director->getRenderer(), Mat4::IDENTITY, nullptr);
    EXPECT_EQ(camerasOfDraws(), (Cameras{first, second}));
    EXPECT_EQ(recorder.calls[0].projectionTop, first->getViewProjectionMatrix());
    EXPECT_EQ(recorder.calls[1].projectionTop, second->getViewProjectionMatrix());
    EXPECT_EQ(director->getMatrix(Stack::PROJECTION), projectionBefore);
    EXPECT_EQ(Camera::getVisitingCamera(), nullptr);

    recorder.clear();
    // A hidden camera stays in the scene but takes no part in rendering.
    second->setVisible(false);
    scene->render(director->getRenderer(), Mat4::IDENTITY, nullptr);
    EXPECT_EQ(camerasOfDraws(), Cameras{first});

    recorder.clear();
    // Visiting the scene by itself also goes through a camera, so the draw is recorded with one.
    scene->visitSelf();
    EXPECT_EQ(camerasOfDraws(), Cameras{first});
    scene->onExit();
}

TEST_F(SceneTest, RemoveAllChildrenKeepsTheDefaultCameraInTheRunningScene)
{
    Scene* scene = Scene::create();
    scene->addChild(ax::Node::create());
    scene->addChild(Camera::create());
    scene->onEnter();
    EXPECT_EQ(scene->getCameras().size(), 2u);

    // Removes the plain node and the extra camera. The default camera keeps running and stays in
    // the list, so the scene can still be rendered.
    scene->removeAllChildren();
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getChildren()[0], scene->getDefaultCamera());
    EXPECT_EQ(scene->getCameras(), Cameras{scene->getDefaultCamera()});
    EXPECT_TRUE(scene->getDefaultCamera()->isRunning());
    scene->onExit();
}

TEST_F(SceneTest, DefaultCameraOutlivesItsRemovalFromTheTree)
{
    Scene* scene = Scene::create();
    // The pool is cleared next, so the test needs a reference of its own to keep the scene alive.
    scene->retain();
    // Drops the references still waiting in the pool. From here on, a camera removed from the tree
    // lives only if the scene itself holds it.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    scene->removeChild(scene->getDefaultCamera(), true);
    scene->addChild(ax::Node::create());
    scene->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    // The change of projection reaches the camera outside the tree too; the new near plane shows
    // that it is still there and was reset.
    director->setProjection(Projection::_3D);
    EXPECT_EQ(scene->getDefaultCamera()->getNearPlane(), 0.5f);
    scene->release();
}

// The scene has not entered here, so the reset does not depend on a running scene.
TEST_F(SceneTest, ProjectionChangeEventResetsTheDefaultCamera)
{
    Scene* scene = Scene::create();
    director->setProjection(Projection::_3D);
    EXPECT_EQ(scene->getDefaultCamera()->getNearPlane(), 0.5f);
    EXPECT_EQ(scene->getDefaultCamera()->getPositionZ(), director->getZEye());
}

TEST_F(SceneTest, SceneHandedToTheDirectorIsVisitedEveryFrame)
{
    Scene* scene = Scene::create();
    auto* sprite = RecordingDrawNode::create(recorder, "sprite");
    scene->addChild(sprite);
    // The director takes over entering the scene, so the test does not call onEnter.
    director->runWithScene(scene);
    for (int frame = 0; frame < 3; ++frame)
        director->mainLoop();
    // One sprite and one camera give one draw per frame, so three turns of the main loop make
    // three.
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls[0].camera, scene->getDefaultCamera());
    EXPECT_TRUE(sprite->isRunning());
    EXPECT_EQ(sprite->getScene(), scene);
}

}
