/*
 * Checks the camera's default set-up, its projection between world and window, its cached
 * view-projection matrix and its membership in a scene's camera list. Each test installs a view
 * with a chosen projection before it creates a camera, because the default position and planes
 * depend on that projection. Expected points follow from a window of 1536 by 864, whose centre is
 * (768, 432).
 */
#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "base/Camera.h"
#include "base/Director.h"
#include "base/Scene.h"
#include "renderer/Renderer.h"
#include "support/SceneGraphFixture.h"

namespace {

using ax::Camera;
using ax::Vec2;
using ax::Vec3;
using Projection = ax::Director::Projection;

// Window points come out of float matrix arithmetic, so they are compared to within a hundredth of
// a unit.
constexpr float kTolerance = 1e-2f;

void expectPoint(const Vec2& actual, const Vec2& expected)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
}

class CameraTest : public ax::test::SceneGraphFixture {};

// World and window coordinates coincide here because the camera stands at the window's centre. The
// third case has z = 500 and lands on the same x and y, as an orthographic projection ignores
// depth between the planes.
TEST_F(CameraTest, OrthographicDefaultSpansTheWindowFromItsCentre)
{
    installView(Projection::_2D);
    Camera* camera = Camera::create();
    EXPECT_EQ(camera->getPosition3D(), Vec3(768, 432, 0));
    EXPECT_EQ(camera->getDepth(), 0);
    EXPECT_EQ(camera->getNearPlane(), -1024.0f);
    EXPECT_EQ(camera->getFarPlane(), 1024.0f);

    const struct {
        Vec3 world;
        Vec2 window;
    } cases[] = {
        {Vec3(0, 0, 0), Vec2(0, 0)},
        {Vec3(1536, 864, 0), Vec2(1536, 864)},
        {Vec3(100, 200, 500), Vec2(100, 200)},
    };
    for (const auto& c : cases)
        expectPoint(camera->projectToWindowPoint(c.world), c.window);

    const Vec3 centre = camera->unproject(Vec3(768, 432, 0.5f));
    EXPECT_NEAR(centre.x, 768, kTolerance);
    EXPECT_NEAR(centre.y, 432, kTolerance);
}

TEST_F(CameraTest, PerspectiveDefaultLooksAtTheCentreFromTheEyeDistance)
{
    installView(Projection::_3D);
    Camera* camera = Camera::create();
    const float zEye = director->getZEye();
    EXPECT_EQ(camera->getNearPlane(), 0.5f);
    // The eye stands zEye in front of the drawing plane, so a far distance of 432 + zEye puts the
    // far plane at z = zEye - (432 + zEye) = -432, the value expected for farCentre below.
    EXPECT_EQ(camera->getFarPlane(), 432.0f + zEye);
    EXPECT_EQ(camera->getPosition3D(), Vec3(768, 432, zEye));
    EXPECT_NEAR(camera->getRotation3D().x, 0.0f, 1e-3f);
    EXPECT_NEAR(camera->getRotation3D().y, 0.0f, 1e-3f);

    expectPoint(camera->projectToWindowPoint(Vec3(768, 432, 0)), Vec2(768, 432));
    // Opposite corners of the drawing plane land on opposite corners of the window: at the
    // distance zEye the view is exactly as large as the window.
    expectPoint(camera->projectToWindowPoint(Vec3(0, 0, 0)), Vec2(0, 0));
    expectPoint(camera->projectToWindowPoint(Vec3(1536, 864, 0)), Vec2(1536, 864));
    // The far plane lies half a window height behind the drawing plane.
    const Vec3 farCentre = camera->unproject(Vec3(768, 432, 1.0f));
    EXPECT_NEAR(farCentre.z, -432.0f, 0.5f);
    EXPECT_NEAR(camera->getDepthInView(ax::Mat4::IDENTITY), zEye, kTolerance);
}

TEST_F(CameraTest, PointOnTheEyePlaneProjectsOffScreenWithAWarning)
{
    installView(Projection::_3D);
    Camera* camera = Camera::create();
    // In a perspective projection w is the distance in front of the eye, so it is 0 for the
    // camera's own position. The result has to be a finite, hugely negative x, not an infinity or
    // NaN from dividing by zero.
    const Vec2 point = camera->projectToWindowPoint(camera->getPosition3D());
    EXPECT_TRUE(capture.contains("WARNING: Camera's clip position w is 0.0! a black screen should be expected."));
    EXPECT_TRUE(std::isfinite(point.x));
    EXPECT_LT(point.x, -1e30f);
}

