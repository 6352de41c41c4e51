#pragma once

#include <array>
#include <cstdint>

#include "2d/ParticleData.h"
#include "2d/PlayableProtocol.h"
#include "2d/TextureProtocol.h"
#include "base/Color.h"
#include "base/HSV.h"
#include "base/Node.h"
#include "base/math/Vec2.h"

namespace ax {

// An emitter of short-lived point particles: spawns them at the emission rate with randomised life,
// position, colour, size and spin, moves them under gravity with radial and tangential acceleration
// or on circles around the emitter, and removes them when their life runs out. Live particles sit at
// the front of the storage without gaps. Draws nothing itself; ParticleSystemQuad does. Each emitter
// owns its random generator. Main thread only.
class ParticleSystem : public Node, public TextureProtocol, public PlayableProtocol {
public:
    enum class Mode : int32_t { GRAVITY = 0, RADIUS = 1 };
    // How particles relate to a moving emitter: FREE stay where they were emitted in the world,
    // RELATIVE stay put relative to the emitter's parent, GROUPED move with the emitter.
    enum class PositionType : int32_t { FREE = 0, RELATIVE = 1, GROUPED = 2 };

    static constexpr float DURATION_INFINITY = -1.0f;
    static constexpr float START_SIZE_EQUAL_TO_END_SIZE = -1.0f;
    static constexpr float START_RADIUS_EQUAL_TO_END_RADIUS = -1.0f;

    ~ParticleSystem() override;

    bool init() override;
    virtual bool initWithTotalParticles(int32_t total);

    // Spawns up to count particles; the frame update passes -1 for the two optional arguments.
    void addParticles(int32_t count, int32_t animationId = -1, int32_t cellIndex = -1);
    void update(float dt) override;
    virtual void updateWithoutTime() { update(0.0f); }
    // Every live particle vanishes at once and emission restarts.
    void resetSystem();
    void start() override { resetSystem(); }
    // Emission ends; live particles finish their lives.
    void stop() override;
    virtual bool isPaused() const { return paused; }
    virtual void pauseEmissions() { paused = true; }
    virtual void resumeEmissions() { paused = false; }

    void onEnter() override;
    void onExit() override;
    void setScaleX(float scale) override { Node::setScaleX(scale); }
    void setScaleY(float scale) override { Node::setScaleY(scale); }
    void setScale(float scale) override { Node::setScale(scale); }
    void setRotation(float angle) override { Node::setRotation(angle); }
    void setColorPremultiplied(bool premultiplied) override { colorPremultiplied = premultiplied; }
    bool isColorPremultiplied() const override { return colorPremultiplied; }

    void setBlendFunc(const BlendFunc& blend) override;
    const BlendFunc& getBlendFunc() const override { return blendFunc; }
    Texture2D* getTexture() const override { return texture; }
    void setTexture(Texture2D* newTexture) override;
    virtual bool isBlendAdditive() const;
    virtual void setBlendAdditive(bool additive);
    virtual void updateBlendFunc();

    virtual Node* getBatchNode() const { return batchNode; }
    virtual void setBatchNode(Node* node);
    virtual int32_t getTotalParticles() const { return totalParticles; }
    virtual void setTotalParticles(int32_t total) { totalParticles = total; }
    int32_t getParticleCount() const { return particleCount; }
    int32_t getStorageCapacity() const { return allocatedParticles; }
    const ParticleData& getParticleData() const { return particleData; }

    virtual bool isActive() const { return active; }
    virtual bool isAutoRemoveOnFinish() const { return autoRemoveOnFinish; }
    virtual void setAutoRemoveOnFinish(bool value) { autoRemoveOnFinish = value; }
    virtual float getFixedFPS() const { return fixedFPS; }
    virtual void setFixedFPS(float fps) { fixedFPS = fps; }
    virtual float getTimeScale() const { return timeScale; }
    virtual void setTimeScale(float scale) { timeScale = scale; }

