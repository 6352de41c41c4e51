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
    clearLinksBackTo(this);
    if (ownsCollisionEmitter)
        collisionEmitter->release();
}

void MutableEmitter::linkCollisionEmitter(Emitter* next, bool retained)
{
    if (retained)
        next->retain();
    collisionEmitter = next;
    ownsCollisionEmitter = retained;
}

// Only copies reached through retained links can hold the unretained link of one chain.
void MutableEmitter::clearLinksBackTo(const MutableEmitter* target)
{
    MutableEmitter* at = this;
    while (at->ownsCollisionEmitter) {
        auto* next = dynamic_cast<MutableEmitter*>(at->collisionEmitter);
        if (!next)
            return;
        at = next;
    }
    if (at->collisionEmitter == target)
        at->collisionEmitter = nullptr;
}

}
