/*
 * Runs the zone's frame: it finds the chunks the view lacks, asks for them, and holds back the
 * simulation until the visible ones are complete. After that, update passes through queued block
 * physics, entities, input, the player and rendering to fixed physics steps, then weather,
 * precipitation and sound. The order matters, since the later stages read what earlier ones store:
 * updateWeather sets the precipitation that the drops and the ambience use. Requests, release
 * reports, drops and ambient sounds each keep their own time stamp, so their pace does not depend
 * on the frame rate alone.
 */
#include "world/WorldZone.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/Log.h"
#include "base/math/MathUtil.h"
#include "gui/DefaultInputManager.h"
#include "render/Debris.h"
#include "render/SceneRenderer.h"
#include "render/WorldRenderer.h"
#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"
#include "world/BaseBlock.h"
#include "world/Entity.h"
#include "world/MetaBlock.h"
#include "world/Player.h"
#include "world/WorldChunk.h"
#include "world/definitions/Emitter.h"
#include "world/definitions/MutableEmitter.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

// Time not yet spent on physics steps. It is one variable for all zones, not a member, so it
// outlives a zone unless setPhysicsAccumulator changes it.
double physicsAccumulator = 0.0;
constexpr uint8_t kRequestChunksMessage = 16;
constexpr uint8_t kReleasedChunksMessage = 25;

void smoothTowards(float& value, float target, float dt, float speed)
{
    // Without a speed the value takes its target at once, also on a frame of no time.
    if (speed <= 0.0f) {
        value = target;
        return;
    }
    ax::smoothApproach(&value, target, dt, speed);
}

}

double WorldZone::getPhysicsAccumulator()
{
    return physicsAccumulator;
}

void WorldZone::setPhysicsAccumulator(double seconds)
{
    physicsAccumulator = seconds;
}

void WorldZone::update(float dt)
{
    Node::update(dt);
    if (state != ACTIVE)
        return;
    // While the player moves to another zone the view stays as it was under the reconnect overlay.
    if (const Player* player = Player::getCurrent(); player && (player->isChangingZone() || player->isTeleporting()))
        return;
    // A zone entered before any zone section arrived has no chunks to wait for or to step.
    if (chunkWidth == 0)
        return;
    // Rises from 0 to 1 over the first half of the day and falls back over the second: 0.25 gives
    // 0.5, 0.5 gives 1 and 0.75 gives 0.5 again.
    daylight = timeOfDay < 0.5f ? 2.0f * timeOfDay : 1.0f - 2.0f * (timeOfDay - 0.5f);
    const ax::Rect view = visibleBlockRect();
    std::vector<int32_t>& missing = missingChunks;
    missing.clear();
    collectMissingChunks(view, missing, false);
    // Missing visible chunks start the wait. The first frame without any ends it and notes the
    // time, and only the frames after that look for chunks to prefetch, so prefetching never
    // brings up the indicator.
    if (!missing.empty()) {
        waitingForChunks = true;
        if (sceneRenderer)
            sceneRenderer->showLoadingIndicator();
        spinnerShown = true;
    } else if (spinnerShown) {
        loadingFinishedTime = now();
        spinnerShown = false;
        waitingForChunks = false;
    } else {
        collectMissingChunks(view, missing, true);
    }
    // Has to come before the return below: while the zone waits, this call is what asks for the
    // chunks that end the wait.
    requestChunks(missing);
    if (waitingForChunks)
        return;
    reportReleasedChunks();
    workPhysicsQueue();
    findNearestDamagingField();
    updateEntities(dt);
    if (sceneRenderer)
        sceneRenderer->hideLoadingIndicator();
    if (manager)
        manager->hideOverlay();
    if (manager && manager->getInputManager())
        manager->getInputManager()->handleInput(dt);
    if (Player* player = Player::getCurrent())
        player->update(dt);
    if (sceneRenderer)
        sceneRenderer->update(dt);
    stepPhysics(dt);
    updateWeather(dt);
    spawnPrecipitation(view);
    updateAmbience();
    playAmbientSound();
}

// The edges are cell positions and the far ones are included: in a zone 100 blocks wide, a view
// from -3 to 40 gives left 0 and width 40. Width and height must be at least 1, or std::clamp gets
// a lower bound above its upper one.
ax::Rect WorldZone::visibleBlockRect() const
{
    const ax::Vec2 topLeft = getTopLeftVisibleBlock();
    const ax::Vec2 bottomRight = getBottomRightVisibleBlock();
    auto column = [this](float value) { return std::clamp(value, 0.0f, float(width - 1)); };
    auto row = [this](float value) { return std::clamp(value, 0.0f, float(height - 1)); };
    const float left = column(topLeft.x);
    const float top = row(topLeft.y);
    return ax::Rect(left, top, column(bottomRight.x) - left, row(bottomRight.y) - top);
}

