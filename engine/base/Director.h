#pragma once

// The engine's main-thread heart. It owns the scheduler, action manager, event dispatcher, renderer,
// texture cache, job system and console, and drives one frame per turn. Creating and tearing down the
// later subsystems' services (renderer, caches, audio, fonts) happens here and nowhere else.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <concurrentqueue/concurrentqueue.h>

#include "base/Color.h"
#include "base/math/Mat4.h"
#include "base/math/Rect.h"
#include "base/math/Size.h"
#include "base/math/Vec2.h"

namespace ax {

class ActionManager;
class Clock;
class Console;
class EventCustom;
class EventDispatcher;
class JobSystem;
class LabelAtlas;
class RenderView;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

class Director {
public:
    enum class Projection : int32_t {
        _2D = 0,
        _3D = 1,
        CUSTOM = 2,
    };

    enum class MatrixStackType : int32_t {
        MODELVIEW = 0,
        PROJECTION = 1,
        TEXTURE = 2,
    };

    static constexpr const char* EVENT_BEFORE_SET_NEXT_SCENE = "director_before_set_next_scene";
    static constexpr const char* EVENT_AFTER_SET_NEXT_SCENE = "director_after_set_next_scene";
    static constexpr const char* EVENT_AFTER_DRAW = "director_after_draw";
    static constexpr const char* EVENT_BEFORE_DRAW = "director_before_draw";
    static constexpr const char* EVENT_AFTER_VISIT = "director_after_visit";
    static constexpr const char* EVENT_BEFORE_UPDATE = "director_before_update";
    static constexpr const char* EVENT_AFTER_UPDATE = "director_after_update";
    static constexpr const char* EVENT_PROJECTION_CHANGED = "director_projection_changed";
    static constexpr const char* EVENT_RESET = "director_reset";

    // Made on first use; stored before its init runs, so services built by init may reach it.
    static Director* getInstance();
    static void destroyInstance();

    virtual ~Director();

    bool init();
    void setDefaultValues();

    void mainLoop();
    // Any thread: runs function(userData) on the main thread at the start of the next turn.
    void queueOperation(void (*function)(void*), void* userData);
    void processOperations();

    void runWithScene(Scene* scene);
    void end();
    void pause();
    void resume();
    void stopAnimation();
    void startAnimation();
    virtual void startAnimation(int32_t reason);
    void setAnimationInterval(float interval);
    virtual void setAnimationInterval(float interval, int32_t reason);
    void reset();

    void initMatrixStack();
    void pushMatrix(MatrixStackType type);
    void popMatrix(MatrixStackType type);
    void loadMatrix(MatrixStackType type, const Mat4& matrix);
    void multiplyMatrix(MatrixStackType type, const Mat4& matrix);
    const Mat4& getMatrix(MatrixStackType type) const;
    // Changes whenever the projection on top of its stack comes to differ from the one it last stood
    // for, so a node can tell that a uniform it derived from the projection is still current.
    uint64_t getProjectionGeneration();

    void setProjection(Projection kind);
    Projection getProjection() const { return projection; }
    void setRenderView(RenderView* view);
    RenderView* getRenderView() const { return renderView; }
    void setViewport();

    Size getWindowSize() const { return windowSizeInPoints; }
    Size getWindowSizeInPixels() const { return windowSizeInPoints * contentScaleFactor; }
    float getContentScaleFactor() const { return contentScaleFactor; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Rect getSafeAreaRect() const;
    float getZEye() const;
    // Window point (origin top left, y down) to world coordinates; needs a render view.
    Vec2 convertToGL(const Vec2& point) const;

    float getDeltaTime() const { return deltaTime; }
    Scene* getRunningScene() const { return runningScene; }
    Scheduler* getScheduler() const { return scheduler; }
    ActionManager* getActionManager() const { return actionManager; }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher; }
    Renderer* getRenderer() const { return renderer.get(); }
    TextureCache* getTextureCache() const { return textureCache; }
    JobSystem* getJobSystem() const { return jobSystem.get(); }
    float getAnimationInterval() const { return animationInterval; }
    bool isPaused() const { return paused; }
    bool isValid() const { return !invalid; }
    bool isDisplayStats() const { return displayStats; }
    void setDisplayStats(bool display) { displayStats = display; }
    // Once a second, the frame rate and the main thread's CPU milliseconds per frame on standard output.
    void setFrameRateReport(bool report)
    {
        frameRateReport = report;
        reportStarted = false;
        reportedFrames = 0;
    }
    // Builds the statistics lines when they are marked for it, updates their texts and queues them;
    // the frame calls it after the scene while the display is on.
    void showStats();
    // The statistics lines, bottom up: frame rate, draw calls, vertices; null until built.
    LabelAtlas* getFpsLabel() const { return fpsLabel; }
    LabelAtlas* getDrawCallsLabel() const { return drawCallsLabel; }
    LabelAtlas* getDrawVerticesLabel() const { return drawVerticesLabel; }
    bool isChildIndexEnabled() const { return childIndexEnabled; }
    uint32_t getMainThreadId() const { return mainThreadId; }
    const Color4F& getClearColor() const { return clearColor; }
    // The colour each frame starts from, so a scene with a backdrop colour needs no clear of its own.
    void setClearColor(const Color4F& color) { clearColor = color; }

