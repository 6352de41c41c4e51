#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Random.h"
#include "base/scheduling/Scheduler.h"
#include "platform/FileUtils.h"
#include "render/Debris.h"
#include "render/MaskedSpriteBatchNode.h"
#include "renderer/Texture2D.h"
#include "render/WorldRenderer.h"
#include "support/JsonValues.h"
#include "support/RecordingDevice.h"
#include "support/ZoneHarness.h"
#include "world/BaseBlock.h"
#include "world/GameConfig.h"
#include "world/WorldZone.h"
#include "world/definitions/Emitter.h"
#include "world/definitions/MutableEmitter.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkShape.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace kelvor::test {
namespace {

// The fixture's box-shaped front item.
constexpr uint16_t kCrate = 153;

// Debris of the world renderer's pool on a live zone, with the placeholder effect and mask sheets.
class DebrisTest : public ZoneHarness {
protected:
    void SetUp() override
    {
        device = std::make_unique<ax::test::RecordingDeviceScope>();
        // The world renderer makes its debris layer from the effect sheet when the zone is set up.
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false);
        ZoneHarness::SetUp();
        ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("effects+hd2.plist");
        ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("masks+hd2.plist");
        renderer()->enterZone();
        drainAutoreleased();
    }

    void TearDown() override
    {
        for (Emitter* emitter : emitters)
            emitter->release();
        ZoneHarness::TearDown();
        ax::SpriteFrameCache::destroyInstance();
        device.reset();
    }

    WorldRenderer* renderer() const { return zone->getWorldRenderer(); }

    // An emitter of the JSON definition, with the placeholder frame "particles/diamond-1".
    Emitter* emitter(const char* json)
    {
        ax::Value parsed;
        EXPECT_TRUE(parseJsonValue(json, parsed)) << json;
        ax::ValueMap definition = parsed.asValueMap();
        definition["sprites"] = ax::Value("particles/diamond-1");
        Emitter* made = Emitter::create(definition, "test");
        EXPECT_NE(made, nullptr);
        made->retain();
        emitters.push_back(made);
        return made;
    }

    // A copy of the fixture's rain, whose own copy of the collision emitter "splash" always launches.
    MutableEmitter* rainWithSplash()
    {
        MutableEmitter* copy = MutableEmitter::create(config->getEmitter("rain"));
        EXPECT_NE(copy, nullptr);
        copy->retain();
        emitters.push_back(copy);
        copy->life = 5.0f;
        copy->scaleBase = 1.0f;
        copy->velocityBase = 0.0f;
        Emitter* splash = copy->getCollisionEmitter();
        EXPECT_NE(splash, nullptr);
        splash->frequency = 1.0f;
        splash->life = 1.0f;
        return copy;
    }

    Debris* launch(Emitter* source, const ax::Vec2& point = ax::Vec2(4000.0f, -4000.0f))
    {
        Debris* debris = renderer()->takeDebris();
        EXPECT_NE(debris, nullptr);
        debris->launch(source, point);
        return debris;
    }

    // Runs the debris's own update for the given time, a hundredth of a second at a time.
    static void age(Debris* debris, float seconds)
    {
        for (float left = seconds; left > 1e-6f; left -= 0.01f)
            debris->update(std::min(left, 0.01f));
    }

    std::unique_ptr<ax::test::RecordingDeviceScope> device;
    std::vector<Emitter*> emitters;
};

TEST_F(DebrisTest, ThePoolOfTwoThousandIsMadeOnceAndNumberedBySlot)
{
    const std::vector<Debris*>& pool = renderer()->getDebrisPool();
    ASSERT_EQ(pool.size(), size_t(WorldRenderer::kDebrisPoolSize));
    for (size_t i = 0; i < pool.size(); ++i)
        ASSERT_EQ(pool[i]->getPoolIndex(), int64_t(i));
    Debris* first = pool.front();
    renderer()->leaveZone();
    renderer()->enterZone();
    EXPECT_EQ(renderer()->getDebrisPool().size(), size_t(WorldRenderer::kDebrisPoolSize));
    EXPECT_EQ(renderer()->getDebrisPool().front(), first);
}

