/*
 * Creates the pool stack together with its first pool on first use, so getCurrentPool has a pool
 * to return.
 */
#include "base/PoolManager.h"

#include "base/AutoreleasePool.h"

namespace ax {

namespace {
PoolManager* instance = nullptr;
constexpr size_t kReservedPools = 10;
}

PoolManager* PoolManager::getInstance()
{
    if (instance)
        return instance;
    // Stored before the first pool is made: the pool's constructor pushes itself through the accessor.
    instance = new PoolManager();
    new AutoreleasePool("engine autorelease pool");
    return instance;
}

void PoolManager::destroyInstance()
{
    // The pointer is cleared only after the delete, so pools being destroyed still reach this
    // manager through getInstance.
    delete instance;
    instance = nullptr;
}

PoolManager::PoolManager()
{
    poolStack.reserve(kReservedPools);
}

PoolManager::~PoolManager()
{
    // Deleting a pool must take it off the stack, or this loop would delete the same pointer
    // again.
    while (!poolStack.empty())
        delete poolStack.back();
}

void PoolManager::push(AutoreleasePool* pool)
{
    poolStack.push_back(pool);
}

void PoolManager::pop()
{
    poolStack.pop_back();
}

}
