/*
 * Draws nodes through a real GL context and reads the pixels back. SetUp drops process-wide shader
 * state, installs the device and then gives the director a view and a scene. A test draws with
 * renderFrame or drawFrame before calling pixelAt.
 */
#include "support/GLSceneFixture.h"

#include "2d/sprites/SpriteFrameCache.h"
#include "renderer/backend/ShaderCache.h"

namespace ax::test {

void GLSceneFixture::SetUp()
{
    // Programs an earlier test built for its recording device would draw nothing here.
    ProgramManager::destroyInstance();
    ProgramStateRegistry::destroyInstance();
    backend::ShaderCache::destroyInstance();
    ASSERT_NE(context.installDevice(), nullptr);
    if (withShaders())
        FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
    FileUtils::getInstance()->addSearchPath(folder.path(), true);
    director = Director::getInstance();
    auto* view = new RecordingRenderView(viewLog, float(kSize), float(kSize));
    director->setRenderView(view);
    // Drops the reference from new, leaving the view to the director.
    view->release();
    director->setProjection(Director::Projection::_2D);
    renderer = director->getRenderer();
    renderer->setViewport(0, 0, kSize, kSize);
    scene = Scene::create();
    scene->retain();
}

void GLSceneFixture::TearDown()
{
    if (scene)
        scene->release();
    // Autoreleased nodes are freed while the director and the GL device still exist, as their
    // destructors may use both.
    PoolManager::getInstance()->getCurrentPool()->clear();
    Director::destroyInstance();
    SpriteFrameCache::destroyInstance();
    // Its path cache still points into this test's folder.
    FileUtils::destroyInstance();
    ProgramManager::destroyInstance();
    ProgramStateRegistry::destroyInstance();
    TestGLContext::removeDevice();
}

void GLSceneFixture::renderFrame(Node* node)
{
    // The order of -10000 sorts the clear ahead of the node's own commands, which would otherwise
    // be wiped.
    renderer->clear(backend::TargetBufferFlags::ALL, Color4F(0, 0, 0, 1), 1, 0, -10000);
    node->visit(renderer, Mat4::IDENTITY, 0);
    renderer->render();
}

void GLSceneFixture::drawFrame()
{
    // Only the first call starts the scene; later ones just advance the main loop.
    if (director->getRunningScene() != scene)
        director->runWithScene(scene);
    director->mainLoop();
}

Pixel GLSceneFixture::pixelAt(int x, int y)
{
    std::array<uint8_t, 4> pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

}
