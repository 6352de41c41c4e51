#pragma once

// An entity drawn from sprite frames of its kind's "sprites" list, one child sprite per key.

#include "world/Entity.h"

namespace kelvor {

class EntityFramed : public Entity {
public:
    void setupSprites() override;

    // The frame name an element of the kind's sprites picks; empty when it names none.
    static std::string pickFrameName(const ax::Value& entry);

private:
    friend class Entity;
    EntityFramed() = default;
};

}
