/*
 * Turns the simulated particles into textured quads and submits them as one draw command. Quad i
 * belongs to particle slot i, so the quad array has to be as large as the particle storage, and
 * initWithTotalParticles and setTotalParticles size the two together. Texture coordinates are
 * written when the texture, its rectangle or the capacity changes, while updateParticleQuads
 * rewrites corners and colours from the current particle data. draw then sends the first
 * particleCount quads.
 */
#include "2d/ParticleSystemQuad.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include <fmt/format.h>

#include "base/Director.h"
#include "base/Log.h"
#include "base/math/Vec3.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"

namespace ax {

namespace {

// Each channel × 255 truncated; particle colours are not clamped while they change, so out-of-range
// channels saturate instead of wrapping.
uint8_t channelByte(float channel)
{
    const float scaled = channel * 255.0f;
    // Written as a negated test so that NaN also ends up as 0; converting NaN to an integer is
    // undefined.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

float ratio(float value, float total)
{
    return total > 0.0f ? value / total : 0.0f;
}

// Asks for at least one quad, because calloc may return null for a size of zero and the callers
// take null as failure. The memory must go back through std::free.
TexturedQuad* allocateQuads(int32_t count)
{
    return static_cast<TexturedQuad*>(std::calloc(size_t(std::max(count, 1)), sizeof(TexturedQuad)));
}

}

ParticleSystemQuad::ParticleSystemQuad()
{
    backend::Program* program = backend::Program::getBuiltinProgram(backend::ProgramType::POSITION_TEXTURE_COLOR);
    if (!program) {
        logError("{}[ParticleSystemQuad] the device gave no program; the particles are not drawn\n");
        return;
    }
    auto* state = new backend::ProgramState(program);
    quadCommand.getPipelineDescriptor().programState = state;
    mvpMatrixLocation = state->getUniformLocation("u_MVPMatrix");
}

ParticleSystemQuad::~ParticleSystemQuad()
{
    std::free(quads);
    // A reference to the descriptor's own pointer, so that setting it to null below also clears
    // the command, which still exists after this body.
    backend::ProgramState*& state = quadCommand.getPipelineDescriptor().programState;
    if (state)
        state->release();
    state = nullptr;
}

std::string ParticleSystemQuad::getDescription() const
{
    return fmt::format("<ParticleSystemQuad | Tag = {}, Total Particles = {}>", getTag(), totalParticles);
}

bool ParticleSystemQuad::initWithTotalParticles(int32_t total)
{
    if (!ParticleSystem::initWithTotalParticles(total))
        return false;
    std::free(quads);
    // New quads have zeroed texture coordinates, and initTexCoordsWithRect does nothing without
    // quads, so the texture is to be set after this call.
    quads = allocateQuads(total);
    if (!quads) {
        logWarn("{}engine: Particle system: not enough memory\n");
        return false;
    }
    return true;
}

void ParticleSystemQuad::setTotalParticles(int32_t total)
{
    total = std::clamp(total, 0, kMaxParticles);
    if (total <= allocatedParticles) {
        totalParticles = total;
    } else {
        // Both arrays are made before either is replaced, so a failure keeps the old capacity.
        ParticleData storage;
        if (!storage.init(total)) {
            logWarn("{}Particle system: not enough memory\n");
            return;
        }
        TexturedQuad* newQuads = allocateQuads(total);
        if (!newQuads) {
            logWarn("{}Particle system: out of memory\n");
            return;
        }
        particleData.swap(storage);
        std::free(quads);
        quads = newQuads;
        allocatedParticles = totalParticles = total;
        if (getBatchNode())
            for (int32_t i = 0; i < total; ++i)
                particleData.atlasIndex[i] = uint32_t(i);
        if (texture)
            initTexCoordsWithRect(Rect(Vec2(), texture->getContentSize()));
    }
    // Sets the rate that keeps the emitter just full: 200 particles with a life of 4 seconds give
    // 50 per second. This replaces a rate set earlier and uses the life as it is now. The reset is
    // needed after growing, because particleCount still counts particles that the new storage does
    // not hold.
    setEmissionRate(float(totalParticles) / getLife());
    resetSystem();
}

void ParticleSystemQuad::setTexture(Texture2D* newTexture)
{
    setTextureWithRect(newTexture, Rect(Vec2(), newTexture ? newTexture->getContentSize() : Size()));
}

void ParticleSystemQuad::setTextureWithRect(Texture2D* newTexture, const Rect& rect)
{
    // Two texture objects can share one backend texture; then the current object and the blend
    // setup stay, and only the rectangle changes.
    if (texture && newTexture && texture->getBackendTexture() == newTexture->getBackendTexture()) {
        initTexCoordsWithRect(rect);
        return;
    }
    ParticleSystem::setTexture(newTexture);
    if (newTexture && quadCommand.getPipelineDescriptor().programState)
        quadCommand.getPipelineDescriptor().programState->setTexture(newTexture->getBackendTexture());
    initTexCoordsWithRect(rect);
}

// The rectangle is in points and the texture size in pixels, hence the scale factor: at a factor
// of 2, a width of 32 on a texture 128 pixels wide covers 64 / 128, so right is left + 0.5.
void ParticleSystemQuad::initTexCoordsWithRect(const Rect& rect)
{
    if (!quads)
        return;
    const float scale = Director::getInstance()->getContentScaleFactor();
    const float x = rect.origin.x * scale;
    const float y = rect.origin.y * scale;
    const float width = rect.size.width * scale;
    const float height = rect.size.height * scale;
    float textureWidth = rect.size.width;
    float textureHeight = rect.size.height;
    if (texture) {
        textureWidth = float(texture->getPixelsWide());
        textureHeight = float(texture->getPixelsHigh());
    }
    const float left = ratio(x, textureWidth);
    const float right = left + ratio(width, textureWidth);
    // v grows downwards in the image.
    const float top = ratio(y, textureHeight);
    const float bottom = top + ratio(height, textureHeight);
    const int32_t slots = std::min(totalParticles, allocatedParticles);
    for (int32_t i = 0; i < slots; ++i) {
        quads[i].tl.texCoord = {left, top};
        quads[i].bl.texCoord = {left, bottom};
        quads[i].tr.texCoord = {right, top};
        quads[i].br.texCoord = {right, bottom};
    }
}

void ParticleSystemQuad::updateParticleQuads()
{
    if (particleCount <= 0)
        return;
    const ParticleData& d = particleData;
    const Vec2 reference = referencePosition();
    Mat4 worldToNode;
    Vec3 referenceInNode;
    // The emitter's movement since birth is taken off the particle's position. If a RELATIVE
    // particle was born with the emitter at x = 100 and the emitter is now at 130, the centre
    // shifts by -30 and the particle appears to stay put. FREE measures that movement in the
    // node's own space, so its rotation and scale are accounted for. GROUPED gets no correction
    // and moves along.
    if (positionType == PositionType::FREE) {
        worldToNode = getTransformFromWorld();
        worldToNode.transformVector(reference.x, reference.y, 0.0f, 1.0f, &referenceInNode);
    }
    for (int32_t i = 0; i < particleCount; ++i) {
        Vec2 center(d.posx[i], d.posy[i]);
        if (positionType == PositionType::FREE) {
            Vec3 birth;
            worldToNode.transformVector(d.startPosX[i], d.startPosY[i], 0.0f, 1.0f, &birth);
            center -= Vec2(referenceInNode.x - birth.x, referenceInNode.y - birth.y);
        } else if (positionType == PositionType::RELATIVE) {
            center -= reference - Vec2(d.startPosX[i], d.startPosY[i]);
        }

        // Positive rotations turn the quad clockwise.
        const float half = d.size[i] * 0.5f;
        const float theta = -(d.rotation[i] + d.staticRotation[i]) * std::numbers::pi_v<float> / 180.0f;
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        const auto corner = [&](TexturedVertex& vertex, float dx, float dy) {
            vertex.position.x = center.x + dx * c - dy * s;
            vertex.position.y = center.y + dx * s + dy * c;
        };
        TexturedQuad& quad = quads[i];
        corner(quad.tl, -half, half);
        corner(quad.bl, -half, -half);
        corner(quad.tr, half, half);
        corner(quad.br, half, -half);

        const float alpha = d.colorA[i];
        // Premultiplied blending expects colour already scaled by alpha: red 1 with alpha 0.5 is
        // stored as 127, with an alpha byte of 127.
        const float premultiply = isColorPremultiplied() ? alpha : 1.0f;
        const Color4B color(channelByte(d.colorR[i] * premultiply), channelByte(d.colorG[i] * premultiply),
                            channelByte(d.colorB[i] * premultiply), channelByte(alpha));
        quad.tl.color = quad.bl.color = quad.tr.color = quad.br.color = color;
    }
}

void ParticleSystemQuad::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (particleCount < 1 || !quadCommand.getPipelineDescriptor().programState)
        return;
    const Mat4& projection = Director::getInstance()->getMatrix(Director::MatrixStackType::PROJECTION);
    // The uniform carries the projection alone; the node's transform travels separately with the
    // command.
    quadCommand.getPipelineDescriptor().programState->setUniform(mvpMatrixLocation, projection.m,
                                                                  sizeof(projection.m));
    quadCommand.init(getGlobalZOrder(), texture, blendFunc, quads, size_t(particleCount), transform, flags);
    renderer->addCommand(&quadCommand);
}

}