TEST_F(DebrisTest, LifeIsClampedAndTheFadeLastsAtMostHalfASecond)
{
    struct Case {
        float emitterLife;
        float flight;
        float fade;
    };
    const Case cases[] = {{0.05f, 0.1f, 0.05f}, {1.5f, 1.5f, 0.5f}, {20.0f, 5.0f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emitterLife);
        Emitter* source = emitter(R"({"color base": [255, 255, 255, 200]})");
        source->life = c.emitterLife;
        Debris* debris = launch(source);
        EXPECT_FLOAT_EQ(debris->getLife(), c.flight);
        EXPECT_EQ(debris->getInitialOpacity(), 200);
        // Through the flight the opacity holds; then it falls linearly.
        age(debris, c.flight);
        EXPECT_EQ(debris->getOpacity(), 200);
        age(debris, c.fade / 2);
        EXPECT_NEAR(debris->getOpacity(), 100, 25);
        age(debris, c.fade / 2 - 0.02f);
        EXPECT_TRUE(debris->isActive());
        age(debris, 0.1f);
        EXPECT_FALSE(debris->isActive());
        EXPECT_FALSE(debris->isVisible());
        EXPECT_EQ(renderer()->getActiveDebrisCount(), 0);
    }
}

TEST_F(DebrisTest, TheWorldRendererMovesAFlyingDebrisWithItsBody)
{
    lookAtBlock(128, 64);
    fillVisibleChunks();
    const ax::Vec2 start = WorldZone::blockToPoint(128, 60);
    Debris* debris = launch(emitter(R"({"life": 5, "velocity base": 400})"), start);
    for (int i = 0; i < 10; ++i)
        frame();
    const cpVect body = debris->getPhysical()->getPosition();
    EXPECT_NE(debris->getPosition(), start) << "the sprite left its launch point";
    // The zone steps physics after the renderer's frame: the sprite is at most one step behind.
    EXPECT_NEAR(debris->getPositionX(), float(body.x), 20.0f);
    EXPECT_NEAR(debris->getPositionY(), float(body.y), 20.0f);
}

TEST_F(DebrisTest, AFrameLongerThanAFifthOfASecondAgesTheDebrisByAFifth)
{
    Debris* debris = launch(emitter(R"({"life": 1})"));
    debris->update(3.0f);
    EXPECT_FLOAT_EQ(debris->getLife(), 0.8f);
}

TEST_F(DebrisTest, PoolReturnSwapsTheLastActiveIntoTheFreedSlot)
{
    Emitter* source = emitter(R"({"life": 1})");
    Debris* a = launch(source);
    Debris* b = launch(source);
    Debris* c = launch(source);
    ASSERT_EQ(renderer()->getActiveDebrisCount(), 3);

    // The last active one only lowers the count.
    c->deactivate();
    EXPECT_EQ(renderer()->getActiveDebrisCount(), 2);
    EXPECT_EQ(c->getPoolIndex(), 2);

    // An earlier one trades places with the last active one.
    a->deactivate();
    EXPECT_EQ(renderer()->getActiveDebrisCount(), 1);
    EXPECT_EQ(b->getPoolIndex(), 0);
    EXPECT_EQ(a->getPoolIndex(), 1);
    EXPECT_EQ(renderer()->getDebrisPool()[0], b);
    EXPECT_EQ(renderer()->getDebrisPool()[1], a);

    // A second deactivation must not hand the same debris back again.
    a->deactivate();
    EXPECT_EQ(renderer()->getActiveDebrisCount(), 1);
    EXPECT_EQ(renderer()->getDebrisPool()[0], b);
}

