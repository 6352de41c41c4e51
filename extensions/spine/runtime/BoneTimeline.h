#pragma once

#include "spine/runtime/CurveTimeline.h"

namespace spine {

// Rotation, translation, scale or shear keys of one bone. Rotation, translation and shear are offsets
// from the setup pose; scale multiplies the setup scale.
class BoneTimeline : public CurveTimeline {
public:
    enum class Kind { Rotate, Translate, TranslateX, TranslateY, Scale, ScaleX, ScaleY, Shear, ShearX, ShearY };

    BoneTimeline(Kind kind, size_t frameCount, int boneIndex);

    Kind getKind() const { return kind; }
    int getBoneIndex() const { return boneIndex; }

    void apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event*>* events, float alpha, MixBlend blend,
        MixDirection direction) override;

private:
    Kind kind;
    int boneIndex;
    // The bone property of each value.
    Property properties[2];
};

}
