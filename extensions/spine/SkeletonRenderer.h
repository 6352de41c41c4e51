#pragma once

#include <cstdint>
#include <string_view>

#include "2d/BlendProtocol.h"
#include "base/Node.h"
#include "base/math/Rect.h"

namespace ax {
class DrawNode;
}

namespace spine {

class Attachment;
class Bone;
class Skeleton;
class SkeletonClipping;
class SkeletonData;
class Slot;

// Shows one skeleton instance: every frame its draw order becomes textured triangles, one batched
// command per drawn slot, in skeleton space under the node's transform. Main thread only.
class SkeletonRenderer : public ax::Node, public ax::BlendProtocol {
public:
    ~SkeletonRenderer() override;

    // Makes the node's own skeleton over the data; the node deletes the data too when it owns it.
    void initWithData(SkeletonData* data, bool ownsData);

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;
    // In the node's own space; (0, 0, 0, 0) when nothing is drawable.
    ax::Rect getBoundingBox() const override;
    void setColorPremultiplied(bool premultiplied) override { premultipliedAlpha = premultiplied; }
    bool isColorPremultiplied() const override { return premultipliedAlpha; }

    void setBlendFunc(const ax::BlendFunc& value) override { blendFunc = value; }
    const ax::BlendFunc& getBlendFunc() const override { return blendFunc; }

    Skeleton* getSkeleton() const { return skeleton; }
    void setTimeScale(float scale) { timeScale = scale; }
    float getTimeScale() const { return timeScale; }
    // Slots whose data index lies outside [start, end] are not drawn.
    void setSlotsRange(int32_t start, int32_t end)
    {
        startSlotIndex = start;
        endSlotIndex = end;
    }
    // Triangles carry the slots' dark colours through the two-colour batch.
    void setTwoColorTint(bool enabled) { twoColorTint = enabled; }
    bool isTwoColorTint() const { return twoColorTint; }
    // Overlay switches: slot quads in blue, bones in red, mesh triangles in yellow, the bounds in green.
    void setDebugSlotsEnabled(bool enabled) { debugSlots = enabled; }
    void setDebugBonesEnabled(bool enabled) { debugBones = enabled; }
    void setDebugMeshesEnabled(bool enabled) { debugMeshes = enabled; }
    void setDebugBoundingRectEnabled(bool enabled) { debugBoundingRect = enabled; }

    Bone* findBone(std::string_view name) const;
    Slot* findSlot(std::string_view name) const;
    // A name the data has no skin of leaves the skeleton without a skin, its attachments kept.
    void setSkin(std::string_view name);
    // False when the skeleton has no such attachment for the slot; the slot is then cleared, unless
    // the slot itself is missing, which changes nothing.
    bool setAttachment(std::string_view slotName, std::string_view attachmentName);
    void setBonesToSetupPose();

protected:
    SkeletonRenderer() = default;
    virtual void initialize();
    virtual void drawDebug(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags);

private:
    struct SlotColors;
    class WorldCoordinates;

    void drawDebugSlots(ax::DrawNode* overlay) const;
    void drawDebugBones(ax::DrawNode* overlay) const;
    void drawDebugMeshes(ax::DrawNode* overlay) const;
    bool isDrawable(Slot& slot) const;
    size_t coordinateCount() const;
    void computeWorldCoordinates(float* coordinates) const;
    bool isCulled(const float* coordinates, size_t count, const ax::Mat4& transform) const;
    void drawSlot(ax::Renderer* renderer, Slot& slot, const float*& coordinates, const ax::Mat4& transform,
                  uint32_t flags, const SlotColors& colors);

    bool ownsSkeletonData = false;
    bool ownsSkeleton = false;
    ax::BlendFunc blendFunc = ax::BlendFunc::ALPHA_PREMULTIPLIED;
    bool premultipliedAlpha = false;
    Skeleton* skeleton = nullptr;
    float timeScale = 1;
    bool debugSlots = false;
    bool debugBones = false;
    bool debugMeshes = false;
    bool debugBoundingRect = false;
    SkeletonClipping* clipper = nullptr;
    int32_t startSlotIndex = 0;
    int32_t endSlotIndex = INT32_MAX;
    bool twoColorTint = false;
};

}