TEST_F(DebrisTest, AnExhaustedPoolRefusesLaunchesButStillPlaysTheSound)
{
    Emitter* source = emitter(R"({"frequency": 1, "life": 1})");
    for (int64_t i = 0; i < WorldRenderer::kDebrisPoolSize; ++i)
        ASSERT_NE(renderer()->spawnDebris(source, ax::Vec2(4000.0f, -4000.0f)), nullptr);
    EXPECT_EQ(renderer()->getActiveDebrisCount(), WorldRenderer::kDebrisPoolSize);
    EXPECT_EQ(renderer()->spawnDebris(source, ax::Vec2(4000.0f, -4000.0f)), nullptr);
    EXPECT_EQ(renderer()->takeDebris(), nullptr);
    EXPECT_EQ(renderer()->getActiveDebrisCount(), WorldRenderer::kDebrisPoolSize);

    // Leaving the zone lands every debris back in the pool, its body out of the space.
    renderer()->leaveZone();
    EXPECT_EQ(renderer()->getActiveDebrisCount(), 0);
    for (Debris* debris : renderer()->getDebrisPool())
        ASSERT_FALSE(debris->isActive());
    EXPECT_TRUE(zone->getSpace()->getBodies().empty());
}

TEST_F(DebrisTest, LaunchSetsScaleColourVelocityAndBodyFromTheEmitter)
{
    ax::srand(7);
    Emitter* source = emitter(R"({"collides": true, "life": 1, "scale base": 2, "color base": [10, 20, 30, 255],
        "velocity base": 100, "angle base": 90})");
    Debris* debris = launch(source, ax::Vec2(800.0f, -800.0f));
    EXPECT_FLOAT_EQ(debris->getScale(), 2.0f);
    EXPECT_EQ(debris->getColor(), ax::Color3B(10, 20, 30));
    EXPECT_EQ(debris->getOpacity(), 255);
    EXPECT_TRUE(debris->isVisible());
    EXPECT_EQ(debris->getParent(), renderer()->getDebrisLayer());
    // Angle 90 points right; angle 0 straight up.
    const cpVect velocity = debris->getPhysical()->getVelocity();
    EXPECT_NEAR(velocity.x, 100.0, 1e-3);
    EXPECT_NEAR(velocity.y, 0.0, 1e-3);
    // No gravity was asked for.
    EXPECT_FLOAT_EQ(debris->getPhysical()->getBody()->getGravityScale(), 0.0f);
    ASSERT_EQ(debris->getPhysical()->getShapes().size(), 1u);
    const cpShapeFilter filter = debris->getPhysical()->getShapes()[0]->getFilter();
    EXPECT_EQ(filter.categories, Debris::kFilterBits);
    EXPECT_EQ(filter.mask, Debris::kFilterBits);
    EXPECT_EQ(cpShapeGetCollisionType(debris->getPhysical()->getShapes()[0]->getShape()), Debris::kCollisionType);

    // One without "collides" flies without a shape.
    Debris* ghost = launch(emitter(R"({"life": 1})"));
    EXPECT_TRUE(ghost->getPhysical()->getShapes().empty());
    EXPECT_EQ(zone->getSpace()->getBodies().size(), 2u);
}

TEST_F(DebrisTest, ACollisionEmitterEndsTheFlightAndStartsOneParticleAtTheContact)
{
    MutableEmitter* source = rainWithSplash();
    Emitter* splash = source->getCollisionEmitter();
    Debris* debris = launch(source);
    debris->collide(ax::Vec2(1234.0f, -567.0f));
    // Back in the pool at once, so the splash is launched on the same debris.
    ASSERT_EQ(renderer()->getActiveDebrisCount(), 1);
    Debris* next = renderer()->getDebrisPool()[0];
    EXPECT_EQ(next, debris);
    EXPECT_EQ(next->getEmitter(), splash);
    EXPECT_FLOAT_EQ(next->getLife(), 1.0f);
    const cpVect at = next->getPhysical()->getPosition();
    // The splash has no position spread.
    EXPECT_NEAR(at.x, 1234.0, 1e-3);
    EXPECT_NEAR(at.y, -567.0, 1e-3);
}

