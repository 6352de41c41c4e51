/*
 * Stands a director up over a recording view and takes the shared engine objects down again.
 */
#include "support/RecordingStage.h"

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"

namespace kelvor::bench {

RecordingStage::RecordingStage()
{
    director = ax::Director::getInstance();
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
    auto* view = new ax::test::RecordingRenderView(calls, kViewWidth, kViewHeight);
    director->setRenderView(view);
    view->release();
    director->setProjection(ax::Director::Projection::_2D);
}

RecordingStage::~RecordingStage()
{
    // Pooled objects go while the director and program singletons still exist; the device member
    // outlives this body, so the programs go before their device.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::Director::destroyInstance();
    ax::ProgramManager::destroyInstance();
    ax::ProgramStateRegistry::destroyInstance();
}

}
