/*
 * Fills a scene with animated players and measures a complete frame for them, both in time and in
 * heap allocations. The item and entity tables are parsed from the strings below and must be in
 * place before any player is created, since players, clothes and the held tool are looked up by
 * code. No main loop runs, so the frame function itself calls each player's updates, visits the
 * scene, renders and sends the after-draw event. Teardown goes the other way: scene, autorelease
 * pool, configuration, then the shared spine data, all before the recording stage ends.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "base/Scene.h"
#include "base/events/EventDispatcher.h"
#include "platform/FileUtils.h"
#include "renderer/Renderer.h"
#include "spine/SkeletonAnimation.h"
#include "support/JsonValues.h"
#include "support/QuietLog.h"
#include "support/RecordingStage.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "world/SpineManager.h"
#include "world/definitions/Item.h"

// One frame of N players on the human rig of the placeholder assets, dressed and holding a pick they
// swing: each one's own update, its following of the server's position, its skeleton's animation (with
// the arm pose after it) and the draw of all of them into the skeleton batch, rendered on the recording
// device. Reports the heap allocations of a frame once the pools have grown.
namespace {

// The codes tie the setup together: 1 to 4 are the clothes named in kAppearance, 5 is the held
// pick, and entity 0 is the avatar being created.
constexpr const char* kSection = R"({"items": {"air": {"code": 0, "visible": false},
    "hair/short": {"code": 1}, "clothing/shirt": {"code": 2, "color": "c04040"},
    "bottoms/trousers": {"code": 3}, "footwear/boots": {"code": 4}, "tools/pickaxe": {"code": 5, "action": "mine"}},
  "entities": {"avatar": {"code": 0, "class": "avatar", "spine": "player",
    "animations": [{"name": "walk"}, {"name": "run"}]}}})";
// The plain numbers are item codes from kSection, so renumbering an item there means changing it
// here too.
constexpr const char* kAppearance = R"({"h*": "402010", "h": 1, "t": 2, "c*": "d0a080", "b": 3, "fw": 4})";

void AnimatedHumansFrame(benchmark::State& run)
{
    kelvor::bench::QuietLog quiet;
    kelvor::bench::RecordingStage stage;
    ax::Director* director = stage.director;
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false);
    {
        ax::Value section;
        ax::Value appearance;
        kelvor::test::parseJsonValue(kSection, section);
        kelvor::test::parseJsonValue(kAppearance, appearance);
        kelvor::GameConfig* config = kelvor::GameConfig::create(section.asValueMap());
        config->retain();
        // From here on the name means the scene. The recording stage declared outside stays alive
        // until after this block.
        ax::Scene* stage = ax::Scene::create();
        stage->retain();
        stage->onEnter();
        std::vector<kelvor::Entity*> humans;
        for (int64_t i = 0; i < run.range(0); ++i) {
            kelvor::Entity* human = kelvor::Entity::createForCode(0, "", appearance.asValueMap());
            stage->addChild(human);
            // Rows of 20 players, 70 points apart across and 80 up. Player 25 is put at (350, 80)
            // and then at (390, 80).
            human->spawnAt(ax::Vec2(float(i % 20) * 70.0f, float(i / 20) * 80.0f));
            human->spawnAt(ax::Vec2(float(i % 20) * 70.0f + 40.0f, float(i / 20) * 80.0f));
            // Even players use the first animation in the table and odd ones the second, so both
            // are in the mix; every third player is also flipped.
            human->playAnimation(int32_t(i % 2));
            human->setFlipped(i % 3 == 0);
            // The cast is unchecked and depends on entity 0 being of the avatar class in kSection.
            static_cast<kelvor::EntityAnimatedHuman*>(human)->setHeldItem(config->getItem(5));
            humans.push_back(human);
        }
        ax::Renderer* renderer = director->getRenderer();
        int64_t frames = 0;
        auto frame = [&] {
            const float dt = 1.0f / 60.0f;
            for (kelvor::Entity* human : humans) {
                // At 60 frames a second this starts a swing every half second, for all players in
                // the same frame. The untimed first frame counts as frame 0, so the first swing
                // starts there.
                if (frames % 30 == 0)
                    static_cast<kelvor::EntityAnimatedHuman*>(human)->useAt(human->getPosition() + ax::Vec2(100, 0));
                human->update(dt);
                human->updatePosition(dt, true);
                // Called by hand after the player's own updates, so the pose that is drawn belongs
                // to the same frame.
                static_cast<kelvor::EntityAnimatedHuman*>(human)->getSkeleton()->update(dt);
            }
            stage->visit(renderer, ax::Mat4(), 0);
            renderer->render();
            // The renderer is called directly, so the event the director would send after drawing
            // has to be sent here for its listeners.
            director->getEventDispatcher()->dispatchCustomEvent(ax::Director::EVENT_AFTER_DRAW);
            ++frames;
        };
        frame();
        // The helper gets both the benchmark state and the frame function and runs the measured
        // passes itself, which is why there is no loop here.
        run.counters["allocations/frame"] = ax::bench::allocationsPerFrame(run, frame);
        run.SetItemsProcessed(run.iterations() * run.range(0));
        stage->onExit();
        stage->release();
        // Clears the references the pool still holds on the players before the configuration they
        // were made from is released.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        config->release();
        kelvor::SpineManager::destroyInstance();
    }
}
BENCHMARK(AnimatedHumansFrame)->Arg(200)->Unit(benchmark::kMicrosecond);

}
