/*
 * Bundles one body and its shapes for a game object and moves them in and out of the current space
 * as a unit. The shape setters create a body on demand, build shapes on it, set its moment and
 * then rebuild the parts list, which is what the space reads through getChipmunkObjects. A
 * physical may borrow the space's shared static body instead of having its own; it then leaves
 * mass and moment alone and positions the owner's node itself. Removal may finish after the
 * running step, so the parts list outlives the body and shape fields.
 */
#include "world/physics/Physical.h"

#include <cmath>

#include "base/Node.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkShape.h"
#include "world/physics/ChipmunkSpace.h"

namespace kelvor {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// Maps a polygon vertex into the body: flipped in the box, turned about the box centre, and moved so the
// turned box starts at the offset again.
cpTransform polygonTransform(cpVect size, cpVect offset, float angle, bool flipped)
{
    const float w = float(size.x);
    const float h = float(size.y);
    // Each factor is multiplied on the right, so the last one added acts first on a vertex.
    cpTransform transform = cpTransformTranslate(offset);
    if (angle != 0.0f) {
        const float theta = -angle * kDegreesToRadians;
        // A 40 by 20 box turned by 90 degrees gives rw 20 and rh 40. Turned about its centre it
        // spans 10 to 30 and -10 to 30, and the shift of -10, 10 brings its corner back to 0, 0.
        const float rw = std::fabs(w * std::cos(theta) + h * std::sin(theta));
        const float rh = std::fabs(w * std::sin(theta) - h * std::cos(theta));
        transform = cpTransformMult(transform, cpTransformTranslate(cpv((rw - w) / 2.0f, (rh - h) / 2.0f)));
    }
    transform = cpTransformMult(transform, cpTransformTranslate(cpv(w / 2.0f, h / 2.0f)));
    transform = cpTransformMult(transform, cpTransformRotate(-angle * kDegreesToRadians));
    transform = cpTransformMult(transform, cpTransformTranslate(cpv(-w / 2.0f, -h / 2.0f)));
    if (flipped) {
        // Together with the next factor this maps x to w - x: in a box 40 wide, 10 becomes 30.
        transform = cpTransformMult(transform, cpTransformScale(-1.0, 1.0));
        transform = cpTransformMult(transform, cpTransformTranslate(cpv(-w, 0.0)));
    }
    return transform;
}

}

Physical::Physical(ax::Object* owner) : owner(owner) {}

Physical* Physical::create(ax::Object* owner)
{
    auto* physical = new Physical(owner);
    physical->autorelease();
    return physical;
}

Physical::~Physical()
{
    chipmunkObjects.clear();
    shapes.clear();
    if (body)
        body->release();
}

void Physical::didAddToSpace(ChipmunkSpace*) {}

void Physical::didRemoveFromSpace(ChipmunkSpace*)
{
    if (!removalCallback || !owner)
        return;
    // The callback is copied and cleared before the call, so it runs once even if it leads back
    // here.
    RemovalCallback callback = removalCallback;
    removalCallback = nullptr;
    callback(owner);
}

std::vector<ChipmunkObject*> Physical::getChipmunkObjects()
{
    std::vector<ChipmunkObject*> objects;
    objects.reserve(chipmunkObjects.size());
    for (ChipmunkObject* object : chipmunkObjects) {
        object->retain();
        objects.push_back(object);
    }
    return objects;
}

bool Physical::isStatic() const
{
    // True for the borrowed static body of a space, whatever type a body of its own may have.
    return body && sharedStaticBody;
}

void Physical::createBody()
{
    if (body)
        return;
    // Starts with mass 1 and the moment of a unit box, about 0.167, until a shape setter works out
    // a better one.
    body = ChipmunkBody::create(1.0f, float(cpMomentForBox(1.0, 1.0, 1.0)));
    body->retain();
    body->setOwner(owner);
}

void Physical::useStaticBody()
{
    ChipmunkSpace* space = ChipmunkSpace::getCurrent();
    if (!space)
        return;
    ChipmunkBody* staticBody = space->getStaticBody();
    // Retained before the old body is released, since both may be the same object.
    staticBody->retain();
    if (body)
        body->release();
    // Shapes built earlier stay tied to the previous body, so this call belongs before the shape
    // setters.
    body = staticBody;
    sharedStaticBody = true;
}

void Physical::addShape(ChipmunkShape* shape)
{
    shapes.pushBack(shape);
}

void Physical::appendBox(cpVect size, cpVect offset)
{
    createBody();
    // The offset is the centre of the box here: a 40 by 20 box reaches 20 to each side and 10 up
    // and down from it. For polygons the offset is a corner.
    const cpFloat w = size.x / 2.0;
    const cpFloat h = size.y / 2.0;
    const std::vector<cpVect> vertices = {cpv(-w, -h), cpv(w, -h), cpv(w, h), cpv(-w, h)};
    ChipmunkPolyShape* shape = ChipmunkPolyShape::create(body, vertices, cpTransformTranslate(offset), 0.0f);
    shape->setOwner(owner);
    shape->setElasticity(0.3f);
    shape->setFriction(0.3f);
    shapes.pushBack(shape);
}

