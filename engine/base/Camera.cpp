/*
 * Computes the matrices through which a scene is seen and registers the camera with that scene.
 * The projection is built from the director's window size and projection kind, the view from the
 * node's own world transform, and their product is cached until either changes. Projecting,
 * unprojecting and culling read that product through getViewProjectionMatrix, while apply
 * publishes once per pass whether it changed. The visiting camera and the default viewport are
 * shared by all cameras.
 */
#include "base/Camera.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "base/Director.h"
#include "base/Log.h"
#include "base/math/Quaternion.h"
#include "base/Scene.h"
#include "base/math/Vec4.h"
#include "renderer/Renderer.h"

namespace ax {

namespace {

Camera* visitingCamera = nullptr;
Viewport defaultViewport;

constexpr float kDefaultFieldOfView = 60.0f;
constexpr float kOrthographicNear = -1024.0f;
constexpr float kOrthographicFar = 1024.0f;
constexpr float kPerspectiveNear = 0.5f;
// These two match the initial originalFar and originalNear; initPerspective compares against them
// to tell whether a value was recorded yet.
constexpr float kUntouchedFar = 1024.0f;
constexpr float kUntouchedNear = 10.0f;

}

Camera* Camera::create()
{
    auto* camera = new Camera();
    camera->initDefault();
    camera->autorelease();
    return camera;
}

Camera* Camera::getVisitingCamera()
{
    return visitingCamera;
}

void Camera::setVisitingCamera(Camera* camera)
{
    visitingCamera = camera;
}

Camera* Camera::getDefaultCamera()
{
    Scene* running = Director::getInstance()->getRunningScene();
    return running ? running->getDefaultCamera() : nullptr;
}

void Camera::setDefaultViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    defaultViewport = {x, y, width, height};
}

const Viewport& Camera::getDefaultViewport()
{
    return defaultViewport;
}

Camera::Camera() = default;

Camera::~Camera()
{
    // Takes the camera off the scene's list, which would otherwise keep a pointer to a deleted
    // object; the visiting camera is cleared below for the same reason.
    leaveScene();
    if (backgroundPainter)
        backgroundPainter->release();
    if (visitingCamera == this)
        visitingCamera = nullptr;
}

