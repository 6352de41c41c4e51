#pragma once

#include <string>
#include <string_view>

#include "spine/runtime/SpineObject.h"

namespace spine {

class AttachmentLoader;
class SkeletonData;

// Reads skeleton data in the published 4.2 JSON skeleton format. Unknown keys are skipped;
// constraints (IK, transform, path, physics), deform and sequence keys are read past and not applied.
// The reader does not own its attachment loader.
class SkeletonJson : public SpineObject {
public:
    explicit SkeletonJson(AttachmentLoader* attachmentLoader) : attachmentLoader(attachmentLoader) {}

    // Lengths and positions are multiplied by the scale.
    void setScale(float value) { scale = value; }
    float getScale() const { return scale; }

    // Null when the text is not a well-formed skeleton; getError() then says why.
    SkeletonData* readSkeletonData(std::string_view json);
    // Reads the file through the extension.
    SkeletonData* readSkeletonDataFile(const std::string& path);
    const std::string& getError() const { return error; }

private:
    AttachmentLoader* attachmentLoader;
    float scale = 1;
    std::string error;
};

}
