#pragma once

// The human rig drawn for a ghost: faces and tools as a player's, but no hurt tint and no contacts.

#include "world/EntityAnimatedHuman.h"

namespace kelvor {

class EntityAnimatedGhost : public EntityAnimatedHuman {
private:
    friend class Entity;
    EntityAnimatedGhost() = default;
};

}
