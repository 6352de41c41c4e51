#pragma once

// Base of the thin object layer over Chipmunk2D: bodies, shapes and the composites made of them are
// reference-counted objects that a space retains while they are in it.

#include <vector>

#include "base/Object.h"

namespace kelvor {

class ChipmunkSpace;

class ChipmunkObject : public ax::Object {
public:
    virtual void didAddToSpace(ChipmunkSpace* space);
    virtual void didRemoveFromSpace(ChipmunkSpace* space);
    // The parts that make up this object, each retained once for the caller.
    virtual std::vector<ChipmunkObject*> getChipmunkObjects() = 0;
};

// Releases every element of a list that getChipmunkObjects returned.
void releaseChipmunkObjects(std::vector<ChipmunkObject*>& objects);

}