void WorldZone::collectMissingChunks(const ax::Rect& view, std::vector<int32_t>& missing, bool prefetch) const
{
    auto note = [&](int32_t column, int32_t row) {
        // Chunks are numbered row by row. With chunks of 20 by 20 and 10 across, cell (45, 30)
        // lies in chunk 2 + 1 * 10 = 12.
        const int32_t index = column / chunkWidth + (row / chunkHeight) * chunksAcross;
        // A chunk that block data filled only in part still holds cells of its last place.
        const auto found = chunkIndex.find(index);
        const bool loaded = found != chunkIndex.end() && found->second->isComplete();
        // Prefetch positions can fall into the same chunk twice, so an index already in the list
        // is not added again.
        if (!loaded && std::find(missing.begin(), missing.end(), index) == missing.end())
            missing.push_back(index);
    };
    const auto left = int32_t(view.getMinX());
    const auto top = int32_t(view.getMinY());
    const auto right = int32_t(view.getMaxX());
    const auto bottom = int32_t(view.getMaxY());
    if (!prefetch) {
        // Every cell of a chunk gives the same index, so one cell per chunk row and column is enough.
        for (int32_t row = top; row <= bottom; row = (row / chunkHeight + 1) * chunkHeight)
            for (int32_t column = left; column <= right; column = (column / chunkWidth + 1) * chunkWidth)
                note(column, row);
        return;
    }
    // Steps of a chunk from the margin's start, and the margin's end itself, which a step can jump over.
    auto eachPosition = [](int32_t start, int32_t end, int32_t step, auto&& visit) {
        // From -10 to 45 in steps of 20 this visits -10, 10 and 30; without the final visit to 45,
        // the chunk that begins at 40 would be missed.
        for (int32_t value = start; value < end; value += step)
            visit(value);
        visit(end);
    };
    eachPosition(top - kPrefetchMargin, bottom + kPrefetchMargin, chunkHeight, [&](int32_t row) {
        eachPosition(left - kPrefetchMargin, right + kPrefetchMargin, chunkWidth, [&](int32_t column) {
            // Must be tested before the division in note, which rounds towards zero: column -5
            // would otherwise count as part of chunk column 0.
            if (column >= 0 && row >= 0 && column < width && row < height)
                note(column, row);
        });
    });
}

// Sends at most one message per kRequestInterval and asks for a chunk again only once its earlier
// request has timed out.
void WorldZone::requestChunks(const std::vector<int32_t>& missing)
{
    const double time = now();
    if (missing.empty() || time < lastRequestTime + kRequestInterval)
        return;
    std::vector<int32_t> dropped;
    for (auto request = pendingRequests.begin(); request != pendingRequests.end();) {
        // Expired requests are erased before the new list is built, so a chunk that is still
        // missing is asked for again in this same call.
        if (request->second + kRequestTimeout <= time) {
            dropped.push_back(request->first);
            request = pendingRequests.erase(request);
        } else {
            ++request;
        }
    }
    if (!dropped.empty())
        ax::logWarn("{}[WorldZone] Giving up on waiting for pending chunks {}\n", fmt::join(dropped, ", "));
    ax::ValueVector requests;
    for (int32_t index : missing) {
        // emplace fails for a chunk already pending, which keeps its first time stamp; renewing it
        // on each call would put off the timeout for ever.
        if (!pendingRequests.emplace(index, time).second)
            continue;
        requests.emplace_back(index);
    }
    // Returning here leaves lastRequestTime alone, so a chunk that turns up missing on the next
    // frame need not wait out another interval.
    if (requests.empty())
        return;
    // The message has one argument, which is itself the list of indexes.
    send(kRequestChunksMessage, ax::ValueVector{ax::Value(std::move(requests))});
    lastRequestTime = time;
}

void WorldZone::reportReleasedChunks()
{
    const double time = now();
    // Indexes gather until the interval has passed and then go out in one message. While the zone
    // waits for chunks this is not reached and they keep gathering.
    if (releasedIndexes.empty() || time < lastReleaseTime + kReleaseInterval)
        return;
    ax::ValueVector released;
    released.reserve(releasedIndexes.size());
    for (int32_t index : releasedIndexes)
        released.emplace_back(index);
    releasedIndexes.clear();
    send(kReleasedChunksMessage, ax::ValueVector{ax::Value(std::move(released))});
    lastReleaseTime = time;
}