TEST_F(CameraTest, ViewProjectionIsRecomputedOnlyWhenTheCameraMoved)
{
    installView(Projection::_2D);
    Camera* camera = Camera::create();
    const ax::Mat4 first = camera->getViewProjectionMatrix();
    EXPECT_EQ(camera->getViewProjectionMatrix(), first);
    camera->setPositionX(0);
    const ax::Mat4 moved = camera->getViewProjectionMatrix();
    EXPECT_NE(moved, first);
    // With the camera at x = 0 the world origin moves to the middle of the window, x = 768. The
    // camera's y is still 432, so the window y stays 0.
    expectPoint(camera->projectToWindowPoint(Vec3(0, 0, 0)), Vec2(768, 0));
}

TEST_F(CameraTest, ViewProjectionFollowsMovesOfTheCameraAndOfItsAncestors)
{
    installView(Projection::_2D);
    ax::Node* grandparent = ax::Node::create();
    ax::Node* parent = ax::Node::create();
    ax::Node* elsewhere = ax::Node::create();
    Camera* camera = Camera::create();
    grandparent->addChild(parent);
    parent->addChild(camera);
    // Builds the matrix afresh from the projection and the inverse of the camera's world
    // transform, giving a reference that does not go through the camera's cached product.
    const auto recomputed = [&] {
        return camera->getProjectionMatrix() * camera->getTransformToWorld().getInversed();
    };
    // The steps build on each other and must stay in this order: moving the old parent proves
    // something only once the camera has left it.
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"camera moved", [&] { camera->setPosition(Vec2(10, 20)); }},
        {"parent moved", [&] { parent->setPosition(Vec2(-300, 40)); }},
        {"grandparent scaled", [&] { grandparent->setScale(2.0f); }},
        {"grandparent rotated", [&] { grandparent->setRotation(30.0f); }},
        {"camera reparented", [&] {
             // The new parent is moved first, so that changing parents really changes the camera's
             // world transform.
             elsewhere->setPosition(Vec2(500, 500));
             // Removal drops the old parent's reference; this one keeps the camera alive until the
             // new parent holds it.
             camera->retain();
             camera->removeFromParentAndCleanup(false);
             elsewhere->addChild(camera);
             camera->release();
         }},
        {"old parent moved after leaving", [&] { parent->setPosition(Vec2(1, 1)); }},
        {"projection changed", [&] { camera->initOrthographic(100, 100, -1, 1); }},
    };
    EXPECT_EQ(camera->getViewProjectionMatrix(), recomputed());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Reading the matrix before the change fills the cache, so a change that fails to
        // invalidate it shows up as a stale result.
        const ax::Mat4 before = camera->getViewProjectionMatrix();
        step.change();
        EXPECT_EQ(camera->getViewProjectionMatrix(), recomputed());
        // The old parent is no longer an ancestor, so its move has no reason to alter the matrix
        // and the inequality is not asked for.
        if (std::string_view(step.what) != "old parent moved after leaving") {
            EXPECT_NE(camera->getViewProjectionMatrix(), before);
        }
    }
}

TEST_F(CameraTest, ProjectionChangeRebuildsTheDefaultSetUp)
{
    installView(Projection::_2D);
    Camera* camera = Camera::create();
    director->setProjection(Projection::_3D);
    // The camera was set up for the 2D projection; calling initDefault again makes it take the
    // planes and position of the new one.
    camera->initDefault();
    EXPECT_EQ(camera->getNearPlane(), 0.5f);
    EXPECT_EQ(camera->getPositionZ(), director->getZEye());
}

TEST_F(CameraTest, ApplySetsTheRenderersViewportToTheDefaultOne)
{
    installView(Projection::_2D);
    Camera::setDefaultViewport(1, 2, 300, 400);
    Camera::create()->apply();
    const ax::ScissorRect& viewport = director->getRenderer()->getViewport();
    EXPECT_EQ(viewport.x, 1);
    EXPECT_EQ(viewport.y, 2);
    EXPECT_EQ(viewport.width, 300);
    EXPECT_EQ(viewport.height, 400);
}

TEST_F(CameraTest, CameraJoinsItsScenesListOnEnterAndLeavesOnRemoval)
{
    installView(Projection::_2D);
    ax::Scene* scene = ax::Scene::create();
    // The scene has to be running for the camera to enter as soon as it is added. The list then
    // holds the default camera first and the added one after it.
    scene->onEnter();
    Camera* camera = Camera::create();
    scene->addChild(camera);
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{scene->getDefaultCamera(), camera}));
    EXPECT_EQ(camera->getSceneOfCamera(), scene);

    scene->removeChild(camera, true);
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{scene->getDefaultCamera()}));
    EXPECT_EQ(camera->getSceneOfCamera(), nullptr);
    scene->onExit();
    // Leaving the scene takes its default camera off the list too.
    EXPECT_TRUE(scene->getCameras().empty());
}

}
