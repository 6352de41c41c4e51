/*
 * Owns the engine's main services and drives them one frame at a time. Each mainLoop() call first
 * runs queued operations, then either tears everything down or steps time, updates the scheduler,
 * exchanges scenes, draws and presents. Requests such as a new scene or the end of the program are
 * only recorded when made and are carried out at a fixed point of the loop. Three matrix stacks
 * are shared by the drawing code, with a generation number that tells when the projection changed.
 * Teardown follows a strict order, since workers and scenes still use services that are released
 * later.
 */
#include "base/Director.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "2d/AnimationCache.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "audio/AudioEngine.h"
#include "base/actions/ActionManager.h"
#include "base/AutoreleasePool.h"
#include "base/Clock.h"
#include "base/Configuration.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/ExternalEventHook.h"
#include "base/FpsImages.h"
#include "base/scheduling/JobSystem.h"
#include "base/ObjectFactory.h"
#include "base/Log.h"
#include "base/PoolManager.h"
#include "base/Scene.h"
#include "base/scheduling/Scheduler.h"
#include "base/math/Vec3.h"
#include "base/math/Vec4.h"
#include "console/Console.h"
#include "network/HttpClient.h"
#include "platform/Application.h"
#include "platform/RenderView.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "platform/linux/LinuxPlatform.h"
#include "renderer/decoders/AstcDecompressJobManager.h"
#include "renderer/Image.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/commands/QuadCommand.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "renderer/backend/DriverBase.h"
#include "ui/fonts/BMFontConfiguration.h"
#include "ui/fonts/FontAtlasCache.h"
#include "ui/fonts/FontFreeType.h"
#include "ui/LabelAtlas.h"

namespace {

// The configuration's own multi-line description: logged as it is, line feeds and tabs included.
struct DescriptionText {
    std::string text;
};

}

template <>
struct fmt::formatter<DescriptionText> : fmt::formatter<std::string_view> {
    auto format(const DescriptionText& value, format_context& context) const
    {
        return formatter<std::string_view>::format(value.text, context);
    }
};

