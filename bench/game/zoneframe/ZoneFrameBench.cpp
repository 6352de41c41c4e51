#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "base/Clock.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scene.h"
#include "base/Value.h"
#include "platform/FileUtils.h"
#include "platform/RenderView.h"
#include "platform/RenderViewImpl.h"
#include "renderer/Renderer.h"
#include "render/Debris.h"
#include "render/WorldRenderer.h"
#include "shell/AppDelegate.h"
#include "shell/AssetManager.h"
#include "shell/GameManager.h"
#include "shell/commands/GameCommand.h"
#include "support/JsonValues.h"
#include "world/BlockPayload.h"
#include "world/Entity.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Emitter.h"
#include "world/physics/ChipmunkSpace.h"

// A zone frame of the real game on GL under the display: the window made as the game makes it (vsync off so that
// frames are not paced), the game manager in the running scene, the world's sheets loaded, and a recorded session of
// the fake game server (record_session.py) replayed through the command classes as the link hands them over. Ten
// lamps, 200 debris in flight and 20 entities are added to what the session brings, and the world renderer's own
// light map lies over the world. A measured frame is one director turn with no command waiting and 1/240 s of game
// time; CPU is the main thread's. "colliding" is the full frame with a circle on each of the 200 debris. "clear" is
// the same scene with nothing drawn and nothing updated: the frame's clear and swap, so the driver's share shows
// beside the full frame. ZONEFRAME_LOG=1 keeps the game's log on the terminal.
namespace {

constexpr float kWidth = 1536.0f;
constexpr float kHeight = 864.0f;
constexpr uint16_t kLamp = 700;
constexpr int kLamps = 10;
constexpr int kDebris = 200;
constexpr int kEntities = 20;
constexpr int kWarmupFrames = 120;
constexpr int kStillFrames = 240;
constexpr int kMostSettlingFrames = 240 * 30;
// Debris lives this long: more than the four benchmarks take.
constexpr double kMeasuredSeconds = 3600.0;

// Game time moves by 1/240 s each frame, the rate the game aims at, so that the slow frames of a loaded
// machine do not make each frame do more (physics steps, animation) than one of the game's own frames.
class FrameClock : public ax::Clock {
public:
    int64_t now() const override { return ticks; }
    void advance() { ticks += kFrameNanoseconds; }

private:
    static constexpr int64_t kFrameNanoseconds = 1000000000 / 240;
    int64_t ticks = 0;
};

class QuietLog : public ax::LogSink {
public:
    void write(const ax::LogItem&, std::string_view) override {}
};

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::vector<uint8_t> fromHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Hands every recorded frame to the game manager as the link does; the number of frames queued.
int replaySession(kelvor::GameManager* manager)
{
    std::ifstream session(KELVOR_SESSION_FILE);
    std::string line;
    int queued = 0;
    while (std::getline(session, line)) {
        ax::Value entry;
        if (!kelvor::test::parseJsonValue(line, entry) || entry.getType() != ax::Value::Type::MAP)
            continue;
        const ax::ValueMap& fields = entry.asValueMap();
        kelvor::GameCommand* command = kelvor::GameCommand::create(fields.at("id").asInt());
        if (!command)
            continue;
        const std::vector<uint8_t> payload = fromHex(fields.at("payload").asString());
        command->unpack(payload.data(), payload.size());
        if (command->validate()) {
            manager->queueCommand(command);
            ++queued;
        }
        command->release();
    }
    return queued;
}

// The session brings four actors: more of each kind join round the player, up to the entity count.
void addEntities(kelvor::WorldZone* zone, const ax::Vec2& centre)
{
    const int32_t codes[] = {0, 10, 30};
    for (int i = 0; i < kEntities - 4; ++i) {
        const int32_t id = 5000 + i;
        const int32_t code = codes[i % 3];
        zone->addEntity(id, code, code == 0 ? "Walker" + std::to_string(i) : "", code == 0 ? ax::ValueMap{{"!", ax::Value("a")}} : ax::ValueMap{});
        if (kelvor::Entity* entity = zone->getEntity(id))
            entity->setPosition(centre + ax::Vec2(float(i % 8 - 4) * 150.0f, float(i / 8 - 1) * 120.0f));
    }
}

void addLamps(kelvor::WorldZone* zone)
{
    const ax::Vec2 topLeft = zone->getTopLeftVisibleBlock();
    const ax::Vec2 bottomRight = zone->getBottomRightVisibleBlock();
    for (int i = 0; i < kLamps; ++i) {
        const auto x = int32_t(topLeft.x + (bottomRight.x - topLeft.x) * (float(i % 5) + 0.5f) / 5.0f);
        const auto y = int32_t(topLeft.y + (bottomRight.y - topLeft.y) * (float(i / 5) + 0.5f) / 2.0f);
        kelvor::BlockPayload::apply(zone, ax::ValueVector{ax::Value(x), ax::Value(y), ax::Value(1), ax::Value(1),
            ax::Value(ax::ValueVector{ax::Value(2), ax::Value(0), ax::Value(kLamp)})});
    }
}

// Debris that stays in flight for the whole run and never falls: the fixture's steam has no shape, the
// bench's own colliding steam has one circle each, so the broadphase sees all 200 in one cluster.
void addDebris(kelvor::WorldRenderer* renderer, kelvor::Emitter* emitter, const ax::Vec2& centre)
{
    if (!emitter)
        return;
    // The zone's entry does not make the pool yet; the renderer's own entry does, once.
    if (renderer->getDebrisPool().empty())
        renderer->enterZone();
    for (int i = 0; i < kDebris; ++i) {
        kelvor::Debris* debris = renderer->spawnDebrisWithChance(emitter, centre + ax::Vec2(float(i % 20 - 10) * 40.0f, float(i / 20) * 20.0f), 1.0f);
        if (debris)
            debris->setLifetime(float(kMeasuredSeconds));
    }
}

// Ends every flight, then launches the bench's debris from the emitter.
void relaunchDebris(kelvor::WorldRenderer* renderer, kelvor::Emitter* emitter, const ax::Vec2& centre)
{
    const std::vector<kelvor::Debris*>& pool = renderer->getDebrisPool();
    while (renderer->getActiveDebrisCount() > 0)
        pool[size_t(renderer->getActiveDebrisCount() - 1)]->deactivate();
    addDebris(renderer, emitter, centre);
}

kelvor::Emitter* makeCollidingSteam()
{
    const ax::ValueMap definition = {{"sprites", ax::Value(ax::ValueVector{ax::Value("particles/steam-1")})},
        {"life", ax::Value(2)}, {"collides", ax::Value(true)}, {"scale base", ax::Value(1)},
        {"color base", ax::Value(ax::ValueVector{ax::Value(255), ax::Value(255), ax::Value(255), ax::Value(255)})}};
    kelvor::Emitter* emitter = kelvor::Emitter::create(definition, "bench colliding steam");
    emitter->retain();
    return emitter;
}

int shapeCount(kelvor::WorldZone* zone)
{
    int count = 0;
    cpSpaceEachShape(zone->getSpace()->getSpace(), [](cpShape*, void* data) { ++*static_cast<int*>(data); }, &count);
    return count;
}

int entityCount(const kelvor::WorldZone* zone)
{
    int count = 0;
    for (int32_t id = 0; id < 6000; ++id)
        count += zone->hasEntity(id) ? 1 : 0;
    return count;
}

class ZoneFrameGame {
public:
    static ZoneFrameGame& get()
    {
        static ZoneFrameGame game;
        return game;
    }