// Works from the back of the queue until it is empty or the time budget is spent; the rest stays
// for later frames. The clock is read between blocks, so one slow block can overrun the budget.
void WorldZone::workPhysicsQueue()
{
    const double start = now();
    while (!physicsQueue.empty() && now() < start + kPhysicsBudget) {
        BaseBlock* block = physicsQueue.back();
        // Holds the block through its update, since it leaves the queue before that.
        block->retain();
        // Erased before the update, because updatePhysics might queue more blocks and the last
        // place would then no longer be this one.
        physicsQueue.erase(physicsQueue.size() - 1);
        block->updatePhysics();
        block->release();
    }
}

void WorldZone::findNearestDamagingField()
{
    // Cleared first, so that without a player or a damaging field the result is null and not last
    // frame's field.
    nearestDamagingField = nullptr;
    const Player* player = Player::getCurrent();
    if (!player)
        return;
    const ax::Vec2 under = player->getBlockUnderBody();
    float nearest = 0.0f;
    for (const auto& [index, meta] : forceFields) {
        if (!meta->getItem() || meta->getItem()->fieldDamageType == DamageType::None)
            continue;
        const float distance = ax_util::distance(under.x, under.y, float(meta->getX()), float(meta->getY()));
        // The first match is taken whatever its distance, as `nearest` means nothing before it. On
        // a tie the field visited first stays.
        if (!nearestDamagingField || distance < nearest) {
            nearestDamagingField = meta;
            nearest = distance;
        }
    }
}

void WorldZone::updateEntities(float dt)
{
    // An update must not add or remove tracked entities, since that can invalidate the iterators
    // of this loop. Untracked entities are not in the map and get no update here.
    for (const auto& [id, entity] : entities)
        entity->update(dt);
}

// Splits frame time into equal steps and carries the rest over: with a step of 0.02, 0.01 left
// over plus a frame of 0.045 makes two steps and leaves 0.015. The step must be above zero, or
// fmod would put NaN into the accumulator.
void WorldZone::stepPhysics(float dt)
{
    double seconds = physicsAccumulator + dt;
    const double step = fixedStep;
    Player* player = Player::getCurrent();
    for (int32_t steps = 0; seconds >= step; ++steps) {
        // After a long frame the whole steps beyond the bound are dropped and only the fraction is
        // kept, so 0.13 left at a step of 0.02 becomes 0.01. Otherwise slow frames would pile up
        // ever more steps.
        if (steps == kMaxPhysicsSteps) {
            seconds = std::fmod(seconds, step);
            break;
        }
        if (space)
            space->step(fixedStep);
        if (player)
            player->afterPhysicsStep();
        seconds -= step;
    }
    physicsAccumulator = seconds;
}

void WorldZone::updateWeather(float dt)
{
    // Positions 0, 3, 4 and 5 are read below, so a shorter list, also the empty one before any
    // status came, changes nothing.
    if (weather.size() < 6)
        return;
    // The first usable list is taken over at once through speed 0, so the zone does not open by
    // fading in from its starting values. Entries come in ten-thousandths: 2500 is 0.25.
    const float speed = weatherInitialised ? 10.0f : 0.0f;
    const float targetTime = weather[0].asFloat() / 10000.0f;
    // The day wraps forwards: a smaller time is the next day's start, taken at once.
    if (targetTime < timeOfDay)
        timeOfDay = targetTime;
    else
        smoothTowards(timeOfDay, targetTime, dt, speed);
    smoothTowards(precipitation, weather[4].asFloat() / 10000.0f, dt, speed);
    smoothTowards(acidity, weather[5].asFloat() / 10000.0f, dt, speed);
    smoothTowards(weatherValue3, weather[3].asFloat() / 10000.0f, dt, speed);
    weatherInitialised = true;
}

ax::Vec2 WorldZone::playerVelocity() const
{
    const Player* player = Player::getCurrent();
    const Physical* body = player ? player->getPhysical() : nullptr;
    const cpVect velocity = body ? body->getVelocity() : cpvzero;
    return ax::Vec2(float(velocity.x), float(velocity.y));
}

