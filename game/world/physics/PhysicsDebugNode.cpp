/*
 * Redraws the current zone's physics space as an outline picture on each draw. The drawing is
 * emptied first, then Chipmunk's body and shape iterators call back into static functions that add
 * circles, lines and polygons to the node's own lists, and the DrawNode base class renders those
 * lists. If the zone is missing or not active, nothing is submitted for that frame.
 */
#include "world/physics/PhysicsDebugNode.h"

#include "base/Log.h"
#include "world/WorldZone.h"
#include "world/physics/ChipmunkSpace.h"

namespace kelvor {

namespace {

const ax::Color4F kBodyColor(1, 0, 0, 1);
const ax::Color4F kShapeColor(1, 1, 1, 1);

ax::Vec2 toVec2(cpVect v)
{
    return ax::Vec2(float(v.x), float(v.y));
}

}

PhysicsDebugNode* PhysicsDebugNode::create()
{
    auto* node = new PhysicsDebugNode();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

void PhysicsDebugNode::draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags)
{
    // Emptied before the zone check, so shapes of an earlier zone do not stay in the lists when
    // the early return is taken.
    clear();
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || zone->getState() != WorldZone::ACTIVE) {
        ax::logWarn("{}[PhysicsDebugNode] Warning - zone state isn't active\n");
        return;
    }
    drawSpace(zone->getSpace());
    DrawNode::draw(renderer, transform, flags);
}

void PhysicsDebugNode::drawSpace(ChipmunkSpace* space)
{
    clear();
    if (!space)
        return;
    // Chipmunk takes plain C callbacks, so the node travels as the data pointer. Bodies go first,
    // shapes second.
    cpSpaceEachBody(space->getSpace(), &PhysicsDebugNode::drawBody, this);
    cpSpaceEachShape(space->getSpace(), &PhysicsDebugNode::drawShape, this);
}

void PhysicsDebugNode::drawBody(cpBody* body, void* node)
{
    // A fixed marker of radius 5 with five segments, whatever the size of the body's shapes.
    static_cast<PhysicsDebugNode*>(node)->drawCircle(toVec2(cpBodyGetPosition(body)), 5.0f, 0.0f, 5, false,
        kBodyColor);
}

void PhysicsDebugNode::drawShape(cpShape* shape, void* node)
{
    auto* self = static_cast<PhysicsDebugNode*>(node);
    const cpBody* body = cpShapeGetBody(shape);
    const cpVect position = cpBodyGetPosition(body);
    const cpFloat angle = cpBodyGetAngle(body);
    switch (shape->klass->type) {
    case CP_CIRCLE_SHAPE:
        self->drawCircle(toVec2(position), float(cpCircleShapeGetRadius(shape)), float(angle), 20, false, kShapeColor);
        break;
    case CP_SEGMENT_SHAPE:
        self->drawLine(toVec2(cpSegmentShapeGetA(shape)), toVec2(cpSegmentShapeGetB(shape)), kShapeColor,
            float(2.0 * cpSegmentShapeGetRadius(shape) + 1.0));
        break;
    case CP_POLY_SHAPE:
        self->drawPolygonShape(shape, cpTransformRigid(position, angle));
        break;
    default:
        break;
    }
}

void PhysicsDebugNode::drawPolygonShape(const cpShape* shape, const cpTransform& place)
{
    // Polygon corners are stored relative to the body. A corner (10, 0) on a body at (100, 50)
    // turned by 90 degrees lands at (100, 60).
    corners.clear();
    const int count = cpPolyShapeGetCount(shape);
    for (int i = 0; i < count; ++i)
        corners.push_back(toVec2(cpTransformPoint(place, cpPolyShapeGetVert(shape, i))));
    drawPoly(corners.data(), uint32_t(corners.size()), true, kShapeColor);
}

}
