#include "world/definitions/MutableEmitter.h"

#include <unordered_map>

namespace kelvor {

MutableEmitter* MutableEmitter::create(const Emitter* source)
{
    if (!source)
        return nullptr;
    // Copies made during this call by source; the chain is walked in a loop, so its length costs no stack.
    std::unordered_map<const Emitter*, MutableEmitter*> copies;
    auto* first = new MutableEmitter();
    first->copySettingsFrom(*source);
    copies[source] = first;
    MutableEmitter* copy = first;
    for (const Emitter* next = source->getCollisionEmitter(); next; next = next->getCollisionEmitter()) {
        if (auto* shared = dynamic_cast<MutableEmitter*>(const_cast<Emitter*>(next))) {
            copy->linkCollisionEmitter(shared, true);
            break;
        }
        auto known = copies.find(next);
        if (known != copies.end()) {
            copy->linkCollisionEmitter(known->second, false);
            break;
        }
        auto* nextCopy = new MutableEmitter();
        nextCopy->copySettingsFrom(*next);
        copies[next] = nextCopy;
        copy->linkCollisionEmitter(nextCopy, true);
        nextCopy->release();
        copy = nextCopy;
    }
    first->autorelease();
    return first;
}

MutableEmitter::~MutableEmitter()
{
    // The copies that die with this one are taken apart here, one at a time, so a long chain costs one
    // walk: no copy recurses into the next or walks the rest of the chain again.
    MutableEmitter* tail = tailOfChain();
    const Emitter* backLink = tail == this || tail->ownsCollisionEmitter ? nullptr : tail->collisionEmitter;
    bool backLinkDied = backLink == this;
    Emitter* next = detachCollisionEmitter();
    while (next) {
        auto* copy = static_cast<MutableEmitter*>(next);
        if (copy->getReferenceCount() > 1) {
            copy->release();
            break;
        }
        if (copy == tail)
            tail = this;
        backLinkDied = backLinkDied || copy == backLink;
        next = copy->detachCollisionEmitter();
        copy->release();
    }
    // A copy that lives on must not keep its link back into the copies that died.
    if (tail != this && backLinkDied && tail->collisionEmitter == backLink)
        tail->collisionEmitter = nullptr;
}

void MutableEmitter::linkCollisionEmitter(Emitter* next, bool retained)
{
    if (retained)
        next->retain();
    collisionEmitter = next;
    ownsCollisionEmitter = retained;
}

Emitter* MutableEmitter::detachCollisionEmitter()
{
    Emitter* next = ownsCollisionEmitter ? collisionEmitter : nullptr;
    collisionEmitter = nullptr;
    ownsCollisionEmitter = false;
    return next;
}

// Retained links always lead to copies.
MutableEmitter* MutableEmitter::tailOfChain()
{
    MutableEmitter* at = this;
    while (at->ownsCollisionEmitter)
        at = static_cast<MutableEmitter*>(at->collisionEmitter);
    return at;
}

}
