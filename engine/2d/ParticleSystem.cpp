/*
 * Simulates the emitter's particles in parallel arrays, with the live ones at indices below
 * particleCount. A frame runs through update: emit turns elapsed time into new particles, the live
 * ones age, removeDeadParticles closes the gaps, moveParticles advances the survivors, and
 * updateParticleQuads lets a subclass turn the result into geometry. addParticles fills new slots
 * in a set order, because later spawn steps read values that earlier ones wrote. Nothing can spawn
 * before initWithTotalParticles succeeds, since it provides the storage and its capacity.
 */
#include "2d/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Log.h"
#include "base/math/MathConstants.h"
#include "base/Random.h"
#include "renderer/Texture2D.h"

namespace ax {

namespace {

constexpr float kDegreesToRadians = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadiansToDegrees = 180.0f / std::numbers::pi_v<float>;

// k must lie between 1 and 31: k = 0 would shift a 32-bit value by 32, which is undefined.
uint32_t rotl(uint32_t x, int k)
{
    return (x << k) | (x >> (32 - k));
}

uint64_t splitMix64(uint64_t& state)
{
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

}

ParticleSystem::ParticleSystem()
{
    colorShift.s = 1.0f;
    colorShift.v = 1.0f;
    colorShift.a = 1.0f;
    colorShiftVar.a = 1.0f;
    const auto high = uint64_t(ax::rand());
    const auto low = uint64_t(ax::rand());
    uint64_t seed = (high << 32) + low;
    // The mixing is one-to-one and the two calls see different states, so w1 and w2 cannot both be
    // zero. That matters because nextRandom would return zero for ever from an all-zero state.
    const uint64_t w1 = splitMix64(seed);
    const uint64_t w2 = splitMix64(seed);
    randomState = {uint32_t(w1), uint32_t(w1 >> 32), uint32_t(w2), uint32_t(w2 >> 32)};
}

ParticleSystem::~ParticleSystem()
{
    if (texture)
        texture->release();
}

bool ParticleSystem::init()
{
    return initWithTotalParticles(150);
}

bool ParticleSystem::initWithTotalParticles(int32_t total)
{
    totalParticles = total;
    // Stays zero until the storage exists, so that after a failed init addParticles finds no
    // capacity and spawns nothing.
    allocatedParticles = 0;
    particleCount = 0;
    if (!particleData.init(total)) {
        logWarn("{}Particle system: not enough memory\n");
        particleData.release();
        return false;
    }
    allocatedParticles = total;
    if (batchNode)
        for (int32_t i = 0; i < total; ++i)
            particleData.atlasIndex[i] = uint32_t(i);
    active = true;
    // The modes and flags fall back to these values on every init, so a caller sets its own after
    // this call, not before.
    blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    positionType = PositionType::FREE;
    emitterMode = Mode::GRAVITY;
    autoRemoveOnFinish = false;
    return true;
}

// One step of xoshiro128**, with the result taken before the state advances. The order of the xor
// steps is part of the algorithm; changing it alters the sequences started through setRandomState.
uint32_t ParticleSystem::nextRandom()
{
    auto& s = randomState;
    const uint32_t result = rotl(s[1] * 5, 7) * 9;
    const uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 11);
    return result;
}

float ParticleSystem::random0To1()
{
    // The top 24 bits fit a float exactly, so no rounding can reach 1: the largest value is (2^24
    // - 1) / 2^24.
    return float(nextRandom() >> 8) * 0x1.0p-24f;
}

float ParticleSystem::randomMinus1To1()
{
    return 2.0f * random0To1() - 1.0f;
}

Vec2 ParticleSystem::referencePosition() const
{
    switch (positionType) {
    case PositionType::FREE:
        return convertToWorldSpace(Vec2());
    case PositionType::RELATIVE:
        return getPosition();
    default:
        return {};
    }
}

// Clips the request to the free slots: with a capacity of 100 and 98 live particles, a request for
// 5 spawns 2. If the total was lowered below the live count, n is negative and nothing spawns
// until enough particles have died.
void ParticleSystem::addParticles(int32_t count, int32_t, int32_t)
{
    if (paused)
        return;
    // The base setTotalParticles only stores the total; spawning never reaches past the storage.
    const int32_t capacity = std::min(totalParticles, allocatedParticles);
    const int32_t n = std::min(count, capacity - particleCount);
    if (n <= 0)
        return;
    const int32_t first = particleCount;
    const int32_t end = first + n;
    particleCount = end;

    // Life comes first because the colour, size, spin and radius steps divide by totalTimeToLive.
    // The mode step comes last, since gravity mode may overwrite the rotation that spawnSpins
    // wrote.
    spawnLife(first, end);
    spawnPositions(first, end);
    spawnColors(first, end);
    spawnSizes(first, end);
    spawnSpins(first, end);
    const Vec2 start = referencePosition();
    std::fill(particleData.startPosX + first, particleData.startPosX + end, start.x);
    std::fill(particleData.startPosY + first, particleData.startPosY + end, start.y);
    if (emitterMode == Mode::RADIUS)
        spawnRadiusMode(first, end);
    else
        spawnGravityMode(first, end);
}

void ParticleSystem::spawnLife(int32_t first, int32_t end)
{
    for (int32_t i = first; i < end; ++i) {
        // A variance larger than the life could give a negative time, so it is cut at zero.
        // Dividing by a zero life gives unusable rates, but update removes such a particle before
        // moveParticles would apply them.
        const float l = std::max(0.0f, life + lifeVar * randomMinus1To1());
        particleData.timeToLive[i] = l;
        particleData.totalTimeToLive[i] = l;
    }
}

void ParticleSystem::spawnPositions(int32_t first, int32_t end)
{
    // Here and in the other spawn steps, one property is drawn for the whole range before the
    // next. Merging the loops would hand the same random numbers to different properties.
    for (int32_t i = first; i < end; ++i)
        particleData.posx[i] = sourcePosition.x + posVar.x * randomMinus1To1();
    for (int32_t i = first; i < end; ++i)
        particleData.posy[i] = sourcePosition.y + posVar.y * randomMinus1To1();
}

void ParticleSystem::spawnColors(int32_t first, int32_t end)
{
    ParticleData& d = particleData;
    const auto channel = [&](float* out, float base, float variance) {
        for (int32_t i = first; i < end; ++i)
            out[i] = std::clamp(base + variance * randomMinus1To1(), 0.0f, 1.0f);
    };
    float* const starts[4] = {d.colorR, d.colorG, d.colorB, d.colorA};
    float* const deltas[4] = {d.deltaColorR, d.deltaColorG, d.deltaColorB, d.deltaColorA};
    const float startValues[4] = {startColor.r, startColor.g, startColor.b, startColor.a};
    const float startVars[4] = {startColorVar.r, startColorVar.g, startColorVar.b, startColorVar.a};
    const float endValues[4] = {endColor.r, endColor.g, endColor.b, endColor.a};
    const float endVars[4] = {endColorVar.r, endColorVar.g, endColorVar.b, endColorVar.a};
    for (int c = 0; c < 4; ++c)
        channel(starts[c], startValues[c], startVars[c]);
    // The end values go into the delta arrays first and become changes per second there.
    for (int c = 0; c < 4; ++c)
        channel(deltas[c], endValues[c], endVars[c]);
    // Red going from 0.2 to 0.8 over a life of 3 seconds becomes a change of 0.2 per second.
    for (int c = 0; c < 4; ++c)
        for (int32_t i = first; i < end; ++i)
            deltas[c][i] = (deltas[c][i] - starts[c][i]) / d.totalTimeToLive[i];
}

void ParticleSystem::spawnSizes(int32_t first, int32_t end)
{
    ParticleData& d = particleData;
    for (int32_t i = first; i < end; ++i)
        d.size[i] = std::max(0.0f, startSize + startSizeVar * randomMinus1To1());
    if (endSize == START_SIZE_EQUAL_TO_END_SIZE) {
        std::fill(d.deltaSize + first, d.deltaSize + end, 0.0f);
        return;
    }
    for (int32_t i = first; i < end; ++i) {
        const float target = std::max(0.0f, endSize + endSizeVar * randomMinus1To1());
        d.deltaSize[i] = (target - d.size[i]) / d.totalTimeToLive[i];
    }
}

void ParticleSystem::spawnSpins(int32_t first, int32_t end)
{
    ParticleData& d = particleData;
    for (int32_t i = first; i < end; ++i)
        d.rotation[i] = startSpin + startSpinVar * randomMinus1To1();
    // Angles are not wrapped, so going from 0 to 720 means two full turns over the life.
    for (int32_t i = first; i < end; ++i)
        d.deltaRotation[i] = (endSpin + endSpinVar * randomMinus1To1() - d.rotation[i]) / d.totalTimeToLive[i];
    for (int32_t i = first; i < end; ++i)
        d.staticRotation[i] = spawnAngle + spawnAngleVar * randomMinus1To1();
}

void ParticleSystem::spawnRadiusMode(int32_t first, int32_t end)
{
    ParticleData& d = particleData;
    for (int32_t i = first; i < end; ++i)
        d.radius[i] = startRadius + startRadiusVar * randomMinus1To1();
    for (int32_t i = first; i < end; ++i)
        d.angle[i] = (angle + angleVar * randomMinus1To1()) * kDegreesToRadians;
    // Despite its name the array holds radians per second, matching the angle array that
    // moveParticles adds it to.
    for (int32_t i = first; i < end; ++i)
        d.degreesPerSecond[i] = (rotatePerSecond + rotatePerSecondVar * randomMinus1To1()) * kDegreesToRadians;
    if (endRadius == START_RADIUS_EQUAL_TO_END_RADIUS) {
        std::fill(d.deltaRadius + first, d.deltaRadius + end, 0.0f);
        return;
    }
    for (int32_t i = first; i < end; ++i)
        d.deltaRadius[i] = (endRadius + endRadiusVar * randomMinus1To1() - d.radius[i]) / d.totalTimeToLive[i];
}

void ParticleSystem::spawnGravityMode(int32_t first, int32_t end)
{
    ParticleData& d = particleData;
    for (int32_t i = first; i < end; ++i)
        d.radialAccel[i] = radialAccel + radialAccelVar * randomMinus1To1();
    for (int32_t i = first; i < end; ++i)
        d.tangentialAccel[i] = tangentialAccel + tangentialAccelVar * randomMinus1To1();
    for (int32_t i = first; i < end; ++i) {
        const float a = (angle + angleVar * randomMinus1To1()) * kDegreesToRadians;
        const float v = speed + speedVar * randomMinus1To1();
        d.dirX[i] = std::cos(a) * v;
        d.dirY[i] = std::sin(a) * v;
        // Replaces the start rotation from spawnSpins but keeps its deltaRotation. The sign flips
        // because atan2 counts counter-clockwise and particle rotation clockwise: a particle
        // flying straight up gets -90.
        if (rotationAlongDirection)
            d.rotation[i] = -std::atan2(d.dirY[i], d.dirX[i]) * kRadiansToDegrees;
    }
}

void ParticleSystem::update(float dt)
{
    if (!isVisible())
        return;
    Node::update(dt);
    if (fixedFPS != 0.0f) {
        fixedFPSAccumulator += dt;
        if (fixedFPSAccumulator < 1.0f / fixedFPS) {
            // The simulation waits between fixed steps, but the quads are rebuilt so that they
            // follow an emitter that moved. With fixedFPS 30 and frames of 0.02 s, the first frame
            // waits (0.02 < 0.033) and the second simulates 0.04 s at once.
            updateParticleQuads();
            return;
        }
        dt = fixedFPSAccumulator;
        fixedFPSAccumulator = 0.0f;
    }
    const float step = dt * timeScale;
    // A rate of zero or below emits nothing and lets no time pass towards the duration.
    if (active && emissionRate > 0.0f)
        emit(step);
    for (int32_t i = 0; i < particleCount; ++i)
        particleData.timeToLive[i] -= step;
    // False means the emitter has just left its parent, so the frame ends here.
    if (!removeDeadParticles())
        return;
    moveParticles(step);
    updateParticleQuads();
    if (isVisible() && !batchNode)
        postStep();
}

// Carries unused time over to the next frame: at 10 per second and a step of 0.25 s, 2.5 particles
// are due, so 2 spawn and 0.05 s stays in emitCounter. The counter is charged even while
// addParticles is paused, and it does not grow while the emitter is full, so neither case ends in
// a burst.
void ParticleSystem::emit(float step)
{
    const float interval = 1.0f / emissionRate;
    if (particleCount < totalParticles)
        emitCounter = std::max(0.0f, emitCounter + step);
    const float room = float(std::max(0, totalParticles - particleCount));
    // Limited to the free room while still a float, because converting a float too large for
    // int32_t is undefined.
    const float wanted = std::min(emitCounter / interval, room);
    const int32_t n = wanted >= 1.0f ? int32_t(wanted) : 0;
    addParticles(n);
    emitCounter -= interval * float(n);
    elapsed = std::max(0.0f, elapsed + step);
    if (duration != DURATION_INFINITY && elapsed > duration)
        stop();
}

// Fills each hole from the end, so particle order is not kept. With remaining lives of 1, 0, 2, 0,
// slot 1 is dead: the dead slot 3 is dropped first, slot 2 is copied into slot 1, and two
// particles remain. The copied particle is known to be alive, so slot i needs no second look.
bool ParticleSystem::removeDeadParticles()
{
    const float* timeToLive = particleData.timeToLive;
    for (int32_t i = 0; i < particleCount; ++i) {
        if (timeToLive[i] > 0.0f)
            continue;
        while (particleCount - 1 > i && timeToLive[particleCount - 1] <= 0.0f)
            --particleCount;
        if (particleCount - 1 > i)
            particleData.copyParticle(i, particleCount - 1);
        --particleCount;
        if (particleCount == 0 && autoRemoveOnFinish) {
            unscheduleUpdate();
            // The parent's reference may be the last; this call still runs on the node.
            retain();
            autorelease();
            if (Node* parentNode = getParent())
                parentNode->removeChild(this, true);
            return false;
        }
    }
    return true;
}

void ParticleSystem::moveParticles(float step)
{
    ParticleData& d = particleData;
    if (emitterMode == Mode::RADIUS) {
        for (int32_t i = 0; i < particleCount; ++i) {
            d.angle[i] += step * d.degreesPerSecond[i];
            d.radius[i] += step * d.deltaRadius[i];
            // The minus signs put angle 0 to the left of the node's origin. The position from
            // spawnPositions is overwritten here, so sourcePosition has no lasting effect in this
            // mode.
            d.posx[i] = -std::cos(d.angle[i]) * d.radius[i];
            d.posy[i] = -std::sin(d.angle[i]) * d.radius[i];
        }
    } else {
        for (int32_t i = 0; i < particleCount; ++i) {
            const float x = d.posx[i];
            const float y = d.posy[i];
            Vec2 radial;
            const float length = std::sqrt(x * x + y * y);
            // At the centre there is no outward direction; radial stays zero there, which leaves
            // gravity alone to act and avoids dividing by zero.
            if ((x != 0.0f || y != 0.0f) && length >= kMathTolerance)
                radial = Vec2(x, y) / length;
            const Vec2 tangential(-radial.y, radial.x);
            const Vec2 acceleration = radial * d.radialAccel[i] + tangential * d.tangentialAccel[i] + gravity;
            d.dirX[i] += acceleration.x * step;
            d.dirY[i] += acceleration.y * step;
            d.posx[i] += d.dirX[i] * step;
            d.posy[i] += d.dirY[i] * step;
        }
    }
    for (int32_t i = 0; i < particleCount; ++i) {
        d.colorR[i] += step * d.deltaColorR[i];
        d.colorG[i] += step * d.deltaColorG[i];
        d.colorB[i] += step * d.deltaColorB[i];
        d.colorA[i] += step * d.deltaColorA[i];
        d.size[i] = std::max(0.0f, d.size[i] + step * d.deltaSize[i]);
        d.rotation[i] += step * d.deltaRotation[i];
    }
}

void ParticleSystem::resetSystem()
{
    active = true;
    elapsed = 0.0f;
    particleCount = 0;
}

void ParticleSystem::stop()
{
    active = false;
    elapsed = duration;
    emitCounter = 0.0f;
}

void ParticleSystem::onEnter()
{
    Node::onEnter();
    scheduleUpdateWithPriority(1);
}

void ParticleSystem::onExit()
{
    unscheduleUpdate();
    Node::onExit();
}

void ParticleSystem::setBlendFunc(const BlendFunc& blend)
{
    if (blend == blendFunc)
        return;
    blendFunc = blend;
    updateBlendFunc();
}

void ParticleSystem::setTexture(Texture2D* newTexture)
{
    if (newTexture == texture)
        return;
    if (newTexture)
        newTexture->retain();
    if (texture)
        texture->release();
    texture = newTexture;
    updateBlendFunc();
}

bool ParticleSystem::isBlendAdditive() const
{
    return blendFunc == BlendFunc::ADDITIVE;
}

void ParticleSystem::setBlendAdditive(bool additive)
{
    if (additive)
        blendFunc = BlendFunc::ADDITIVE;
    else if (!texture || texture->hasPremultipliedAlpha())
        blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    else
        blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

// Keeps the premultiplied function only for a texture with premultiplied alpha, and then has the
// particle colours multiplied by alpha as well. Other functions, such as additive, leave the
// colours unmultiplied. Without a texture nothing is decided until setTexture calls this again.
void ParticleSystem::updateBlendFunc()
{
    if (!texture)
        return;
    colorPremultiplied = false;
    if (blendFunc != BlendFunc::ALPHA_PREMULTIPLIED)
        return;
    if (texture->hasPremultipliedAlpha())
        colorPremultiplied = true;
    else
        blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

void ParticleSystem::setBatchNode(Node* node)
{
    if (node == batchNode)
        return;
    batchNode = node;
    if (!batchNode)
        return;
    const int32_t slots = std::min(totalParticles, allocatedParticles);
    for (int32_t i = 0; i < slots; ++i)
        particleData.atlasIndex[i] = uint32_t(i);
}

}