    // Gravity mode.
    virtual const Vec2& getGravity() const { return gravity; }
    virtual void setGravity(const Vec2& value) { gravity = value; }
    virtual float getSpeed() const { return speed; }
    virtual void setSpeed(float value) { speed = value; }
    virtual float getSpeedVar() const { return speedVar; }
    virtual void setSpeedVar(float value) { speedVar = value; }
    virtual float getTangentialAccel() const { return tangentialAccel; }
    virtual void setTangentialAccel(float value) { tangentialAccel = value; }
    virtual float getTangentialAccelVar() const { return tangentialAccelVar; }
    virtual void setTangentialAccelVar(float value) { tangentialAccelVar = value; }
    virtual float getRadialAccel() const { return radialAccel; }
    virtual void setRadialAccel(float value) { radialAccel = value; }
    virtual float getRadialAccelVar() const { return radialAccelVar; }
    virtual void setRadialAccelVar(float value) { radialAccelVar = value; }
    virtual bool isRotationAlongDirection() const { return rotationAlongDirection; }
    virtual void setRotationAlongDirection(bool value) { rotationAlongDirection = value; }

    // Radius mode.
    virtual float getStartRadius() const { return startRadius; }
    virtual void setStartRadius(float value) { startRadius = value; }
    virtual float getStartRadiusVar() const { return startRadiusVar; }
    virtual void setStartRadiusVar(float value) { startRadiusVar = value; }
    virtual float getEndRadius() const { return endRadius; }
    virtual void setEndRadius(float value) { endRadius = value; }
    virtual float getEndRadiusVar() const { return endRadiusVar; }
    virtual void setEndRadiusVar(float value) { endRadiusVar = value; }
    virtual float getRotatePerSecond() const { return rotatePerSecond; }
    virtual void setRotatePerSecond(float value) { rotatePerSecond = value; }
    virtual float getRotatePerSecondVar() const { return rotatePerSecondVar; }
    virtual void setRotatePerSecondVar(float value) { rotatePerSecondVar = value; }

    float getDuration() const { return duration; }
    void setDuration(float value) { duration = value; }
    const Vec2& getSourcePosition() const { return sourcePosition; }
    void setSourcePosition(const Vec2& value) { sourcePosition = value; }
    const Vec2& getPosVar() const { return posVar; }
    void setPosVar(const Vec2& value) { posVar = value; }
    float getLife() const { return life; }
    void setLife(float value) { life = value; }
    float getLifeVar() const { return lifeVar; }
    void setLifeVar(float value) { lifeVar = value; }
    float getAngle() const { return angle; }
    void setAngle(float value) { angle = value; }
    float getAngleVar() const { return angleVar; }
    void setAngleVar(float value) { angleVar = value; }
    Mode getEmitterMode() const { return emitterMode; }
    void setEmitterMode(Mode value) { emitterMode = value; }
    float getStartSize() const { return startSize; }
    void setStartSize(float value) { startSize = value; }
    float getStartSizeVar() const { return startSizeVar; }
    void setStartSizeVar(float value) { startSizeVar = value; }
    float getEndSize() const { return endSize; }
    void setEndSize(float value) { endSize = value; }
    float getEndSizeVar() const { return endSizeVar; }
    void setEndSizeVar(float value) { endSizeVar = value; }
    const Color4F& getStartColor() const { return startColor; }
    void setStartColor(const Color4F& value) { startColor = value; }
    const Color4F& getStartColorVar() const { return startColorVar; }
    void setStartColorVar(const Color4F& value) { startColorVar = value; }
    const Color4F& getEndColor() const { return endColor; }
    void setEndColor(const Color4F& value) { endColor = value; }
    const Color4F& getEndColorVar() const { return endColorVar; }
    void setEndColorVar(const Color4F& value) { endColorVar = value; }
    float getStartSpin() const { return startSpin; }
    void setStartSpin(float value) { startSpin = value; }
    float getStartSpinVar() const { return startSpinVar; }
    void setStartSpinVar(float value) { startSpinVar = value; }
    float getEndSpin() const { return endSpin; }
    void setEndSpin(float value) { endSpin = value; }
    float getEndSpinVar() const { return endSpinVar; }
    void setEndSpinVar(float value) { endSpinVar = value; }
    float getSpawnAngle() const { return spawnAngle; }
    void setSpawnAngle(float value) { spawnAngle = value; }
    float getSpawnAngleVar() const { return spawnAngleVar; }
    void setSpawnAngleVar(float value) { spawnAngleVar = value; }
    float getEmissionRate() const { return emissionRate; }
    void setEmissionRate(float value) { emissionRate = value; }
    PositionType getPositionType() const { return positionType; }
    void setPositionType(PositionType value) { positionType = value; }
    float getElapsed() const { return elapsed; }

