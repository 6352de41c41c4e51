#pragma once

#include "base/Node.h"

namespace ax {

class Mat4;
class Renderer;

// Root of what the director shows. Cameras and rendering through them are not built yet.
class Scene : public Node {
public:
    static Scene* create();

    virtual bool init() { return true; }
    // Renders the tree once per visible camera.
    virtual void render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection);
    // Steps an attached world stepper; none is ever attached.
    void stepWorld(float dt);
};

}