void Physical::addBox(cpVect size, cpVect offset)
{
    // Unlike setBox, this keeps the earlier shapes and leaves the moment as it is.
    appendBox(size, offset);
    rebuildChipmunkObjects();
}

void Physical::setBox(cpVect size, cpVect offset)
{
    releaseShapes();
    appendBox(size, offset);
    // The shared static body isn't this object's to change. For a body of mass 1, a 40 by 20 box
    // gives (1600 + 400) / 12, about 167.
    if (!isStatic())
        body->setMoment(float(cpMomentForBox(body->getMass(), size.x, size.y)));
    rebuildChipmunkObjects();
}

void Physical::setCircle(float radius, cpVect offset)
{
    releaseShapes();
    createBody();
    ChipmunkCircleShape* shape = ChipmunkCircleShape::create(body, radius, offset);
    shape->setOwner(owner);
    shape->setElasticity(0.3f);
    shape->setFriction(0.05f);
    shapes.pushBack(shape);
    // Equal inner and outer radii give mass times radius squared, so 100 for mass 1 and radius 10.
    if (!isStatic())
        body->setMoment(float(cpMomentForCircle(body->getMass(), radius, radius, cpvzero)));
    rebuildChipmunkObjects();
}

void Physical::setPolygons(const std::vector<Polygon>& polygons, cpVect size, cpVect offset, float angle, bool flipped)
{
    releaseShapes();
    createBody();
    const cpTransform transform = polygonTransform(size, offset, angle, flipped);
    cpFloat moment = 0.0;
    for (const Polygon& polygon : polygons) {
        // The library reads past a hull of no points; an outline needs three to enclose anything.
        if (polygon.size() < 3)
            continue;
        ChipmunkPolyShape* shape = ChipmunkPolyShape::create(body, polygon, transform, 0.0f);
        shape->setOwner(owner);
        shape->setElasticity(0.3f);
        shape->setFriction(0.5f);
        shapes.pushBack(shape);
        if (!isStatic())
            moment += cpMomentForPoly(body->getMass(), int(polygon.size()), polygon.data(), offset, 0.0);
    }
    // When no polygon was usable the sum stays 0 and the body keeps its earlier moment.
    if (!isStatic() && moment > 0.0)
        body->setMoment(float(moment));
    rebuildChipmunkObjects();
}

void Physical::setCollisionType(cpCollisionType type)
{
    // Reaches only the shapes present now, as do the filter setters; shapes built later start with
    // the library's defaults.
    for (ChipmunkShape* shape : shapes)
        shape->setCollisionType(type);
}

void Physical::setFilterGroup(cpGroup group)
{
    for (ChipmunkShape* shape : shapes) {
        // Read and written back whole, so that changing the group keeps the categories and mask.
        cpShapeFilter filter = shape->getFilter();
        filter.group = group;
        shape->setFilter(filter);
    }
}

void Physical::setFilterBits(cpBitmask bits)
{
    for (ChipmunkShape* shape : shapes) {
        cpShapeFilter filter = shape->getFilter();
        // With the same bits in both fields, two shapes set up this way can collide only if they
        // share a bit: 1 meets 3 but not 2.
        filter.categories = bits;
        filter.mask = bits;
        shape->setFilter(filter);
    }
}

cpVect Physical::getPosition() const
{
    return body ? body->getPosition() : cpvzero;
}

void Physical::setPosition(cpVect position)
{
    if (!body)
        return;
    body->setPosition(position);
    if (!isStatic())
        return;
    // The cast also gives null for a null owner.
    auto* node = dynamic_cast<ax::Node*>(owner);
    if (!node)
        return;
    node->setPosition(ax::Vec2(float(position.x), float(position.y)));
    if (rotateOwner)
        node->setRotation(body->getAngle() * kRadiansToDegrees);
}

cpVect Physical::getVelocity() const
{
    return body ? body->getVelocity() : cpvzero;
}

void Physical::setVelocity(cpVect velocity)
{
    if (body)
        body->setVelocity(velocity);
}

void Physical::addToSpace()
{
    if (ChipmunkSpace* space = ChipmunkSpace::getCurrent())
        space->smartAdd(this);
}

void Physical::removeFromSpace(RemovalCallback callback)
{
    // Stored first, because on an unlocked space smartRemove calls didRemoveFromSpace before it
    // returns.
    removalCallback = callback;
    if (ChipmunkSpace* space = ChipmunkSpace::getCurrent())
        space->smartRemove(this);
    else
        didRemoveFromSpace(nullptr);
    // chipmunkObjects is kept: a removal queued during a step still reads the parts from it
    // afterwards, and its references keep them alive until then.
    shapes.clear();
    if (body) {
        body->release();
        body = nullptr;
    }
    sharedStaticBody = false;
}

void Physical::rebuildChipmunkObjects()
{
    chipmunkObjects.clear();
    // The body goes first because the space adds parts in this order and removes them in reverse.
    // A shared static body is left out, as it belongs to the space already.
    if (body && !isStatic())
        chipmunkObjects.pushBack(body);
    for (ChipmunkShape* shape : shapes)
        chipmunkObjects.pushBack(shape);
}

void Physical::releaseShapes()
{
    // The old shapes live on in chipmunkObjects until the next rebuild.
    shapes.clear();
}

}