void Camera::initDefault()
{
    Director* director = getDirector();
    const Size size = director->getWindowSize();
    switch (director->getProjection()) {
    case Director::Projection::_2D:
        fieldOfView = kDefaultFieldOfView;
        nearPlane = kOrthographicNear;
        farPlane = kOrthographicFar;
        initOrthographic(size.width, size.height, kOrthographicNear, kOrthographicFar);
        setPosition3D(Vec3(size.width / 2.0f, size.height / 2.0f, 0.0f));
        setRotation3D(Vec3(0.0f, 0.0f, 0.0f));
        break;
    case Director::Projection::_3D: {
        const float zEye = director->getZEye();
        fieldOfView = kDefaultFieldOfView;
        nearPlane = kPerspectiveNear;
        // The far plane lies half a window height behind the z = 0 plane: with a height of 720 and
        // the eye at 600 it is 960 away from the camera.
        farPlane = size.height / 2.0f + zEye;
        initPerspective(kDefaultFieldOfView, size.width / size.height, nearPlane, farPlane);
        setPosition3D(Vec3(size.width / 2.0f, size.height / 2.0f, zEye));
        // Must follow setPosition3D, because lookAt takes its direction from the node's current
        // position.
        lookAt(Vec3(size.width / 2.0f, size.height / 2.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
        baseEyeZ = zEye;
        break;
    }
    // Projection and placement stay as they are; the caller sets them.
    case Director::Projection::CUSTOM:
        break;
    }
    // A new camera starts at depth -1. Moving to 0 changes its order key from 32511 to 32512, so a
    // scene that lists it has to sort again.
    if (depth != 0) {
        depth = 0;
        if (scene)
            scene->camerasOrderDirty = true;
    }
}

bool Camera::initOrthographic(float width, float height, float near, float far)
{
    orthoWidth = width;
    orthoHeight = height;
    nearPlane = near;
    farPlane = far;
    Mat4::createOrthographic(zoom * width, zoom * height, near, far, &projection);
    viewProjectionDirty = true;
    return true;
}

bool Camera::initPerspective(float newFieldOfView, float aspect, float near, float far)
{
    farPlane = far;
    fieldOfView = newFieldOfView;
    nearPlane = near;
    // Keeps the first far and near distances given and ignores later ones. A first value equal to
    // the initial one still counts as not recorded.
    if (originalFar == kUntouchedFar)
        originalFar = far;
    if (originalNear == kUntouchedNear)
        originalNear = near;
    Mat4::createPerspective(newFieldOfView, aspect, near, far, &projection);
    viewProjectionDirty = true;
    return true;
}

// Rebuilds the projection for the current window size with the planes and field of view already
// set; the camera's position is left alone.
void Camera::updateTransform()
{
    Director* director = getDirector();
    const Size size = director->getWindowSize();
    switch (director->getProjection()) {
    case Director::Projection::_2D:
        initOrthographic(size.width, size.height, nearPlane, farPlane);
        break;
    case Director::Projection::_3D:
        initPerspective(fieldOfView, size.width / size.height, nearPlane, farPlane);
        baseEyeZ = director->getZEye();
        break;
    case Director::Projection::CUSTOM:
        break;
    }
}

const Mat4& Camera::getViewProjectionMatrix()
{
    // Culling asks once per node: while no transform in the graph changed, the world transform holds.
    const uint64_t generation = getTransformGeneration();
    if (!worldKnown || generation != worldGeneration) {
        worldKnown = true;
        worldGeneration = generation;
        const Mat4 world = getTransformToWorld();
        // Compared bytewise: a camera that did not move keeps its view.
        if (std::memcmp(world.m, viewInverse.m, sizeof(world.m)) != 0) {
            viewInverse = world;
            viewProjectionDirty = true;
            view = world.getInversed();
        }
    }
    if (viewProjectionDirty) {
        viewProjectionDirty = false;
        // The view stands on the right, so a point goes into camera space first and is projected
        // after.
        viewProjection = projection * view;
        // Stays set until apply takes it, so a rebuild triggered between passes, by
        // projectToWindowPoint for instance, is still reported.
        viewProjectionChanged = true;
    }
    return viewProjection;
}

void Camera::setAdditionalProjection(const Mat4& matrix)
{
    projection = matrix * projection;
    getViewProjectionMatrix();
}

// Builds three perpendicular axes and stores them as the node's rotation. The z axis points from
// the target back to the camera, since a camera looks along its negative z. The target must differ
// from the position, and up must not be parallel to the line between them, or the cross product
// gives no x axis. Looking straight down from (0, 0, 600) at the origin with up (0, 1, 0) gives
// the identity.
void Camera::lookAt(const Vec3& target, const Vec3& up)
{
    const Vec3 upAxis = up.getNormalized();
    const Vec3 zAxis = (getPosition3D() - target).getNormalized();
    Vec3 xAxis;
    Vec3::cross(upAxis, zAxis, &xAxis);
    xAxis.normalize();
    Vec3 yAxis;
    Vec3::cross(zAxis, xAxis, &yAxis);
    yAxis.normalize();

    Mat4 rotation = Mat4::ZERO;
    const Vec3 axes[3] = {xAxis, yAxis, zAxis};
    for (int column = 0; column < 3; ++column) {
        // Matrices are stored by column, so each axis fills one run of four elements.
        rotation.m[column * 4 + 0] = axes[column].x;
        rotation.m[column * 4 + 1] = axes[column].y;
        rotation.m[column * 4 + 2] = axes[column].z;
    }
    rotation.m[15] = 1.0f;
    Quaternion q;
    Quaternion::fromMatrix(rotation, &q);
    q.normalize();
    setRotationQuat(q);
}

Vec2 Camera::projectToWindowPoint(const Vec3& worldPoint)
{
    const Size size = getDirector()->getWindowSize();
    Vec4 clip;
    getViewProjectionMatrix().transformVector(Vec4(worldPoint.x, worldPoint.y, worldPoint.z, 1.0f), &clip);
    if (clip.w == 0.0f) {
        logWarn("{}WARNING: Camera's clip position w is 0.0! a black screen should be expected.\n");
        // A point on the eye plane has no window position; put it far off screen.
        return Vec2(-FLT_MAX, -FLT_MAX);
    }
    // Maps -1..1 to the window: a clip x / w of 0.5 on a window 800 wide gives (0.5 + 1) * 0.5 *
    // 800 = 600.
    return Vec2((clip.x / clip.w + 1.0f) * 0.5f * size.width, (clip.y / clip.w + 1.0f) * 0.5f * size.height);
}

// The reverse of projectToWindowPoint, with a depth in z: 0 lies on the near plane and 1 on the
// far plane.
Vec3 Camera::unproject(const Vec3& windowPoint)
{
    const Size size = getDirector()->getWindowSize();
    const Vec4 ndc(2.0f * windowPoint.x / size.width - 1.0f, 2.0f * windowPoint.y / size.height - 1.0f,
                   2.0f * windowPoint.z - 1.0f, 1.0f);
    Vec4 v;
    getViewProjectionMatrix().getInversed().transformVector(ndc, &v);
    // Undoes the perspective division; with w at 0 the point is returned undivided.
    if (v.w != 0.0f)
        return Vec3(v.x / v.w, v.y / v.w, v.z / v.w);
    return Vec3(v.x, v.y, v.z);
}

float Camera::getDepthInView(const Mat4& transform) const
{
    const Mat4 v = getTransformToWorld().getInversed();
    const float* t = transform.m + 12;
    // Computes only the z row of the view transform, applied to the translation in elements 12 to
    // 14. It is negated because points in front have negative view z: an unrotated camera at z =
    // 600 sees a translation at z = 100 at depth 500.
    return -(v.m[2] * t[0] + v.m[6] * t[1] + v.m[10] * t[2] + v.m[14]);
}

void Camera::apply()
{
    // The scene sets the camera's additional transform before every pass, so the camera's own transform
    // counts as updated every frame; what culling needs is whether the matrix itself changed.
    getViewProjectionMatrix();
    // Hands the change over for exactly one pass; the next apply reports false unless the matrix
    // was rebuilt again.
    viewProjectionUpdated = viewProjectionChanged;
    viewProjectionChanged = false;
    if (Renderer* renderer = getDirector()->getRenderer())
        renderer->setViewport(defaultViewport.x, defaultViewport.y, defaultViewport.width, defaultViewport.height);
}

void Camera::clearBackground()
{
    if (backgroundPainter)
        backgroundPainter->paint(this);
}

void Camera::setBackgroundPainter(CameraBackgroundPainter* painter)
{
    // Retained before the old one is released, so setting the same painter again can't destroy it
    // in between.
    if (painter)
        painter->retain();
    if (backgroundPainter)
        backgroundPainter->release();
    backgroundPainter = painter;
}

void Camera::leaveScene()
{
    if (!scene)
        return;
    auto& list = scene->cameras;
    const auto found = std::find(list.begin(), list.end(), this);
    if (found != list.end())
        list.erase(found);
    scene = nullptr;
}

void Camera::setScene(Scene* newScene)
{
    if (newScene == scene)
        return;
    // A camera belongs to one scene at a time, so it leaves the old list before joining the new
    // one; null just detaches it.
    leaveScene();
    if (!newScene)
        return;
    scene = newScene;
    auto& list = newScene->cameras;
    if (std::find(list.begin(), list.end(), this) == list.end()) {
        list.push_back(this);
        newScene->camerasOrderDirty = true;
    }
}

void Camera::onEnter()
{
    // onExit detaches the camera, so entering again looks up the owning scene anew. A scene set
    // beforehand is kept.
    if (!scene) {
        if (Scene* owner = getScene())
            setScene(owner);
    }
    Node::onEnter();
}

void Camera::onExit()
{
    leaveScene();
    Node::onExit();
}

}