    // Frame times come from this clock; tests install their own.
    void setClock(const Clock* newClock);
    const Clock& getClock() const { return *clock; }

private:
    friend class RenderView;

    Director();

    void drawScene();
    void stepTime();
    void setNextScene();
    void purge();
    void stopWorkers();
    void dispatch(EventCustom* event);
    void createStatsLabel();
    void setStatsAnchor();
    void releaseStatsLabels();
    void updateFrameTimeAverage();
    void reportFrameRate();
    void updateDesignResolution(const Size& designSize);
    std::vector<Mat4>* stackFor(MatrixStackType type);

    bool purgeRequested = false;
    static constexpr size_t kReservedMatrixDepth = 32;
    std::vector<Mat4> modelViewStack;
    std::vector<Mat4> textureStack;
    std::vector<Mat4> projectionStack;
    // The projection that projectionGeneration stands for; touched once any caller may have changed it.
    Mat4 generationProjection;
    uint64_t projectionGeneration = 1;
    bool projectionTouched = true;
    Scheduler* scheduler = nullptr;
    ActionManager* actionManager = nullptr;
    EventDispatcher* eventDispatcher = nullptr;
    EventCustom* eventBeforeSetNextScene = nullptr;
    EventCustom* eventAfterSetNextScene = nullptr;
    EventCustom* eventAfterDraw = nullptr;
    EventCustom* eventBeforeDraw = nullptr;
    EventCustom* eventAfterVisit = nullptr;
    EventCustom* eventBeforeUpdate = nullptr;
    EventCustom* eventAfterUpdate = nullptr;
    EventCustom* eventProjectionChanged = nullptr;
    EventCustom* eventResetDirector = nullptr;
    float deltaTime = 0.0f;
    RenderView* renderView = nullptr;
    std::unique_ptr<JobSystem> jobSystem;
    TextureCache* textureCache = nullptr;
    float animationInterval = 0.0f;
    bool displayStats = false;
    bool frameRateReport = false;
    bool reportStarted = false;
    int32_t reportedFrames = 0;
    int64_t reportStartTicks = 0;
    int64_t reportStartCpuTicks = 0;
    LabelAtlas* fpsLabel = nullptr;
    LabelAtlas* drawCallsLabel = nullptr;
    LabelAtlas* drawVerticesLabel = nullptr;
    bool statsLabelsDirty = true;
    // Seconds and frames since the frame-rate line was last written.
    float accumulatedTime = 0.0f;
    uint32_t framesSinceStatsUpdate = 0;
    // The smoothed frame time shown on the frame-rate line.
    float secondsPerFrame = 1.0f;
    bool paused = false;
    Scene* runningScene = nullptr;
    Scene* nextScene = nullptr;
    bool sendCleanupToScene = false;
    std::vector<Scene*> sceneStack;
    int64_t lastUpdate = 0;
    bool nextDeltaTimeZero = false;
    Projection projection = Projection::_3D;
    Size windowSizeInPoints;
    float contentScaleFactor = 1.0f;
    std::unique_ptr<Renderer> renderer;
    Color4F clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    std::unique_ptr<Console> console;
    bool invalid = false;
    bool childIndexEnabled = false;
    uint32_t mainThreadId = 0;
    moodycamel::ConcurrentQueue<std::function<void()>> operationQueue;
    const Clock* clock;
};

}
