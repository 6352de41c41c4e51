#pragma once

// A strip of rolling hills across the whole zone: ground tiles under hill pieces of random variants with
// accents, built from the sky's generator when it enters the scene.

#include "render/ParallaxSprite.h"

namespace kelvor {

class SkyRenderer;

class SkyRubble : public ParallaxSprite {
public:
    static SkyRubble* create(SkyRenderer* sky, ax::Texture2D* texture);
    void onEnter() override;
    // Builds it now unless entering the scene already did, so the sky's draws come in one order whether
    // the sky is running or not.
    void onAdded();

private:
    explicit SkyRubble(SkyRenderer* sky) : sky(sky) {}
    void build();
    void layTiles(float start, float end);
    void layHills(float start, float end);

    SkyRenderer* sky;
    bool built = false;
};

}