    ax::Director* director = nullptr;
    kelvor::GameManager* manager = nullptr;
    kelvor::WorldZone* zone = nullptr;
    ax::Scene* scene = nullptr;
    kelvor::Emitter* steam = nullptr;
    kelvor::Emitter* collidingSteam = nullptr;
    ax::Vec2 debrisCentre;
    int queued = 0;
    bool ready = false;

    void frame()
    {
        clock.advance();
        director->mainLoop();
    }

    // Until the view has stood still for a second of game time: the player lands and the camera eases in
    // first, and each block coming into view is drawn once.
    int settle()
    {
        const kelvor::WorldRenderer* world = zone->getWorldRenderer();
        ax::Vec2 last = world->getCamera();
        int still = 0;
        int frames = 0;
        for (; frames < kMostSettlingFrames && still < kStillFrames; ++frames) {
            frame();
            still = (world->getCamera() - last).length() < 0.01f ? still + 1 : 0;
            last = world->getCamera();
        }
        return frames;
    }

private:
    ZoneFrameGame()
    {
        if (!std::getenv("ZONEFRAME_LOG"))
            ax::setLogSink(&quiet);
        ax::GraphicsContextAttributes attributes = AppDelegate::windowAttributes();
        attributes.vsync = false;
        ax::RenderView::setGraphicsContextAttributes(attributes);
        director = ax::Director::getInstance();
        director->setClock(&clock);
        ax::RenderView* view = ax::RenderViewImpl::createWithRect("kelvor", ax::Rect(0.0f, 0.0f, kWidth, kHeight), 1.0f, true);
        if (!view)
            return;
        director->setRenderView(view);
        view->setDesignResolutionSize(kWidth, kHeight, ax::ResolutionPolicy::NO_BORDER);
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false);
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders", false);
        manager = kelvor::GameManager::getInstance();
        if (!manager)
            return;
        scene = ax::Scene::create();
        scene->addChild(manager);
        director->runWithScene(scene);
        frame();
        kelvor::AssetManager::loadAssets(kelvor::AssetManager::gameAssets);
        queued = replaySession(manager);
        for (int i = 0; i < kWarmupFrames && !manager->getCommandQueue().empty(); ++i)
            frame();
        zone = manager->getZone();
        if (!zone || zone->getState() != kelvor::WorldZone::ACTIVE)
            return;
        kelvor::Player* player = manager->getPlayer();
        const ax::Vec2 centre = player->getPosition();
        addLamps(zone);
        addEntities(zone, centre);
        kelvor::GameConfig* config = kelvor::GameConfig::getCurrent();
        steam = config ? config->getEmitter("shadow steam") : nullptr;
        collidingSteam = makeCollidingSteam();
        debrisCentre = centre + ax::Vec2(0.0f, 200.0f);
        addDebris(zone->getWorldRenderer(), steam, debrisCentre);
        settle();
        ready = true;
    }

