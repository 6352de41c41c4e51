/*
 * Clears the current autorelease pool when the guard leaves scope.
 */
#include "support/DrainedPool.h"

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"

namespace kelvor::fuzz {

DrainedPool::~DrainedPool()
{
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

}
