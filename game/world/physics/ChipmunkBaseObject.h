#pragma once

#include "world/physics/ChipmunkObject.h"

namespace kelvor {

// One library object (a body or a shape), added to and removed from a space by itself.
class ChipmunkBaseObject : public ChipmunkObject {
public:
    virtual void addToSpace(ChipmunkSpace* space) = 0;
    virtual void removeFromSpace(ChipmunkSpace* space) = 0;
};

}
