#pragma once

#include <cstdint>
#include <utility>

namespace ax {

// The arrays of ParticleData, plain so that two storages can be swapped as a whole.
struct ParticleArrays {
    float* posx = nullptr;
    float* posy = nullptr;
    float* startPosX = nullptr;
    float* startPosY = nullptr;
    float* colorR = nullptr;
    float* colorG = nullptr;
    float* colorB = nullptr;
    float* colorA = nullptr;
    float* deltaColorR = nullptr;
    float* deltaColorG = nullptr;
    float* deltaColorB = nullptr;
    float* deltaColorA = nullptr;
    // Optional channel: colour shift.
    float* hue = nullptr;
    float* saturation = nullptr;
    float* value = nullptr;
    // Optional channels: fade-in and scale-in.
    float* fadeInElapsed = nullptr;
    float* fadeInLength = nullptr;
    float* scaleInElapsed = nullptr;
    float* scaleInLength = nullptr;
    float* size = nullptr;
    float* deltaSize = nullptr;
    float* rotation = nullptr;
    float* staticRotation = nullptr;
    float* deltaRotation = nullptr;
    float* totalTimeToLive = nullptr;
    float* timeToLive = nullptr;
    // Optional channel: sheet animation.
    float* animCellTimer = nullptr;
    float* animCellLength = nullptr;
    uint16_t* animationId = nullptr;
    uint16_t* animCellIndex = nullptr;
    uint32_t* atlasIndex = nullptr;
    // Gravity mode.
    float* dirX = nullptr;
    float* dirY = nullptr;
    float* radialAccel = nullptr;
    float* tangentialAccel = nullptr;
    // Radius mode: angle and angular speed in radians.
    float* angle = nullptr;
    float* degreesPerSecond = nullptr;
    float* radius = nullptr;
    float* deltaRadius = nullptr;

    uint32_t maxCount = 0;
    bool colorShiftAllocated = false;
    bool fadeInAllocated = false;
    bool scaleInAllocated = false;
    bool animationAllocated = false;
};

// Per-particle storage of an emitter: one plain array per quantity, allocated with the C allocator,
// slot i of each describing particle i. The optional channels' arrays exist only while their channel
// is allocated; nothing in the engine allocates one, so they stay null.
class ParticleData : public ParticleArrays {
public:
    ParticleData() = default;
    ~ParticleData() { release(); }
    ParticleData(const ParticleData&) = delete;
    ParticleData& operator=(const ParticleData&) = delete;

    // False (with whatever was obtained freed) when an array cannot be allocated or the count is
    // negative.
    bool init(int32_t count);
    void release();
    void copyParticle(int32_t destination, int32_t source);
    void swap(ParticleData& other) noexcept { std::swap<ParticleArrays>(*this, other); }

private:
    template <typename Visit>
    void forEachRequiredArray(Visit&& visit);
    template <typename Visit>
    void forEachOptionalArray(Visit&& visit);
};

}
