#pragma once

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>

#include "world/physics/ChipmunkBaseObject.h"

namespace kelvor {

class ChipmunkBody;

// A collision shape held inside its concrete wrapper; the shape's user data leads back to the wrapper.
class ChipmunkShape : public ChipmunkBaseObject {
public:
    static ChipmunkShape* fromShape(const cpShape* shape);

    virtual cpShape* getShape() = 0;

    std::vector<ChipmunkObject*> getChipmunkObjects() override;
    void addToSpace(ChipmunkSpace* space) override;
    void removeFromSpace(ChipmunkSpace* space) override;

    // The game object the shape belongs to; not retained.
    ax::Object* getOwner() const { return owner; }
    void setOwner(ax::Object* newOwner) { owner = newOwner; }

    cpShapeFilter getFilter();
    void setFilter(cpShapeFilter filter);
    void setCollisionType(cpCollisionType type);
    void setElasticity(float elasticity);
    void setFriction(float friction);
    float getFriction();

protected:
    ChipmunkShape() = default;
    // The concrete wrapper calls this once its library shape is initialised.
    void adopt(cpShape* shape);

private:
    ax::Object* owner = nullptr;
};

class ChipmunkCircleShape : public ChipmunkShape {
public:
    static ChipmunkCircleShape* create(ChipmunkBody* body, float radius, cpVect offset);
    ~ChipmunkCircleShape() override;
    cpShape* getShape() override;

private:
    ChipmunkCircleShape() = default;
    cpCircleShape circle{};
};

class ChipmunkSegmentShape : public ChipmunkShape {
public:
    static ChipmunkSegmentShape* create(ChipmunkBody* body, cpVect a, cpVect b, float radius);
    ~ChipmunkSegmentShape() override;
    cpShape* getShape() override;

private:
    ChipmunkSegmentShape() = default;
    cpSegmentShape segment{};
};

class ChipmunkPolyShape : public ChipmunkShape {
public:
    // The library builds the convex hull of the transformed vertices.
    static ChipmunkPolyShape* create(
        ChipmunkBody* body, const std::vector<cpVect>& vertices, cpTransform transform, float radius);
    ~ChipmunkPolyShape() override;
    cpShape* getShape() override;

private:
    ChipmunkPolyShape() = default;
    cpPolyShape poly{};
};

}
