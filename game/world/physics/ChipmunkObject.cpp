/*
 * Gives the add and remove hooks empty defaults, and releases a parts list and empties it.
 */
#include "world/physics/ChipmunkObject.h"

namespace kelvor {

void ChipmunkObject::didAddToSpace(ChipmunkSpace*) {}

void ChipmunkObject::didRemoveFromSpace(ChipmunkSpace*) {}

void releaseChipmunkObjects(std::vector<ChipmunkObject*>& objects)
{
    for (ChipmunkObject* object : objects)
        object->release();
    objects.clear();
}

}
