/*
 * Draws entities through a real GL scene and checks what arrives: pixels for a framed sprite and a
 * tinted rig, and slot blend modes for ghostly kinds. SetUp adds the asset folder and registers a
 * solid red frame that definitions can name. Each test then builds entities from JSON, adds them
 * to the scene and draws before it reads a result. The fixture keeps the definitions in its own
 * list, because the entities do not retain them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "2d/sprites/SpriteSheet.h"
#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "base/RetainedVector.h"
#include "platform/FileUtils.h"
#include "renderer/TextureCache.h"
#include "spine/SkeletonAnimation.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/Slot.h"
#include "spine/runtime/SlotData.h"
#include "support/GLSceneFixture.h"
#include "support/JsonValues.h"
#include "support/LogCapture.h"
#include "support/PngWriter.h"
#include "world/Entity.h"
#include "world/EntityAnimated.h"
#include "world/SpineManager.h"
#include "world/definitions/EntityConfig.h"

namespace {

using ax::test::Pixel;

// The GL scene fixture with the placeholder assets and one red frame.
class EntityDrawGLTest : public ax::test::GLSceneFixture {
protected:
    void SetUp() override
    {
        GLSceneFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // code below would run without a usable scene.
        if (HasFatalFailure())
            return;
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false);
        folder.writeFile("red.png", ax::test::solidRgbaPng(16, 16, 255, 0, 0, 255));
        ax::Texture2D* red = director->getTextureCache()->addImage("red.png");
        ASSERT_NE(red, nullptr);
        auto sheet = std::make_shared<ax::SpriteSheet>();
        sheet->path = "entity-draw.plist";
        // Inserted directly under a made-up sheet path, so no plist file has to exist; definitions
        // find the frame by the name "test/red".
        ax::SpriteFrameCache::getInstance()->insertFrame(sheet, "test/red",
            ax::SpriteFrame::createWithTexture(red, ax::Rect(0, 0, 16, 16), false, ax::Vec2(), ax::Size(16, 16)));
    }

    void TearDown() override
    {
        definitions.clear();
        // Draining the pool and destroying the skeleton manager come before the base TearDown, so
        // what they release goes while the director and scene still exist.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        kelvor::SpineManager::destroyInstance();
        GLSceneFixture::TearDown();
    }

    kelvor::Entity* entityOf(const char* definitionJson, const char* detailsJson)
    {
        ax::Value definition;
        ax::Value details;
        EXPECT_TRUE(kelvor::test::parseJsonValue(definitionJson, definition));
        EXPECT_TRUE(kelvor::test::parseJsonValue(detailsJson, details));
        // Entities hold their definition unretained; the game configuration keeps it alive in play.
        kelvor::EntityConfig* config = kelvor::EntityConfig::create(definition.asValueMap(), "test");
        definitions.pushBack(config);
        kelvor::Entity* entity = kelvor::Entity::create(config, "", details.asValueMap());
        EXPECT_NE(entity, nullptr) << definitionJson;
        return entity;
    }

    ax::test::LogCapture capture;
    ax::RetainedVector<kelvor::EntityConfig> definitions;
};

TEST_F(EntityDrawGLTest, AnAnimatedPlayerAndAFramedEntityReachTheScreen)
{
    kelvor::Entity* framed = entityOf(R"({"code": 90, "sprites": [["body", "test/red"]]})", "{}");
    auto* player = dynamic_cast<kelvor::EntityAnimated*>(
        entityOf(R"({"code": 91, "spine": "player", "class": "avatar", "animations": [{"name": "idle"}]})",
            R"({"c*": "e0a070"})"));
    ASSERT_NE(framed, nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->getSkeleton(), nullptr);
    framed->setPosition(ax::Vec2(10, 10));
    // The rig is 128 points high: shown at 0.4 its head lies near the top of the window.
    auto* stand = ax::Node::create();
    // Scaling the parent leaves the player's own scale out of it. The rig's top comes to 2 + 128 ×
    // 0.4, about 53, which is inside the rows scanned below.
    stand->setScale(0.4f);
    stand->setPosition(ax::Vec2(40, 2));
    stand->addChild(player);
    // Replaces the scale the entity got when it was made, so the 0.4 of the stand is the only one
    // that counts.
    player->setScale(1.0f);
    scene->addChild(framed);
    scene->addChild(stand);
    player->playAnimation(0);
    drawFrame();
    drawFrame();

    EXPECT_EQ(pixelAt(10, 10), (Pixel{255, 0, 0, 255})) << "the framed entity's sprite";
    EXPECT_EQ(pixelAt(60, 60), (Pixel{0, 0, 0, 255})) << "nothing drawn where neither stands";
    // The rig's head is drawn light, and the appearance's skin colour tints it.
    int skin = 0;
    // Scans one column through the middle of the stand, from row 30 up, so the exact height of the
    // head does not matter.
    for (int y = 30; y < 64; ++y) {
        const Pixel p = pixelAt(40, y);
        // Each channel may differ by less than 40 from e0a070, which is 224, 160, 112, and the
        // order red, green, blue must hold. Black background and the red sprite both fail this.
        skin += std::abs(p[0] - 0xe0) < 40 && std::abs(p[1] - 0xa0) < 40 && std::abs(p[2] - 0x70) < 40 &&
                p[0] > p[1] && p[1] > p[2];
    }
    EXPECT_GT(skin, 3) << "the head in the appearance's skin colour above the player's feet";
}

// The blend mode lives in slot data that all entities of the rig share, so one entity's mode could
// leak into the next. The Normal cases follow the Screen cases to catch a Screen mode left behind.
TEST_F(EntityDrawGLTest, GhostlyAndSupernaturalKindsDrawInScreenModeOnSharedData)
{
    struct Case {
        const char* json;
        spine::BlendMode mode;
    };
    // The group is compared with its case: "Supernatural" with a capital stays Normal, although
    // class names accept either case.
    const Case cases[] = {
        {R"({"code": 100, "spine": "player", "ghostly": true})", spine::BlendMode::Screen},
        {R"({"code": 101, "spine": "player", "group": "supernatural"})", spine::BlendMode::Screen},
        {R"({"code": 102, "spine": "player", "group": "Supernatural"})", spine::BlendMode::Normal},
        {R"({"code": 103, "spine": "player"})", spine::BlendMode::Normal},
    };
    for (const Case& c : cases) {
        auto* entity = dynamic_cast<kelvor::EntityAnimated*>(entityOf(c.json, "{}"));
        ASSERT_NE(entity, nullptr);
        ASSERT_NE(entity->getSkeleton(), nullptr);
        entity->setPosition(ax::Vec2(32, 8));
        entity->setScale(0.3f);
        scene->addChild(entity);
        // The modes are read after a frame with this entity in the scene, so they are the ones its
        // drawing used.
        drawFrame();
        for (const auto& slot : entity->getSkeleton()->getSkeleton()->getSlots())
            ASSERT_EQ(slot->getData().getBlendMode(), c.mode) << c.json;
        // Takes the entity out so that the next case's frame holds no other user of the shared
        // data.
        entity->removeFromParent();
    }
}

}
