#pragma once

// A private copy of an emitter definition whose settings its owner may change while using it (the zone
// tints its weather emitters). Its collision chain is copied as well and retained. A chain that leads
// back to an emitter already copied ends in a link to that copy which is not retained, so no copy keeps
// itself alive; the copy clears such links to itself when it is destroyed.

#include "world/definitions/Emitter.h"

namespace kelvor {

class MutableEmitter : public Emitter {
public:
    static MutableEmitter* create(const Emitter* source);

    ~MutableEmitter() override;

private:
    MutableEmitter() = default;

    void linkCollisionEmitter(Emitter* next, bool retained);
    void clearLinksBackTo(const MutableEmitter* target);

    bool ownsCollisionEmitter = false;
};

}
