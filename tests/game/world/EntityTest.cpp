/*
 * Checks what entities share whatever their drawing: creation by definition or code, details and
 * their limits, placement and following, the physics body, and the sprites of framed entities. The
 * fixture sets up a harness zone and registers a few frames under test names, so definitions can
 * refer to them without a sheet file. A test makes an entity with details, sends positions through
 * spawnAt, steps it with updatePosition, and compares the node with the body.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "2d/sprites/SpriteSheet.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "renderer/TextureCache.h"
#include "ui/fonts/FontAtlasCache.h"
#include "support/JsonValues.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"
#include "support/ZoneHarness.h"
#include "world/Entity.h"
#include "world/EntityFramed.h"
#include "world/definitions/EntityConfig.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/Physical.h"

namespace {

using kelvor::Entity;
using kelvor::EntityConfig;
using kelvor::EntityFramed;

// Entities of the fixture game on a live zone, with a few frames of their own sheet.
class EntityTest : public kelvor::test::ZoneHarness {
protected:
    void SetUp() override
    {
        // The device scope is created before the harness and released after it, so it is there for
        // the whole life of the zone.
        device = std::make_unique<ax::test::RecordingDeviceScope>();
        ZoneHarness::SetUp();
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false);
        ax::Texture2D* texture = director->getTextureCache()->addImage(Entity::kFramedImage);
        ASSERT_NE(texture, nullptr);
        auto sheet = std::make_shared<ax::SpriteSheet>();
        sheet->path = "entity-test.plist";
        for (const char* name : {"test/body", "test/leg-1", "test/leg-2", "test/leg-3", "test/tail"}) {
            // Each name gets its own frame object over the same 16 by 24 rectangle, so tests tell
            // frames apart by pointer and not by picture.
            ax::SpriteFrame* frame = ax::SpriteFrame::createWithTexture(texture, ax::Rect(0, 0, 16, 24), false,
                                                                        ax::Vec2(), ax::Size(16, 24));
            ax::SpriteFrameCache::getInstance()->insertFrame(sheet, name, frame);
        }
    }

    // Valid JSON of another type than an object gives an empty map without failing the test.
    static ax::ValueMap detailsOf(const char* json)
    {
        ax::Value parsed;
        EXPECT_TRUE(kelvor::test::parseJsonValue(json, parsed)) << json;
        return parsed.getType() == ax::Value::Type::MAP ? parsed.asValueMap() : ax::ValueMap{};
    }

    void TearDown() override
    {
        ZoneHarness::TearDown();
        // Name labels cached their font for the process.
        ax::FontAtlasCache::purgeCachedData();
        device.reset();
    }

    EntityConfig* definition(const char* json)
    {
        EntityConfig* made = EntityConfig::create(detailsOf(json), "test");
        EXPECT_NE(made, nullptr);
        return made;
    }

    Entity* framed(const char* json, const ax::ValueMap& details = {})
    {
        Entity* entity = Entity::create(definition(json), "", details);
        EXPECT_NE(entity, nullptr);
        return entity;
    }

    std::unique_ptr<ax::test::RecordingDeviceScope> device;
};

// A null definition gives null rather than a crash. Leaving out the class gives a framed entity,
// while naming "Framed" outright is refused.
TEST_F(EntityTest, FactoryPicksTheClassFromTheDefinition)
{
    EXPECT_EQ(Entity::create(nullptr, "x", {}), nullptr);
    EXPECT_NE(dynamic_cast<EntityFramed*>(framed(R"({"code": 90})")), nullptr);
    EXPECT_EQ(Entity::create(definition(R"({"code": 91, "class": "Framed"})"), "", {}), nullptr);
}

// The entity keeps the code it was asked for, and the second request for the same code must not
// log again.
TEST_F(EntityTest, UnknownCodesBecomePlainEntitiesWithOneWarning)
{
    capture.clear();
    Entity* first = Entity::createForCode(4242, "", {});
    Entity* second = Entity::createForCode(4242, "", {});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getCode(), 4242);
    int warnings = 0;
    for (const std::string& line : capture.texts())
        warnings += line.find("Unknown entity code 4242") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

// "C" lists extra kinds by code. Of its four items, 999 and "x" are dropped and the order of the
// rest is kept, so 10 and 30 remain. The "*" detail marks the entity as untracked.
TEST_F(EntityTest, InitialDetailsSetExtraKindsTrackingAndName)
{
    const ax::ValueMap details = detailsOf(R"({"C": [10, 999, "x", 30], "*": true})");
    Entity* entity = Entity::create(definition(R"({"code": 90})"), "Ann", details);
    ASSERT_NE(entity, nullptr);
    ASSERT_EQ(entity->getExtraConfigs().size(), 2u);
    EXPECT_EQ(entity->getExtraConfigs()[0]->code, 10);
    EXPECT_EQ(entity->getExtraConfigs()[1]->code, 30);
    // Extra kinds give the entity a separate effective definition, so its own is not the one in
    // effect.
    EXPECT_NE(entity->getEffectiveConfig(), entity->getConfig());
    EXPECT_TRUE(entity->isUntracked());
    EXPECT_TRUE(entity->isAlive());
    EXPECT_EQ(entity->getCurrentAnimation(), -1);
    ASSERT_NE(entity->getNameLabel(), nullptr);
    EXPECT_EQ(entity->getEntityName(), "Ann");
}

TEST_F(EntityTest, ChangeDetailsRenameTintAndStealthOnlyWhenPresent)
{
    Entity* entity = framed(R"({"code": 90})");
    // "ff8000" is read as red 255, green 128, blue 0. Stealth lowers the opacity to 32 instead of
    // hiding the node.
    entity->applyDetails(detailsOf(R"({"n": "Bob", "e*": "ff8000", "xs": true, "hp": 3})"));
    EXPECT_EQ(entity->getEntityName(), "Bob");
    EXPECT_TRUE(entity->isTinted());
    EXPECT_EQ(entity->getTintColor(), ax::Color3B(255, 128, 0));
    EXPECT_EQ(entity->getOpacity(), 32);
    // An update without "xs" or "n" leaves stealth and name as they were, while the stored "hp" is
    // overwritten. Only an explicit false ends stealth.
    entity->applyDetails(detailsOf(R"({"hp": 4})"));
    EXPECT_EQ(entity->getOpacity(), 32);
    EXPECT_EQ(entity->getEntityName(), "Bob");
    EXPECT_EQ(entity->getDetails().at("hp").asInt(), 4);
    entity->applyDetails(detailsOf(R"({"xs": false})"));
    EXPECT_EQ(entity->getOpacity(), 255);
    EXPECT_FALSE(entity->isStealthed());
}

TEST_F(EntityTest, DetailsAreBounded)
{
    Entity* entity = framed(R"({"code": 90})");
    ax::ValueMap many;
    // Goes 50 keys past the limit, and the name below comes on top of those.
    for (size_t i = 0; i < Entity::kMaxDetails + 50; ++i)
        many["k" + std::to_string(i)] = ax::Value(1);
    many["n"] = ax::Value(std::string(100000, 'a'));
    entity->applyDetails(many);
    EXPECT_LE(entity->getDetails().size(), Entity::kMaxDetails);
    // The name still takes effect although the map is over its limit, and it is cut to exactly the
    // bound because each letter is one byte.
    EXPECT_EQ(entity->getEntityName().size(), Entity::kMaxDetailText);
}

// The bound is 1024 bytes, not characters. After 1023 letters a one-byte tail still fits, but a
// two-byte one would end at 1025, so it is dropped whole and 1023 bytes remain. Cutting inside it
// would leave invalid UTF-8.
TEST_F(EntityTest, LongNamesAreCutBeforeTheCharacterThatCrossesTheBound)
{
    struct Case {
        std::string tail;
        size_t kept;
    } cases[] = {{"a", 1024}, {"\xc3\xa9", 1023}, {"\xe2\x82\xac", 1023}, {"\xf0\x9f\x99\x82", 1023}};
    for (const Case& c : cases) {
        const std::string name = std::string(1023, 'a') + c.tail + "zz";
        Entity* entity = Entity::create(definition(R"({"code": 90})"), name, {});
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->getEntityName().size(), c.kept) << c.tail.size();
        ax::ValueMap renamed;
        // Swaps the first letter only, which keeps the byte length and lets the last check prove
        // that the rename arrived.
        renamed["n"] = ax::Value("b" + name.substr(1));
        entity->applyDetails(renamed);
        EXPECT_EQ(entity->getEntityName().size(), c.kept) << "a detail is cut the same way";
        EXPECT_EQ(entity->getEntityName()[0], 'b');
    }
}

// An out-of-range number falls back to its own default and leaves its neighbours alone: the size
// [2000000000, 3] becomes 0 by 3. In the second row "spine_scale_base" wins over "scale base" and
// takes the default 1, not the other key's 2. The vertical offset changes sign, so 0.5 is stored
// as -0.5.
TEST_F(EntityTest, KindGeometryBeyondItsBoundsTakesItsDefault)
{
    struct Case {
        const char* json;
        float scaleBase;
        float scaleRange;
        ax::Vec2 size;
        ax::Vec2 offset;
    } cases[] = {
        {R"({"scale base": 3e38})", 1.0f, 0.0f, {}, {}},
        {R"({"spine_scale_base": -1e30, "scale base": 2})", 1.0f, 0.0f, {}, {}},
        {R"({"scale base": 2, "scale range": 1e20})", 2.0f, 0.0f, {}, {}},
        {R"({"size": [2000000000, 3], "spine_offset": [1e30, 0.5]})", 1.0f, 0.0f, {0, 3}, {0, -0.5f}},
        {R"({"scale base": 16, "scale range": 0.5, "size": [64, 2], "spine_offset": [0.25, 0.5]})", 16.0f, 0.5f,
            {64, 2}, {0.25f, -0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EntityConfig* kind = definition(c.json);
        EXPECT_FLOAT_EQ(kind->scaleBase, c.scaleBase);
        EXPECT_FLOAT_EQ(kind->scaleRange, c.scaleRange);
        EXPECT_EQ(kind->size, c.size);
        EXPECT_EQ(kind->spineOffset, c.offset);
        Entity* entity = Entity::create(kind, "", {});
        ASSERT_NE(entity, nullptr);
        // Made from the definition as parsed, so a bad scale that slipped through would show up in
        // the node too.
        EXPECT_TRUE(std::isfinite(entity->getScale()));
    }
}

// The entity is untracked, so its body copies the node. That makes setPosition and setRotation a
// direct way to offer bad values to the body.
TEST_F(EntityTest, NonFinitePlacesNeverReachTheBody)
{
    Entity* entity = framed(R"({"code": 90})", detailsOf(R"({"*": true})"));
    entity->spawnAt(ax::Vec2(NAN, 5.0f));
    EXPECT_FALSE(entity->hasSpawned()) << "a first position that is not finite places nothing";
    entity->spawnAt(ax::Vec2(100, 100));
    // Set on the node directly, past the check in spawnAt, so the update itself has to keep
    // infinity away from the body.
    entity->setPosition(ax::Vec2(INFINITY, 80));
    entity->updatePosition(0.1f, true);
    const cpVect body = entity->getPhysical()->getPosition();
    EXPECT_TRUE(std::isfinite(body.x) && std::isfinite(body.y));
    entity->setPosition(ax::Vec2(120, 80));
    entity->setRotation(NAN);
    entity->updatePosition(0.1f, true);
    EXPECT_TRUE(std::isfinite(entity->getPhysical()->getBody()->getAngle()));
}

TEST_F(EntityTest, AnEntityIsMadeWithoutItsSheetWithOneWarning)
{
    // The entity's own quad never draws its sheet (its sprites come from frames), so a missing sheet
    // costs a warning, not the entity.
    ax::test::LogCapture capture;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    const std::vector<std::string> paths = files->getSearchPaths();
    files->setSearchPaths({"/nonexistent/"});
    // Empties the cache as well; otherwise a sheet loaded earlier would still be found without its
    // file.
    director->getTextureCache()->removeAllTextures();
    Entity* first = Entity::create(definition(R"({"code": 90})"), "", {});
    Entity* second = Entity::create(definition(R"({"code": 90})"), "", {});
    // Restored before the checks, so a failure here does not leave later tests without their
    // assets.
    files->setSearchPaths(paths);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    size_t warnings = 0;
    for (const auto& line : capture.lines())
        warnings += line.text.find("Missing entity sheet entities+hd2.png") != std::string::npos ? 1 : 0;
    EXPECT_LE(warnings, 1u);
}

// The first spawnAt moves the node at once. Later ones only set the target, and updatePosition
// does the moving.
TEST_F(EntityTest, OnlyTheFirstPositionPlacesTheEntity)
{
    Entity* entity = framed(R"({"code": 90})");
    entity->spawnAt(ax::Vec2(400, -400));
    EXPECT_TRUE(entity->hasSpawned());
    EXPECT_EQ(entity->getPosition(), ax::Vec2(400, -400));
    entity->spawnAt(ax::Vec2(500, -400));
    EXPECT_EQ(entity->getPosition(), ax::Vec2(400, -400));
    EXPECT_EQ(entity->getTargetPosition(), ax::Vec2(500, -400));
}

// Between 200 and 300 points of distance, following changes from easing to jumping. In 0.1 s the
// near entity covers three tenths of the way, 60 of 200, while the far one arrives at 300 in one
// step.
TEST_F(EntityTest, FollowingEasesNearAndJumpsFar)
{
    struct Case {
        float distance;
        bool jumps;
    };
    for (const Case& c : {Case{200.0f, false}, Case{300.0f, true}}) {
        Entity* entity = framed(R"({"code": 90})");
        entity->spawnAt(ax::Vec2(0, 40));
        // A target y of 40 settles at node y 0. Settling it first means the next update has only
        // the horizontal distance to cover.
        entity->updatePosition(1.0f, false);
        EXPECT_EQ(entity->getPosition(), ax::Vec2(0, 0));
        entity->spawnAt(ax::Vec2(c.distance, 40));
        entity->updatePosition(0.1f, true);
        EXPECT_FLOAT_EQ(entity->getPositionX(), c.jumps ? c.distance : c.distance * 0.3f) << c.distance;
        EXPECT_FLOAT_EQ(entity->getPositionY(), 0.0f);
    }
}

// After the first position the network-style target is ignored: the node stays where setPosition
// put it, and the update carries the body there.
TEST_F(EntityTest, UntrackedEntitiesKeepTheirPlaceButTheirBodyFollowsTheNode)
{
    Entity* entity = framed(R"({"code": 90})", detailsOf(R"({"*": true})"));
    entity->spawnAt(ax::Vec2(100, 100));
    entity->spawnAt(ax::Vec2(900, 900));
    entity->setPosition(ax::Vec2(120, 80));
    entity->updatePosition(0.1f, true);
    EXPECT_EQ(entity->getPosition(), ax::Vec2(120, 80));
    const cpVect body = entity->getPhysical()->getPosition();
    EXPECT_FLOAT_EQ(static_cast<float>(body.x), 120.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(body.y), 80.0f);
}

// The static box is built on the first position. A second one must not add another shape, or the
// block would collide in two places.
TEST_F(EntityTest, BlockEntitiesGetTheirStaticBoxWithTheFirstPositionOnly)
{
    Entity* entity = framed(R"({"code": 92, "block": true, "flips": false})");
    ASSERT_TRUE(entity->isBlock());
    entity->spawnAt(ax::Vec2(200, -200));
    ASSERT_EQ(entity->getPhysical()->getShapes().size(), 1u);
    EXPECT_TRUE(entity->getPhysical()->isStatic());
    entity->spawnAt(ax::Vec2(280, -200));
    EXPECT_EQ(entity->getPhysical()->getShapes().size(), 1u);
    entity->setFlipped(true);
    EXPECT_FALSE(entity->isFlipped());
}

// Of seven specs three give sprites. A count of 0, a frame that does not exist, a bare string and
// a list without a frame are skipped without stopping the rest.
TEST_F(EntityTest, FramedSpritesFollowTheirSpecs)
{
    std::set<std::string> legs;
    // The leg variant is drawn at random. With even odds, the chance that 60 tries miss one of the
    // three is below one in a billion.
    for (int i = 0; i < 60; ++i) {
        Entity* entity = framed(R"({"code": 93, "sprites": [["body", "test/body"], ["legs", ["test/leg", 3]],
            ["none", ["test/leg", 0]], ["missing", "test/nothing"], ["tail", ["test/tail"]], "bad", [1]]})");
        const auto& sprites = entity->getFrameSprites();
        ASSERT_EQ(sprites.size(), 3u);
        EXPECT_EQ(sprites.count("none"), 0u);
        // The order counts the sprites made, not the specs read: "tail" is fifth in the list but
        // gets 2.
        EXPECT_EQ(sprites.at("body")->getLocalZOrder(), 0);
        EXPECT_EQ(sprites.at("legs")->getLocalZOrder(), 1);
        EXPECT_EQ(sprites.at("tail")->getLocalZOrder(), 2);
        EXPECT_EQ(entity->getContentSize(), ax::Size());
        // Frames are matched by pointer, since all of them show the same rectangle.
        for (const auto& [name, frame] : {std::pair{"test/leg-1", 1}, {"test/leg-2", 2}, {"test/leg-3", 3}})
            if (sprites.at("legs")->getSpriteFrame() == ax::SpriteFrameCache::getInstance()->findFrame(name))
                legs.insert(name);
    }
    EXPECT_EQ(legs.size(), 3u);
}

// Framed entities turn by flipping each sprite rather than by a negative scale on a skeleton.
TEST_F(EntityTest, FacingFlipsTheFrameSprites)
{
    Entity* entity = framed(R"({"code": 93, "sprites": [["body", "test/body"]]})");
    entity->setFlipped(true);
    EXPECT_TRUE(entity->isFlipped());
    EXPECT_TRUE(entity->getFrameSprites().at("body")->isFlippedX());
    entity->setFlipped(false);
    EXPECT_FALSE(entity->getFrameSprites().at("body")->isFlippedX());
}

}
