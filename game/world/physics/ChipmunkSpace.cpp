/*
 * Runs a physics space and keeps the objects in it alive. Bodies and shapes enter the library
 * space and the children list together, while a composite is split into parts that are added one
 * by one before it is listed itself. The smart variants act at once on an unlocked space; on a
 * locked one they queue the request, and a post-step callback performs the queue. Collision
 * callbacks pass through static trampolines that find the game's functions in a record. Bodies
 * have to enter before their shapes and leave after them.
 */
#include "world/physics/ChipmunkSpace.h"

#include <algorithm>

#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkShape.h"

// Part of the library's private interface: installs a body as the space's static body.
extern "C" void cpSpaceSetStaticBody(cpSpace* space, cpBody* body);

namespace kelvor {

namespace {

// A bare pointer shared by the whole program; the destructor clears it if it still names the dying
// space.
ChipmunkSpace* currentSpace = nullptr;

}

ChipmunkSpace* ChipmunkSpace::create()
{
    auto* space = new ChipmunkSpace();
    space->init();
    space->autorelease();
    return space;
}

ChipmunkSpace* ChipmunkSpace::fromSpace(const cpSpace* space)
{
    return space ? static_cast<ChipmunkSpace*>(cpSpaceGetUserData(space)) : nullptr;
}

ChipmunkSpace* ChipmunkSpace::getCurrent()
{
    return currentSpace;
}

void ChipmunkSpace::setCurrent(ChipmunkSpace* space)
{
    currentSpace = space;
}

bool ChipmunkSpace::init()
{
    space = cpSpaceNew();
    // flushPending and fromSpace get back to the wrapper through this pointer.
    cpSpaceSetUserData(space, this);
    staticBody = ChipmunkBody::create(0.0f, 0.0f);
    staticBody->setType(ChipmunkBody::STATIC);
    // The library keeps only a bare pointer to the static body, so this reference has to last
    // until the library space is freed.
    staticBody->retain();
    // Also records this space as the body's space, which addShape checks before it accepts a shape
    // on the static body.
    cpSpaceSetStaticBody(space, staticBody->getBody());
    return true;
}

ChipmunkSpace::~ChipmunkSpace()
{
    if (currentSpace == this)
        currentSpace = nullptr;
    // Objects that outlive the space must not keep pointing into it.
    detachLibraryObjects();
    cpSpaceFree(space);
    space = nullptr;
    if (staticBody)
        staticBody->release();
    // The records last until here because detaching touching shapes can still call separate
    // functions through them.
    handlers.clear();
    // Requests still waiting are dropped without being performed, but their references have to be
    // given back.
    for (const PendingOperation& operation : pending)
        operation.object->release();
    pending.clear();
    children.clear();
}

void ChipmunkSpace::detachLibraryObjects()
{
    // Calls the library directly, since removeShape would erase from the very list being walked.
    for (ChipmunkObject* child : children)
        if (auto* shape = dynamic_cast<ChipmunkShape*>(child); shape && cpSpaceContainsShape(space, shape->getShape()))
            cpSpaceRemoveShape(space, shape->getShape());
    for (ChipmunkObject* child : children)
        if (auto* body = dynamic_cast<ChipmunkBody*>(child); body && cpSpaceContainsBody(space, body->getBody()))
            cpSpaceRemoveBody(space, body->getBody());
}

void ChipmunkSpace::add(ChipmunkObject* object)
{
    // Bodies and shapes list themselves in children through addBody or addShape, so only
    // composites go on to the code below.
    if (auto* base = dynamic_cast<ChipmunkBaseObject*>(object)) {
        base->addToSpace(this);
        return;
    }
    std::vector<ChipmunkObject*> parts = object->getChipmunkObjects();
    // Parts go in by list order: a body has to come before its shapes, or addShape turns them
    // away.
    for (ChipmunkObject* part : parts)
        add(part);
    releaseChipmunkObjects(parts);
    children.pushBack(object);
    object->didAddToSpace(this);
}

void ChipmunkSpace::remove(ChipmunkObject* object)
{
    if (auto* base = dynamic_cast<ChipmunkBaseObject*>(object)) {
        base->removeFromSpace(this);
        return;
    }
    // The children list may hold the last reference, and the object is still needed for
    // didRemoveFromSpace after it is erased.
    ax::Object* keep = object;
    keep->retain();
    std::vector<ChipmunkObject*> parts = object->getChipmunkObjects();
    // Shapes before their body, so the library never sees a shape whose body has left.
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
        remove(*part);
    releaseChipmunkObjects(parts);
    children.eraseObject(object);
    object->didRemoveFromSpace(this);
    keep->release();
}

void ChipmunkSpace::smartAdd(ChipmunkObject* object)
{
    if (cpSpaceIsLocked(space)) {
        defer(true, object);
        return;
    }
    add(object);
}

void ChipmunkSpace::smartRemove(ChipmunkObject* object)
{
    if (cpSpaceIsLocked(space)) {
        defer(false, object);
        return;
    }
    remove(object);
}

void ChipmunkSpace::defer(bool adding, ChipmunkObject* object)
{
    // A request repeating the latest one pending for the same object would do nothing more.
    const auto latest = std::find_if(pending.rbegin(), pending.rend(),
        [object](const PendingOperation& operation) { return operation.object == object; });
    // Only the latest request counts: after an add and a remove, a new add is queued, while a
    // second remove is dropped.
    if (latest != pending.rend() && latest->adding == adding)
        return;
    object->retain();
    pending.push_back({adding, object});
    // The space wrapper serves as the key and the library keeps one callback per key, so many
    // requests in a step share one flush.
    cpSpaceAddPostStepCallback(space, &ChipmunkSpace::flushPending, this, nullptr);
}

void ChipmunkSpace::flushPending(cpSpace* librarySpace, void*, void*)
{
    ChipmunkSpace* wrapper = fromSpace(librarySpace);
    // Performing an operation can queue further ones. Swapping the queue out keeps the walked
    // batch unchanged, and the loop goes on until nothing new has come in.
    while (!wrapper->pending.empty()) {
        std::vector<PendingOperation> batch;
        batch.swap(wrapper->pending);
        for (const PendingOperation& operation : batch) {
            if (operation.adding)
                wrapper->add(operation.object);
            else
                wrapper->remove(operation.object);
            // Gives back the reference taken in defer, once the operation no longer needs the
            // object.
            operation.object->release();
        }
    }
}

void ChipmunkSpace::addBody(ChipmunkBody* body)
{
    // A body that is already in a space, this one or another, is left alone, so children doesn't
    // list it twice.
    if (cpBodyGetSpace(body->getBody()))
        return;
    cpSpaceAddBody(space, body->getBody());
    children.pushBack(body);
}

void ChipmunkSpace::removeBody(ChipmunkBody* body)
{
    if (body == staticBody || !cpSpaceContainsBody(space, body->getBody()))
        return;
    // The library lets go first, because erasing from children may destroy the wrapper and the
    // body inside it.
    cpSpaceRemoveBody(space, body->getBody());
    children.eraseObject(body);
}

void ChipmunkSpace::addShape(ChipmunkShape* shape)
{
    cpShape* libraryShape = shape->getShape();
    // The library aborts on a shape already in a space or whose body is not in this one.
    if (cpShapeGetSpace(libraryShape) || cpBodyGetSpace(cpShapeGetBody(libraryShape)) != space)
        return;
    cpSpaceAddShape(space, libraryShape);
    children.pushBack(shape);
}

void ChipmunkSpace::removeShape(ChipmunkShape* shape)
{
    if (!cpSpaceContainsShape(space, shape->getShape()))
        return;
    cpSpaceRemoveShape(space, shape->getShape());
    children.eraseObject(shape);
}

void ChipmunkSpace::addBounds(float x, float y, float width, float height, float radius, float elasticity,
    float friction, cpShapeFilter filter, cpCollisionType type)
{
    // The centre lines lie one radius outside, so the inner faces meet the rectangle. A 100 by 50
    // area at 0, 0 with radius 5 gets lines from -5, -5 to 105, 55.
    const float left = x - radius;
    const float bottom = y - radius;
    const float right = x + width + radius;
    const float top = y + height + radius;
    // The first corner is repeated at the end so that four neighbouring pairs close the loop.
    const cpVect corners[5] = {
        cpv(left, bottom), cpv(left, top), cpv(right, top), cpv(right, bottom), cpv(left, bottom)};
    for (int i = 0; i < 4; ++i) {
        ChipmunkSegmentShape* segment = ChipmunkSegmentShape::create(staticBody, corners[i], corners[i + 1], radius);
        segment->setElasticity(elasticity);
        segment->setFriction(friction);
        segment->setFilter(filter);
        segment->setCollisionType(type);
        add(segment);
    }
}

void ChipmunkSpace::addCollisionHandler(cpCollisionType a, cpCollisionType b, BeginFunction begin,
    PreSolveFunction preSolve, PostSolveFunction postSolve, SeparateFunction separate)
{
    cpCollisionHandler* handler = cpSpaceAddCollisionHandler(space, a, b);
    auto record = std::make_unique<HandlerRecord>(
        HandlerRecord{this, std::move(begin), std::move(preSolve), std::move(postSolve), std::move(separate)});
    // Only callbacks that were given are installed; for an empty one the library's default stays,
    // as calling an empty std::function would throw.
    if (record->begin)
        handler->beginFunc = &ChipmunkSpace::beginTrampoline;
    if (record->preSolve)
        handler->preSolveFunc = &ChipmunkSpace::preSolveTrampoline;
    if (record->postSolve)
        handler->postSolveFunc = &ChipmunkSpace::postSolveTrampoline;
    if (record->separate)
        handler->separateFunc = &ChipmunkSpace::separateTrampoline;
    // The record has its own heap allocation, so this pointer stays valid when the handlers vector
    // grows.
    handler->userData = record.get();
    handlers.push_back(std::move(record));
}

cpBool ChipmunkSpace::beginTrampoline(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
{
    auto* record = static_cast<HandlerRecord*>(data);
    // Returning false makes the library ignore the contact until the shapes separate.
    return record->begin(arbiter, record->space);
}

cpBool ChipmunkSpace::preSolveTrampoline(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
{
    auto* record = static_cast<HandlerRecord*>(data);
    // Returning false ignores the contact for the current step only.
    return record->preSolve(arbiter, record->space);
}

void ChipmunkSpace::postSolveTrampoline(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
{
    auto* record = static_cast<HandlerRecord*>(data);
    record->postSolve(arbiter, record->space);
}

void ChipmunkSpace::separateTrampoline(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
{
    auto* record = static_cast<HandlerRecord*>(data);
    // Runs when shapes part, and also when a touching shape is removed from the space.
    record->separate(arbiter, record->space);
}

std::vector<ChipmunkBody*> ChipmunkSpace::getBodies()
{
    std::vector<ChipmunkBody*> bodies;
    // The walk ends before the list is returned, so the caller may add or remove directly; the
    // pointers aren't retained.
    eachBody([&bodies](ChipmunkBody* body) { bodies.push_back(body); });
    return bodies;
}

ChipmunkBody* ChipmunkSpace::wrapperOf(cpBody* body)
{
    // Lets the eachBody template in the header reach the wrapper while ChipmunkBody is only
    // declared there.
    return ChipmunkBody::fromBody(body);
}

cpVect ChipmunkSpace::getGravity()
{
    return cpSpaceGetGravity(space);
}

void ChipmunkSpace::setGravity(cpVect gravity)
{
    cpSpaceSetGravity(space, gravity);
}

void ChipmunkSpace::step(float seconds)
{
    // Collision callbacks run inside this call with the space locked, and the queued changes are
    // performed before it returns.
    cpSpaceStep(space, seconds);
}

bool ChipmunkSpace::segmentQueryFirst(cpVect start, cpVect end, float radius, cpShapeFilter filter)
{
    return cpSpaceSegmentQueryFirst(space, start, end, radius, filter, nullptr) != nullptr;
}

}
