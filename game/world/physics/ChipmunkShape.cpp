/*
 * Wraps the library's circle, segment and polygon shapes as reference-counted objects. Each create
 * builds the library shape inside its wrapper, ties it to a body and calls adopt, so that
 * fromShape can find the wrapper again. The shared setters reach the library shape through the
 * virtual getShape, which lets one base class serve the three kinds.
 */
#include "world/physics/ChipmunkShape.h"

#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkSpace.h"

namespace kelvor {

ChipmunkShape* ChipmunkShape::fromShape(const cpShape* shape)
{
    return shape ? static_cast<ChipmunkShape*>(cpShapeGetUserData(shape)) : nullptr;
}

void ChipmunkShape::adopt(cpShape* shape)
{
    cpShapeSetUserData(shape, this);
}

std::vector<ChipmunkObject*> ChipmunkShape::getChipmunkObjects()
{
    retain();
    return {this};
}

void ChipmunkShape::addToSpace(ChipmunkSpace* space)
{
    space->addShape(this);
}

void ChipmunkShape::removeFromSpace(ChipmunkSpace* space)
{
    space->removeShape(this);
}

cpShapeFilter ChipmunkShape::getFilter()
{
    return cpShapeGetFilter(getShape());
}

void ChipmunkShape::setFilter(cpShapeFilter filter)
{
    cpShapeSetFilter(getShape(), filter);
}

void ChipmunkShape::setCollisionType(cpCollisionType type)
{
    cpShapeSetCollisionType(getShape(), type);
}

void ChipmunkShape::setElasticity(float elasticity)
{
    cpShapeSetElasticity(getShape(), elasticity);
}

void ChipmunkShape::setFriction(float friction)
{
    cpShapeSetFriction(getShape(), friction);
}

float ChipmunkShape::getFriction()
{
    return float(cpShapeGetFriction(getShape()));
}

ChipmunkCircleShape* ChipmunkCircleShape::create(ChipmunkBody* body, float radius, cpVect offset)
{
    auto* wrapper = new ChipmunkCircleShape();
    // The shape keeps a bare pointer to the body and the wrapper takes no reference, so the body
    // has to outlive the shape's use of it.
    cpCircleShapeInit(&wrapper->circle, body->getBody(), radius, offset);
    // Has to follow the init call, which resets the user data to null.
    wrapper->adopt(wrapper->getShape());
    wrapper->autorelease();
    return wrapper;
}

ChipmunkCircleShape::~ChipmunkCircleShape()
{
    // Done in each concrete class, since getShape is pure in the base and can't be called from the
    // base destructor.
    cpShapeDestroy(getShape());
}

cpShape* ChipmunkCircleShape::getShape()
{
    // The cast holds because the library puts the common cpShape first in each concrete shape
    // struct.
    return reinterpret_cast<cpShape*>(&circle);
}

ChipmunkSegmentShape* ChipmunkSegmentShape::create(ChipmunkBody* body, cpVect a, cpVect b, float radius)
{
    auto* wrapper = new ChipmunkSegmentShape();
    cpSegmentShapeInit(&wrapper->segment, body->getBody(), a, b, radius);
    wrapper->adopt(wrapper->getShape());
    wrapper->autorelease();
    return wrapper;
}

ChipmunkSegmentShape::~ChipmunkSegmentShape()
{
    cpShapeDestroy(getShape());
}

cpShape* ChipmunkSegmentShape::getShape()
{
    return reinterpret_cast<cpShape*>(&segment);
}

ChipmunkPolyShape* ChipmunkPolyShape::create(
    ChipmunkBody* body, const std::vector<cpVect>& vertices, cpTransform transform, float radius)
{
    auto* wrapper = new ChipmunkPolyShape();
    std::vector<cpVect> copy(vertices);
    cpPolyShapeInit(&wrapper->poly, body->getBody(), int(copy.size()), copy.data(), transform, radius);
    wrapper->adopt(wrapper->getShape());
    wrapper->autorelease();
    return wrapper;
}

ChipmunkPolyShape::~ChipmunkPolyShape()
{
    // Also frees the plane array the library allocates when a hull has too many points for its
    // inline storage.
    cpShapeDestroy(getShape());
}

cpShape* ChipmunkPolyShape::getShape()
{
    return reinterpret_cast<cpShape*>(&poly);
}

}
