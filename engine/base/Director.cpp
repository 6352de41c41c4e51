#include "base/Director.h"

#include <algorithm>

#include "2d/AnimationCache.h"
#include "2d/SpriteFrameCache.h"
#include "audio/AudioEngine.h"
#include "base/ActionManager.h"
#include "base/AutoreleasePool.h"
#include "base/Clock.h"
#include "base/Configuration.h"
#include "base/EventCustom.h"
#include "base/EventDispatcher.h"
#include "base/ExternalEventHook.h"
#include "base/JobSystem.h"
#include "base/ObjectFactory.h"
#include "base/Log.h"
#include "base/PoolManager.h"
#include "base/Scene.h"
#include "base/Scheduler.h"
#include "base/Vec3.h"
#include "base/Vec4.h"
#include "console/Console.h"
#include "network/HttpClient.h"
#include "platform/Application.h"
#include "platform/RenderView.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "platform/linux/LinuxPlatform.h"
#include "renderer/AstcDecompressJobManager.h"
#include "renderer/Image.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/QuadCommand.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "renderer/backend/DriverBase.h"
#include "ui/BMFontConfiguration.h"
#include "ui/FontAtlasCache.h"
#include "ui/FontFreeType.h"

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

EventCustom* makeEvent(const char* name, void* userData)
{
    auto* event = new EventCustom(name);
    event->setUserData(userData);
    return event;
}

template <typename T>
void releaseAndClear(T*& object)
{
    if (object)
        object->release();
    object = nullptr;
}

}

Director* Director::getInstance()
{
    if (instance)
        return instance;
    instance = new Director();
    instance->init();
    return instance;
}

void Director::destroyInstance()
{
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
    eventResetDirector = makeEvent(EVENT_RESET, nullptr);

    textureCache = new TextureCache();
    initMatrixStack();
    renderer = std::make_unique<Renderer>();
    return true;
}

void Director::setDefaultValues()
{
    Configuration* configuration = Configuration::getInstance();
    animationInterval = 1.0f / configuration->getValue("engine.fps", Value(60)).asFloat();
    displayStats = configuration->getValue("engine.display_fps", Value(false)).asBool();

    const std::string projectionName = configuration->getValue("engine.gl.projection", Value("3d")).asString();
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

Director::~Director()
{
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
    processOperations();
    if (purgeRequested) {
        purgeRequested = false;
        purge();
        return;
    }
    if (invalid)
        return;
    drawScene();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void Director::purge()
{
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

void Director::queueOperation(void (*function)(void*), void* userData)
{
    // A queue that cannot grow drops the operation.
    operationQueue.enqueue([function, userData] { function(userData); });
}

void Director::processOperations()
{
    std::function<void()> operation;
    while (operationQueue.try_dequeue(operation))
        operation();
}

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
    purgeRequested = true;
}

void Director::pause()
{
    paused = true;
}

void Director::resume()
{
    if (!paused)
        return;
    paused = false;
    deltaTime = 0.0f;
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
    if (invalid)
        return;
    invalid = true;
    startAnimation(reason);
}

void Director::setClock(const Clock* newClock)
{
    clock = newClock ? newClock : &Clock::system();
}

void Director::dispatch(EventCustom* event)
{
    eventDispatcher->dispatchEvent(event);
}

void Director::stepTime()
{
    if (nextDeltaTimeZero) {
        deltaTime = 0.0f;
        nextDeltaTimeZero = false;
        lastUpdate = clock->now();
        return;
    }
    const int64_t now = clock->now();
    // Whole microseconds; no upper cap (the game caps its own step).
    deltaTime = float((now - lastUpdate) / 1000) / 1000000.0f;
    lastUpdate = now;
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
    if (nextScene) {
        dispatch(eventBeforeSetNextScene);
        setNextScene();
        dispatch(eventAfterSetNextScene);
    }
    pushMatrix(MatrixStackType::MODELVIEW);
    if (runningScene) {
        runningScene->stepWorld(deltaTime);
        renderer->setDrawnBatches(0);
        renderer->setDrawnVertices(0);
        if (renderView)
            renderView->renderScene(runningScene, renderer.get());
        dispatch(eventAfterVisit);
    }
    renderer->render();
    dispatch(eventAfterDraw);
    popMatrix(MatrixStackType::MODELVIEW);
    if (renderView)
        renderView->swapBuffers();
    renderer->endFrame();
}

void Director::setNextScene()
{
    Scene* old = runningScene;
    runningScene = nextScene;
    nextScene = nullptr;
    if (old) {
        old->beforeExit();
        old->onExit();
        if (sendCleanupToScene)
            old->cleanup();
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
    invalid = true;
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

void Director::stopWorkers()
{
    if (textureCache)
        textureCache->stopAsyncLoader();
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
}

std::vector<Mat4>* Director::stackFor(MatrixStackType type)
{
    switch (type) {
    case MatrixStackType::MODELVIEW:
        return &modelViewStack;
    case MatrixStackType::PROJECTION:
        return &projectionStack;
    case MatrixStackType::TEXTURE:
        return &textureStack;
    }
    return nullptr;
}

void Director::pushMatrix(MatrixStackType type)
{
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
    if (size.width == 0.0f || size.height == 0.0f) {
        logError("{}warning, Director::setProjection() failed because size is 0\n");
        return;
    }
    if (renderView)
        renderView->setViewPortInPoints(0.0f, 0.0f, size.width, size.height);
    if (kind == Projection::_2D) {
        Mat4 orthographic;
        Mat4::createOrthographicOffCenter(0.0f, size.width, 0.0f, size.height, -1024.0f, 1024.0f, &orthographic);
        projectionStack.back() = orthographic;
        modelViewStack.back() = Mat4::IDENTITY;
    } else if (kind == Projection::_3D) {
        const float zEye = size.height / kZEyeDivisor;
        Mat4 perspective;
        Mat4 view;
        Mat4::createPerspective(60.0f, size.width / size.height, 10.0f, zEye + size.height / 2.0f, &perspective);
        Mat4::createLookAt(Vec3(size.width / 2.0f, size.height / 2.0f, zEye),
                           Vec3(size.width / 2.0f, size.height / 2.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), &view);
        projectionStack.back() = perspective * view;
        modelViewStack.back() = Mat4::IDENTITY;
    }
    projection = kind;
    dispatch(eventProjectionChanged);
}

void Director::setRenderView(RenderView* view)
{
    if (view == renderView)
        return;
    Configuration* configuration = Configuration::getInstance();
    configuration->gatherGPUInfo();
    logInfo("{}{}\n\n", DescriptionText{configuration->getInfo()});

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
        setProjection(projection);
    }
    eventDispatcher->setEnabled(true);
}

void Director::updateDesignResolution(const Size& designSize)
{
    windowSizeInPoints = designSize;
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
    return windowSizeInPoints.height / kZEyeDivisor;
}

Vec2 Director::convertToGL(const Vec2& point) const
{
    if (!renderView)
        return point;
    const Mat4 transform = projectionStack.back() * modelViewStack.back();
    const Mat4 inverse = transform.getInversed();
    const float zClip = transform.m[14] / transform.m[15];
    const Size glSize = renderView->getDesignResolutionSize();
    const Vec4 clip(2.0f * point.x / glSize.width - 1.0f, 1.0f - 2.0f * point.y / glSize.height, zClip, 1.0f);
    Vec4 world;
    inverse.transformVector(clip, &world);
    const float inverseW = 1.0f / world.w;
    return Vec2(world.x * inverseW, world.y * inverseW);
}

}
