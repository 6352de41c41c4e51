#include <gtest/gtest.h>

#include <array>
#include <memory>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "2d/sprites/SpriteSheet.h"
#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "base/RetainedVector.h"
#include "base/Scene.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/TextureCache.h"
#include "renderer/backend/DriverBase.h"
#include "renderer/backend/DriverGL.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/GLLoader.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/ShaderCache.h"
#include "spine/SkeletonAnimation.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/Slot.h"
#include "spine/runtime/SlotData.h"
#include "support/JsonValues.h"
#include "support/LogCapture.h"
#include "support/PngWriter.h"
#include "support/RecordingRenderView.h"
#include "support/TempDirectory.h"
#include "support/TestGLContext.h"
#include "world/Entity.h"
#include "world/EntityAnimated.h"
#include "world/SpineManager.h"
#include "world/definitions/EntityConfig.h"

namespace {

using Pixel = std::array<int, 4>;

// A director drawing into a hidden window's 64 × 64 context, with the placeholder assets and one red frame.
class EntityDrawGLTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.valid());
        // Programs an earlier test built for its recording device would draw nothing here.
        ax::ProgramManager::destroyInstance();
        ax::ProgramStateRegistry::destroyInstance();
        ax::backend::ShaderCache::destroyInstance();
        ASSERT_TRUE(ax::backend::GLLoader::loadEntryPoints(glfwGetProcAddress));
        ax::backend::GLStateCache::reset();
        ax::backend::DriverBase::setInstance(new ax::backend::DriverGL());
        director = ax::Director::getInstance();
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false);
        ax::FileUtils::getInstance()->addSearchPath(folder.path(), true);
        auto* view = new ax::test::RecordingRenderView(viewLog, 64, 64);
        director->setRenderView(view);
        view->release();
        director->setProjection(ax::Director::Projection::_2D);
        folder.writeFile("red.png", ax::test::solidRgbaPng(16, 16, 255, 0, 0, 255));
        ax::Texture2D* red = director->getTextureCache()->addImage("red.png");
        ASSERT_NE(red, nullptr);
        auto sheet = std::make_shared<ax::SpriteSheet>();
        sheet->path = "entity-draw.plist";
        ax::SpriteFrameCache::getInstance()->insertFrame(sheet, "test/red",
            ax::SpriteFrame::createWithTexture(red, ax::Rect(0, 0, 16, 16), false, ax::Vec2(), ax::Size(16, 16)));
        scene = ax::Scene::create();
        scene->retain();
    }

    void TearDown() override
    {
        if (scene)
            scene->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        definitions.clear();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        kelvor::SpineManager::destroyInstance();
        ax::Director::destroyInstance();
        ax::SpriteFrameCache::destroyInstance();
        ax::FileUtils::destroyInstance();
        ax::ProgramManager::destroyInstance();
        ax::ProgramStateRegistry::destroyInstance();
        ax::backend::ShaderCache::destroyInstance();
        ax::backend::DriverBase::destroyInstance();
        ax::backend::GLLoader::unload();
        ax::backend::GLStateCache::reset();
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

    void drawFrame()
    {
        if (director->getRunningScene() != scene)
            director->runWithScene(scene);
        director->mainLoop();
    }

    static Pixel pixelAt(int x, int y)
    {
        std::array<uint8_t, 4> pixel{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }

    ax::test::LogCapture capture;
    ax::test::TestGLContext context;
    ax::test::TempDirectory folder;
    ax::test::CallLog viewLog;
    ax::Director* director = nullptr;
    ax::Scene* scene = nullptr;
    ax::RetainedVector<kelvor::EntityConfig> definitions;
};

TEST_F(EntityDrawGLTest, AnAnimatedPlayerAndAFramedEntityReachTheScreen)
{
    kelvor::Entity* framed = entityOf(R"({"code": 90, "sprites": [["body", "test/red"]]})", "{}");
    auto* player = dynamic_cast<kelvor::EntityAnimated*>(
        entityOf(R"({"code": 91, "spine": "player", "class": "avatar", "animations": [{"name": "idle"}]})",
            R"({"c*": "ffffff"})"));
    ASSERT_NE(framed, nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->getSkeleton(), nullptr);
    framed->setPosition(ax::Vec2(10, 10));
    // The rig is 128 points high: shown at 0.4 its head lies near the top of the window.
    auto* stand = ax::Node::create();
    stand->setScale(0.4f);
    stand->setPosition(ax::Vec2(40, 2));
    stand->addChild(player);
    player->setScale(1.0f);
    scene->addChild(framed);
    scene->addChild(stand);
    player->playAnimation(0);
    drawFrame();
    drawFrame();

    EXPECT_EQ(pixelAt(10, 10), (Pixel{255, 0, 0, 255})) << "the framed entity's sprite";
    EXPECT_EQ(pixelAt(60, 60), (Pixel{0, 0, 0, 255})) << "nothing drawn where neither stands";
    int skin = 0;
    for (int y = 30; y < 64; ++y) {
        const Pixel p = pixelAt(40, y);
        skin += p[0] > 200 && p[1] > 150 && p[1] < 210 && p[2] > 110 && p[2] < 170;
    }
    EXPECT_GT(skin, 3) << "the head in its skin region's colour above the player's feet";
}

TEST_F(EntityDrawGLTest, GhostlyAndSupernaturalKindsDrawInScreenModeOnSharedData)
{
    struct Case {
        const char* json;
        spine::BlendMode mode;
    };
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
        drawFrame();
        for (const auto& slot : entity->getSkeleton()->getSkeleton()->getSlots())
            ASSERT_EQ(slot->getData().getBlendMode(), c.mode) << c.json;
        entity->removeFromParent();
    }
}

}
