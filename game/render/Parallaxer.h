#pragma once

// The base of the backdrops behind the world: a full-window two-colour gradient and layers of parallax
// sprites that follow the world camera more slowly the farther back they are. The world renderer writes
// the camera and zoom and calls update every frame, visible or not; the scheduler does not.

#include "base/Node.h"

namespace ax {
class EventListenerCustom;
class LayerGradient;
}

namespace kelvor {

class Parallaxer : public ax::Node {
public:
    ~Parallaxer() override;

    bool init() override;
    void onEnter() override;
    void update(float dt) override;

    virtual void rebuild();
    virtual void clear();
    virtual void updateSprites(float dt);
    virtual void updateColors(float dt);

    ax::LayerGradient* getGradient() const { return gradient; }
    const ax::Vec2& getCameraPosition() const { return cameraPosition; }
    void setCameraPosition(const ax::Vec2& position) { cameraPosition = position; }
    float getZoom() const { return zoom; }
    void setZoom(float value) { zoom = value; }

protected:
    Parallaxer() = default;

    ax::LayerGradient* gradient = nullptr;
    ax::Vec2 cameraPosition;
    float zoom = 1.0f;

private:
    void fitWindow();

    ax::EventListenerCustom* resizeListener = nullptr;
};

}
