/*
 * Drives the director through whole turns of mainLoop() with a fake clock and a recording view,
 * and compares what happened with an expected list. The view, the recording scenes, the event
 * recorder and some test callbacks append to one shared log, so its order shows how their calls
 * interleave. The fixture destroys the director after each test; a test that needs a window calls
 * installView() first, and clears the log before the turn it wants to see. The two shutdown tests
 * do without the fixture, because destroying the director is what they examine.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "base/Configuration.h"
#include "base/actions/DelayTime.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/scheduling/JobSystem.h"
#include "base/Node.h"
#include "base/scheduling/Scheduler.h"
#include "platform/linux/LinuxPlatform.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderView.h"

namespace {

using ax::test::CallLog;
using Stack = ax::Director::MatrixStackType;

// In nanoseconds, the unit of the fake clock.
constexpr int64_t kMillisecond = 1'000'000;

class Director : public testing::Test {
protected:
    void SetUp() override
    {
        director = ax::Director::getInstance();
        director->setClock(&clock);
        // The observer sees an event even when no listener is registered for it; that is how the
        // director's events reach the log.
        director->getEventDispatcher()->setObserver(&recorder);
    }
    // The fixture's members die after this call, so the clock, the log and the recorder still
    // exist while the director shuts down.
    void TearDown() override { ax::Director::destroyInstance(); }

    void installView(float width = 1536.0f, float height = 864.0f)
    {
        view = new ax::test::RecordingRenderView(log, width, height);
        director->setRenderView(view);
        // Drops the creator's reference, so view stays usable only as long as the director holds
        // it. Clearing the log then removes what the installation itself recorded.
        view->release();
        log.clear();
    }

    // A running scene whose extra reference the test keeps.
    ax::test::RecordingScene* startScene()
    {
        auto* scene = new ax::test::RecordingScene(log);
        director->runWithScene(scene);
        return scene;
    }

    ax::test::LogCapture capture;
    ax::test::FakeClock clock;
    CallLog log;
    // Refers to log, which is therefore declared above it.
    ax::test::EventRecorder recorder{log};
    ax::Director* director = nullptr;
    ax::test::RecordingRenderView* view = nullptr;
};

TEST_F(Director, DrawnFrameRunsItsStepsInOrder)
{
    installView();
    ax::test::RecordingScene* scene = startScene();
    int marker = 0;
    // The address of marker is the target that the callback is filed under; its value plays no
    // part.
    director->getScheduler()->scheduleFrameUpdate([&](float) { log.push_back("scheduler update"); }, &marker, 0, false);

    director->mainLoop();
    // The new scene enters between the update and its first render, so this turn's scheduler
    // update runs before the scene has entered.
    EXPECT_EQ(log, (CallLog{"view pollEvents", "director_before_update", "scheduler update", "director_after_update",
                            "director_before_draw", "director_before_set_next_scene", "scene onEnter",
                            "scene afterEnter", "director_after_set_next_scene", "scene render",
                            "director_after_visit", "director_after_draw", "view swapBuffers"}));
    EXPECT_EQ(director->getRunningScene(), scene);

    log.clear();
    director->mainLoop();
    // No scene is waiting any more, so the four entries of the switch are missing.
    EXPECT_EQ(log, (CallLog{"view pollEvents", "director_before_update", "scheduler update", "director_after_update",
                            "director_before_draw", "scene render", "director_after_visit", "director_after_draw",
                            "view swapBuffers"}));
    scene->release();
}

TEST_F(Director, SwitchingScenesTakesTheOldOneOutBeforeTheNewOneEnters)
{
    installView();
    ax::test::RecordingScene* first = startScene();
    director->mainLoop();
    auto* second = new ax::test::RecordingScene(log);
    director->runWithScene(second);
    log.clear();
    director->mainLoop();
    // Both scenes log under the same name, so the order of the calls has to tell them apart. There
    // is no "scene cleanup" here, unlike after end().
    EXPECT_EQ(log, (CallLog{"view pollEvents", "director_before_update", "director_after_update",
                            "director_before_draw", "director_before_set_next_scene", "scene beforeExit", "scene onExit", "scene onEnter", "scene afterEnter",
                            "director_after_set_next_scene", "scene render", "director_after_visit",
                            "director_after_draw", "view swapBuffers"}));
    first->release();
    second->release();
}

TEST_F(Director, TimeStepIsZeroAfterEachRestartAndNeverNegative)
{
    installView();
    ax::test::RecordingScene* scene = startScene();
    struct Step {
        const char* what;
        int64_t advance;
        // A plain function pointer is enough, because the lambdas capture nothing and receive the
        // director as their argument.
        void (*action)(ax::Director*);
        float deltaTime;
    };
    // An action runs after the clock has moved and before the turn, so without a restart its row
    // would read 0.02 instead of 0. 16'500'999 ns is cut to 16500 microseconds, which gives
    // 0.0165. The backwards step yields 0 but still moves the reference time: the stall after it
    // gives 5.0, where counting from the last forward frame would give 4.995.
    const Step steps[] = {
        {"first frame after runWithScene", 50 * kMillisecond, nullptr, 0.0f},
        {"whole microseconds", 16'500'999, nullptr, 0.0165f},
        {"backwards clock", -5 * kMillisecond, nullptr, 0.0f},
        {"long stall is not capped", 5000 * kMillisecond, nullptr, 5.0f},
        {"after resume", 20 * kMillisecond, [](ax::Director* d) { d->pause(); d->resume(); }, 0.0f},
        {"next one counts again", 20 * kMillisecond, nullptr, 0.02f},
        {"after an interval change", 20 * kMillisecond, [](ax::Director* d) { d->setAnimationInterval(1.0f / 30); },
         0.0f},
        {"after startAnimation", 20 * kMillisecond, [](ax::Director* d) { d->startAnimation(); }, 0.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clock.advance(step.advance);
        if (step.action)
            step.action(director);
        director->mainLoop();
        EXPECT_FLOAT_EQ(director->getDeltaTime(), step.deltaTime);
    }
    scene->release();
}

TEST_F(Director, PausedDirectorStillDrawsButDoesNotUpdate)
{
    installView();
    ax::test::RecordingScene* scene = startScene();
    // This turn brings the scene in, so that the log of the paused turn shows no switch.
    director->mainLoop();
    int marker = 0;
    director->getScheduler()->scheduleFrameUpdate([&](float) { log.push_back("scheduler update"); }, &marker, 0, false);
    director->pause();
    log.clear();
    director->mainLoop();
    // Pausing drops the two update events along with the scheduler's update, while polling and
    // drawing go on.
    EXPECT_EQ(log, (CallLog{"view pollEvents", "director_before_draw", "scene render", "director_after_visit",
                            "director_after_draw", "view swapBuffers"}));
    EXPECT_TRUE(director->isPaused());
    scene->release();
}

TEST_F(Director, EndPurgesOnTheNextTurnAndLaterTurnsDrawNothing)
{
    installView();
    ax::test::RecordingScene* scene = startScene();
    director->mainLoop();
    log.clear();

    // end() only requests the purge. The next mainLoop() carries it out in place of a normal turn,
    // so neither polling nor drawing is logged.
    director->end();
    director->mainLoop();
    EXPECT_EQ(log, (CallLog{"scene onExit", "scene cleanup", "director_reset", "view end"}));
    EXPECT_EQ(scene->getReferenceCount(), 1u); // the running scene and the scene stack let go
    // The director object itself lives on until TearDown(), so it can still be asked what it has
    // let go of.
    EXPECT_EQ(director->getRenderView(), nullptr);
    EXPECT_EQ(director->getRenderer(), nullptr);
    EXPECT_EQ(director->getTextureCache(), nullptr);
    EXPECT_FALSE(director->isValid());

    log.clear();
    director->mainLoop();
    director->mainLoop();
    EXPECT_TRUE(log.empty());
    scene->release();
}

// A recording scene that also notes its destruction.
class DyingScene : public ax::test::RecordingScene {
public:
    // name is kept as a bare pointer, so pass a literal or other text that outlives the scene.
    DyingScene(CallLog& log, const char* name) : RecordingScene(log), log(log), name(name) {}
    ~DyingScene() override { log.push_back(std::string(name) + " destroyed"); }

private:
    CallLog& log;
    const char* name;
};

TEST_F(Director, ResetTellsItsListenersBeforeTakingTimersListenersAndScenesAway)
{
    installView();
    auto* first = new DyingScene(log, "first");
    director->runWithScene(first);
    director->mainLoop();
    auto* second = new DyingScene(log, "second");
    director->runWithScene(second); // never switched to: it only waits on the scene stack
    // From here on the director's references alone keep the scenes alive, so the log shows the
    // moment it lets go of them.
    first->release();
    second->release();

    int fired = 0;
    int marker = 0;
    director->getScheduler()->scheduleCallbackForever([&](float) { ++fired; }, &marker, 0.0f, false, "timer");
    director->getEventDispatcher()->addCustomEventListener(ax::Director::EVENT_RESET, [&](ax::EventCustom*) {
        // Finding the cache still there proves that the event goes out before the resources are
        // destroyed.
        log.push_back(director->getTextureCache() ? "listener, cache alive" : "listener, cache gone");
    });
    log.clear();

    director->end();
    director->mainLoop();
    // The observer's entry precedes the listener's own. The onExit comes from the first scene, as
    // the second never entered; on the way out the waiting second scene dies before the first.
    EXPECT_EQ(log, (CallLog{"scene onExit", "scene cleanup", "director_reset", "listener, cache alive",
                            "second destroyed", "first destroyed", "view end"}));

    log.clear();
    // The scheduler is still usable after the purge. A timer with interval 0 that had been left in
    // place would have its chance to fire in these two updates.
    director->getScheduler()->update(0.0f);
    director->getScheduler()->update(0.5f);
    director->getEventDispatcher()->dispatchCustomEvent(ax::Director::EVENT_RESET);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(log, (CallLog{"director_reset"})); // the dispatcher sees it, but nobody listens any more
}

TEST_F(Director, OperationsQueuedFromAnyThreadRunAtTheStartOfTheNextTurn)
{
    director->stopAnimation();
    struct Counter {
        int runs = 0;
    } counter;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            director->queueOperation([](void* data) { ++static_cast<Counter*>(data)->runs; }, &counter);
    });
    // After the join the three operations are queued, so a single turn must run them. They run
    // inside mainLoop() on this thread, which lets Counter use a plain int.
    poster.join();
    director->mainLoop();
    EXPECT_EQ(counter.runs, 3);
    EXPECT_TRUE(log.empty()); // not animating: nothing drawn
}

TEST(DirectorShutdown, QueuedJobsFinishFirstAndTheirLateCompletionsAreDropped)
{
    ax::Director* director = ax::Director::getInstance();
    // Copies of guard sit inside the completion callbacks, so its use count tells whether those
    // callbacks have been destroyed.
    auto guard = std::make_shared<int>(0);
    std::atomic<int> tasks{0};
    bool completed = false;
    for (int i = 0; i < 50; ++i)
        director->getJobSystem()->enqueue([&tasks] { ++tasks; }, [guard, &completed] { completed = true; });
    // Waits for the 50 tasks, but no further turn comes to deliver the completions. Had one of
    // them been kept, the use count would stay above 1.
    ax::Director::destroyInstance();
    EXPECT_EQ(tasks.load(), 50);
    EXPECT_FALSE(completed);
    EXPECT_EQ(guard.use_count(), 1); // destroyed with the scheduler, on this thread
}

TEST(DirectorShutdown, NodeHeldOnlyByItsActionsIsFreedWhileTheSchedulerStillExists)
{
    struct NotingNode : ax::Node {
        explicit NotingNode(bool& destroyed) : destroyed(destroyed) {}
        ~NotingNode() override { destroyed = true; }
        bool& destroyed;
    };
    bool destroyed = false;
    ax::Director::getInstance();
    auto* node = new NotingNode(destroyed);
    // The action keeps a reference to the node, so the release() below does not destroy it. No
    // turn runs here, so the ten-second delay cannot end by itself; shutting the director down has
    // to free both.
    node->runAction(ax::DelayTime::create(10.0f));
    node->release();
    ASSERT_FALSE(destroyed);
    ax::Director::destroyInstance();
    EXPECT_TRUE(destroyed);
}

TEST_F(Director, AutoreleasedObjectsWaitForTheNextDrawnFrame)
{
    installView();
    // One reference is held by the test and one by the holder, so a count of 2 means that the
    // holder still lives and 1 that it has been destroyed.
    auto guard = std::make_shared<int>(0);
    struct Holder : ax::Object {
        std::shared_ptr<int> held;
    };
    auto* holder = new Holder();
    holder->held = guard;
    holder->autorelease();

    director->stopAnimation();
    // A turn without animation leaves the autorelease pool alone, so the holder survives it.
    director->mainLoop();
    EXPECT_EQ(guard.use_count(), 2);
    EXPECT_TRUE(log.empty());

    director->startAnimation();
    director->mainLoop();
    EXPECT_EQ(guard.use_count(), 1);
}

TEST_F(Director, TheThreadThatStartsTheAnimationIsTheMainThread)
{
    // Zero until the animation is started for the first time.
    EXPECT_EQ(director->getMainThreadId(), 0u);
    std::thread starter([this] { director->startAnimation(); });
    starter.join();
    EXPECT_NE(director->getMainThreadId(), 0u);
    EXPECT_NE(director->getMainThreadId(), uint32_t(ax::platform::currentThreadId()));
    // A later start from another thread replaces the recorded id; the first one does not fix it.
    director->startAnimation();
    EXPECT_EQ(director->getMainThreadId(), uint32_t(ax::platform::currentThreadId()));
}

TEST_F(Director, DefaultsComeFromTheConfigurationsBuiltInValues)
{
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60.0f);
    // The perspective test below relies on this default, as it never sets a projection.
    EXPECT_EQ(director->getProjection(), ax::Director::Projection::_3D);
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(ax::Texture2D::getDefaultAlphaPixelFormat(), ax::backend::PixelFormat::RGBA8);
    EXPECT_EQ(ax::Image::getCompressedFormatsPremultiplied(), uint32_t(ax::Image::ASTC | ax::Image::SEPARATE_ALPHA));
    EXPECT_GE(director->getJobSystem()->getWorkerCount(), 2u);
}

TEST_F(Director, MatrixStacksStartWithOneIdentityAndIgnoreUnknownSelectors)
{
    // Lies outside the three known selectors. Reading with it falls back to the MODELVIEW stack,
    // while pushing and loading do nothing; otherwise the zero matrix would show up below instead
    // of the translation.
    const auto unknown = static_cast<Stack>(7);
    ax::Mat4 translation;
    ax::Mat4::createTranslation(1.0f, 2.0f, 3.0f, &translation);
    director->loadMatrix(Stack::MODELVIEW, translation);
    director->pushMatrix(unknown);
    director->loadMatrix(unknown, ax::Mat4::ZERO);
    EXPECT_EQ(director->getMatrix(unknown), translation);

    // The push copies the identity, so multiplying gives the translation itself, and the pop
    // uncovers the untouched identity again.
    director->pushMatrix(Stack::TEXTURE);
    director->multiplyMatrix(Stack::TEXTURE, translation);
    EXPECT_EQ(director->getMatrix(Stack::TEXTURE), translation);
    director->popMatrix(Stack::TEXTURE);
    EXPECT_EQ(director->getMatrix(Stack::TEXTURE), ax::Mat4::IDENTITY);

    // This also has to discard the translation still loaded in MODELVIEW.
    director->initMatrixStack();
    for (Stack stack : {Stack::MODELVIEW, Stack::PROJECTION, Stack::TEXTURE}) {
        EXPECT_EQ(director->getMatrix(stack), ax::Mat4::IDENTITY);
        director->popMatrix(stack); // the base identity is never popped
        EXPECT_EQ(director->getMatrix(stack), ax::Mat4::IDENTITY);
    }
}

TEST_F(Director, PerspectiveProjectionMapsWindowPointsOntoTheWorldPlane)
{
    installView();
    // 864 / (2 * tan 30°) = 748.246, the distance at which a vertical field of view of 60 degrees
    // spans the window's height.
    EXPECT_NEAR(director->getZEye(), 748.246f, 0.01f);
    struct Case {
        ax::Vec2 window;
        ax::Vec2 world;
    };
    // Window y runs down from the top and world y up from the bottom, so window (0, 0) becomes
    // world (0, 864), while the centre maps to itself.
    for (const Case& c : {Case{{768, 432}, {768, 432}}, Case{{0, 0}, {0, 864}}, Case{{1536, 864}, {1536, 0}}}) {
        const ax::Vec2 world = director->convertToGL(c.window);
        EXPECT_NEAR(world.x, c.world.x, 0.05f);
        EXPECT_NEAR(world.y, c.world.y, 0.05f);
    }
}

TEST_F(Director, OrthographicProjectionFlipsTheVerticalAxis)
{
    installView(800.0f, 600.0f);
    director->setProjection(ax::Director::Projection::_2D);
    // installView() cleared its own entries, so this event comes from the switch to 2D alone.
    EXPECT_EQ(log, (CallLog{"director_projection_changed"}));
    const ax::Vec2 world = director->convertToGL({100.0f, 150.0f});
    EXPECT_NEAR(world.x, 100.0f, 1e-3f);
    // 600 - 150 = 450.
    EXPECT_NEAR(world.y, 450.0f, 1e-3f);
}

TEST_F(Director, ProjectionWithoutAWindowSizeIsRefused)
{
    // No view is installed, so the window size is zero. The dispatcher stays disabled until a view
    // arrives; enabling it by hand makes the empty log below mean that no event was sent.
    director->getEventDispatcher()->setEnabled(true);
    director->setProjection(ax::Director::Projection::_2D);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(director->getProjection(), ax::Director::Projection::_3D);
    EXPECT_TRUE(capture.contains("warning, Director::setProjection() failed because size is 0\n"));
}

TEST_F(Director, InstallingTheViewAppliesTheProjectionOnceAndOnlyOnce)
{
    EXPECT_FALSE(director->getEventDispatcher()->isEnabled());
    // Every application of the projection sets the viewport.
    struct ViewportCountingView : ax::test::RecordingRenderView {
        using RecordingRenderView::RecordingRenderView;
        void setViewPortInPoints(float x, float y, float width, float height) override
        {
            ++viewports;
            RecordingRenderView::setViewPortInPoints(x, y, width, height);
        }
        int viewports = 0;
    };
    // Built by hand, because installView() creates a plain recording view without the counter.
    auto* counting = new ViewportCountingView(log, 1536.0f, 864.0f);
    view = counting;
    director->setRenderView(view);
    view->release();
    EXPECT_EQ(counting->viewports, 1);
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    EXPECT_EQ(director->getWindowSize(), ax::Size(1536.0f, 864.0f));
    EXPECT_TRUE(capture.contains("supports_NPOT: true"));
    EXPECT_FALSE(director->getRenderer()->getDepthTest());
    EXPECT_EQ(director->getRenderer()->getDepthCompareFunction(), ax::backend::CompareFunction::LESS_EQUAL);

    // Installing the same view again must change nothing: no viewport call, no printed line, no
    // event.
    const size_t linesBefore = capture.lines().size();
    log.clear();
    director->setRenderView(view);
    EXPECT_EQ(counting->viewports, 1);
    EXPECT_EQ(capture.lines().size(), linesBefore);
    EXPECT_TRUE(log.empty());
}

}

namespace {

// Frames of 100 ms: the first report comes after ten of them, with the rate of those ten.
TEST_F(Director, FrameRateReportPrintsTheRateOnceASecond)
{
    installView();
    startScene()->release();
    director->setFrameRateReport(true);
    testing::internal::CaptureStdout();
    // Twenty-five frames cover 2.5 seconds, enough for two reports and too few for a third.
    for (int i = 0; i < 25; ++i) {
        clock.advance(100 * kMillisecond);
        director->mainLoop();
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    // rfind() with position 0 can match at the very start alone. The milliseconds are not
    // compared, just the words around them.
    EXPECT_EQ(printed.rfind("fps 10.0, main thread ", 0), 0u) << printed;
    EXPECT_NE(printed.find(" ms per frame\nfps 10.0, main thread "), std::string::npos) << printed;
    size_t lines = 0;
    for (char c : printed)
        lines += c == '\n';
    EXPECT_EQ(lines, 2u) << printed;
}

}
