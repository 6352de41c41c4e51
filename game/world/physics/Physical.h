#pragma once

// The physics component of one game object (an entity, a block, a debris particle, the player's avatar):
// its body and shapes, added to and removed from the current space together. With the space's static body
// only the shapes go into the space.

#include <vector>

#include <chipmunk/chipmunk.h>

#include "base/RetainedVector.h"
#include "world/physics/ChipmunkObject.h"

namespace kelvor {

class ChipmunkBody;
class ChipmunkShape;

class Physical : public ChipmunkObject {
public:
    // Called with the owner once the object has left the space.
    using RemovalCallback = void (*)(ax::Object* owner);
    using Polygon = std::vector<cpVect>;

    static constexpr float kRadiansToDegrees = 57.29578f;

    static Physical* create(ax::Object* owner);

    ~Physical() override;

    void didAddToSpace(ChipmunkSpace* space) override;
    void didRemoveFromSpace(ChipmunkSpace* space) override;
    std::vector<ChipmunkObject*> getChipmunkObjects() override;

    void createBody();
    void useStaticBody();
    // The shape goes in as it is; the list of parts is rebuilt by the next shape maker.
    void addShape(ChipmunkShape* shape);
    void addBox(cpVect size, cpVect offset);
    void setBox(cpVect size, cpVect offset);
    void setCircle(float radius, cpVect offset);
    // One polygon shape per outline, turned clockwise by the angle (degrees) inside the size's box.
    void setPolygons(const std::vector<Polygon>& polygons, cpVect size, cpVect offset, float angle, bool flipped);
    void setCollisionType(cpCollisionType type);
    void setFilterGroup(cpGroup group);
    void setFilterBits(cpBitmask bits);

    cpVect getPosition() const;
    void setPosition(cpVect position);
    cpVect getVelocity() const;
    void setVelocity(cpVect velocity);

    void addToSpace();
    // Drops the body and shapes as well: the component is rebuilt before it is added again.
    void removeFromSpace(RemovalCallback callback);
    void rebuildChipmunkObjects();

    ax::Object* getOwner() const { return owner; }
    ChipmunkBody* getBody() const { return body; }
    const ax::RetainedVector<ChipmunkShape>& getShapes() const { return shapes; }
    // True on the space's shared static body; a body of its own stays movable even when static.
    bool isStatic() const;
    void setRotateOwner(bool rotate) { rotateOwner = rotate; }

private:
    explicit Physical(ax::Object* owner);

    void releaseShapes();
    void appendBox(cpVect size, cpVect offset);

    ax::Object* owner;
    ChipmunkBody* body = nullptr;
    ax::RetainedVector<ChipmunkShape> shapes;
    ax::RetainedVector<ChipmunkObject> chipmunkObjects;
    bool rotateOwner = false;
    bool sharedStaticBody = false;
    RemovalCallback removalCallback = nullptr;
};

}