TEST_F(DebrisTest, ADropThatTouchesSomethingFadesWithinHalfASecond)
{
    Emitter* rain = emitter(R"({"life": 5})");
    Debris* drop = launch(rain);
    drop->setLifetime(3.0f);
    EXPECT_FLOAT_EQ(drop->getLife(), 3.0f);
    drop->setDrop(true);
    drop->collide(ax::Vec2());
    EXPECT_FLOAT_EQ(drop->getLife(), 0.5f);
    age(drop, 0.5f + 0.5f + 0.2f);

    EXPECT_FALSE(drop->isActive());

    // Anything else keeps its life on contact.
    Debris* spark = launch(rain);
    spark->collide(ax::Vec2());
    EXPECT_FLOAT_EQ(spark->getLife(), 5.0f);
}

TEST_F(DebrisTest, TrailEmitsOneParticlePerFrameUntilItsCountRunsOut)
{
    Emitter* source = emitter(R"({"frequency": 1, "life": 2})");
    Debris* debris = launch(source);
    debris->setTrailCount(2);
    // The same count keeps the schedule; the trail runs on the debris's own scheduler.
    debris->setTrailCount(2);
    // The harness's zone is not in a running scene: the debris's schedules start paused.
    debris->resume();
    for (int i = 0; i < 4; ++i)
        director->getScheduler()->update(1.0f / 60);
    EXPECT_EQ(debris->getTrailCount(), 0);
    EXPECT_EQ(renderer()->getActiveDebrisCount(), 3);

    Debris* stopped = launch(source);
    stopped->setTrailCount(5);
    stopped->resume();
    stopped->setTrailCount(0);
    director->getScheduler()->update(1.0f / 60);
    EXPECT_EQ(stopped->getTrailCount(), 0);
    EXPECT_EQ(renderer()->getActiveDebrisCount(), 4);
}

TEST_F(DebrisTest, AFragmentCutsTheMaskSizedMiddleOfItsSourceSprite)
{
    MaskedSpriteBatchNode* layer = renderer()->getDebrisLayer();
    auto* source = ax::Sprite::createWithSpriteFrameName("particles/steam-1");
    ASSERT_NE(source, nullptr);
    source->setColor(ax::Color3B(1, 2, 3));
    source->setOpacity(99);
    Debris* fragment = renderer()->takeDebris();
    fragment->launchFragment(source, ax::Vec2(100.0f, -100.0f), ax::Vec2(50.0f, 0.0f));
    const ax::Rect& mask = fragment->getMaskRect();
    const ax::Rect& from = source->getTextureRect();
    EXPECT_FLOAT_EQ(fragment->getTextureRect().origin.x, from.origin.x + from.size.width / 2 - mask.size.width / 2);
    EXPECT_FLOAT_EQ(fragment->getTextureRect().size.width, mask.size.width);
    EXPECT_EQ(fragment->getColor(), ax::Color3B(1, 2, 3));
    EXPECT_EQ(fragment->getOpacity(), 99);
    EXPECT_GE(fragment->getScale(), 0.9f);
    EXPECT_LT(fragment->getScale(), 1.1f);
    EXPECT_FLOAT_EQ(fragment->getLife(), Debris::kFragmentLife);
    EXPECT_EQ(fragment->getEmitter(), nullptr);
    EXPECT_NE(fragment->getParent(), layer);
    // Without an emitter a contact changes nothing.
    fragment->collide(ax::Vec2());
    EXPECT_TRUE(fragment->isActive());
}

