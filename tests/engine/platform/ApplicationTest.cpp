#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "base/Director.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/scheduling/Scheduler.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "platform/RenderViewImpl.h"
#include "platform/linux/LinuxShell.h"
#include "renderer/Image.h"
#include "renderer/backend/GL.h"
#include "base/Scene.h"
#include "shell/AppDelegate.h"
#include "shell/GameManager.h"
#include "support/ChildProcess.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"
#include "support/RecordingRenderView.h"
#include "support/TempDirectory.h"
#include "support/TestGLContext.h"
#include "support/WaitUntil.h"

namespace {

using ax::test::CallLog;

// Launches like the game does, but with a recording view that asks to close after some frames.
class HeadlessApplication : public ax::Application {
public:
    HeadlessApplication(CallLog& log, int frames, bool launches = true, float interval = 1.0f / 240.0f)
        : log(log), frames(frames), launches(launches), interval(interval)
    {
        setClock(&clock);
    }

    bool onLaunch() override
    {
        log.push_back("onLaunch");
        clock.advance(launchTakes);
        if (!launches)
            return false;
        ax::Director* director = ax::Director::getInstance();
        director->setClock(&clock);
        director->getEventDispatcher()->setObserver(&recorder);
        auto* view = new ax::test::RecordingRenderView(log, 1536.0f, 864.0f, frames);
        director->setRenderView(view);
        view->release();
        director->setAnimationInterval(interval);
        auto* scene = new ax::test::RecordingScene(log);
        director->runWithScene(scene);
        scene->release();
        log.clear();
        return true;
    }
    void onMinimize() override {}
    void onRestore() override {}
    void onShutdownRequested() override { log.push_back("onShutdownRequested"); }
    void initGraphicsContextAttributes() override { log.push_back("initGraphicsContextAttributes"); }

    ax::test::FakeClock clock;
    int64_t launchTakes = 0;

private:
    CallLog& log;
    ax::test::EventRecorder recorder{log};
    int frames;
    bool launches;
    float interval;
};

CallLog frameCalls(bool firstFrame)
{
    CallLog calls{"view pollEvents", "director_before_update", "director_after_update", "director_before_draw"};
    if (firstFrame) {
        for (const char* call : {"director_before_set_next_scene", "scene onEnter", "scene afterEnter",
                                 "director_after_set_next_scene"})
            calls.push_back(call);
    }
    for (const char* call : {"scene render", "director_after_visit", "director_after_draw", "view swapBuffers",
                             "view pollEvents"})
        calls.push_back(call);
    return calls;
}

TEST(Application, HeadlessRunDrawsUntilTheViewClosesThenTearsDownInOrder)
{
    ax::test::LogCapture capture;
    CallLog log;
    int result = -1;
    {
        HeadlessApplication application(log, 3);
        application.clock.autoStep = 100'000;
        EXPECT_EQ(ax::Application::getInstance(), &application);
        result = application.run();
        EXPECT_EQ(application.getAnimationIntervalTicks(), 4'166'667);
        for (int32_t sleep : application.clock.sleeps)
            EXPECT_GE(sleep, 2);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ax::Application::getInstance(), nullptr);

    CallLog expected;
    for (int frame = 0; frame < 3; ++frame) {
        const CallLog calls = frameCalls(frame == 0);
        expected.insert(expected.end(), calls.begin(), calls.end());
    }
    for (const char* call : {"onShutdownRequested", "scene onExit", "scene cleanup", "director_reset", "view end"})
        expected.push_back(call);
    EXPECT_EQ(log, expected);
}

// Asks the director to end from a timer in its second frame, as the game's quit does.
class QuittingApplication : public HeadlessApplication {
public:
    explicit QuittingApplication(CallLog& log) : HeadlessApplication(log, -1) {}