void WorldZone::spawnPrecipitation(const ax::Rect& view)
{
    if (!precipitationEmitter || precipitation <= 0.05f || now() < nextPrecipitationTime || !worldRenderer)
        return;
    MutableEmitter& emitter = *precipitationEmitter;
    emitter.frequency = ax_util::lerpClamped(0.05f, rain ? 10.0f : 5.0f, precipitation);
    if (rain) {
        emitter.velocityBase = ax_util::lerpClamped(600.0f, 1100.0f, precipitation);
        // Acid moves the tint from blue to green: acidity 0 gives green 30 and blue 120, 0.5 gives
        // 75 for both.
        const float green = ax_util::lerpClamped(30.0f, 120.0f, acidity);
        const float blue = ax_util::lerpClamped(120.0f, 30.0f, acidity);
        const ax::Color4B tint(20, uint8_t(green), uint8_t(blue), 220);
        emitter.colorBase = tint;
        if (Emitter* splash = emitter.getCollisionEmitter())
            splash->colorBase = tint;
    }
    const float zoom = worldRenderer->getZoom();
    // A smaller zoom shows more blocks and so needs more drops: full rain gives 4 at zoom 1 and 8
    // at zoom 0.5. The loop rounds up, so 2.5 makes three tries.
    const float count = ax_util::lerpClamped(1.0f, rain ? 4.0f : 1.0f, precipitation) / zoom;
    const ax::Vec2 velocity = playerVelocity() / kBlockSize;
    const float left = view.getMinX();
    const float right = view.getMaxX();
    const float top = view.getMinY();
    for (int32_t i = 0; count > float(i); ++i) {
        // Shifted by the blocks the player covers in one second, so that drops are already falling
        // where the view is heading.
        const float column = left + velocity.x + random01() * (right - left);
        // A falling player has negative y velocity while rows grow downwards, so drops start
        // further up: with top 40 and -10 blocks a second, start is 30 and the rows run from 29 to
        // about 39.
        const float start = top + std::clamp(velocity.y, -15.0f, 0.0f);
        const float row = std::clamp(start + random01() * (top - start) - 1.0f, 0.0f, float(height - 1));
        BaseBlock* block = getBlock(int32_t(column), int32_t(row), false);
        // Only blocks above their column's light height get a drop, which keeps precipitation out
        // of covered places. A try that fails is not repeated.
        if (!block || block->getY() >= getLightHeight(block->getX()))
            continue;
        Debris* drop = worldRenderer->spawnDebrisAtBlock(&emitter, block);
        if (!drop)
            continue;
        // A slow drop would take the whole lifetime; only falling ones are timed to the screen.
        const float vy = float(drop->getPhysical()->getVelocity().y);
        // The lifetime shrinks with speed and zoom: at -800 and zoom 1 it is 1.2 seconds before
        // the clamp, at zoom 2 it is 0.6.
        if (vy < -1.0f)
            drop->setLifetime(std::clamp(960.0f / -vy / zoom, Debris::kMinimumLife, Debris::kMaximumLife));
        drop->setDrop(true);
    }
    nextPrecipitationTime = now() + 1.0 / 60.0;
}

void WorldZone::updateAmbience()
{
    AudioManager* audio = AudioManager::getInstance();
    if (!audio)
        return;
    // Full strength is reached at a sky exposure of one third, and heavy precipitation lowers that
    // ceiling from 1 to 0.3. With exposure 0.2 and dry weather the wind is 0.6.
    const float wind = ax_util::lerpClamped(0.0f, ax_util::lerpClamped(1.0f, 0.3f, precipitation), 3.0f * skyExposure);
    audio->setAmbience("wind", wind, 1.0f);
    float rainVolume = 0.0f;
    // The ceiling reaches 0.75 at a precipitation of 0.5. When it is not raining, zero is still
    // passed on below, so an earlier rain sound does not keep its volume.
    if (precipitation > 0.05f && rain)
        rainVolume = ax_util::lerpClamped(0.0f, ax_util::lerpClamped(0.0f, 0.75f, 2.0f * precipitation),
            3.0f * skyExposure);
    audio->setAmbience("rain", precipitation, rainVolume);
}

void WorldZone::playAmbientSound()
{
    const double time = now();
    if (time <= nextAmbientSoundTime)
        return;
    const std::string key = skyExposure > 0.1f ? "aboveground" : "underground";
    // Static because `table` may refer to this fallback for the rest of the method.
    static const ax::ValueMap none;
    const ax::ValueMap& table = ax_util::getValueMap(biomeConfig, "sound." + key, none);
    AudioManager* audio = AudioManager::getInstance();
    const Player* player = Player::getCurrent();
    if (!table.empty() && audio && player) {
        const std::string name = ax_util::pickWeightedRandomKey(table);
        // Places the sound up to 25 blocks from the player on each axis.
        const float dx = (50.0f * random01() - 25.0f) * kBlockSize;
        const float dy = (50.0f * random01() - 25.0f) * kBlockSize;
        const float pitch = 0.8f + 0.4f * random01();
        audio->playSoundAt(name, player->getPosition() + ax::Vec2(dx, dy), pitch, 0.85f);
    }
    // Set even if nothing was played, so a biome without sounds is looked up again only after 5 to
    // 10 seconds.
    nextAmbientSoundTime = time + 5.0 + 5.0 * random01();
}

}
