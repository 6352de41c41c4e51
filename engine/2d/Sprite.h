#pragma once

#include "2d/BlendProtocol.h"
#include "base/Node.h"

namespace ax {

class SpriteFrame;

// A node that shows a sprite frame. Only the frame and the blend function are built yet; textures,
// geometry and drawing come later.
class Sprite : public Node, public BlendProtocol {
public:
    static Sprite* create();

    ~Sprite() override;

    void setBlendFunc(const BlendFunc& newBlendFunc) override { blendFunc = newBlendFunc; }
    const BlendFunc& getBlendFunc() const override { return blendFunc; }

    // Retains the new frame and releases the previous one; null is allowed.
    virtual void setSpriteFrame(SpriteFrame* frame);
    virtual SpriteFrame* getSpriteFrame() const { return spriteFrame; }

protected:
    Sprite() = default;

private:
    SpriteFrame* spriteFrame = nullptr;
    BlendFunc blendFunc = BlendFunc::DISABLE;
};

}
