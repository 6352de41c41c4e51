#pragma once

#include <vector>

#include "spine/runtime/SpineObject.h"

namespace spine {

class BoneData;
class Skeleton;

// A bone's local pose and its world transform: world = (a b; c d) × local + (worldX, worldY), in
// skeleton space.
class Bone : public SpineObject {
public:
    Bone(BoneData& data, Skeleton& skeleton, Bone* parent);

    BoneData& getData() const { return data; }
    Skeleton& getSkeleton() const { return skeleton; }
    Bone* getParent() const { return parent; }
    const std::vector<Bone*>& getChildren() const { return children; }
    bool isActive() const { return active; }

    // From the local pose, the parent's world transform and the skeleton's position and scale.
    void updateWorldTransform();
    void setToSetupPose();

    float getX() const { return x; }
    void setX(float value) { x = value; }
    float getY() const { return y; }
    void setY(float value) { y = value; }
    float getRotation() const { return rotation; }
    void setRotation(float value) { rotation = value; }
    float getScaleX() const { return scaleX; }
    void setScaleX(float value) { scaleX = value; }
    float getScaleY() const { return scaleY; }
    void setScaleY(float value) { scaleY = value; }
    float getShearX() const { return shearX; }
    void setShearX(float value) { shearX = value; }
    float getShearY() const { return shearY; }
    void setShearY(float value) { shearY = value; }

    float getA() const { return a; }
    float getB() const { return b; }
    float getC() const { return c; }
    float getD() const { return d; }
    float getWorldX() const { return worldX; }
    float getWorldY() const { return worldY; }
    // Degrees of the bone's x axis in skeleton space.
    float getWorldRotationX() const;

private:
    friend class Skeleton;

    void updateWorldTransformWithParent(const Bone& parentBone);

    BoneData& data;
    Skeleton& skeleton;
    Bone* parent;
    std::vector<Bone*> children;
    bool active = true;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

}
