#pragma once

#include <cstdint>

#include "base/math/Mat4.h"
#include "base/Node.h"
#include "base/math/Vec2.h"
#include "base/math/Vec3.h"

namespace ax {

class Camera;
class Scene;

struct Viewport {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Paints the background of a camera's pass; nothing in the client provides one, so the frame's clear stays.
class CameraBackgroundPainter : public Object {
public:
    virtual void paint(Camera* camera) = 0;
};

// How a scene is seen: projection, view (the inverse of the camera's node-to-world transform) and their
// product. While a scene renders, the camera of the current pass is the process-wide visiting camera.
class Camera : public Node {
public:
    // Set up for the director's current projection kind.
    static Camera* create();

    static Camera* getVisitingCamera();
    static void setVisitingCamera(Camera* camera);
    // The running scene's default camera; only valid while a scene runs.
    static Camera* getDefaultCamera();
    static void setDefaultViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    static const Viewport& getDefaultViewport();

    Camera();
    ~Camera() override;

    void initDefault();
    bool initOrthographic(float width, float height, float nearPlane, float farPlane);
    bool initPerspective(float fieldOfView, float aspect, float nearPlane, float farPlane);

    const Mat4& getProjectionMatrix() const { return projection; }
    const Mat4& getViewProjectionMatrix();
    void setAdditionalProjection(const Mat4& matrix);
    virtual void lookAt(const Vec3& target, const Vec3& up);

    // Points with the origin at the bottom left.
    Vec2 projectToWindowPoint(const Vec3& worldPoint);
    Vec3 unproject(const Vec3& windowPoint);
    // Distance in front of the camera of a transform's translation.
    float getDepthInView(const Mat4& transform) const;

    int32_t getOrderKey() const { return 127 * 256 + depth; }
    int8_t getDepth() const { return depth; }
    uint16_t getCameraFlag() const { return cameraFlag; }
    float getFarPlane() const { return farPlane; }
    float getNearPlane() const { return nearPlane; }
    float getFieldOfView() const { return fieldOfView; }
    bool isViewProjectionUpdated() const { return viewProjectionUpdated; }

    void apply();
    void clearBackground();
    virtual void setBackgroundPainter(CameraBackgroundPainter* painter);

    Scene* getSceneOfCamera() const { return scene; }
    void setScene(Scene* newScene);

    void onEnter() override;
    void onExit() override;
    void updateTransform() override;

private:
    friend class Scene;

    void leaveScene();

    Scene* scene = nullptr;
    Mat4 projection;
    Mat4 view;
    Mat4 viewInverse;
    Mat4 viewProjection;
    float fieldOfView = 0.0f;
    float orthoWidth = 0.0f;
    float orthoHeight = 0.0f;
    float nearPlane = -1024.0f;
    float farPlane = 1024.0f;
    bool viewProjectionDirty = true;
    bool viewProjectionUpdated = false;
    // Set when the matrix is rebuilt, taken by the next pass.
    bool viewProjectionChanged = false;
    bool worldKnown = false;
    uint64_t worldGeneration = 0;
    uint16_t cameraFlag = 1;
    int8_t depth = -1;
    float baseEyeZ = 1.0f;
    float zoom = 1.0f;
    float originalFar = 1024.0f;
    float originalNear = 10.0f;
    CameraBackgroundPainter* backgroundPainter = nullptr;
};

}
