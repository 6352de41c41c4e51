#pragma once

// A definition an entity builds for itself when the server gives it parts of further kinds: it starts
// as the definition of an empty map and takes only skins from the kinds merged into it.

#include "world/definitions/EntityConfig.h"

namespace kelvor {

class MutableEntityConfig : public EntityConfig {
public:
    static MutableEntityConfig* create();

    // Takes the other's skin when it has one.
    void merge(const EntityConfig* other);

private:
    MutableEntityConfig() = default;
};

}
