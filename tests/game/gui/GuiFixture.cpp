/*
 * Brings up a running director for each GUI test and drives it with touches and frames. SetUp
 * leaves an empty scene running, tests add their nodes to it, and press and frame then go through
 * the director's dispatcher and main loop. TearDown destroys the director and the sprite, font and
 * program caches, so what one test changes in them does not reach the next.
 */
#include "GuiFixture.h"

#include "2d/sprites/SpriteFrameCache.h"
#include "audio/AudioEngine.h"
#include "base/AutoreleasePool.h"
#include "base/events/EventDispatcher.h"
#include "base/PoolManager.h"
#include "platform/FileUtils.h"
#include "platform/TextInputSink.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "base/AudioManager.h"
#include "ui/fonts/FontAtlasCache.h"

namespace kelvor::test {

void GuiFixture::SetUp()
{
    director = ax::Director::getInstance();
    device = std::make_unique<ax::test::RecordingDeviceScope>();
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders", false);
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false);
    auto* view = new ax::test::RecordingRenderView(viewLog, 1536.0f, 864.0f);
    director->setRenderView(view);
    // The director holds its own reference to the view, so the one from new is given up here.
    view->release();
    ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("guiv2.plist");
    ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("title.plist");
    scene = ax::Scene::create();
    director->runWithScene(scene);
    // runWithScene only queues the scene; the first pass of the main loop makes it the running
    // one.
    director->mainLoop();
    ASSERT_EQ(director->getRunningScene(), scene);
    finger = new ax::Touch();
}

void GuiFixture::TearDown()
{
    EXPECT_EQ(ax::TextInputSink::getFocused(), nullptr) << "a field kept the keyboard";
    finger->release();
    AudioManager::destroyInstance();
    // Clicks started the audio engine on this director's scheduler.
    ax::AudioEngine::end();
    // Autoreleased nodes must go while the director they refer to still exists.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::Director::destroyInstance();
    ax::SpriteFrameCache::destroyInstance();
    ax::FontAtlasCache::purgeCachedData();
    ax::ProgramManager::destroyInstance();
    ax::ProgramStateRegistry::destroyInstance();
    // The device goes last, so it is still there while the caches above are destroyed.
    device.reset();
}

// Sends began and ended back to back with no frame between them; a y of 200 becomes the view point
// 664.
void GuiFixture::press(float x, float y)
{
    // The view's points run downwards from the top edge.
    finger->setTouchPoint(0, x, 864.0f - y);
    ax::EventTouch event;
    event.setEventCode(ax::EventTouch::EventCode::BEGAN);
    event.addTouch(finger);
    director->getEventDispatcher()->dispatchEvent(&event);
    event.setEventCode(ax::EventTouch::EventCode::ENDED);
    director->getEventDispatcher()->dispatchEvent(&event);
}

void GuiFixture::frame()
{
    director->mainLoop();
}

}
