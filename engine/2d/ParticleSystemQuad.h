#pragma once

#include <cstdint>
#include <string>

#include "2d/ParticleSystem.h"
#include "base/math/Rect.h"
#include "base/TexturedVertex.h"
#include "renderer/commands/QuadCommand.h"
#include "renderer/backend/Types.h"

namespace ax {

// The drawable emitter: one textured quad per particle slot, rewritten for the live particles after
// every simulation step and drawn as one quad command.
class ParticleSystemQuad : public ParticleSystem {
public:
    // The most particles one emitter holds.
    static constexpr int32_t kMaxParticles = 10000;

    ~ParticleSystemQuad() override;

    std::string getDescription() const override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    bool initWithTotalParticles(int32_t total) override;
    // Resizes the storage and the quads, both or neither; every particle vanishes.
    void setTotalParticles(int32_t total) override;
    // A null texture is accepted; the particles then draw untextured.
    void setTexture(Texture2D* newTexture) override;
    void setTextureWithRect(Texture2D* newTexture, const Rect& rect);
    void initTexCoordsWithRect(const Rect& rect);

    const TexturedQuad* getQuads() const { return quads; }
    QuadCommand& getQuadCommand() { return quadCommand; }

protected:
    ParticleSystemQuad();

    void updateParticleQuads() override;

private:
    TexturedQuad* quads = nullptr;
    QuadCommand quadCommand;
    backend::UniformLocation mvpMatrixLocation;
};

}