TEST_F(DebrisTest, AFragmentSamplesTheAtlasOfTheBatchItJoins)
{
    // A block atlas of another size than the effects atlas the debris was made on.
    std::vector<uint8_t> pixels(512 * 256 * 4, 200);
    auto* atlas = new ax::Texture2D();
    ASSERT_TRUE(atlas->initWithData(pixels.data(), int64_t(pixels.size()), ax::backend::PixelFormat::RGBA8,
        ax::backend::PixelFormat::RGBA8, 512, 256));
    atlas->autorelease();
    Debris* fragment = renderer()->takeDebris();
    ASSERT_NE(fragment->getTexture()->getPixelsWide(), 512);
    MaskedSpriteBatchNode* blocks = MaskedSpriteBatchNode::create(atlas, fragment->getMaskTexture(), 4);
    renderer()->addChild(blocks);
    MaskedSprite* source = MaskedSprite::create(atlas, fragment->getMaskTexture());
    source->setTextureRect(ax::Rect(160, 80, 80, 80));
    blocks->addChild(source);

    fragment->launchFragment(source, ax::Vec2(100.0f, -100.0f), ax::Vec2());
    ASSERT_EQ(fragment->getParent(), blocks);
    fragment->updateTransform();
    // What a sprite of the block atlas samples for the same rectangle.
    auto* expected = ax::Sprite::createWithTextureRect(atlas, fragment->getTextureRect(), false);
    const ax::TexturedQuad& want = expected->getQuad();
    const MaskedQuad& got = fragment->getMaskedQuad();
    EXPECT_FLOAT_EQ(got.tl.texCoord.u, want.tl.texCoord.u);
    EXPECT_FLOAT_EQ(got.tl.texCoord.v, want.tl.texCoord.v);
    EXPECT_FLOAT_EQ(got.br.texCoord.u, want.br.texCoord.u);
    EXPECT_FLOAT_EQ(got.br.texCoord.v, want.br.texCoord.v);

    // Under the effect batch, whose atlas is its own, the same rectangle lies in its own atlas.
    fragment->retain();
    fragment->removeFromParent();
    renderer()->getDebrisLayer()->addChild(fragment);
    fragment->release();
    auto* own = ax::Sprite::createWithTextureRect(fragment->getTexture(), fragment->getTextureRect(), false);
    EXPECT_FLOAT_EQ(fragment->getQuad().tl.texCoord.u, own->getQuad().tl.texCoord.u);
    EXPECT_FLOAT_EQ(fragment->getQuad().br.texCoord.v, own->getQuad().br.texCoord.v);
    EXPECT_NE(own->getQuad().tl.texCoord.u, want.tl.texCoord.u);
}

TEST_F(DebrisTest, DebrisDrawAtTheEffectBatchsPlaceUnderTheLabelsVectorsAndPhysicsOutlines)
{
    ax::Node* debris = renderer()->getDebrisLayer();
    ASSERT_NE(debris, nullptr);
    ASSERT_NE(renderer()->getEffectBatch(), nullptr);
    ax::Node* world = debris->getParent();
    world->sortAllChildren();
    const auto& layers = world->getChildren();
    auto place = [&](const ax::Node* layer) { return std::find(layers.begin(), layers.end(), layer) - layers.begin(); };
    EXPECT_EQ(place(debris), place(renderer()->getEffectBatch()) + 1);
    for (const ax::Node* above : {renderer()->getLabelLayer(), renderer()->getPickupLayer(),
             renderer()->getFlashLayer(), renderer()->getVectorLayer(), renderer()->getPhysicsDebugNode()})
        EXPECT_LT(place(debris), place(above));
}

TEST_F(DebrisTest, ADebrisTouchingABlockReachesItsContactHandlerDuringTheStep)
{
    // A solid floor of crates under an open row: the drop falls onto it.
    lookAtBlock(128, 64);
    fillVisibleChunks();
    const ax::Vec2 above = WorldZone::blockToPoint(128, 60);
    feedBlocks(120, 61, 16, 2, [](int32_t) { return front(kCrate); });
    for (int i = 0; i < 10; ++i)
        frame();
    MutableEmitter* falling = rainWithSplash();
    Emitter* splash = falling->getCollisionEmitter();
    Debris* debris = launch(falling, above);
    for (int i = 0; i < 120 && debris->getEmitter() == falling; ++i)
        frame();
    EXPECT_NE(debris->getEmitter(), falling);
    // The splash took over at the contact, on the floor's top edge.
    ASSERT_EQ(renderer()->getActiveDebrisCount(), 1);
    Debris* next = renderer()->getDebrisPool()[0];
    EXPECT_EQ(next->getEmitter(), splash);
    EXPECT_NEAR(next->getPhysical()->getPosition().y, -61 * 80.0, 20.0);
}

