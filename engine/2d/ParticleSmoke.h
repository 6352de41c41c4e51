#pragma once

#include <cstdint>

#include "2d/ParticleSystemQuad.h"

namespace ax {

class Texture2D;

// The one emitter preset: grey smoke rising slowly from a band at the bottom centre of the window,
// with a built-in soft round texture.
class ParticleSmoke : public ParticleSystemQuad {
public:
    static ParticleSmoke* createWithTotalParticles(int32_t total);

    bool init() override { return initWithTotalParticles(200); }
    bool initWithTotalParticles(int32_t total) override;

    // The soft glow every smoke emitter shares through the texture cache; null when it cannot be made.
    static Texture2D* getDefaultParticleTexture();

protected:
    ParticleSmoke() = default;
};

}
