/*
 * Gives each test a Director and, on request, a recording view, then tears the Director down
 * again.
 */
#include "support/SceneGraphFixture.h"

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"

namespace ax::test {

void SceneGraphFixture::SetUp()
{
    director = Director::getInstance();
}

void SceneGraphFixture::TearDown()
{
    drainAutoreleased();
    Director::destroyInstance();
}

void SceneGraphFixture::installView(Director::Projection projection, float width, float height)
{
    auto* view = new RecordingRenderView(viewLog, width, height);
    director->setRenderView(view);
    // Gives up the reference from new, leaving the view to the director, which must hold its own
    // by now.
    view->release();
    director->setProjection(projection);
}

void SceneGraphFixture::drainAutoreleased()
{
    PoolManager::getInstance()->getCurrentPool()->clear();
}

}