    QuietLog quiet;
    FrameClock clock;
};

void ZoneFrame(benchmark::State& run, bool clearOnly)
{
    ZoneFrameGame& game = ZoneFrameGame::get();
    if (!game.ready) {
        run.SkipWithError("the zone did not come up from the recorded session");
        return;
    }
    kelvor::WorldRenderer* world = game.zone->getWorldRenderer();
    // The furthest zoom out needs the highest perception; the view keeps the zoom within what it allows.
    game.manager->getPlayer()->setSkill("perception", kelvor::Player::kMaxSkillLevel);
    world->setZoom(float(run.range(0)) / 100.0f);
    if (clearOnly) {
        game.scene->setVisible(false);
        game.director->pause();
    }
    const int settlingFrames = game.settle();
    const uint64_t allocationsBefore = ax::bench::allocationCount();
    double mainThread = 0;
    for (auto _ : run) {
        const double start = threadSeconds();
        game.frame();
        mainThread += threadSeconds() - start;
    }
    const double frames = double(run.iterations());
    ax::Renderer* renderer = game.director->getRenderer();
    renderer->setDrawnBatches(0);
    renderer->setDrawnVertices(0);
    game.frame();
    const ax::Vec2 span = game.zone->getBottomRightVisibleBlock() - game.zone->getTopLeftVisibleBlock();
    run.counters["zoom"] = double(world->getZoom());
    run.counters["blocks in view"] = double((span.x + 1) * (span.y + 1));
    run.counters["draw calls"] = double(renderer->getDrawnBatches());
    run.counters["vertices"] = double(renderer->getDrawnVertices());
    run.counters["allocations/frame"] = double(ax::bench::allocationCount() - allocationsBefore) / frames;
    run.counters["main CPU ms/frame"] = mainThread * 1000.0 / frames;
    run.counters["entities"] = double(entityCount(game.zone));
    run.counters["debris"] = double(world->getActiveDebrisCount());
    run.counters["shapes"] = double(shapeCount(game.zone));
    run.counters["commands replayed"] = double(game.queued);
    run.counters["settling frames"] = double(settlingFrames);
    if (clearOnly) {
        game.director->resume();
        game.scene->setVisible(true);
    }
}

void ZoneFrameFull(benchmark::State& run)
{
    ZoneFrame(run, false);
}

// The full frame with the debris given shapes; the steam is back in flight afterwards.
void ZoneFrameCollidingDebris(benchmark::State& run)
{
    ZoneFrameGame& game = ZoneFrameGame::get();
    if (game.ready)
        relaunchDebris(game.zone->getWorldRenderer(), game.collidingSteam, game.debrisCentre);
    ZoneFrame(run, false);
    if (game.ready)
        relaunchDebris(game.zone->getWorldRenderer(), game.steam, game.debrisCentre);
}

void ZoneFrameClearOnly(benchmark::State& run)
{
    ZoneFrame(run, true);
}

BENCHMARK(ZoneFrameFull)->ArgName("zoom%")->Arg(100)->Arg(50)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(ZoneFrameCollidingDebris)->ArgName("zoom%")->Arg(100)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(ZoneFrameClearOnly)->ArgName("zoom%")->Arg(100)->Arg(50)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}
