/*
 * Allocates, frees and copies the per-particle arrays. Two visitors list the arrays, and every
 * operation runs through them, so an array missing from its list would be neither allocated, freed
 * nor copied.
 */
#include "2d/ParticleData.h"

#include <cstdlib>
#include <type_traits>

namespace ax {

// Passes each pointer by reference, so a visitor can replace it. The atlas index is visited apart
// because its element type is not float; visitors must accept both.
template <typename Visit>
void ParticleData::forEachRequiredArray(Visit&& visit)
{
    for (float** array : {&posx, &posy, &startPosX, &startPosY, &colorR, &colorG, &colorB, &colorA, &deltaColorR,
                          &deltaColorG, &deltaColorB, &deltaColorA, &size, &deltaSize, &rotation, &staticRotation,
                          &deltaRotation, &totalTimeToLive, &timeToLive, &dirX, &dirY, &radialAccel,
                          &tangentialAccel, &angle, &degreesPerSecond, &radius, &deltaRadius})
        visit(*array);
    visit(atlasIndex);
}

template <typename Visit>
void ParticleData::forEachOptionalArray(Visit&& visit)
{
    if (colorShiftAllocated)
        for (float** array : {&hue, &saturation, &value})
            visit(*array);
    if (fadeInAllocated)
        for (float** array : {&fadeInElapsed, &fadeInLength})
            visit(*array);
    if (scaleInAllocated)
        for (float** array : {&scaleInElapsed, &scaleInLength})
            visit(*array);
    if (animationAllocated) {
        for (float** array : {&animCellTimer, &animCellLength})
            visit(*array);
        visit(animationId);
        visit(animCellIndex);
    }
}

bool ParticleData::init(int32_t count)
{
    // Runs before the count check, so a repeated init leaks nothing and a negative count leaves
    // the storage empty.
    release();
    if (count < 0)
        return false;
    maxCount = uint32_t(count);
    bool complete = true;
    // At least one element, so that an emitter of no particles still owns its arrays.
    const size_t elements = count > 0 ? size_t(count) : 1;
    forEachRequiredArray([&](auto*& array) {
        using Element = std::remove_reference_t<decltype(*array)>;
        // Zero-filled. A count of 0 allocates one element while maxCount stays 0.
        array = static_cast<Element*>(std::calloc(elements, sizeof(Element)));
        // One failure does not stop the loop; release() then frees the rest, as freeing null is
        // harmless.
        complete = complete && array;
    });
    if (!complete)
        release();
    return complete;
}

void ParticleData::release()
{
    const auto freeArray = [](auto*& array) {
        std::free(array);
        array = nullptr;
    };
    forEachRequiredArray(freeArray);
    forEachOptionalArray(freeArray);
    // Cleared after the optional visit, which reads these flags to find what to free.
    colorShiftAllocated = fadeInAllocated = scaleInAllocated = animationAllocated = false;
    maxCount = 0;
}

// Overwrites one slot with another in every allocated array. Neither index is checked, so both
// must lie within the allocated count.
void ParticleData::copyParticle(int32_t destination, int32_t source)
{
    const auto copy = [&](auto*& array) { array[destination] = array[source]; };
    forEachRequiredArray(copy);
    forEachOptionalArray(copy);
}

}
