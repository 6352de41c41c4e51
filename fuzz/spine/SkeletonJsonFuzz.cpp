// The skeleton reader on caller bytes, over an atlas with the regions the seed corpus names; what
// loads is posed, animated and has its world vertices and clipping computed as the skeleton node does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "spine/runtime/AnimationState.h"
#include "spine/runtime/AnimationStateData.h"
#include "spine/runtime/Atlas.h"
#include "spine/runtime/AtlasAttachmentLoader.h"
#include "spine/runtime/Bone.h"
#include "spine/runtime/ClippingAttachment.h"
#include "spine/runtime/MeshAttachment.h"
#include "spine/runtime/RegionAttachment.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/SkeletonClipping.h"
#include "spine/runtime/SkeletonData.h"
#include "spine/runtime/SkeletonJson.h"
#include "spine/runtime/Skin.h"
#include "spine/runtime/Slot.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

namespace {

// The regions differ in how they are packed: head is trimmed, 64 x 32 pixels kept of an 80 x 40
// original with offsets 8 and 4, and torso is stored rotated.
constexpr std::string_view kAtlas = "page.png\nsize: 256, 128\nfilter: Linear, Linear\n"
                                    "head\n  bounds: 0, 0, 64, 32\n  offsets: 8, 4, 80, 40\n"
                                    "torso\n  bounds: 64, 0, 32, 64\n  rotate: 90\n"
                                    "tools/pick\n  bounds: 128, 64, 16, 16\n"
                                    "mesh-skin\n  bounds: 0, 64, 64, 64\n";

// Goes through the slots in draw order, with clipping state carried in the clipper from one slot
// to the next. The caller's world buffer is reused and resized for each attachment.
void draw(spine::Skeleton& skeleton, spine::SkeletonClipping& clipper, std::vector<float>& world)
{
    using namespace spine;
    size_t digest = 0;
    for (Slot* slot : skeleton.getDrawOrder()) {
        Attachment* attachment = slot->getAttachment();
        if (!attachment || !slot->getBone().isActive()) {
            // A slot that draws nothing can still be the one where the current clip ends; skipping
            // this call would let the clip run on over later slots.
            clipper.clipEnd(*slot);
            continue;
        }
        const RTTI& kind = attachment->getRTTI();
        if (kind.isExactly(ClippingAttachment::rtti)) {
            clipper.clipStart(*slot, static_cast<ClippingAttachment*>(attachment));
            // Skips the clipEnd() at the bottom of the loop, so the clip just started stays active
            // for the slots after it.
            continue;
        }
        if (kind.isExactly(RegionAttachment::rtti)) {
            // A region is a quad: four corners with x and y each.
            world.resize(8);
            static_cast<RegionAttachment*>(attachment)->computeWorldVertices(*slot, world.data());
        } else if (kind.isExactly(MeshAttachment::rtti)) {
            auto& mesh = static_cast<MeshAttachment&>(*attachment);
            world.resize(mesh.getWorldVerticesLength());
            mesh.computeWorldVertices(*slot, world.data());
            if (clipper.isClipping()) {
                // Positions and texture coordinates interleaved, four floats per vertex.
                std::vector<float> interleaved;
                // Both arrays hold x, y or u, v pairs, so i steps by two: a length of 8 is four
                // vertices and gives 16 interleaved floats.
                for (size_t i = 0; i + 1 < mesh.getWorldVerticesLength(); i += 2)
                    interleaved.insert(interleaved.end(), {world[i], world[i + 1], mesh.getUVs()[i], mesh.getUVs()[i + 1]});
                // With a stride of 4, vertex n has its position at 4n and its texture coordinates
                // at 4n + 2, hence the second pointer starting two floats in.
                clipper.clipTriangles(interleaved.data(), mesh.getTriangles().buffer(), mesh.getTriangles().size(), interleaved.data() + 2, 4);
                digest += clipper.getClippedTriangles().size();
            }
        }
        clipper.clipEnd(*slot);
    }
    // Closes a clip whose end slot never came up, so the next draw with this clipper starts
    // unclipped.
    clipper.clipEnd();
    kelvor::fuzz::FuzzEnvironment::keep(digest + world.size());
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    // Built once from constant text and kept for all runs; with no texture loader its pages get no
    // texture.
    static const std::unique_ptr<spine::Atlas> atlas(spine::Atlas::create(kAtlas, "", nullptr, false));
    spine::AtlasAttachmentLoader loader(atlas.get());
    spine::SkeletonJson json(&loader);
    // Declared before the skeleton and the animation state, which refer to it, so that it is
    // destroyed after them.
    std::unique_ptr<spine::SkeletonData> skeletonData(json.readSkeletonData(std::string_view(reinterpret_cast<const char*>(data), size)));
    if (!skeletonData)
        return 0;
    spine::Skeleton skeleton(*skeletonData);
    spine::SkeletonClipping clipper;
    std::vector<float> world;
    // Each skin replaces the one before it, and the last stays set for the drawing below.
    for (const auto& skin : skeletonData->getSkins())
        skeleton.setSkin(skin.get());
    skeleton.updateWorldTransform(spine::Physics::Update);
    draw(skeleton, clipper, world);
    spine::AnimationStateData stateData(skeletonData.get());
    stateData.setDefaultMix(0.1f);
    spine::AnimationState state(&stateData);
    for (const auto& animation : skeletonData->getAnimations()) {
        // Both entries go on track 0, the second queued behind the looping first. Three steps of
        // 0.25 s give each animation 0.75 s before the next one replaces it, blended over the
        // default 0.1 s mix.
        state.setAnimation(0, animation.get(), true);
        state.addAnimation(0, animation.get(), false, 0);
        for (int frame = 0; frame < 3; ++frame) {
            state.update(0.25f);
            // The order matters: update() moves the time on, apply() poses the bones from it, and
            // the world transforms that draw() reads are computed from that pose.
            state.apply(skeleton);
            skeleton.updateWorldTransform(spine::Physics::Update);
            draw(skeleton, clipper, world);
        }
    }
    return 0;
}