    // The generator's state words, so that tests can start a known sequence.
    const std::array<uint32_t, 4>& getRandomState() const { return randomState; }
    void setRandomState(const std::array<uint32_t, 4>& state) { randomState = state; }
    // Uniform in [-1, 1).
    float randomMinus1To1();
    // Uniform in [0, 1).
    float random0To1();

protected:
    ParticleSystem();

    virtual void updateParticleQuads() {}
    virtual void postStep() {}
    // The emitter's reference point in the space its position type keeps particles in.
    Vec2 referencePosition() const;

    ParticleData particleData;
    int32_t allocatedParticles = 0;
    int32_t particleCount = 0;
    int32_t totalParticles = 0;
    Texture2D* texture = nullptr;
    BlendFunc blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    PositionType positionType = PositionType::FREE;
    int32_t atlasIndex = 0;
    // Parameters of the optional channels (colour shift, fade-in, scale-in); nothing in the engine
    // switches a channel on, so they are kept without behaviour.
    HSV colorShift;
    HSV colorShiftVar;
    float fadeInTime = 0.0f;
    float fadeInTimeVar = 0.0f;
    float scaleInTime = 0.0f;
    float scaleInTimeVar = 0.0f;
    // Settings of the sheet-animation and emission-shape channels, off like the others.
    bool animationLifeMode = false;
    bool animationEmitterMode = false;
    bool animationLoopMode = false;
    bool animationReversed = false;
    bool animationTimeScaleIndependent = false;
    int32_t animationFrameCount = 0;
    bool emissionShapesEnabled = false;

private:
    uint32_t nextRandom();
    void spawnLife(int32_t first, int32_t end);
    void spawnPositions(int32_t first, int32_t end);
    void spawnColors(int32_t first, int32_t end);
    void spawnSizes(int32_t first, int32_t end);
    void spawnSpins(int32_t first, int32_t end);
    void spawnRadiusMode(int32_t first, int32_t end);
    void spawnGravityMode(int32_t first, int32_t end);
    void emit(float step);
    // False when the last particle died and the emitter removed itself.
    bool removeDeadParticles();
    void moveParticles(float step);

    bool autoRemoveOnFinish = false;
    float elapsed = 0.0f;
    Vec2 gravity;
    float speed = 0.0f;
    float speedVar = 0.0f;
    float tangentialAccel = 0.0f;
    float tangentialAccelVar = 0.0f;
    float radialAccel = 0.0f;
    float radialAccelVar = 0.0f;
    bool rotationAlongDirection = false;
    float startRadius = 0.0f;
    float startRadiusVar = 0.0f;
    float endRadius = 0.0f;
    float endRadiusVar = 0.0f;
    float rotatePerSecond = 0.0f;
    float rotatePerSecondVar = 0.0f;
    float emitCounter = 0.0f;
    // No particle batch node exists; the pointer and the atlas indices are kept for one.
    Node* batchNode = nullptr;
    bool active = true;
    float duration = 0.0f;
    Vec2 sourcePosition;
    Vec2 posVar;
    float life = 0.0f;
    float lifeVar = 0.0f;
    float angle = 0.0f;
    float angleVar = 0.0f;
    Mode emitterMode = Mode::GRAVITY;
    float startSize = 0.0f;
    float startSizeVar = 0.0f;
    float endSize = 0.0f;
    float endSizeVar = 0.0f;
    Color4F startColor;
    Color4F startColorVar;
    Color4F endColor;
    Color4F endColorVar;
    float startSpin = 0.0f;
    float startSpinVar = 0.0f;
    float endSpin = 0.0f;
    float endSpinVar = 0.0f;
    float spawnAngle = 0.0f;
    float spawnAngleVar = 0.0f;
    float emissionRate = 0.0f;
    bool colorPremultiplied = false;
    bool paused = false;
    float timeScale = 1.0f;
    float fixedFPS = 0.0f;
    float fixedFPSAccumulator = 0.0f;
    std::array<uint32_t, 4> randomState{};
};

}