    bool onLaunch() override
    {
        HeadlessApplication::onLaunch();
        ax::Director::getInstance()->getScheduler()->scheduleCallback(
            [](float) { ax::Director::getInstance()->end(); }, this, 0.0f, 0, 0.0f, false, "quit");
        return true;
    }
};

TEST(Application, EndRequestedByTheGameStopsTheLoopWithoutASecondTeardown)
{
    ax::test::LogCapture capture;
    CallLog log;
    QuittingApplication application(log);
    application.clock.autoStep = 100'000;
    EXPECT_EQ(application.run(), 0);

    EXPECT_EQ(std::count(log.begin(), log.end(), "view swapBuffers"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "onShutdownRequested"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "director_reset"), 1);
    const CallLog tail{"view swapBuffers", "view pollEvents", "scene onExit", "scene cleanup", "director_reset",
                       "view end", "view pollEvents"};
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(CallLog(log.end() - std::ptrdiff_t(tail.size()), log.end()), tail);
}

TEST(Application, FailedLaunchEndsWithOneAndRunsNoFrame)
{
    CallLog log;
    HeadlessApplication application(log, 3, false);
    EXPECT_EQ(application.run(), 1);
    EXPECT_EQ(log, (CallLog{"initGraphicsContextAttributes", "onLaunch"}));
}

TEST(Application, ZeroIntervalRunsAFrameOnEveryTurnWithoutSleeping)
{
    ax::test::LogCapture capture;
    CallLog log;
    // The clock stands still: only a zero interval lets frames start at all.
    HeadlessApplication application(log, 5, true, 0.0f);
    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(application.getAnimationIntervalTicks(), 0);
    EXPECT_TRUE(application.clock.sleeps.empty());
    EXPECT_EQ(std::count(log.begin(), log.end(), "view swapBuffers"), 5);
}

TEST(Application, LaunchLongerThanAFrameStartsTheFirstFrameAtOnce)
{
    ax::test::LogCapture capture;
    CallLog log;
    HeadlessApplication application(log, 1);
    application.clock.autoStep = 100'000;
    application.launchTakes = 10'000'000;
    EXPECT_EQ(application.run(), 0);
    EXPECT_TRUE(application.clock.sleeps.empty());
    EXPECT_EQ(std::count(log.begin(), log.end(), "view swapBuffers"), 1);
}

TEST(Application, SleepStopsShortOfTheFrameAndSpinsTheLastStretch)
{
    struct Case {
        int64_t remaining;
        int32_t milliseconds;
    };
    const Case cases[] = {{0, 0}, {2'900'000, 0}, {2'999'999, 0}, {3'000'000, 2}, {3'500'000, 2}, {4'166'667, 3}, {10'000'000, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(ax::Application::millisecondsToSleep(c.remaining, 1'000'000'000), c.milliseconds) << c.remaining;
}

TEST(Application, LanguageComesFromTheLocaleName)
{
    struct Case {
        const char* locale;
        ax::Language language;
    };
    const Case cases[] = {
        {"fr_FR.UTF-8", ax::Language::FRENCH},   {"zh_TW.UTF-8", ax::Language::CHINESE_TRADITIONAL},
        {"zh_CN", ax::Language::CHINESE},        {"en_US.UTF-8", ax::Language::ENGLISH},
        {"C", ax::Language::ENGLISH},            {"", ax::Language::ENGLISH},
        {"pt_BR", ax::Language::PORTUGUESE},     {"nb_NO.UTF-8", ax::Language::NORWEGIAN},
        {"be_BY@latin", ax::Language::BELARUSIAN}, {"uk", ax::Language::UKRAINIAN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ax::Application::languageFromLocale(c.locale), c.language) << c.locale;
}

TEST(Application, MessageBoxBecomesAnErrorLine)
{
    ax::test::LogCapture capture;
    EXPECT_EQ(ax::messageBox("Can't create window", "Error launch application", 0x100), 1);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].level, ax::LogLevel::Error);
    EXPECT_EQ(capture.lines()[0].text, "Error launch application: Can't create window\n");

    ax::messageBox("Can't create window\nMore info:\tGL 3.0\x1b[2J", "Error\nlaunch", 0x100);
    EXPECT_EQ(capture.lines().back().text, "Error\\x0alaunch: Can't create window\nMore info:\tGL 3.0\\x1b[2J\n")
        << "line breaks and tabs of the text stay; other control bytes and the title's are escaped";
}

TEST(Application, OnlyWebUrlsAreOpened)
{
    ax::test::LogCapture capture;
    CallLog log;
    HeadlessApplication application(log, 0);
    for (const char* url : {"file:///etc/passwd", "ftp://example.org/", "javascript:alert(1)", "-http://x"})
        EXPECT_FALSE(application.openURL(url)) << url;
}

TEST(Application, WebUrlGoesToXdgOpenAsOneWordWithoutBlockingOrOurDescriptors)
{
    ax::test::TempDirectory dir;
    // Stands in for a browser kept in the foreground: it stays until the test lets it go.
    dir.writeFile("bin/xdg-open", "#!/bin/sh\n"
                                  "ls -l /proc/$$/fd > \"$FAKE_OPEN_DIR/fds\"\n"
                                  "printf '%s\\n' \"$#\" \"$1\" > \"$FAKE_OPEN_DIR/args.part\"\n"
                                  "mv \"$FAKE_OPEN_DIR/args.part\" \"$FAKE_OPEN_DIR/args\"\n"
                                  "i=0\n"
                                  "while [ ! -e \"$FAKE_OPEN_DIR/release\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                                  "[ -e \"$FAKE_OPEN_DIR/release\" ]\n");
    std::filesystem::permissions(dir / "bin/xdg-open", std::filesystem::perms::owner_all);
    const ax::test::ScopedEnvironment path("PATH", dir / "bin:" + std::string(std::getenv("PATH")));
    const ax::test::ScopedEnvironment folder("FAKE_OPEN_DIR", dir.path());
    dir.writeFile("held-open", "");
    const int held = open((dir / "held-open").c_str(), O_RDONLY); // inheritable, as a socket may be

    const std::string url = "https://example.org/a b?x=1&y=$(id)";
    EXPECT_TRUE(ax::platform::openUrl(url));
    dir.writeFile("release", "");
    close(held);
    ASSERT_TRUE(ax::test::waitUntil([&] { return dir.exists("args"); }));
    EXPECT_EQ(dir.readFile("args"), "1\n" + url + "\n");
    EXPECT_EQ(dir.readFile("fds").find("held-open"), std::string::npos) << dir.readFile("fds");
}

// The game manager is a process-wide node bound to the director that made it, as in the game, where
// there is one director per run. So every test that launches the game runs again in a process of its own.
constexpr const char* kOwnProcessVariable = "KELVOR_GAME_LAUNCH_TEST";

bool inOwnProcess()
{
    return std::getenv(kOwnProcessVariable) != nullptr;
}

void runInOwnProcess()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    EXPECT_EQ(ax::test::runChildProcess(ax::test::currentExecutable(), {filter}, std::filesystem::current_path(),
                                        {{kOwnProcessVariable, "1"}}),
              0);
}

// Closes the game's window after a few drawn frames, reading back the centre pixel of the last one.
class WindowCloser : public ax::EventDispatcher::Observer {
public:
    void eventDispatched(const ax::Event& event) override
    {
        if (event.getType() != ax::Event::Type::CUSTOM ||
            static_cast<const ax::EventCustom&>(event).getEventName() != ax::Director::EVENT_AFTER_DRAW)
            return;
        auto* view = static_cast<ax::RenderViewImpl*>(ax::Director::getInstance()->getRenderView());
        ++frames;
        glfwGetWindowSize(view->getWindow(), &windowWidth, &windowHeight);
        viewName = view->getViewName();
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
        glReadPixels(1536 / 2, 864 / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
        if (frames == 3)
            glfwSetWindowShouldClose(view->getWindow(), GLFW_TRUE);
    }

    int frames = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    std::string viewName;
    GLint depthBits = 0;
    GLint stencilBits = 0;
    unsigned char centre[4] = {1, 2, 3, 4};
};

// The game manager starts only with its essential sprite sheets, which the build generates.
void useGameAssets()
{
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, true);
}

// Under a recording view there is no GPU: the sheets' textures go to a recording device.
class SoftwareTextures {
public:
    SoftwareTextures()
    {
        capabilities.maxTextureSize = 4096;
        ax::Image::setCapabilityOverride(&capabilities);
    }
    ~SoftwareTextures() { ax::Image::setCapabilityOverride(nullptr); }

private:
    ax::Image::GpuCapabilities capabilities;
    ax::test::RecordingDeviceScope device;
};

class ClosingGame : public AppDelegate {
public:
    bool onLaunch() override
    {
        const bool launched = AppDelegate::onLaunch();
        ax::Director::getInstance()->getEventDispatcher()->setObserver(&closer);
        return launched;
    }

    WindowCloser closer;
};

TEST(Application, GameEntryPointDrawsIntoItsWindowUntilTheWindowCloses)
{
    if (!inOwnProcess())
        return runInOwnProcess();
    useGameAssets();
    ax::test::keepGLLibrariesLoaded();
    ax::test::LogCapture capture;
    ClosingGame application;
    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(application.closer.frames, 3);
    EXPECT_EQ(application.closer.windowWidth, 1536);
    EXPECT_EQ(application.closer.windowHeight, 864);
    EXPECT_EQ(application.closer.viewName, "kelvor");
    EXPECT_EQ(application.closer.depthBits, 24);
    EXPECT_EQ(application.closer.stencilBits, 8);
    EXPECT_EQ(application.closer.centre[3], 255);
    EXPECT_EQ(application.closer.centre[0], 0);
    EXPECT_TRUE(capture.contains("OpenGL version: OpenGL ES 3"));
    EXPECT_EQ(ax::Director::getInstance()->getAnimationInterval(), 1.0f / 240.0f);
}

TEST(Application, GameLaunchReusesAnInstalledView)
{
    if (!inOwnProcess())
        return runInOwnProcess();
    useGameAssets();
    SoftwareTextures textures;
    ax::test::LogCapture capture;
    CallLog log;
    AppDelegate application;
    ax::Director* director = ax::Director::getInstance();
    auto* view = new ax::test::RecordingRenderView(log, 1920.0f, 1080.0f, 2); // ours to release
    director->setRenderView(view);

    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(view->swaps, 2);
    EXPECT_EQ(view->getDesignResolutionSize(), ax::Size(1536.0f, 864.0f));
    EXPECT_EQ(view->getResolutionPolicy(), ax::ResolutionPolicy::NO_BORDER);
    EXPECT_FLOAT_EQ(view->getScaleX(), 1.25f);
    EXPECT_EQ(log.back(), "view end");
    view->release();
}

TEST(Application, GameLaunchRunsAFirstSceneWhoseOnlyChildIsTheGameManager)
{
    if (!inOwnProcess())
        return runInOwnProcess();
    useGameAssets();
    SoftwareTextures textures;
    CallLog log;
    AppDelegate application;
    ax::Director* director = ax::Director::getInstance();
    auto* view = new ax::test::RecordingRenderView(log, 1536.0f, 864.0f); // ours to release
    director->setRenderView(view);

    ASSERT_TRUE(application.onLaunch());
    kelvor::GameManager* manager = kelvor::GameManager::getInstance();
    ax::Node* scene = manager->getParent();
    ASSERT_NE(dynamic_cast<ax::Scene*>(scene), nullptr);
    const auto isGameManager = [manager](ax::Node* child) { return child == manager; };
    EXPECT_EQ(std::count_if(scene->getChildren().begin(), scene->getChildren().end(), isGameManager), 1);
    director->end();
    director->mainLoop();
    view->release();
}

}