namespace ax {

namespace {

Director* instance = nullptr;

constexpr size_t kReservedScenes = 15;
// 2·tan 30°: a 60° field of view spans exactly the window height at this distance.
constexpr float kZEyeDivisor = 1.1547005f;
constexpr backend::CompareFunction kLessOrEqual = backend::CompareFunction::LESS_EQUAL;
constexpr float kClearGlobalOrder = -10000.0f;

constexpr const char* kFpsImagesKey = "/ax_fps_images";
// The digits image's cells, 12x32 pixels from '.' on.
constexpr int32_t kStatsCellWidth = 12;
constexpr int32_t kStatsCellHeight = 32;
constexpr float kStatsRefreshSeconds = 0.5f;
// The statistics texts are cut to 29 characters, as their fixed buffers held.
constexpr size_t kStatsTextLimit = 29;

// Process-wide, so a director reset keeps them: the smoothing memory and the counts last shown.
float frameTimeMemory = 0.0f;
int32_t shownDrawCalls = 0;
int32_t shownVertices = 0;

// The caller holds the new event's reference; the director gives its own back in the destructor.
EventCustom* makeEvent(const char* name, void* userData)
{
    auto* event = new EventCustom(name);
    event->setUserData(userData);
    return event;
}

// Clearing the pointer lets purge() and the destructor both release the same member: whichever
// comes second finds null and does nothing.
template <typename T>
void releaseAndClear(T*& object)
{
    if (object)
        object->release();
    object = nullptr;
}

template <typename... Args>
std::string statsText(fmt::format_string<Args...> format, const Args&... args)
{
    std::string text(kStatsTextLimit, '\0');
    // format_to_n reports the full length even when it cut the text, so 35 characters store 29 and
    // report 35; hence the minimum in the resize. A count of 42 gives "GL calls:    42", 15
    // characters.
    const auto written = fmt::format_to_n(text.data(), kStatsTextLimit, fmt::runtime(fmt::string_view(format)), args...);
    text.resize(std::min(kStatsTextLimit, size_t(written.size)));
    return text;
}

// Characters before '.' or past the last cell (the texts' spaces) have no cell: their quads are
// collapsed to nothing instead of showing texels from outside the image.
void hideCharactersOutsideAtlas(LabelAtlas* label)
{
    const std::string_view text = label->getString();
    const uint32_t cells = uint32_t(label->getItemsPerRow()) * uint32_t(label->getItemsPerColumn());
    TextureAtlas* atlas = label->getTextureAtlas();
    for (size_t i = 0; i < text.size(); ++i) {
        // Cells count from '.', code 46: '0' is cell 2, and a space, code 32, gives -14 and has no
        // cell. The uint8_t step keeps bytes above 127 from turning negative.
        const int32_t cell = int32_t(uint8_t(text[i])) - '.';
        if (cell >= 0 && uint32_t(cell) < cells)
            continue;
        TexturedQuad quad = atlas->getQuads()[i];
        // With all four corners on one point the quad covers no area.
        quad.tl.position = quad.tr.position = quad.br.position = quad.bl.position;
        atlas->updateQuad(quad, i);
    }
}

void setStatsString(LabelAtlas* label, const std::string& text)
{
    // The collapsed quads belong to one particular text, so they have to be worked out again
    // whenever the text changes.
    label->setString(text);
    hideCharactersOutsideAtlas(label);
}

LabelAtlas* makeStatsLabel(const std::string& text, Texture2D* texture, float contentScaleFactor)
{
    LabelAtlas* label = LabelAtlas::create(text, texture, kStatsCellWidth, kStatsCellHeight, '.');
    if (!label)
        return nullptr;
    // This reference belongs to the director until releaseStatsLabels() gives it back.
    label->retain();
    label->setSizesInPixels(true);
    // Undoes the content scale: with a factor of 2 the label is drawn at 0.5.
    label->setScale(1.0f / contentScaleFactor);
    hideCharactersOutsideAtlas(label);
    return label;
}

}

Director* Director::getInstance()
{
    if (instance)
        return instance;
    // The pointer is set before init(), so a getInstance() call made while init() runs gets this
    // object instead of building a second one.
    instance = new Director();
    instance->init();
    return instance;
}

void Director::destroyInstance()
{
    // The destructor clears the pointer itself, near its end, so code that runs during teardown
    // can still reach the director.
    delete instance;
}

Director::Director() : clock(&Clock::system()) {}

bool Director::init()
{
    setDefaultValues();
    sceneStack.reserve(kReservedScenes);
    lastUpdate = clock->now();

    console = std::make_unique<Console>();
    scheduler = new Scheduler();
    // The job system hands its completions to the scheduler, so it is made after it and stopped before it.
    const int32_t concurrency = Configuration::getInstance()->getValue("engine.concurrency", Value(-1)).asInt();
    jobSystem = std::make_unique<JobSystem>(concurrency, scheduler);
    astc_decompress_job_manager::getInstance().setJobSystem(jobSystem.get());
    actionManager = new ActionManager();
    scheduler->scheduleUpdate(actionManager, Scheduler::PRIORITY_SYSTEM, false);

    eventDispatcher = new EventDispatcher();
    eventBeforeSetNextScene = makeEvent(EVENT_BEFORE_SET_NEXT_SCENE, this);
    eventAfterSetNextScene = makeEvent(EVENT_AFTER_SET_NEXT_SCENE, this);
    eventAfterDraw = makeEvent(EVENT_AFTER_DRAW, this);
    eventBeforeDraw = makeEvent(EVENT_BEFORE_DRAW, this);
    eventAfterVisit = makeEvent(EVENT_AFTER_VISIT, this);
    eventBeforeUpdate = makeEvent(EVENT_BEFORE_UPDATE, this);
    eventAfterUpdate = makeEvent(EVENT_AFTER_UPDATE, this);
    eventProjectionChanged = makeEvent(EVENT_PROJECTION_CHANGED, this);
    // Unlike the other events, this one carries no director pointer.
    eventResetDirector = makeEvent(EVENT_RESET, nullptr);

    textureCache = new TextureCache();
    initMatrixStack();
    renderer = std::make_unique<Renderer>();
    return true;
}

void Director::setDefaultValues()
{
    Configuration* configuration = Configuration::getInstance();
    // With no stored setting the interval is 1 / 60, about 0.0167 seconds.
    animationInterval = 1.0f / configuration->getValue("engine.fps", Value(60)).asFloat();
    displayStats = configuration->getValue("engine.display_fps", Value(false)).asBool();

    const std::string projectionName = configuration->getValue("engine.gl.projection", Value("3d")).asString();
    // A name that matches none of these leaves the projection as it was; the pixel format below
    // follows the same rule.
    if (projectionName == "3d")
        projection = Projection::_3D;
    else if (projectionName == "2d")
        projection = Projection::_2D;
    else if (projectionName == "custom")
        projection = Projection::CUSTOM;

    const std::string pixelFormat =
        configuration->getValue("engine.texture.pixel_format_for_png", Value("rgba8888")).asString();
    if (pixelFormat == "rgba8888")
        Texture2D::setDefaultAlphaPixelFormat(backend::PixelFormat::RGBA8);
    else if (pixelFormat == "rgba4444")
        Texture2D::setDefaultAlphaPixelFormat(backend::PixelFormat::RGBA4);
    else if (pixelFormat == "rgba5551")
        Texture2D::setDefaultAlphaPixelFormat(backend::PixelFormat::RGB5A1);

    Image::setCompressedFormatsPremultiplied(
        Image::PVR2, configuration->getValue("engine.texture.pvrv2_has_alpha_premultiplied", Value(false)).asBool());
    Image::setCompressedFormatsPremultiplied(
        Image::ASTC, configuration->getValue("engine.texture.astc_has_pma", Value(true)).asBool());
    Image::setCompressedFormatsPremultiplied(
        Image::ETC2, configuration->getValue("engine.texture.etc2_has_pma", Value(false)).asBool());
}

// Works with or without an earlier purge(): members the purge released are null by now and are
// skipped.
Director::~Director()
{
    // Both hold the scheduler released below, and their threads must not outlive the director.
    AudioEngine::end();
    network::HttpClient::destroyInstance();
    // Workers still running post completions to the scheduler; it must outlive them.
    stopWorkers();
    ExternalEventHook::destroyInstance();
    // Actions hold their targets, and a node held only by its actions holds the scheduler and the
    // action manager: they go before either is released.
    if (actionManager)
        actionManager->removeAllActions();
    releaseAndClear(scheduler);
    releaseAndClear(actionManager);
    for (EventCustom** event : {&eventBeforeSetNextScene, &eventAfterSetNextScene, &eventAfterDraw, &eventBeforeDraw,
                                &eventAfterVisit, &eventBeforeUpdate, &eventAfterUpdate, &eventProjectionChanged,
                                &eventResetDirector})
        releaseAndClear(*event);
    console.reset();
    releaseStatsLabels();
    releaseAndClear(eventDispatcher);
    Configuration::destroyInstance();
    ObjectFactory::destroyInstance();
    QuadCommand::releaseSharedIndices();
    // Only a purge lets go of these; without one they would leak.
    releaseAndClear(runningScene);
    releaseAndClear(textureCache);
    releaseAndClear(renderView);
    renderer.reset();
    PoolManager::destroyInstance();
    instance = nullptr;
    for (auto scene = sceneStack.rbegin(); scene != sceneStack.rend(); ++scene)
        (*scene)->release();
    sceneStack.clear();
}

void Director::mainLoop()
{
    // Operations run even while the director is stopped, and before the purge check, so an
    // operation that calls end() takes effect in this same call.
    processOperations();
    if (purgeRequested) {
        purgeRequested = false;
        purge();
        return;
    }
    if (invalid)
        return;
    drawScene();
    // Objects autoreleased during the frame stay alive until it has been drawn and presented.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void Director::purge()
{
    // The scenes, the texture cache and the renderer go while the driver still exists.
    reset();
    renderer.reset();
    backend::DriverBase::destroyInstance();
    if (!renderView)
        return;
    // The view lets go of itself in end().
    RenderView* view = renderView;
    renderView = nullptr;
    view->end();
}

// Runs the function inside a later mainLoop() call, or in the current one if its queue is still
// being drained. userData must stay valid until then.
void Director::queueOperation(void (*function)(void*), void* userData)
{
    // A queue that cannot grow drops the operation.
    operationQueue.enqueue([function, userData] { function(userData); });
}

void Director::processOperations()
{
    std::function<void()> operation;
    // An operation queued by another operation is picked up by the same loop.
    while (operationQueue.try_dequeue(operation))
        operation();
}

// Requires a scene. The stack takes one reference, and setNextScene() takes a second while the
// scene runs; nextScene holds none. The exchange happens in the next drawn frame, and the outgoing
// scene gets no cleanup().
void Director::runWithScene(Scene* scene)
{
    sendCleanupToScene = false;
    sceneStack.push_back(scene);
    scene->retain();
    nextScene = scene;
    startAnimation(1);
}

void Director::end()
{
    if (Application* application = Application::getInstance())
        application->onShutdownRequested();
    // Only a request: the current frame finishes, and the next mainLoop() call does the teardown.
    purgeRequested = true;
}

void Director::pause()
{
    // Frames are still drawn and scenes still exchanged; drawScene() leaves out just the scheduler
    // and the update events around it.
    paused = true;
}

void Director::resume()
{
    // Without this check, a resume() on a running director would cost it one frame's time step.
    if (!paused)
        return;
    paused = false;
    deltaTime = 0.0f;
    // The first frame after the pause advances by zero.
    nextDeltaTimeZero = true;
}

void Director::stopAnimation()
{
    invalid = true;
}

void Director::startAnimation()
{
    startAnimation(1);
}

// Has to be called on the thread that runs the loop, since the caller is recorded as the main
// thread. The reason argument is ignored.
void Director::startAnimation(int32_t)
{
    lastUpdate = clock->now();
    invalid = false;
    mainThreadId = uint32_t(platform::currentThreadId());
    if (Application* application = Application::getInstance())
        application->setAnimationInterval(animationInterval);
    nextDeltaTimeZero = true;
}

void Director::setAnimationInterval(float interval)
{
    setAnimationInterval(interval, 0);
}

void Director::setAnimationInterval(float interval, int32_t reason)
{
    animationInterval = interval;
    // A stopped director only remembers the interval; startAnimation() passes it to the
    // application later.
    if (invalid)
        return;
    // A running one is restarted, so its next frame has a time step of zero.
    invalid = true;
    startAnimation(reason);
}

void Director::setClock(const Clock* newClock)
{
    // The clock is borrowed and must outlive its use here; null selects the system clock, so the
    // pointer is never null.
    clock = newClock ? newClock : &Clock::system();
}

void Director::dispatch(EventCustom* event)
{
    eventDispatcher->dispatchEvent(event);
}

void Director::stepTime()
{
    // The flag serves one frame: it gives a step of zero and moves the starting point to now.
    if (nextDeltaTimeZero) {
        deltaTime = 0.0f;
        nextDeltaTimeZero = false;
        lastUpdate = clock->now();
        return;
    }
    // Ticks are nanoseconds: a difference of 16,666,667 becomes 16,666 microseconds, or 0.016666
    // seconds.
    const int64_t now = clock->now();
    // Whole microseconds; no upper cap (the game caps its own step).
    deltaTime = float((now - lastUpdate) / 1000) / 1000000.0f;
    lastUpdate = now;
    // A clock that went backwards gives a step of zero, not a negative one.
    deltaTime = std::max(deltaTime, 0.0f);
}

void Director::drawScene()
{
    renderer->beginFrame();
    stepTime();
    if (renderView)
        renderView->pollEvents();
    if (!paused) {
        dispatch(eventBeforeUpdate);
        scheduler->update(deltaTime);
        dispatch(eventAfterUpdate);
    }
    renderer->clear(backend::TargetBufferFlags::ALL, clearColor, 1.0f, 0, kClearGlobalOrder);
    dispatch(eventBeforeDraw);
    // Scenes change after the scheduler has finished, so the old scene is not taken down in the
    // middle of an update, and a scene requested during this update is drawn in the same frame.
    if (nextScene) {
        dispatch(eventBeforeSetNextScene);
        setNextScene();
        dispatch(eventAfterSetNextScene);
    }
    // The copy pushed here is popped after rendering, which keeps the base matrix intact for the
    // next frame.
    pushMatrix(MatrixStackType::MODELVIEW);
    if (runningScene) {
        runningScene->stepWorld(deltaTime);
        // Zeroed here, so the figures showStats() reads were counted from this point on.
        renderer->setDrawnBatches(0);
        renderer->setDrawnVertices(0);
        if (renderView)
            renderView->renderScene(runningScene, renderer.get());
        dispatch(eventAfterVisit);
    }
    // Comes before render(), so the labels' draw commands are part of this frame.
    if (displayStats)
        showStats();
    renderer->render();
    dispatch(eventAfterDraw);
    popMatrix(MatrixStackType::MODELVIEW);
    // Presented after the after-draw event, whose listeners therefore run before the buffers are
    // swapped.
    if (renderView)
        renderView->swapBuffers();
    renderer->endFrame();
    // Updated after showStats(), so the frame time on screen is the average up to the previous
    // frame.
    if (displayStats)
        updateFrameTimeAverage();
    if (frameRateReport)
        reportFrameRate();
}

void Director::reportFrameRate()
{
    const int64_t now = clock->now();
    const int64_t cpu = platform::threadCpuTicks();
    // The first call only opens the measuring window and counts no frame.
    if (!reportStarted) {
        reportStarted = true;
        reportStartTicks = now;
        reportStartCpuTicks = cpu;
        return;
    }
    ++reportedFrames;
    const double seconds = double(now - reportStartTicks) * 1e-9;
    // The window closes at the first frame that reaches one second, so the rate is divided by the
    // real length: 61 frames in 1.01 seconds give 60.4.
    if (seconds < 1.0)
        return;
    const double cpuMilliseconds = double(cpu - reportStartCpuTicks) * 1e-6;
    char line[96];
    const auto written = fmt::format_to_n(line, sizeof(line), "fps {:.1f}, main thread {:.2f} ms per frame\n",
                                          double(reportedFrames) / seconds, cpuMilliseconds / reportedFrames);
    // written.size is the untruncated length and may exceed the buffer.
    platform::writeConsole(std::string_view(line, std::min(written.size, sizeof(line))), false);
    reportedFrames = 0;
    reportStartTicks = now;
    reportStartCpuTicks = cpu;
}

void Director::updateFrameTimeAverage()
{
    // A running average in which the newest frame weighs a tenth: a memory of 0.020 and a step of
    // 0.010 give 0.019.
    frameTimeMemory = deltaTime * 0.1f + frameTimeMemory * 0.9f;
    secondsPerFrame = frameTimeMemory;
}

void Director::showStats()
{
    if (statsLabelsDirty) {
        createStatsLabel();
        // Cleared even when creation failed, so the image is not decoded again every frame.
        statsLabelsDirty = false;
    }
    ++framesSinceStatsUpdate;
    accumulatedTime += deltaTime;
    if (!displayStats || !fpsLabel || !drawCallsLabel || !drawVerticesLabel)
        return;
    // 31 frames in 0.51 seconds show as 60.8; the counters then start over.
    if (accumulatedTime > kStatsRefreshSeconds) {
        setStatsString(fpsLabel, statsText("{:.1f} / {:.3f}", float(framesSinceStatsUpdate) / accumulatedTime,
                                           secondsPerFrame));
        accumulatedTime = 0.0f;
        framesSinceStatsUpdate = 0;
    }
    const auto drawCalls = int32_t(renderer->getDrawnBatches());
    // The text is rebuilt only when the number changes, though the labels are drawn every frame.
    if (drawCalls != shownDrawCalls) {
        setStatsString(drawCallsLabel, statsText("GL calls:{:6d}", drawCalls));
        shownDrawCalls = drawCalls;
    }
    const auto vertices = int32_t(renderer->getDrawnVertices());
    if (vertices != shownVertices) {
        setStatsString(drawVerticesLabel, statsText("GL verts:{:6d}", vertices));
        shownVertices = vertices;
    }
    drawVerticesLabel->visit(renderer.get(), Mat4::IDENTITY, 0);
    drawCallsLabel->visit(renderer.get(), Mat4::IDENTITY, 0);
    fpsLabel->visit(renderer.get(), Mat4::IDENTITY, 0);
}

void Director::createStatsLabel()
{
    std::string fpsText = "00.0";
    std::string drawCallsText = "000";
    std::string verticesText = "00000";
    // The three labels exist together or not at all, so testing one is enough. Their texts are
    // carried over because unchanged counts are not written again.
    if (fpsLabel) {
        fpsText = fpsLabel->getString();
        drawCallsText = drawCallsLabel->getString();
        verticesText = drawVerticesLabel->getString();
        releaseStatsLabels();
        textureCache->removeTextureForKey(kFpsImagesKey);
        FileUtils::getInstance()->purgeCachedEntries();
    }
    auto* image = new Image();
    if (!image->initWithImageData(fpsImages(), int64_t(fpsImagesLength()))) {
        image->release();
        logError("{}Fails: init fps_images\n");
        return;
    }
    Texture2D* texture = textureCache->addDecodedImageWithPixelFormat(image, kFpsImagesKey, backend::PixelFormat::RGBA4);
    image->release();
    fpsLabel = makeStatsLabel(fpsText, texture, contentScaleFactor);
    drawCallsLabel = makeStatsLabel(drawCallsText, texture, contentScaleFactor);
    drawVerticesLabel = makeStatsLabel(verticesText, texture, contentScaleFactor);
    // Keeps the all-or-none rule that the test of fpsLabel alone relies on.
    if (!fpsLabel || !drawCallsLabel || !drawVerticesLabel) {
        releaseStatsLabels();
        return;
    }
    // Reached only with all labels present, so setStatsAnchor() does not call back into
    // showStats() from here.
    setStatsAnchor();
}

void Director::setStatsAnchor()
{
    if (!displayStats)
        return;
    // showStats() creates the labels if they are marked dirty; if there are still none, nothing is
    // placed.
    if (!fpsLabel)
        showStats();
    if (!fpsLabel)
        return;
    const Vec2 origin = renderView ? renderView->getSafeAreaRect().origin : Vec2();
    // Whole units only: a factor of 1 puts the lines at 0, 22 and 44 above the origin, a factor of
    // 4 spaces them by 5 instead of 5.5.
    const auto lineHeight = float(int32_t(22.0f / contentScaleFactor));
    LabelAtlas* lines[] = {fpsLabel, drawCallsLabel, drawVerticesLabel};
    for (int line = 0; line < 3; ++line) {
        lines[line]->setAnchorPoint(Vec2(0, 0));
        lines[line]->setPosition(Vec2(origin.x, origin.y + lineHeight * float(line)));
    }
}

void Director::releaseStatsLabels()
{
    releaseAndClear(fpsLabel);
    releaseAndClear(drawCallsLabel);
    releaseAndClear(drawVerticesLabel);
}

void Director::setNextScene()
{
    Scene* old = runningScene;
    // Changed before the old scene's exit calls, so those already find the new scene as the
    // running one.
    runningScene = nextScene;
    nextScene = nullptr;
    if (old) {
        old->beforeExit();
        old->onExit();
        if (sendCleanupToScene)
            old->cleanup();
        // Drops the running reference only; a scene still on the stack survives through the
        // stack's own.
        old->release();
    }
    if (runningScene) {
        runningScene->retain();
        runningScene->onEnter();
        runningScene->afterEnter();
    }
}

void Director::reset()
{
    if (runningScene) {
        runningScene->onExit();
        runningScene->cleanup();
        runningScene->release();
    }
    runningScene = nullptr;
    nextScene = nullptr;
    // Sent while the listeners are still registered; they are removed further down.
    if (eventDispatcher)
        dispatch(eventResetDirector);
    AudioEngine::end();
    // Its service thread must be gone before the scheduler and the file service it uses.
    network::HttpClient::destroyInstance();
    scheduler->unscheduleAll();
    if (eventDispatcher)
        eventDispatcher->removeAllListeners();
    while (!sceneStack.empty()) {
        sceneStack.back()->release();
        sceneStack.pop_back();
    }
    // mainLoop() draws nothing more until startAnimation() is called.
    invalid = true;
    releaseStatsLabels();
    statsLabelsDirty = true;

    // Workers use the services destroyed below: they stop first, and what they left queued is dropped.
    stopWorkers();
    BMFontConfiguration::purgeCache();
    FontAtlasCache::purgeCachedData();
    FontFreeType::shutdownFreeType();
    AnimationCache::destroyInstance();
    SpriteFrameCache::destroyInstance();
    FileUtils::destroyInstance();
    ProgramStateRegistry::destroyInstance();
    ProgramManager::destroyInstance();
    UserDefault::destroyInstance();

    initMatrixStack();
    releaseAndClear(textureCache);
}

// Called by both reset() and the destructor; a second call finds nothing left to stop.
void Director::stopWorkers()
{
    if (textureCache)
        textureCache->stopAsyncLoader();
    // The manager must lose its pointer before the job system it refers to is destroyed.
    astc_decompress_job_manager::getInstance().setJobSystem(nullptr);
    jobSystem.reset();
}

void Director::initMatrixStack()
{
    // Vectors keep their storage, so a visit deeper than any before allocates once, not every frame.
    for (std::vector<Mat4>* stack : {&modelViewStack, &projectionStack, &textureStack}) {
        stack->clear();
        stack->reserve(kReservedMatrixDepth);
        stack->push_back(Mat4::IDENTITY);
    }
    projectionTouched = true;
}

// Gives the stack to be changed. Asking for the projection counts as touching it, so push, pop,
// load and multiply all make getProjectionGeneration() compare again. Null for a value outside the
// enum, which the callers check.
std::vector<Mat4>* Director::stackFor(MatrixStackType type)
{
    switch (type) {
    case MatrixStackType::MODELVIEW:
        return &modelViewStack;
    case MatrixStackType::PROJECTION:
        projectionTouched = true;
        return &projectionStack;
    case MatrixStackType::TEXTURE:
        return &textureStack;
    }
    return nullptr;
}

// Returns a number that rises only when the top projection matrix really differs from the one last
// seen, so callers can compare numbers instead of matrices. A push followed by a pop marks the
// stack as touched, yet the comparison leaves the number as it was.
uint64_t Director::getProjectionGeneration()
{
    if (!projectionTouched)
        return projectionGeneration;
    projectionTouched = false;
    const Mat4& top = projectionStack.back();
    if (std::memcmp(top.m, generationProjection.m, sizeof(top.m)) != 0) {
        generationProjection = top;
        ++projectionGeneration;
    }
    return projectionGeneration;
}

void Director::pushMatrix(MatrixStackType type)
{
    // The copy lets multiplyMatrix() build on the parent's transform while the parent's own entry
    // stays unchanged.
    if (std::vector<Mat4>* stack = stackFor(type))
        stack->push_back(stack->back());
}

void Director::popMatrix(MatrixStackType type)
{
    // The base identity stays: every pop answers a push of the caller's own.
    std::vector<Mat4>* stack = stackFor(type);
    if (stack && stack->size() > 1)
        stack->pop_back();
}

void Director::loadMatrix(MatrixStackType type, const Mat4& matrix)
{
    if (std::vector<Mat4>* stack = stackFor(type))
        stack->back() = matrix;
}

void Director::multiplyMatrix(MatrixStackType type, const Mat4& matrix)
{
    if (std::vector<Mat4>* stack = stackFor(type))
        stack->back() *= matrix;
}

// Reads the stacks directly, not through stackFor(), so that looking at the projection does not
// mark it as touched.
const Mat4& Director::getMatrix(MatrixStackType type) const
{
    switch (type) {
    case MatrixStackType::PROJECTION:
        return projectionStack.back();
    case MatrixStackType::TEXTURE:
        return textureStack.back();
    default:
        return modelViewStack.back();
    }
}

void Director::setProjection(Projection kind)
{
    const Size size = windowSizeInPoints;
    // Both sizes are needed below, and a height of zero would divide the aspect ratio by zero.
    if (size.width == 0.0f || size.height == 0.0f) {
        logError("{}warning, Director::setProjection() failed because size is 0\n");
        return;
    }
    if (renderView)
        renderView->setViewPortInPoints(0.0f, 0.0f, size.width, size.height);
    if (kind == Projection::_2D) {
        Mat4 orthographic;
        // One unit equals one point, with the origin in the lower left corner.
        Mat4::createOrthographicOffCenter(0.0f, size.width, 0.0f, size.height, -1024.0f, 1024.0f, &orthographic);
        projectionStack.back() = orthographic;
        modelViewStack.back() = Mat4::IDENTITY;
    } else if (kind == Projection::_3D) {
        // A height of 720 puts the eye at about 623.5 and the far plane at about 983.5; the plane
        // z = 0 then fills the window exactly, as in the 2D projection.
        const float zEye = size.height / kZEyeDivisor;
        Mat4 perspective;
        Mat4 view;
        Mat4::createPerspective(60.0f, size.width / size.height, 10.0f, zEye + size.height / 2.0f, &perspective);
        Mat4::createLookAt(Vec3(size.width / 2.0f, size.height / 2.0f, zEye),
                           Vec3(size.width / 2.0f, size.height / 2.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), &view);
        // The camera is folded into the projection, so the model-view base stays the identity. For
        // CUSTOM neither branch runs and both matrices are left alone.
        projectionStack.back() = perspective * view;
        modelViewStack.back() = Mat4::IDENTITY;
    }
    // The stack was written directly, without stackFor(), so it has to be marked here.
    projectionTouched = true;
    projection = kind;
    // Sent last, so listeners see the new kind and matrices and can load their own.
    dispatch(eventProjectionChanged);
}

void Director::setRenderView(RenderView* view)
{
    if (view == renderView)
        return;
    Configuration* configuration = Configuration::getInstance();
    configuration->gatherGPUInfo();
    logInfo("{}{}\n\n", DescriptionText{configuration->getInfo()});

    // The new view is retained before the old one is let go.
    if (view)
        view->retain();
    releaseAndClear(renderView);
    renderView = view;
    if (renderView)
        windowSizeInPoints = renderView->getDesignResolutionSize();
    statsLabelsDirty = true;
    renderer->init();
    if (renderView) {
        renderer->setDepthTest(false);
        renderer->setDepthCompareFunction(kLessOrEqual);
        // Applies the projection already chosen to the new view's size and announces it.
        setProjection(projection);
    }
    eventDispatcher->setEnabled(true);
}

void Director::updateDesignResolution(const Size& designSize)
{
    windowSizeInPoints = designSize;
    // The labels are rebuilt and placed again the next time the statistics are shown.
    statsLabelsDirty = true;
    setProjection(projection);
}

void Director::setViewport()
{
    if (renderView)
        renderView->setViewPortInPoints(0.0f, 0.0f, windowSizeInPoints.width, windowSizeInPoints.height);
}

Size Director::getVisibleSize() const
{
    return renderView ? renderView->getVisibleSize() : Size();
}

Vec2 Director::getVisibleOrigin() const
{
    return renderView ? renderView->getVisibleOrigin() : Vec2();
}

Rect Director::getSafeAreaRect() const
{
    return renderView ? renderView->getSafeAreaRect() : Rect();
}

float Director::getZEye() const
{
    // The eye distance setProjection() uses for the 3D projection.
    return windowSizeInPoints.height / kZEyeDivisor;
}

// Turns a point measured from the top left into world coordinates on the plane z = 0, by running
// it backwards through the current projection and model-view matrices. Without a view the point
// comes back unchanged.
Vec2 Director::convertToGL(const Vec2& point) const
{
    if (!renderView)
        return point;
    const Mat4 transform = projectionStack.back() * modelViewStack.back();
    const Mat4 inverse = transform.getInversed();
    // The depth at which the world origin lands after projection, used as the depth of the point.
    const float zClip = transform.m[14] / transform.m[15];
    const Size glSize = renderView->getDesignResolutionSize();
    // Maps the point to the range -1 to 1 and flips y: in a 960 x 640 design, (240, 160) becomes
    // (-0.5, 0.5). With the 2D projection at that size the result is (240, 480).
    const Vec4 clip(2.0f * point.x / glSize.width - 1.0f, 1.0f - 2.0f * point.y / glSize.height, zClip, 1.0f);
    Vec4 world;
    inverse.transformVector(clip, &world);
    // A perspective inverse leaves w different from 1, so x and y have to be divided by it.
    const float inverseW = 1.0f / world.w;
    return Vec2(world.x * inverseW, world.y * inverseW);
}

}
