#pragma once

#include <string>

#include "spine/runtime/Color.h"
#include "spine/runtime/SpineObject.h"

namespace spine {

class BoneData;

// Numbered as the skeleton nodes and the game use them.
enum class BlendMode { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

// A slot's setup pose. The blend mode may be changed by the user of the data.
class SlotData : public SpineObject {
public:
    SlotData(int index, std::string name, BoneData& boneData) : index(index), name(std::move(name)), boneData(boneData) {}

    int getIndex() const { return index; }
    const std::string& getName() const { return name; }
    BoneData& getBoneData() const { return boneData; }
    Color& getColor() { return color; }
    Color& getDarkColor() { return darkColor; }
    bool hasDarkColor() const { return darkColorSet; }
    void setHasDarkColor(bool value) { darkColorSet = value; }
    const std::string& getAttachmentName() const { return attachmentName; }
    void setAttachmentName(std::string value) { attachmentName = std::move(value); }
    BlendMode getBlendMode() const { return blendMode; }
    void setBlendMode(BlendMode value) { blendMode = value; }

private:
    int index;
    std::string name;
    BoneData& boneData;
    Color color;
    Color darkColor{0, 0, 0, 1};
    bool darkColorSet = false;
    std::string attachmentName;
    BlendMode blendMode = BlendMode::Normal;
};

}
