/*
 * Sets up a director with a running scene over a recording device and view, and turns plain
 * coordinates into touch events. A test's touches share one finger, so a gesture keeps its
 * identity from press to release.
 */
#include "WidgetFixture.h"

#include "base/AutoreleasePool.h"
#include "base/events/EventDispatcher.h"
#include "base/PoolManager.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"

namespace ax::test {

void WidgetFixture::SetUp()
{
    director = Director::getInstance();
    device = std::make_unique<RecordingDeviceScope>();
    FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders", false);
    auto* view = new RecordingRenderView(viewLog, 1536.0f, 864.0f);
    director->setRenderView(view);
    // The director holds its own reference, so the one from new is given up.
    view->release();
    scene = Scene::create();
    director->runWithScene(scene);
    // A scene handed to runWithScene becomes the running one in the next loop.
    director->mainLoop();
    ASSERT_EQ(director->getRunningScene(), scene);
    finger = new Touch();
}

void WidgetFixture::TearDown()
{
    finger->release();
    drainAutoreleased();
    ProgramManager::destroyInstance();
    ProgramStateRegistry::destroyInstance();
    Director::destroyInstance();
    device.reset();
}

// With a view 864 points high, y = 200 is stored as 664.
void WidgetFixture::touch(EventTouch::EventCode code, float x, float y)
{
    // The view's points run downwards from the top edge.
    finger->setTouchPoint(0, x, 864.0f - y);
    EventTouch event;
    event.setEventCode(code);
    event.addTouch(finger);
    director->getEventDispatcher()->dispatchEvent(&event);
}

void WidgetFixture::drainAutoreleased()
{
    PoolManager::getInstance()->getCurrentPool()->clear();
}

}
