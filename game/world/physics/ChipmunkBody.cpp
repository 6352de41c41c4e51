/*
 * Wraps a library body so that game code and the library share one reference-counted object. The
 * wrapper holds the body by value and stores itself as the body's user data, so fromBody can get
 * from a library pointer back to the wrapper; the velocity update does this to read the gravity
 * scale. Adding and removing go through the space, which does the bookkeeping. The position and
 * angle setters end in one shared step that keeps the bounds of static shapes current.
 */
#include "world/physics/ChipmunkBody.h"

#include "world/physics/ChipmunkSpace.h"

namespace kelvor {

ChipmunkBody* ChipmunkBody::create(float mass, float moment)
{
    auto* wrapper = new ChipmunkBody();
    cpBodyInit(&wrapper->body, mass, moment);
    cpBodySetUserData(&wrapper->body, wrapper);
    // Takes the place of the library's own integrator, so a gravity scale of 0 leaves the body
    // weightless while damping still applies.
    cpBodySetVelocityUpdateFunc(&wrapper->body, &ChipmunkBody::updateVelocity);
    wrapper->autorelease();
    return wrapper;
}

ChipmunkBody* ChipmunkBody::fromBody(const cpBody* body)
{
    return body ? static_cast<ChipmunkBody*>(cpBodyGetUserData(body)) : nullptr;
}

void ChipmunkBody::updateVelocity(cpBody* body, cpVect gravity, cpFloat damping, cpFloat dt)
{
    const ChipmunkBody* wrapper = fromBody(body);
    const cpFloat scale = wrapper ? wrapper->gravityScale : 1.0;
    cpBodyUpdateVelocity(body, cpvmult(gravity, scale), damping, dt);
}

ChipmunkBody::~ChipmunkBody()
{
    // The body lies in the wrapper's own memory, so it is destroyed but not freed.
    cpBodyDestroy(&body);
}

void ChipmunkBody::didAddToSpace(ChipmunkSpace*) {}

void ChipmunkBody::didRemoveFromSpace(ChipmunkSpace*) {}

std::vector<ChipmunkObject*> ChipmunkBody::getChipmunkObjects()
{
    // The caller owns this reference and gives it back through releaseChipmunkObjects.
    retain();
    return {this};
}

void ChipmunkBody::addToSpace(ChipmunkSpace* space)
{
    space->addBody(this);
}

void ChipmunkBody::removeFromSpace(ChipmunkSpace* space)
{
    space->removeBody(this);
}

cpVect ChipmunkBody::getPosition() const
{
    return cpBodyGetPosition(&body);
}

void ChipmunkBody::setPosition(cpVect position)
{
    cpBodySetPosition(&body, position);
    reindexMovedStaticBody();
}

// The space updates the bounds of static shapes only when asked; the shared static body never moves.
void ChipmunkBody::reindexMovedStaticBody()
{
    cpSpace* space = cpBodyGetSpace(&body);
    // The library aborts when a locked space is reindexed, hence the last condition.
    if (space && cpBodyGetType(&body) == CP_BODY_TYPE_STATIC && cpSpaceGetStaticBody(space) != &body
        && !cpSpaceIsLocked(space))
        cpSpaceReindexShapesForBody(space, &body);
}

cpVect ChipmunkBody::getVelocity() const
{
    return cpBodyGetVelocity(&body);
}

void ChipmunkBody::setVelocity(cpVect velocity)
{
    cpBodySetVelocity(&body, velocity);
}

float ChipmunkBody::getAngle() const
{
    return float(cpBodyGetAngle(&body));
}

void ChipmunkBody::setAngle(float radians)
{
    cpBodySetAngle(&body, radians);
    reindexMovedStaticBody();
}

void ChipmunkBody::setAngularVelocity(float radiansPerSecond)
{
    cpBodySetAngularVelocity(&body, radiansPerSecond);
}

float ChipmunkBody::getMass() const
{
    return float(cpBodyGetMass(&body));
}

void ChipmunkBody::setMass(float mass)
{
    cpBodySetMass(&body, mass);
}

void ChipmunkBody::setMoment(float moment)
{
    // The library aborts the step on a moving body without a positive moment, as a shape of no size gives.
    constexpr float kLeastMoment = 1e-4f;
    // The negated comparison also catches a NaN moment.
    if (getType() == DYNAMIC && !(moment > 0.0f))
        moment = kLeastMoment;
    cpBodySetMoment(&body, moment);
}

ChipmunkBody::Type ChipmunkBody::getType() const
{
    return Type(cpBodyGetType(const_cast<cpBody*>(&body)));
}

void ChipmunkBody::setType(Type type)
{
    // The cast relies on both enums numbering the types 0, 1 and 2 in the same order.
    cpBodySetType(&body, cpBodyType(type));
}

void ChipmunkBody::applyImpulseAtLocalPoint(cpVect impulse, cpVect point)
{
    cpBodyApplyImpulseAtLocalPoint(&body, impulse, point);
}

}
