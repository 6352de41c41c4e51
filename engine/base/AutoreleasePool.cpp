#include "base/AutoreleasePool.h"

#include "base/Object.h"
#include "base/PoolManager.h"

namespace ax {

AutoreleasePool::AutoreleasePool(std::string name) : name(std::move(name))
{
    managedObjects.reserve(kReservedObjects);
    PoolManager::getInstance()->push(this);
}

AutoreleasePool::~AutoreleasePool()
{
    // What the released objects' destructors autorelease lands here too; no later clear would take it.
    while (!managedObjects.empty())
        clear();
    PoolManager::getInstance()->pop();
}

void AutoreleasePool::addObject(Object* object)
{
    managedObjects.push_back(object);
}

void AutoreleasePool::clear()
{
    std::vector<Object*> releasing;
    releasing.swap(managedObjects);
    for (Object* object : releasing)
        object->release();
    // The emptied block goes back, so the next frame's appends find their reserved room.
    if (managedObjects.empty()) {
        releasing.clear();
        managedObjects.swap(releasing);
    }
}

}
