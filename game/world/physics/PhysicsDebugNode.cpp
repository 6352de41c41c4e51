#include "world/physics/PhysicsDebugNode.h"

#include <vector>

#include <chipmunk/chipmunk.h>

#include "base/Log.h"
#include "world/WorldZone.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkSpace.h"

namespace kelvor {

namespace {

const ax::Color4F kBodyColor(1, 0, 0, 1);
const ax::Color4F kShapeColor(1, 1, 1, 1);

ax::Vec2 toVec2(cpVect v)
{
    return ax::Vec2(float(v.x), float(v.y));
}

void drawShape(cpShape* shape, void* data)
{
    auto* node = static_cast<PhysicsDebugNode*>(data);
    cpBody* body = cpShapeGetBody(shape);
    const cpVect position = cpBodyGetPosition(body);
    const cpFloat angle = cpBodyGetAngle(body);
    switch (shape->klass->type) {
    case CP_CIRCLE_SHAPE:
        node->drawCircle(toVec2(position), float(cpCircleShapeGetRadius(shape)), float(angle), 20, false, kShapeColor);
        break;
    case CP_SEGMENT_SHAPE:
        node->drawLine(toVec2(cpSegmentShapeGetA(shape)), toVec2(cpSegmentShapeGetB(shape)), kShapeColor,
            float(2.0 * cpSegmentShapeGetRadius(shape) + 1.0));
        break;
    case CP_POLY_SHAPE: {
        const cpTransform turn = cpTransformRigid(position, angle);
        std::vector<ax::Vec2> points;
        for (int i = 0; i < cpPolyShapeGetCount(shape); ++i)
            points.push_back(toVec2(cpTransformPoint(turn, cpPolyShapeGetVert(shape, i))));
        node->drawPoly(points.data(), uint32_t(points.size()), true, kShapeColor);
        break;
    }
    default:
        break;
    }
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
    clear();
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || zone->getState() != WorldZone::ACTIVE) {
        ax::logWarn("{}[PhysicsDebugNode] Warning - zone state isn't active\n");
        return;
    }
    drawSpace(ChipmunkSpace::getCurrent());
    DrawNode::draw(renderer, transform, flags);
}

void PhysicsDebugNode::drawSpace(ChipmunkSpace* space)
{
    clear();
    if (!space)
        return;
    for (ChipmunkBody* body : space->getBodies())
        drawCircle(toVec2(body->getPosition()), 5.0f, 0.0f, 5, false, kBodyColor);
    cpSpaceEachShape(space->getSpace(), &drawShape, this);
}

}
