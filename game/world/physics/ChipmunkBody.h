#pragma once

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>

#include "world/physics/ChipmunkBaseObject.h"

namespace kelvor {

// A rigid body held inside its wrapper; the body's user data leads back to the wrapper.
class ChipmunkBody : public ChipmunkBaseObject {
public:
    enum Type : int { DYNAMIC = 0, KINEMATIC = 1, STATIC = 2 };

    static ChipmunkBody* create(float mass, float moment);
    static ChipmunkBody* fromBody(const cpBody* body);
    // Integrates with the space's gravity times the body's gravity scale.
    static void updateVelocity(cpBody* body, cpVect gravity, cpFloat damping, cpFloat dt);

    ~ChipmunkBody() override;

    void didAddToSpace(ChipmunkSpace* space) override;
    void didRemoveFromSpace(ChipmunkSpace* space) override;
    std::vector<ChipmunkObject*> getChipmunkObjects() override;
    void addToSpace(ChipmunkSpace* space) override;
    void removeFromSpace(ChipmunkSpace* space) override;

    cpBody* getBody() { return &body; }
    // The game object whose body this is; null for a space's static body. Not retained.
    ax::Object* getOwner() const { return owner; }
    void setOwner(ax::Object* newOwner) { owner = newOwner; }
    float getGravityScale() const { return gravityScale; }
    void setGravityScale(float scale) { gravityScale = scale; }

    cpVect getPosition() const;
    void setPosition(cpVect position);
    cpVect getVelocity() const;
    void setVelocity(cpVect velocity);
    float getAngle() const;
    void setAngle(float radians);
    void setAngularVelocity(float radiansPerSecond);
    float getMass() const;
    void setMass(float mass);
    void setMoment(float moment);
    Type getType() const;
    void setType(Type type);
    void applyImpulseAtLocalPoint(cpVect impulse, cpVect point);

private:
    ChipmunkBody() = default;
    void reindexMovedStaticBody();

    cpBody body{};
    ax::Object* owner = nullptr;
    float gravityScale = 1.0f;
};

}
