#pragma once

#include <string>
#include <vector>

#include "base/Node.h"

namespace ax {

class Camera;
class EventCustom;
class EventListenerCustom;
class Mat4;
class Renderer;

// Root of what the director shows. Owns a default camera (also its child) and renders the tree once
// per visible camera in ascending depth.
class Scene : public Node {
public:
    static Scene* create();

    Scene();
    ~Scene() override;

    std::string getDescription() const override;
    bool init() override;
    void removeAllChildren() override;
    void visitSelf() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    // Renders the tree once per visible camera.
    virtual void render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection);
    // Steps an attached world stepper; none is ever attached.
    void stepWorld(float dt);

    // Sorted by depth first when a camera joined or changed depth; equal depths keep their order of entry.
    const std::vector<Camera*>& getCameras();
    Camera* getDefaultCamera() const { return defaultCamera; }
    void onProjectionChanged(EventCustom* event);

private:
    friend class Camera;

    // Draws once per visible camera, in depth order, with that camera's projection loaded.
    // A template (defined beside its two callers) so the per-frame draw allocates nothing.
    template <typename Draw>
    void drawThroughCameras(const Mat4& additionalTransform, const Mat4* eyeProjection, const Draw& draw);

    std::vector<Camera*> cameras;
    Camera* defaultCamera = nullptr;
    bool camerasOrderDirty = true;
    EventListenerCustom* projectionListener = nullptr;
};

}
