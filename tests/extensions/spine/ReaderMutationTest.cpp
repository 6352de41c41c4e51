/*
 * Fuzzes the skeleton and atlas readers with fixed random seeds, so a failing mutant comes back on
 * the next run. mutate makes a damaged copy, a reader accepts or rejects it, and accepted
 * skeletons go on to exercise, which poses and animates them and calls drawLikeTheNode after each
 * world transform update. Both tests also demand a minimum of survivors, since mutants that all
 * fail would leave the later steps untested.
 */
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SpineFixtures.h"
#include "spine/runtime/Animation.h"
#include "spine/runtime/AnimationState.h"
#include "spine/runtime/AnimationStateData.h"
#include "spine/runtime/AtlasAttachmentLoader.h"
#include "spine/runtime/Bone.h"
#include "spine/runtime/ClippingAttachment.h"
#include "spine/runtime/MeshAttachment.h"
#include "spine/runtime/RegionAttachment.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/SkeletonClipping.h"
#include "spine/runtime/SkeletonJson.h"
#include "spine/runtime/Slot.h"
#include "support/LogCapture.h"

// Mutated copies of the fixtures go through the readers, and whatever still loads is posed, animated
// and drawn the way the skeleton node does it, so AddressSanitizer sees every index the readers let
// through.
namespace spine::test {
namespace {

constexpr int kRounds = 10000;

std::string mutate(std::string text, std::mt19937& random)
{
    static const char interesting[] = "0123456789-.e[]{}\",:\n tx";
    // Mostly one edit, so that many mutants still load and get animated.
    const int edits = random() % 4 == 0 ? 2 + static_cast<int>(random() % 3) : 1;
    // A truncation at position zero empties the text, and a further edit would then take a
    // remainder by zero.
    for (int i = 0; i < edits && !text.empty(); ++i) {
        const size_t at = random() % text.size();
        // One to sixteen bytes, but not past the end: with 10 bytes and at = 7 the span is 1 to 3.
        const size_t span = 1 + random() % std::min<size_t>(16, text.size() - at);
        switch (random() % 5) {
        case 0:
            text[at] = interesting[random() % (sizeof(interesting) - 1)];
            break;
        case 1:
            text[at] = static_cast<char>(random());
            break;
        case 2:
            text.erase(at, span);
            break;
        case 3:
            text.insert(at, text.substr(at, span));
            break;
        default:
            text.resize(at);
            break;
        }
    }
    return text;
}

void drawLikeTheNode(Skeleton& skeleton)
{
    SkeletonClipping clipper;
    std::vector<float> world;
    for (Slot* slot : skeleton.getDrawOrder()) {
        Attachment* attachment = slot->getAttachment();
        if (!attachment || !slot->getBone().isActive()) {
            // Called even for a slot that draws nothing, because it may be the slot where the
            // running clip ends.
            clipper.clipEnd(*slot);
            continue;
        }
        if (attachment->getRTTI().isExactly(ClippingAttachment::rtti)) {
            clipper.clipStart(*slot, static_cast<ClippingAttachment*>(attachment));
            continue;
        }
        if (attachment->getRTTI().isExactly(RegionAttachment::rtti)) {
            auto& region = static_cast<RegionAttachment&>(*attachment);
            world.resize(8);
            region.computeWorldVertices(*slot, world.data());
        } else if (attachment->getRTTI().isExactly(MeshAttachment::rtti)) {
            auto& mesh = static_cast<MeshAttachment&>(*attachment);
            world.resize(mesh.getWorldVerticesLength());
            mesh.computeWorldVertices(*slot, world.data());
            if (clipper.isClipping() && !mesh.getTriangles().empty()) {
                std::vector<float> interleaved;
                // Packs x, y, u, v per vertex, four floats, which is why the call below passes a
                // stride of 4 and starts the texture coordinates 2 floats in. One index serves
                // both arrays, so the mesh needs as many texture coordinates as world coordinates.
                for (size_t i = 0; i + 1 < world.size(); i += 2)
                    interleaved.insert(interleaved.end(), {world[i], world[i + 1], mesh.getUVs()[i], mesh.getUVs()[i + 1]});
                clipper.clipTriangles(interleaved.data(), mesh.getTriangles().buffer(), mesh.getTriangles().size(), interleaved.data() + 2, 4);
            }
        }
        clipper.clipEnd(*slot);
    }
    // Closes a clip whose end slot did not come up in the draw order.
    clipper.clipEnd();
}

void exercise(SkeletonData& data)
{
    Skeleton skeleton(data);
    // Each skin is put on in turn, so attachments swap between skins; the last one stays for the
    // animations.
    for (const auto& skin : data.getSkins())
        skeleton.setSkin(skin.get());
    skeleton.setToSetupPose();
    skeleton.updateWorldTransform(Physics::Update);
    drawLikeTheNode(skeleton);
    AnimationStateData stateData(&data);
    // A mix time above zero makes switching animations blend two entries, so the mixing code runs
    // too.
    stateData.setDefaultMix(0.1f);
    AnimationState state(&stateData);
    for (const auto& animation : data.getAnimations()) {
        state.setAnimation(0, animation.get(), true);
        state.addAnimation(0, animation.get(), false, 0);
        // Four steps of 0.3 make 1.2 seconds per animation. Applying changes local poses only, so
        // world transforms have to follow before anything is drawn.
        for (int frame = 0; frame < 4; ++frame) {
            state.update(0.3f);
            state.apply(skeleton);
            skeleton.updateWorldTransform(Physics::Update);
            drawLikeTheNode(skeleton);
        }
    }
}

TEST(ReaderMutation, MutatedSkeletonFilesLoadOrFailCleanlyAndWhatLoadsAnimates)
{
    ax::test::LogCapture quiet;
    std::unique_ptr<Atlas> atlas(Atlas::create(readFixture("characters.atlas"), "", nullptr, false));
    AtlasAttachmentLoader loader(atlas.get());
    const std::string original = readFixture("human.json");
    std::mt19937 random(20);
    int loaded = 0;
    for (int round = 0; round < kRounds; ++round) {
        // A new reader per round, so the error checked below cannot be left over from an earlier
        // mutant.
        SkeletonJson json(&loader);
        std::unique_ptr<SkeletonData> data(json.readSkeletonData(mutate(original, random)));
        if (!data) {
            EXPECT_FALSE(json.getError().empty());
            continue;
        }
        ++loaded;
        exercise(*data);
    }
    // Enough mutants survive the reader for the posing above to be exercised.
    EXPECT_GT(loaded, kRounds / 50);
}

TEST(ReaderMutation, MutatedAtlasesLoadOrFailCleanly)
{
    ax::test::LogCapture quiet;
    const std::string original = readFixture("characters.atlas");
    std::mt19937 random(4);
    int loaded = 0;
    for (int round = 0; round < kRounds; ++round) {
        RecordingTextureLoader textures;
        std::unique_ptr<Atlas> atlas(Atlas::create(mutate(original, random), "", &textures));
        if (!atlas)
            continue;
        ++loaded;
        for (const auto& region : atlas->getRegions()) {
            float u, v;
            region->imageToUV(static_cast<float>(region->originalWidth), 0, u, v);
            EXPECT_NE(region->page, nullptr);
        }
        // Whatever the mutation did to the page names, there must be one load request per page.
        EXPECT_EQ(textures.loadedPaths.size(), atlas->getPages().size());
    }
    EXPECT_GT(loaded, kRounds / 50);
}

}
}
