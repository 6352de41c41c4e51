/*
 * Checks the particle emitter by calling update() with chosen time steps and reading the particle
 * arrays, the quads and the recorded GPU draws. Most tests start from still(), a neutral emitter,
 * change the one property in question, and place particles with addParticles() or let an emission
 * rate spawn them. Live particles fill the first slots of the arrays, so index 0 is the particle
 * when there is one. updateWithoutTime() refreshes the quads where a test needs them without
 * ageing anything. The last test checks the ranges of the smoke preset.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "2d/ParticleSmoke.h"
#include "2d/ParticleSystemQuad.h"
#include "NodeRenderFixture.h"
#include "base/Random.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace {

using ax::Color4F;
using ax::ParticleSystem;
using ax::Vec2;

// A quad emitter whose creation is checked and whose lifetime is left to the autorelease pool. The
// test for a failing initialisation uses new directly, because create() reports a failure as a
// test error.
class Emitter : public ax::ParticleSystemQuad {
public:
    static Emitter* create(int32_t total)
    {
        auto* emitter = new Emitter();
        // An EXPECT, since the fatal ASSERT macros can only be used in functions that return void.
        EXPECT_TRUE(emitter->initWithTotalParticles(total));
        emitter->autorelease();
        return emitter;
    }
};

class ParticleSystemTest : public ax::test::NodeRenderFixture {
protected:
    // One particle per call at the source, living `life` seconds, not moving unless told to.
    Emitter* still(int32_t total = 10)
    {
        Emitter* emitter = Emitter::create(total);
        // No emission rate is set here: a test that wants update() to spawn particles sets one
        // itself.
        emitter->setDuration(ParticleSystem::DURATION_INFINITY);
        emitter->setLife(1);
        emitter->setStartColor(Color4F(1, 1, 1, 1));
        emitter->setEndColor(Color4F(1, 1, 1, 1));
        emitter->setStartSize(10);
        // Ties the end size to the start size, so a test can change the start size alone and the
        // particle still keeps its size for life.
        emitter->setEndSize(ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
        return emitter;
    }

    static std::vector<float> lives(const ParticleSystem* emitter)
    {
        const auto& d = emitter->getParticleData();
        // Copies the live part of the array in slot order, which the test of dead particle removal
        // relies on.
        return {d.timeToLive, d.timeToLive + emitter->getParticleCount()};
    }

    std::vector<std::string> particleMessages() const
    {
        std::vector<std::string> mine;
        for (const std::string& text : capture.texts())
            if (text.find("Particle system") != std::string::npos)
                mine.push_back(text);
        return mine;
    }

    ax::Texture2D* texture(bool premultiplied, int width = 4, int height = 4)
    {
        auto* made = new ax::Texture2D();
        // White and opaque pixels are the same with straight and premultiplied alpha, so the two
        // kinds of texture differ in their flag alone.
        std::vector<uint8_t> pixels(size_t(width * height * 4), 255);
        made->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                           ax::backend::PixelFormat::RGBA8, width, height, premultiplied);
        made->autorelease();
        return made;
    }
};

TEST_F(ParticleSystemTest, GeneratorIsSeededFromTheEnginesSequenceAndDrawsXoshiro128StarStar)
{
    ax::srand(7);
    Emitter* first = Emitter::create(1);
    ax::srand(7);
    Emitter* second = Emitter::create(1);
    // Creating an emitter draws its seed from the engine's sequence: the same srand gives the same
    // state, and the next emitter without a new srand gets another.
    EXPECT_EQ(first->getRandomState(), second->getRandomState());
    Emitter* third = Emitter::create(1);
    EXPECT_NE(first->getRandomState(), third->getRandomState());

    // The first output of xoshiro128** from the state 1, 2, 3, 4 is 11520; its top 24 bits give u.
    first->setRandomState({1, 2, 3, 4});
    // The output is rotl(2 * 5, 7) * 9 = 1280 * 9 = 11520. Dropping 8 bits leaves 45, and dividing
    // by 2^24 keeps the result below 1.
    EXPECT_FLOAT_EQ(first->random0To1(), float(11520 >> 8) / 16777216.0f);
    // The step from 1, 2, 3, 4: the third word becomes 3 ^ 1 = 2, the fourth 4 ^ 2 = 6, the second
    // 2 ^ 2 = 0 and the first 1 ^ 6 = 7. Then the third takes in 2 << 9 and is 1026, and the
    // fourth is rotated by 11 to 12288.
    EXPECT_EQ(first->getRandomState(), (std::array<uint32_t, 4>{7, 0, 1026, 12288}));
}

TEST_F(ParticleSystemTest, EmissionSpawnsAtTheRateUpToTheTotalAndAFullEmitterSavesNoTimeForABurst)
{
    Emitter* emitter = still(2);
    emitter->setEmissionRate(4);
    emitter->update(0.25f);
    EXPECT_EQ(emitter->getParticleCount(), 1);

    emitter->resetSystem();
    emitter->addParticles(2);
    ASSERT_EQ(emitter->getParticleCount(), 2);
    // Full for a whole second: the particles die at its end, and no emission time piled up meanwhile.
    for (int i = 0; i < 4; ++i)
        emitter->update(0.25f);
    // The count is 0 and not 1 because emission comes before ageing within an update: the fourth
    // one still found both slots taken.
    EXPECT_EQ(emitter->getParticleCount(), 0);
    // A quarter second at 4 per second is one particle. Had the full second been saved up, several
    // would be owed and both slots would fill at once.
    emitter->update(0.25f);
    EXPECT_EQ(emitter->getParticleCount(), 1);
}

TEST_F(ParticleSystemTest, RateOfZeroOrBelowEmitsNothingAndLetsNoDurationPass)
{
    for (float rate : {0.0f, -5.0f}) {
        Emitter* emitter = still();
        emitter->setDuration(1);
        emitter->setEmissionRate(rate);
        // Five seconds are well past the duration of 1, so an emitter that counted them would have
        // stopped.
        emitter->update(5);
        EXPECT_EQ(emitter->getParticleCount(), 0) << rate;
        EXPECT_EQ(emitter->getElapsed(), 0) << rate;
        EXPECT_TRUE(emitter->isActive()) << rate;
    }
}

TEST_F(ParticleSystemTest, DurationZeroStopsTheEmitterInItsFirstUpdateAfterThatUpdatesEmission)
{
    Emitter* emitter = still();
    emitter->setDuration(0);
    emitter->setEmissionRate(10);
    emitter->update(0.5f);
    // The first update still emits its full share, 10 * 0.5 = 5, before the emitter stops.
    EXPECT_EQ(emitter->getParticleCount(), 5);
    EXPECT_FALSE(emitter->isActive());
    emitter->update(0.25f);
    // No new ones, and the five are still there, as 0.75 s is short of their life of 1 s.
    EXPECT_EQ(emitter->getParticleCount(), 5);

    emitter->resetSystem();
    EXPECT_TRUE(emitter->isActive());
    EXPECT_EQ(emitter->getParticleCount(), 0);
    EXPECT_EQ(emitter->getElapsed(), 0);
}

TEST_F(ParticleSystemTest, DeadParticlesAreRemovedByMovingTheLastLiveOneIntoTheirSlot)
{
    struct Case {
        const char* what;
        std::array<float, 3> spawnLives;
        // In slot order, so the moves can be seen and not just the number left.
        std::vector<float> livesAfter;
    };
    // In the first row the particle moved into the second slot is dead too, so a slot has to be
    // examined again after a move. In the second row the last particle, with a life of 2, lands in
    // the first slot, hence 1.9 before 0.9.
    const Case cases[] = {
        {"second and third die", {1, 0.05f, 0.05f}, {0.9f}},
        {"only the first dies", {0.05f, 1, 2}, {1.9f, 0.9f}},
        {"a life of zero dies in the update that spawned it", {0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        Emitter* emitter = still();
        for (float life : c.spawnLives) {
            emitter->setLife(life);
            emitter->addParticles(1);
        }
        emitter->update(0.1f);
        const std::vector<float> left = lives(emitter);
        // Fatal, because the loop below indexes both vectors by the same count.
        ASSERT_EQ(left.size(), c.livesAfter.size()) << c.what;
        for (size_t i = 0; i < left.size(); ++i)
            EXPECT_NEAR(left[i], c.livesAfter[i], 1e-6f) << c.what;
    }
}

TEST_F(ParticleSystemTest, GravityModeIntegratesGravityRadialAndTangentialAcceleration)
{
    Emitter* emitter = still();
    emitter->setGravity(Vec2(0, -10));
    emitter->addParticles(1);
    emitter->update(0.1f);
    emitter->update(0.1f);
    const auto& d = emitter->getParticleData();
    // At the origin only gravity acts: v = -1 then -2, y = -0.1 then -0.3.
    EXPECT_FLOAT_EQ(d.dirY[0], -2);
    // The velocity is advanced before the position. The other way round the particle would be at
    // -0.1 after two steps.
    EXPECT_NEAR(d.posy[0], -0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(d.posx[0], 0);

    Emitter* radial = still();
    // The source is at distance 1 from the origin, so its coordinates are the radial direction
    // already normalised.
    radial->setSourcePosition(Vec2(0.6f, 0.8f));
    radial->setRadialAccel(2);
    radial->setTangentialAccel(3);
    radial->addParticles(1);
    radial->update(0.5f);
    const auto& r = radial->getParticleData();
    // Radial along (0.6, 0.8), tangential along (-0.8, 0.6).
    EXPECT_NEAR(r.dirX[0], (2 * 0.6f - 3 * 0.8f) * 0.5f, 1e-5f);
    // In numbers, x is (1.2 - 2.4) * 0.5 = -0.6 and y is (1.6 + 1.8) * 0.5 = 1.7.
    EXPECT_NEAR(r.dirY[0], (2 * 0.8f + 3 * 0.6f) * 0.5f, 1e-5f);
}

TEST_F(ParticleSystemTest, SpawnDirectionFollowsTheAngleAndCanSetTheStartRotation)
{
    Emitter* emitter = still();
    emitter->setSpeed(10);
    emitter->setAngle(90);
    emitter->setRotationAlongDirection(true);
    emitter->addParticles(1);
    const auto& d = emitter->getParticleData();
    EXPECT_NEAR(d.dirX[0], 0, 1e-5f);
    EXPECT_FLOAT_EQ(d.dirY[0], 10);
    // Angles of emission grow counterclockwise but rotations clockwise, so the sign is turned.
    EXPECT_FLOAT_EQ(d.rotation[0], -90);
}

TEST_F(ParticleSystemTest, RadiusModeTurnsParticlesAroundTheEmitter)
{
    Emitter* emitter = still();
    emitter->setEmitterMode(ParticleSystem::Mode::RADIUS);
    // The life also sets the pace of the radius: (20 - 10) / 10 is 1 per second.
    emitter->setLife(10);
    emitter->setStartRadius(10);
    emitter->setEndRadius(20);
    emitter->setRotatePerSecond(90);
    emitter->addParticles(1);
    emitter->update(1);
    const auto& d = emitter->getParticleData();
    // A quarter turn and a tenth of the way from radius 10 to 20.
    EXPECT_FLOAT_EQ(d.radius[0], 11);
    EXPECT_NEAR(d.posx[0], 0, 1e-5f);
    // A positive turn of 90 degrees ends below the emitter, at minus the radius.
    EXPECT_NEAR(d.posy[0], -11, 1e-5f);
}

TEST_F(ParticleSystemTest, PausedEmitterAgesAndMovesButSpawnsNothingAndAnInvisibleOneIsFrozen)
{
    Emitter* emitter = still();
    emitter->setEmissionRate(10);
    emitter->setGravity(Vec2(0, -10));
    emitter->addParticles(1);
    emitter->pauseEmissions();
    emitter->update(0.5f);
    // At a rate of 10 an emitter that was not paused would have added five.
    EXPECT_EQ(emitter->getParticleCount(), 1);
    EXPECT_FLOAT_EQ(lives(emitter)[0], 0.5f);
    EXPECT_LT(emitter->getParticleData().posy[0], 0);
    // The pause stops the spawning but not the emitter's clock.
    EXPECT_FLOAT_EQ(emitter->getElapsed(), 0.5f);

    // Emission is resumed first, so that the invisibility alone accounts for the frozen state;
    // 0.25 s at this rate would otherwise spawn particles.
    emitter->resumeEmissions();
    emitter->setVisible(false);
    const float y = emitter->getParticleData().posy[0];
    emitter->update(0.25f);
    EXPECT_EQ(emitter->getParticleCount(), 1);
    EXPECT_FLOAT_EQ(lives(emitter)[0], 0.5f);
    EXPECT_EQ(emitter->getParticleData().posy[0], y);
}

TEST_F(ParticleSystemTest, AutoRemoveTakesTheEmitterOffItsParentWhenItsLastParticleDies)
{
    ax::Node* parent = ax::Node::create();
    Emitter* emitter = still();
    emitter->setAutoRemoveOnFinish(true);
    parent->addChild(emitter);
    // Being empty is not enough for removal: at least one particle must have died in the update.
    emitter->update(2);
    EXPECT_EQ(emitter->getParent(), parent) << "never emitted, never removed";

    emitter->addParticles(2);
    emitter->update(0.5f);
    EXPECT_EQ(emitter->getParent(), parent);
    emitter->update(0.5f);
    // Both particles reach the end of their life of 1 s here. The emitter can still be asked for
    // its parent, as the autorelease pool holds a reference.
    EXPECT_EQ(emitter->getParent(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST_F(ParticleSystemTest, BlendFunctionFollowsTheTexturesPremultipliedAlpha)
{
    Emitter* emitter = still();
    EXPECT_EQ(emitter->getBlendFunc(), ax::BlendFunc::ALPHA_PREMULTIPLIED);
    emitter->setTexture(texture(false));
    EXPECT_EQ(emitter->getBlendFunc(), ax::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(emitter->isColorPremultiplied());
    // The texture's flag wins over the caller: the premultiplied function is turned back into the
    // one that fits a texture with straight alpha.
    emitter->setBlendFunc(ax::BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_EQ(emitter->getBlendFunc(), ax::BlendFunc::ALPHA_NON_PREMULTIPLIED);

    emitter->setBlendAdditive(true);
    EXPECT_TRUE(emitter->isBlendAdditive());
    // Leaving additive blending picks the function from the texture again.
    emitter->setBlendAdditive(false);
    EXPECT_EQ(emitter->getBlendFunc(), ax::BlendFunc::ALPHA_NON_PREMULTIPLIED);

    Emitter* premultiplied = still();
    premultiplied->setTexture(texture(true));
    EXPECT_EQ(premultiplied->getBlendFunc(), ax::BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(premultiplied->isColorPremultiplied());
}

TEST_F(ParticleSystemTest, SetTotalParticlesIsCappedKeepsALargerStorageAndRestartsEmission)
{
    Emitter* emitter = still(50);
    emitter->setLife(2);
    emitter->addParticles(5);
    emitter->setTotalParticles(20000);
    // Capped at 10000; with a life of 2 the rate is set to 10000 / 2 = 5000 so that emission can
    // keep the emitter full. The live particles are dropped.
    EXPECT_EQ(emitter->getTotalParticles(), 10000);
    EXPECT_EQ(emitter->getStorageCapacity(), 10000);
    EXPECT_FLOAT_EQ(emitter->getEmissionRate(), 5000);
    EXPECT_EQ(emitter->getParticleCount(), 0);

    emitter->addParticles(3);
    emitter->setTotalParticles(40);
    EXPECT_EQ(emitter->getTotalParticles(), 40);
    // A smaller total reuses the larger arrays, while the rate follows the new total: 40 / 2 = 20.
    EXPECT_EQ(emitter->getStorageCapacity(), 10000);
    EXPECT_FLOAT_EQ(emitter->getEmissionRate(), 20);
    EXPECT_EQ(emitter->getParticleCount(), 0);
    emitter->addParticles(100);
    // The total is the limit here, not the storage, which would hold all 100.
    EXPECT_EQ(emitter->getParticleCount(), 40);
}

TEST_F(ParticleSystemTest, ARaisedTotalWithoutNewStorageKeepsTheOldCapacity)
{
    // The base class only stores the total: spawning stays within the arrays it has.
    struct BareEmitter : ParticleSystem {
        // Handing itself to the pool in the constructor keeps the object from leaking when the
        // ASSERT below leaves the test early.
        BareEmitter() { autorelease(); }
    };
    auto* emitter = new BareEmitter();
    ASSERT_TRUE(emitter->initWithTotalParticles(8));
    emitter->setLife(5);
    emitter->setTotalParticles(1000);
    EXPECT_EQ(emitter->getTotalParticles(), 1000);
    EXPECT_EQ(emitter->getStorageCapacity(), 8);
    emitter->addParticles(1000);
    // The capacity of 8 limits the spawning although the total is 1000; writing past it would
    // overrun the arrays.
    EXPECT_EQ(emitter->getParticleCount(), 8);
    emitter->update(0.5f);
    EXPECT_EQ(emitter->getParticleCount(), 8);
}

TEST_F(ParticleSystemTest, StorageThatCannotBeMadeFailsTheInitialisationWithOneLine)
{
    // Not put in the autorelease pool, so the test deletes it itself at the end.
    auto* emitter = new Emitter();
    EXPECT_FALSE(emitter->initWithTotalParticles(-1));
    EXPECT_EQ(particleMessages(), std::vector<std::string>{"Particle system: not enough memory\n"});
    // An emitter whose initialisation failed has no particle arrays to work on, and an update has
    // to cope with that.
    emitter->update(1);
    EXPECT_EQ(emitter->getParticleCount(), 0);
    delete emitter;
}

TEST_F(ParticleSystemTest, QuadsAreCentredOnTheParticleTurnedClockwiseAndColouredPremultiplied)
{
    Emitter* emitter = still();
    emitter->setStartSize(4);
    // Equal start and end spins hold the rotation at 90 degrees for the whole life.
    emitter->setStartSpin(90);
    emitter->setEndSpin(90);
    emitter->setStartColor(Color4F(1, 0.5f, 0, 0.5f));
    emitter->setEndColor(Color4F(1, 0.5f, 0, 0.5f));
    emitter->setSourcePosition(Vec2(10, 20));
    emitter->setPositionType(ParticleSystem::PositionType::GROUPED);
    emitter->addParticles(1);
    emitter->updateWithoutTime();
    const ax::TexturedQuad& quad = emitter->getQuads()[0];
    // Half the size is 2, so the unturned top left is (-2, 2) from the centre (10, 20). A
    // clockwise quarter turn maps (x, y) to (y, -x), which gives (2, 2) and so (12, 22); the
    // bottom left (-2, -2) becomes (-2, 2) and so (8, 22).
    EXPECT_NEAR(quad.tl.position.x, 12, 1e-5f);
    EXPECT_NEAR(quad.tl.position.y, 22, 1e-5f);
    EXPECT_NEAR(quad.bl.position.x, 8, 1e-5f);
    EXPECT_NEAR(quad.bl.position.y, 22, 1e-5f);
    EXPECT_EQ(quad.tl.color, ax::Color4B(255, 127, 0, 127));

    emitter->setColorPremultiplied(true);
    emitter->updateWithoutTime();
    // The colour is multiplied by the alpha before the conversion to bytes, which cuts off the
    // fraction: 0.5 * 255 is 127 for red, and 0.5 * 0.5 * 255 = 63.75 is 63 for green. Alpha
    // itself stays the same.
    EXPECT_EQ(emitter->getQuads()[0].br.color, ax::Color4B(127, 63, 0, 127));
}

TEST_F(ParticleSystemTest, RelativeParticlesStayPutInTheParentWhenTheEmitterMoves)
{
    ax::Node* parent = ax::Node::create();
    Emitter* emitter = still();
    emitter->setStartSize(2);
    emitter->setPositionType(ParticleSystem::PositionType::RELATIVE);
    parent->addChild(emitter);
    emitter->addParticles(1);
    emitter->setPositionXY(10, 0);
    emitter->updateWithoutTime();
    // Drawn in the emitter's space 10 points to the left, so unmoved in the parent.
    EXPECT_NEAR(emitter->getQuads()[0].tl.position.x, -11, 1e-5f);

    // This one keeps the position type it was created with, and its particle stays behind as well:
    // 30 down in the emitter's space plus half the size of 2 gives -29.
    Emitter* free = still();
    free->setStartSize(2);
    parent->addChild(free);
    free->addParticles(1);
    free->setPositionXY(0, 30);
    free->updateWithoutTime();
    EXPECT_NEAR(free->getQuads()[0].tl.position.y, -29, 1e-4f);
}

TEST_F(ParticleSystemTest, TextureRectBecomesTheQuadsCoordinatesAndANullTextureIsAccepted)
{
    Emitter* emitter = still(3);
    ax::Texture2D* first = texture(true, 8, 4);
    emitter->setTextureWithRect(first, ax::Rect(2, 1, 4, 2));
    // All three quads get the coordinates before any particle exists, so spawning need not write
    // them.
    for (int i = 0; i < 3; ++i) {
        const ax::TexturedQuad& q = emitter->getQuads()[i];
        // The rectangle covers x from 2 to 6 of 8 and y from 1 to 3 of 4, so both coordinates run
        // from 0.25 to 0.75, with v growing downwards.
        EXPECT_FLOAT_EQ(q.tl.texCoord.u, 0.25f);
        EXPECT_FLOAT_EQ(q.tl.texCoord.v, 0.25f);
        EXPECT_FLOAT_EQ(q.br.texCoord.u, 0.75f);
        EXPECT_FLOAT_EQ(q.br.texCoord.v, 0.75f);
    }

    // The same GPU texture again only recomputes the coordinates, for the whole texture now.
    const uint32_t references = first->getReferenceCount();
    emitter->setTexture(first);
    // An unchanged count shows that setting the same texture neither leaks a reference nor gives
    // one up.
    EXPECT_EQ(first->getReferenceCount(), references);
    EXPECT_FLOAT_EQ(emitter->getQuads()[0].tl.texCoord.u, 0);
    EXPECT_FLOAT_EQ(emitter->getQuads()[0].br.texCoord.u, 1);

    emitter->setTexture(nullptr);
    EXPECT_EQ(emitter->getTexture(), nullptr);
    emitter->addParticles(1);
    emitter->updateWithoutTime();
    // Nothing is compared after this: the test is that updating and drawing without a texture get
    // through.
    renderNode(emitter);
}

TEST_F(ParticleSystemTest, LiveParticlesDrawAsOneQuadCommandAndAnEmptyEmitterDrawsNothing)
{
    Emitter* emitter = still();
    emitter->setTexture(texture(true));
    renderNode(emitter);
    EXPECT_TRUE(gpu->draws.empty());

    emitter->addParticles(3);
    emitter->updateWithoutTime();
    renderNode(emitter);
    ASSERT_EQ(gpu->draws.size(), 1u);
    // Three quads of two triangles make 3 * 6 = 18 indices.
    EXPECT_EQ(gpu->draws[0].count, 18u);
    EXPECT_EQ(emitter->getDescription(), "<ParticleSystemQuad | Tag = -1, Total Particles = 10>");
}

TEST_F(ParticleSystemTest, WithoutAProgramTheEmitterLogsOnceAndDrawsNothing)
{
    // Comes before the emitter is created, so that it cannot have got hold of a program already.
    refusePrograms();
    Emitter* emitter = still();
    emitter->setTexture(texture(true));
    emitter->addParticles(3);
    emitter->updateWithoutTime();
    renderNode(emitter);
    EXPECT_TRUE(gpu->draws.empty());
    EXPECT_EQ(linesContaining("[ParticleSystemQuad]"), 1u);
}

TEST_F(ParticleSystemTest, SmokePresetRisesSlowlyFromABandAtTheBottomCentre)
{
    ax::ParticleSmoke* smoke = ax::ParticleSmoke::createWithTotalParticles(100);
    ASSERT_NE(smoke, nullptr);
    // 100 particles over the mean life of 4 seconds, the middle of the 3 to 5 checked below.
    EXPECT_FLOAT_EQ(smoke->getEmissionRate(), 25);
    EXPECT_EQ(smoke->getPosition(), Vec2(100, 0));
    EXPECT_EQ(smoke->getDuration(), ParticleSystem::DURATION_INFINITY);
    EXPECT_FALSE(smoke->isBlendAdditive());
    ASSERT_NE(smoke->getTexture(), nullptr);
    EXPECT_EQ(smoke->getTexture()->getPixelsWide(), 32);

    // No update runs after this, so the arrays hold the values drawn at the spawn.
    smoke->addParticles(100);
    ASSERT_EQ(smoke->getParticleCount(), 100);
    const auto& d = smoke->getParticleData();
    for (int32_t i = 0; i < 100; ++i) {
        EXPECT_TRUE(d.timeToLive[i] >= 3 && d.timeToLive[i] <= 5) << d.timeToLive[i];
        const float speed = std::hypot(d.dirX[i], d.dirY[i]);
        EXPECT_TRUE(speed >= 15 && speed <= 35) << speed;
        const float degrees = std::atan2(d.dirY[i], d.dirX[i]) * 180.0f / 3.14159265f;
        // The spread is 5 degrees; the small excess allows for rounding in the trip through atan2.
        EXPECT_NEAR(degrees, 90, 5.001f);
        EXPECT_TRUE(d.size[i] >= 50 && d.size[i] <= 70) << d.size[i];
        // Positions are relative to the emitter, which stands at x = 100, so the band reaches from
        // 80 to 120 in the window.
        EXPECT_LE(std::abs(d.posx[i]), 20);
        EXPECT_EQ(d.posy[i], 0);
        EXPECT_NEAR(d.colorR[i], 0.8f, 0.02f);
        EXPECT_EQ(d.deltaSize[i], 0);
    }

    ax::ParticleSmoke* second = ax::ParticleSmoke::createWithTotalParticles(10);
    // The second emitter takes its texture from the cache under the key below, so the image is not
    // made again.
    EXPECT_EQ(second->getTexture(), smoke->getTexture());
    EXPECT_EQ(director->getTextureCache()->getTextureForKey("/__firePngData"), smoke->getTexture());
}

}
