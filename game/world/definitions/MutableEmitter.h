#pragma once

// A private copy of an emitter definition whose settings its owner may change while using it (the zone
// tints its weather emitters). Its collision chain is copied as well and retained. A chain that leads
// back to an emitter already copied ends in a link to that copy which is not retained, so no copy keeps
// itself alive; such a link is cleared when the copy it leads to is destroyed.

#include "world/definitions/Emitter.h"

namespace kelvor {

class MutableEmitter : public Emitter {
public:
    static MutableEmitter* create(const Emitter* source);

    ~MutableEmitter() override;

private:
    MutableEmitter() = default;

    void linkCollisionEmitter(Emitter* next, bool retained);
    // The retained next copy, now the caller's to release; this copy is left without a link.
    Emitter* detachCollisionEmitter();
    // The last copy reached through retained links, this one when it has none.
    MutableEmitter* tailOfChain();

    bool ownsCollisionEmitter = false;
};

}