// Precipitation on the running zone: the view's chunks are there and the columns' light
// heights are below the view's top rows.
class PrecipitationTest : public DebrisTest {
protected:
    void SetUp() override
    {
        DebrisTest::SetUp();
        lookAtBlock(128, 64);
        fillVisibleChunks();
        for (int32_t column = 0; column < zone->getWidth(); ++column)
            zone->setLightHeight(column, 120);
        ax::ValueMap status;
        status["w"] = ax::Value(ax::ValueVector{ax::Value(5000), ax::Value(0), ax::Value(0), ax::Value(0),
            ax::Value(10000), ax::Value(0)});
        zone->updateStatus(status);
    }
};

TEST_F(PrecipitationTest, RainDropsFallWithALifetimeTimedToTheScreenAndSplashOnBlocks)
{
    ASSERT_NE(zone->getPrecipitationEmitter(), nullptr);
    ASSERT_TRUE(zone->isRain());
    // The first frame takes the weather at once; the next spawns under full rain.
    frame();
    advance(0.02);
    frame();
    ASSERT_GT(renderer()->getActiveDebrisCount(), 0);
    const MutableEmitter* rain = zone->getPrecipitationEmitter();
    EXPECT_FLOAT_EQ(rain->frequency, 10.0f);
    EXPECT_FLOAT_EQ(rain->velocityBase, 1100.0f);
    EXPECT_EQ(rain->colorBase, ax::Color4B(20, 30, 120, 220));
    for (int64_t i = 0; i < renderer()->getActiveDebrisCount(); ++i) {
        Debris* drop = renderer()->getDebrisPool()[size_t(i)];
        EXPECT_TRUE(drop->isDrop());
        EXPECT_GE(drop->getLife(), Debris::kMinimumLife);
        EXPECT_LE(drop->getLife(), Debris::kMaximumLife);
        // Still: drops start in the row above the view's top one, within the block.
        const int32_t top = int32_t(zone->getTopLeftVisibleBlock().y);
        // (The camera still settles during the first frame, so allow a row more.)
        EXPECT_NEAR(drop->getPosition().y, WorldZone::blockToPoint(0, top - 1).y, 120.5f);
        // Falling at 1100 points per second, timed to cross the screen: 960 / 1100 s.
        EXPECT_NEAR(drop->getLife(), 960.0f / 1100.0f, 0.05f);
    }
}

TEST_F(PrecipitationTest, NoRainSpawnsAtWeakPrecipitationOrBelowTheLightHeight)
{
    // The first status after the configuration is taken at once: precipitation 0.05 exactly.
    ax::ValueMap status;
    status["w"] = ax::Value(ax::ValueVector{ax::Value(5000), ax::Value(0), ax::Value(0), ax::Value(0),
        ax::Value(500), ax::Value(0)});
    zone->updateStatus(status);
    frame();
    advance(0.02);
    frame();
    EXPECT_FLOAT_EQ(zone->getPrecipitation(), 0.05f);
    EXPECT_EQ(renderer()->getActiveDebrisCount(), 0);

    status["w"].asValueVector()[4] = ax::Value(10000);
    zone->updateStatus(status);
    for (int32_t column = 0; column < zone->getWidth(); ++column)
        zone->setLightHeight(column, 0);
    for (int i = 0; i < 60; ++i) {
        advance(0.02);
        frame(0.02f);
    }
    EXPECT_GT(zone->getPrecipitation(), 0.05f);
    EXPECT_EQ(renderer()->getActiveDebrisCount(), 0);
}


}
}
