#pragma once

// A distant mountain of the sky: pieces of a background variant laid left to right, picked from the sky's
// generator when it enters the scene.

#include <vector>

#include "render/ParallaxSprite.h"

namespace kelvor {

class SkyRenderer;

class SkyMountain : public ParallaxSprite {
public:
    static SkyMountain* create(SkyRenderer* sky, ax::Texture2D* texture);
    void onEnter() override;
    // Builds it now unless entering the scene already did, so the sky's draws come in one order whether
    // the sky is running or not.
    void onAdded();

private:
    explicit SkyMountain(SkyRenderer* sky) : sky(sky) {}
    void build();
    // Returns the tallest piece's height.
    float layOut(const std::vector<ax::SpriteFrame*>& pieces);

    SkyRenderer* sky;
    bool built = false;
};

}
