#pragma once

// A cloud of the sky: a sprite with an empty rectangle whose steam puffs, built from the sky's generator
// when it enters the scene, drift and wobble; it wraps round to the left once it has left the window.

#include "render/ParallaxSprite.h"

namespace kelvor {

class SkyRenderer;

class SkyCloud : public ParallaxSprite {
public:
    static SkyCloud* create(SkyRenderer* sky);
    void onEnter() override;
    // Builds it now unless entering the scene already did, so the sky's draws come in one order whether
    // the sky is running or not.
    void onAdded();
    void updateParallax(float dt) override;

private:
    explicit SkyCloud(SkyRenderer* sky) : sky(sky) {}
    void build();

    SkyRenderer* sky;
    bool built = false;
};

}
