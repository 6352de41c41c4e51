#pragma once

#include "spine/runtime/Color.h"
#include "spine/runtime/SpineObject.h"

namespace spine {

class Attachment;
class Bone;
class SlotData;

// A slot of a skeleton instance: its colours and its current attachment.
class Slot : public SpineObject {
public:
    Slot(SlotData& data, Bone& bone);

    SlotData& getData() const { return data; }
    Bone& getBone() const { return bone; }
    Color& getColor() { return color; }
    Color& getDarkColor() { return darkColor; }
    bool hasDarkColor() const;
    Attachment* getAttachment() const { return attachment; }
    void setAttachment(Attachment* value) { attachment = value; }

    // Setup colours and the setup attachment from the skeleton's skins.
    void setToSetupPose();

private:
    SlotData& data;
    Bone& bone;
    Color color;
    Color darkColor;
    Attachment* attachment = nullptr;
};

}
