/*
 * Times the per-frame work of many Spine characters without drawing them. One atlas, one skeleton
 * data and one set of mix times are loaded before the loop and shared, while every character has
 * its own skeleton and animation state. A frame advances each state, applies it to the skeleton's
 * pose, derives the world transforms and then computes the attachment vertices; each step reads
 * what the one before it wrote, so the order matters.
 */
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "spine/runtime/AnimationState.h"
#include "spine/runtime/AnimationStateData.h"
#include "spine/runtime/Atlas.h"
#include "spine/runtime/AtlasAttachmentLoader.h"
#include "spine/runtime/Bone.h"
#include "spine/runtime/MeshAttachment.h"
#include "spine/runtime/RegionAttachment.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/SkeletonData.h"
#include "spine/runtime/SkeletonJson.h"
#include "spine/runtime/Slot.h"

// One frame of N animated characters: state update and apply, world transforms, and the world vertices
// of every drawn attachment, as the skeleton node computes them before drawing.
namespace {

// The name is appended directly, so SPINE_FIXTURE_DIR must end in a separator. A file that cannot
// be opened gives an empty string.
std::string readFixture(const std::string& name)
{
    std::ifstream file(std::string(SPINE_FIXTURE_DIR) + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Character {
    Character(spine::SkeletonData& data, spine::AnimationStateData& stateData) : skeleton(data), state(&stateData) {}

    spine::Skeleton skeleton;
    spine::AnimationState state;
};

void SkeletonFrame(benchmark::State& run)
{
    std::unique_ptr<spine::Atlas> atlas(spine::Atlas::create(readFixture("characters.atlas"), "", nullptr, false));
    spine::AtlasAttachmentLoader loader(atlas.get());
    spine::SkeletonJson json(&loader);
    std::unique_ptr<spine::SkeletonData> data(json.readSkeletonData(readFixture("human.json")));
    spine::AnimationStateData stateData(data.get());
    stateData.setMix("walk", "run", 0.3f);

    std::vector<std::unique_ptr<Character>> characters;
    for (int64_t i = 0; i < run.range(0); ++i) {
        characters.push_back(std::make_unique<Character>(*data, stateData));
        // Start times are spread from 0 to 0.99 seconds, so the characters do not all share one
        // pose; number 100 starts at 0 again.
        characters.back()->state.setAnimation(0, "walk", true)->setTrackTime(0.01f * static_cast<float>(i % 100));
        characters.back()->state.addAnimation(0, "run", true, 2);
    }
    // Every attachment overwrites this buffer from its start. It holds 32 vertices of two floats,
    // the most an attachment of the fixture may have.
    std::vector<float> world(64);
    float sum = 0;
    for (auto _ : run) {
        for (auto& character : characters) {
            character->state.update(1.0f / 60);
            character->state.apply(character->skeleton);
            character->skeleton.updateWorldTransform(spine::Physics::Update);
            for (spine::Slot* slot : character->skeleton.getDrawOrder()) {
                spine::Attachment* attachment = slot->getAttachment();
                if (!attachment)
                    continue;
                if (attachment->getRTTI().isExactly(spine::RegionAttachment::rtti))
                    static_cast<spine::RegionAttachment*>(attachment)->computeWorldVertices(*slot, world.data());
                else if (attachment->getRTTI().isExactly(spine::MeshAttachment::rtti))
                    static_cast<spine::MeshAttachment*>(attachment)->computeWorldVertices(*slot, world.data());
            }
            // Using a computed coordinate keeps the vertex work from being optimised away.
            sum += world[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    run.SetItemsProcessed(run.iterations() * run.range(0));
}

BENCHMARK(SkeletonFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}
