/*
 * Gives objects an id and a reference count; the release that takes the count from 1 to 0 deletes
 * the object, and its destructor tells the external handler, if one is set, about an object with
 * an external id.
 */
#include "base/Object.h"

#include "base/AutoreleasePool.h"
#include "base/ExternalEventHook.h"
#include "base/PoolManager.h"

namespace ax {

namespace {
// Ids are never reused; the counter wraps silently after 2^32 objects.
uint32_t objectCounter = 0;
}

Object::Object() : id(++objectCounter) {}

Object::~Object()
{
    ExternalEventHook* hook = ExternalEventHook::getInstance();
    if (externalId != 0 && hook->getHandler())
        hook->getHandler()->releaseExternal(this);
}

void Object::retain()
{
    ++referenceCount;
}

void Object::release()
{
    if (referenceCount-- == 1)
        delete this;
}

Object* Object::autorelease()
{
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

}
