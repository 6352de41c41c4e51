#pragma once

#include <string>

#include "spine/runtime/Color.h"
#include "spine/runtime/SpineObject.h"

namespace spine {

// Which parts of its parent's world transform a bone takes on.
enum class Inherit { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };

// A bone's setup pose; its parent always comes earlier in the skeleton's bone list.
class BoneData : public SpineObject {
public:
    BoneData(int index, std::string name, BoneData* parent) : index(index), name(std::move(name)), parent(parent) {}

    int getIndex() const { return index; }
    const std::string& getName() const { return name; }
    BoneData* getParent() const { return parent; }

    float length = 0;
    float x = 0;
    float y = 0;
    float rotation = 0;
    float scaleX = 1;
    float scaleY = 1;
    float shearX = 0;
    float shearY = 0;
    Inherit inherit = Inherit::Normal;
    // Active only while the skeleton's skin lists the bone.
    bool skinRequired = false;
    Color color{0.61f, 0.61f, 0.61f, 1};

    float getLength() const { return length; }

private:
    int index;
    std::string name;
    BoneData* parent;
};

}
