/*
 * Tests what a skeleton node hands to the renderer: the number of commands, their vertices,
 * colours and blend functions, and the draws recorded by the fake device. A test changes the node,
 * its slots or the shared data, calls draw directly, and looks at the commands the batch handed
 * out meanwhile. These commands stay queued until something calls render, which TearDown does
 * before it lets go of the node. With two-colour tint on, slots go to a second batch and drawOnce
 * finds nothing, so those tests read the recorded vertex buffers instead.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/Camera.h"
#include "base/Director.h"
#include "base/Scene.h"
#include "platform/FileUtils.h"
#include "renderer/Renderer.h"
#include "spine/EngineAtlasAttachmentLoader.h"
#include "spine/SkeletonAnimation.h"
#include "spine/SkeletonBatch.h"
#include "spine/SkeletonTwoColorBatch.h"
#include "spine/runtime/RegionAttachment.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/SkeletonData.h"
#include "spine/runtime/SkeletonJson.h"
#include "spine/runtime/Skin.h"
#include "spine/runtime/Slot.h"
#include "spine/runtime/SlotData.h"
#include "SkeletonNodeFixture.h"

namespace spine::test {
namespace {

using ax::backend::BlendFactor;

class SkeletonRendererTest : public SkeletonNodeTest {
protected:
    void SetUp() override
    {
        SkeletonNodeTest::SetUp();
        node = SkeletonAnimation::createWithData(data.get());
        // Keeps the node beyond the autorelease pool; TearDown gives this reference back.
        node->retain();
    }

    // Draws the node once under the transform and lists the commands it added.
    std::vector<const SkeletonCommand*> drawOnce(const ax::Mat4& transform = ax::Mat4())
    {
        SkeletonBatch* batch = SkeletonBatch::getInstance();
        // Commands of earlier draws in the same test are still in the pool, so only those from
        // this index on belong to the new draw.
        const uint32_t first = batch->getNextFreeCommand();
        node->draw(director->getRenderer(), transform, 0);
        std::vector<const SkeletonCommand*> commands;
        for (uint32_t i = first; i < batch->getNextFreeCommand(); ++i)
            commands.push_back(&batch->getCommand(i));
        return commands;
    }
    void TearDown() override
    {
        // Runs the queued commands first, because the base TearDown destroys the batches they came
        // from.
        director->getRenderer()->render();
        // The node goes before the base TearDown frees the skeleton data it was made from.
        node->release();
        SkeletonNodeTest::TearDown();
    }

    // The name has to be one of the skeleton's slots, as the result is dereferenced unchecked.
    Slot& slot(const char* name) { return *node->findSlot(name); }

    SkeletonAnimation* node = nullptr;
};

// Reads the first vertex as a sample of the slot's tint, so the command needs at least one vertex.
ax::Color4B colorOf(const SkeletonCommand* command)
{
    return command->getVertices()[0].color;
}

TEST_F(SkeletonRendererTest, EachDrawnSlotAddsOneCommandWithItsPremultipliedColourAndClippedTriangles)
{
    const auto commands = drawOnce();
    // Five slots give four commands: the clip slot shapes what follows but draws nothing itself.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(colorOf(commands[0]), (ax::Color4B{255, 0, 0, 255}));
    // Slot alpha 0x80: the green channel is multiplied by it.
    EXPECT_EQ(colorOf(commands[1]), (ax::Color4B{0, 128, 0, 128}));
    EXPECT_EQ(colorOf(commands[2]), (ax::Color4B{255, 255, 0, 255}));
    EXPECT_EQ(commands[2]->getVertexCount(), 3u);
    for (const SkeletonCommand* command : commands)
        EXPECT_EQ(command->getBlendType(), ax::BlendFunc::ALPHA_PREMULTIPLIED);

    // The clipped square (28..52) keeps only its part inside the clip (40..64).
    const SkeletonCommand* clipped = commands[3];
    // Without vertices the loop below would leave minX and maxX at their starting values.
    ASSERT_GT(clipped->getVertexCount(), 0u);
    float minX = 1000, maxX = -1000;
    for (uint32_t k = 0; k < clipped->getVertexCount(); ++k) {
        minX = std::min(minX, clipped->getVertices()[k].position.x);
        maxX = std::max(maxX, clipped->getVertices()[k].position.x);
    }
    // The left edge comes from the clip, the right edge from the square itself: 40 + 24 / 2 = 52.
    EXPECT_NEAR(minX, 40, 1e-3);
    EXPECT_NEAR(maxX, 52, 1e-3);
    EXPECT_EQ(clipped->getIndexCount() % 3, 0u);
}

TEST_F(SkeletonRendererTest, SlotBlendModesPickTheBlendFunctionWithTheTexturesPremultiplication)
{
    struct Case {
        BlendMode mode;
        bool premultipliedTexture;
        ax::BlendFunc expected;
    };
    // A premultiplied texture already carries its alpha in the colour, so Normal and Additive take
    // ONE as source factor instead of SRC_ALPHA. Multiply and Screen use the same factors for both
    // kinds.
    const Case cases[] = {
        {BlendMode::Normal, true, {BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA}},
        {BlendMode::Normal, false, {BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA}},
        {BlendMode::Additive, true, {BlendFactor::ONE, BlendFactor::ONE}},
        {BlendMode::Additive, false, {BlendFactor::SRC_ALPHA, BlendFactor::ONE}},
        {BlendMode::Multiply, true, {BlendFactor::DST_COLOR, BlendFactor::ONE_MINUS_SRC_ALPHA}},
        {BlendMode::Multiply, false, {BlendFactor::DST_COLOR, BlendFactor::ONE_MINUS_SRC_ALPHA}},
        {BlendMode::Screen, true, {BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_COLOR}},
        {BlendMode::Screen, false, {BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_COLOR}},
        // An unknown mode draws as normal.
        {BlendMode(7), false, {BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA}},
    };
    for (const Case& c : cases) {
        // Swapping the texture after loading is enough, as the renderer reaches it through the
        // atlas page at draw time.
        usePageTexture(c.premultipliedTexture);
        slot("red").getData().setBlendMode(c.mode);
        const auto commands = drawOnce();
        ASSERT_FALSE(commands.empty());
        // The first command is the "red" slot, the only one whose mode changes.
        EXPECT_EQ(commands[0]->getBlendType(), c.expected) << int(c.mode) << c.premultipliedTexture;
        // The last drawn slot stays Normal in each case, so only the texture's kind decides the
        // node's function.
        EXPECT_EQ(node->getBlendFunc(), c.premultipliedTexture ? ax::BlendFunc::ALPHA_PREMULTIPLIED
                                                                : ax::BlendFunc::ALPHA_NON_PREMULTIPLIED)
            << "the last slot's function stays the node's";
    }
}

TEST_F(SkeletonRendererTest, ColourChannelsAreTruncatedClampedAndWithoutPremultiplicationKeepTheirAlphaApart)
{
    // A colour curve may overshoot 0..1; such channels end at the byte's limits.
    slot("red").getColor().set(0.999f, 1.5f, -0.5f, 1);
    slot("half").getColor().set(0, 1, 0, 0.5f);
    // With this off, alpha is no longer multiplied into the colour channels.
    node->setColorPremultiplied(false);
    const auto commands = drawOnce();
    ASSERT_GE(commands.size(), 2u);
    // 0.999 x 255 = 254.7 is cut to 254, not rounded to 255; 1.5 and -0.5 are clamped to 255 and
    // 0.
    EXPECT_EQ(colorOf(commands[0]), (ax::Color4B{254, 255, 0, 255}));
    // Alpha 0.5 x 255 = 127.5 becomes 127, while green stays at 255 instead of being halved.
    EXPECT_EQ(colorOf(commands[1]), (ax::Color4B{0, 255, 0, 127}));
}

TEST_F(SkeletonRendererTest, NothingOrOnlySomeSlotsAreDrawnWhenColoursTexturesOrClipsLeaveNothingToSee)
{
    // An untouched node gives 4 commands. Hiding one slot leaves 3, while hiding the node, the
    // skeleton or the one atlas page that the slots share leaves 0. The range 1..4 drops only slot
    // 0, "red".
    struct Case {
        const char* what;
        std::function<void()> change;
        size_t commands;
    };
    const Case cases[] = {
        {"node opacity 0", [this] { node->setOpacity(0); }, 0},
        {"skeleton alpha 0", [this] { node->getSkeleton()->getColor().a = 0; }, 0},
        {"slot alpha 0", [this] { slot("red").getColor().a = 0; }, 3},
        {"attachment alpha 0",
         [this] {
             // This alters the attachment in the shared skeleton data, not just this node's slot,
             // so it would leak into later cases without a fresh SetUp.
             static_cast<RegionAttachment*>(slot("half").getAttachment())->getColor().a = 0;
         },
         3},
        {"page without texture", [this] { atlas->getPages()[0]->texture = nullptr; }, 0},
        {"slot outside the range", [this] { node->setSlotsRange(1, 4); }, 3},
        {"clip leaves nothing",
         [this] {
             auto* square = static_cast<RegionAttachment*>(slot("clipped").getAttachment());
             // Centred at 10 and 24 wide, the square spans -2..22 and lies wholly left of the
             // clip, which starts at 40.
             square->x = 10;
             // Recomputes the corners from the new x; without it the square would be drawn in its
             // old place.
             square->updateRegion();
         },
         3},
    };
    for (const Case& c : cases) {
        // The changes touch the node, the data and the atlas, so each case starts from a new
        // fixture. TearDown comes first because the framework has already called SetUp, and the
        // last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        c.change();
        EXPECT_EQ(drawOnce().size(), c.commands) << c.what;
    }
}

TEST_F(SkeletonRendererTest, BoundingBoxEnclosesTheDrawableAttachmentsAndIsEmptyWithoutAny)
{
    const ax::Rect box = node->getBoundingBox();
    // The left edge is 12 - 8 = 4 from the red square and the mesh, the right edge 52 from the
    // white square. The clip polygon reaches x = 64 and does not count, or the width would be 60
    // instead of 48.
    EXPECT_NEAR(box.origin.x, 4, 1e-3);
    EXPECT_NEAR(box.origin.y, 4, 1e-3);
    EXPECT_NEAR(box.size.width, 48, 1e-3);
    EXPECT_NEAR(box.size.height, 52, 1e-3);

    // Removes the attachments from the live slots only; the skeleton data keeps them.
    for (const char* name : {"red", "half", "mesh", "clip", "clipped"})
        slot(name).setAttachment(nullptr);
    const ax::Rect empty = node->getBoundingBox();
    EXPECT_EQ(empty.size.width, 0);
    EXPECT_EQ(empty.origin.x, 0);
    EXPECT_TRUE(drawOnce().empty());
}

TEST_F(SkeletonRendererTest, ANodeOutsideTheGrownVisibleRectangleIsCulledByTheDefaultCamera)
{
    auto* scene = ax::Scene::create();
    director->runWithScene(scene);
    // One turn of the main loop makes the scene the running one before its camera is used.
    director->mainLoop();
    // Culling looks at the camera being visited, which a direct call to draw would otherwise leave
    // unset.
    ax::Camera::setVisitingCamera(scene->getDefaultCamera());
    // The box's centre is at x 28 and it is 48 wide, so the visible 0..64 grows to -24..88.
    struct Case {
        float x;
        size_t commands;
    };
    // The box's centre has to stay within -24..88: 28 + 60 = 88 is just inside and 28 + 61 = 89
    // outside; 28 - 52 = -24 is just inside and 28 - 53 = -25 outside.
    const Case cases[] = {{0, 4}, {60, 4}, {61, 0}, {-52, 4}, {-53, 0}};
    for (const Case& c : cases) {
        ax::Mat4 transform;
        // Element 12 is the x translation of the column-major matrix.
        transform.m[12] = c.x;
        EXPECT_EQ(drawOnce(transform).size(), c.commands) << c.x;
    }
    // Also resets the global state, so that later tests do not draw under this scene's camera.
    ax::Camera::setVisitingCamera(nullptr);
    EXPECT_EQ(drawOnce([] {
                  ax::Mat4 far;
                  far.m[12] = 500;
                  return far;
              }()).size(),
              4u)
        << "no culling outside a camera pass";
}

TEST_F(SkeletonRendererTest, AttachmentsAndSkinsChangeByNameAndMissingNamesFollowTheirRules)
{
    // An empty name clears the slot and returns false, as no attachment was set.
    EXPECT_FALSE(node->setAttachment("red", ""));
    EXPECT_EQ(slot("red").getAttachment(), nullptr);
    EXPECT_TRUE(node->setAttachment("red", "square"));
    EXPECT_NE(slot("red").getAttachment(), nullptr);
    // "tri" exists in the skin, but under the slot "mesh", and lookups go by slot and name
    // together.
    EXPECT_FALSE(node->setAttachment("red", "tri"));
    EXPECT_EQ(slot("red").getAttachment(), nullptr) << "a name the slot lacks clears it";
    Attachment* half = slot("half").getAttachment();
    // An unknown slot is reported with false and the other slots keep what they have.
    EXPECT_FALSE(node->setAttachment("nope", "square"));
    EXPECT_EQ(slot("half").getAttachment(), half);

    node->setSkin("alt");
    EXPECT_EQ(node->getSkeleton()->getSkin(), data->findSkin("alt"));
    // The slot's attachment is looked up again by name, now in "alt" first, which has a blue
    // square.
    EXPECT_TRUE(node->setAttachment("red", "square"));
    EXPECT_EQ(static_cast<RegionAttachment*>(slot("red").getAttachment())->getColor().b, 1);
    EXPECT_EQ(static_cast<RegionAttachment*>(slot("red").getAttachment())->getColor().r, 0);
    // An unknown skin name leaves the skeleton without a skin, yet the slot must not lose its
    // attachment.
    node->setSkin("missing");
    EXPECT_EQ(node->getSkeleton()->getSkin(), nullptr);
    EXPECT_NE(slot("red").getAttachment(), nullptr);
    // "arm" is the second bone in the JSON, hence index 1.
    EXPECT_EQ(node->findBone("arm"), node->getSkeleton()->getBones()[1].get());
    // Names are compared with their case.
    EXPECT_EQ(node->findBone("Arm"), nullptr);
}

TEST_F(SkeletonRendererTest, TheDebugOverlayDrawsLinesOverTheSkeletonOnlyWhenTheSkeletonDraws)
{
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
    ax::test::RecordingCommandBuffer* gpu = device->driver->commandBuffer;
    auto drawsOfOneFrame = [&] {
        // Earlier records are dropped so that the count covers this frame alone.
        gpu->clearRecords();
        node->draw(director->getRenderer(), ax::Mat4(), 0);
        // Drawing the node only queues commands; the device records draws when the queue is
        // rendered.
        director->getRenderer()->render();
        return gpu->draws.size();
    };
    const size_t plain = drawsOfOneFrame();
    // With no draws to start from, the comparison below would prove nothing about the overlay.
    ASSERT_GT(plain, 0u);
    node->setDebugBonesEnabled(true);
    node->setDebugSlotsEnabled(true);
    node->setDebugMeshesEnabled(true);
    node->setDebugBoundingRectEnabled(true);
    EXPECT_GT(drawsOfOneFrame(), plain);
    // The debug flags are still on here, so a count of 0 shows that the overlay does not draw by
    // itself.
    node->getSkeleton()->getColor().a = 0;
    EXPECT_EQ(drawsOfOneFrame(), 0u);
}

// A mesh of more corners than the renderer keeps on its stack: a fan of 150 vertices round (32, 32).
std::string fanSkeleton(int corners)
{
    std::string uvs, vertices, triangles;
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * 3.14159265358979 * i / corners;
        const double x = 32 + 20 * std::cos(angle), y = 32 + 20 * std::sin(angle);
        // Maps the circle into the texture's 0..1 range; the comma goes before each pair but the
        // first, as JSON allows none at the end.
        uvs += fmt::format("{}{},{}", i ? "," : "", 0.5 + 0.5 * std::cos(angle), 0.5 + 0.5 * std::sin(angle));
        vertices += fmt::format("{}{},{}", i ? "," : "", x, y);
        // From the third corner on, each corner closes a triangle with corner 0 and the one before
        // it, so 150 corners make 148 triangles.
        if (i >= 2)
            triangles += fmt::format("{}0,{},{}", i > 2 ? "," : "", i - 1, i);
    }
    // Doubled braces are literal braces for the formatter; the single pairs take the UVs,
    // vertices, triangles and hull count in that order.
    return fmt::format(R"({{"bones":[{{"name":"root"}}],"slots":[{{"name":"fan","bone":"root","attachment":"fan"}}],)"
                       R"("skins":[{{"name":"default","attachments":{{"fan":{{"fan":{{"type":"mesh","path":"white",)"
                       R"("uvs":[{}],"vertices":[{}],"triangles":[{}],"hull":{}}}}}}}}}]}})",
                       uvs, vertices, triangles, corners);
}

TEST_F(SkeletonRendererTest, MeshesBeyondTheStackBufferDrawEveryVertexInBothBatches)
{
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
    constexpr int kCorners = 150;
    // The fan's mesh uses the region "white" too, so the fixture's atlas serves it.
    EngineAtlasAttachmentLoader loader(atlas.get());
    SkeletonJson json(&loader);
    std::unique_ptr<SkeletonData> fan(json.readSkeletonData(fanSkeleton(kCorners)));
    ASSERT_NE(fan, nullptr) << json.getError();
    // The node made by SetUp gives way to one made from the fan's data.
    node->release();
    node = SkeletonAnimation::createWithData(fan.get());
    node->retain();
    const auto commands = drawOnce();
    ASSERT_EQ(commands.size(), 1u);
    ASSERT_EQ(commands[0]->getVertexCount(), uint32_t(kCorners));
    // 3 x 148 = 444 indices.
    EXPECT_EQ(commands[0]->getIndexCount(), uint32_t(3 * (kCorners - 2)));
    for (int i = 0; i < kCorners; ++i) {
        const double angle = 2 * 3.14159265358979 * i / kCorners;
        EXPECT_NEAR(commands[0]->getVertices()[i].position.x, 32 + 20 * std::cos(angle), 1e-3) << i;
        EXPECT_NEAR(commands[0]->getVertices()[i].position.y, 32 + 20 * std::sin(angle), 1e-3) << i;
    }

    node->setTwoColorTint(true);
    SkeletonTwoColorBatch* batch = SkeletonTwoColorBatch::getInstance();
    const uint32_t first = batch->getNextFreeCommand();
    // The one-colour batch must receive nothing once the tint is on.
    EXPECT_TRUE(drawOnce().empty());
    ASSERT_EQ(batch->getNextFreeCommand() - first, 1u);
    const auto* gpu = static_cast<ax::test::RecordingBuffer*>(batch->getCommand(first).getVertexBuffer());
    // Makes sure the copy below stays within the recorded bytes.
    ASSERT_GE(gpu->contents.size(), kCorners * sizeof(TwoColorVertex));
    TwoColorVertex last;
    // The last vertex is the one a buffer cut short would lose. The recorded contents are raw
    // bytes, so it is copied out instead of cast.
    std::memcpy(&last, gpu->contents.data() + (kCorners - 1) * sizeof(TwoColorVertex), sizeof(last));
    const double angle = 2 * 3.14159265358979 * (kCorners - 1) / kCorners;
    EXPECT_NEAR(last.position.x, 32 + 20 * std::cos(angle), 1e-3);
    EXPECT_NEAR(last.position.y, 32 + 20 * std::sin(angle), 1e-3);
    // The fan's node goes before its data.
    director->getRenderer()->render();
    node->release();
    // Drops the pool's reference as well, so the node is gone before the local fan data is freed
    // at the end of the test.
    drainAutoreleased();
    // TearDown releases and expects a node, so one is made from the fixture's own data.
    node = SkeletonAnimation::createWithData(data.get());
    node->retain();
}

TEST_F(SkeletonRendererTest, TwoColourTintSendsTheSlotsThroughTheTwoColourBatchWithTheirDarkColours)
{
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
    data->findSlot("half")->setHasDarkColor(true);
    data->findSlot("half")->getDarkColor().set(0, 0, 1, 1);
    // Copies the new dark colour from the setup data into the live slots.
    node->getSkeleton()->setSlotsToSetupPose();
    node->setTwoColorTint(true);
    SkeletonTwoColorBatch* batch = SkeletonTwoColorBatch::getInstance();
    const uint32_t first = batch->getNextFreeCommand();
    EXPECT_TRUE(drawOnce().empty());
    ASSERT_EQ(batch->getNextFreeCommand() - first, 4u);
    // Commands follow the slot order, so the second one belongs to "half" and the first one to
    // "red".
    const auto* gpu = static_cast<ax::test::RecordingBuffer*>(batch->getCommand(first + 1).getVertexBuffer());
    TwoColorVertex vertex;
    std::memcpy(&vertex, gpu->contents.data(), sizeof(vertex));
    // The light colour is premultiplied as in the one-colour batch: green 255 at alpha 0x80
    // becomes 128.
    EXPECT_EQ(vertex.color, (ax::Color4B{0, 128, 0, 128}));
    EXPECT_EQ(vertex.color2, (ax::Color4B{0, 0, 255, 255}));
    std::memcpy(&vertex, static_cast<ax::test::RecordingBuffer*>(batch->getCommand(first).getVertexBuffer())->contents.data(),
                sizeof(vertex));
    EXPECT_EQ(vertex.color2, (ax::Color4B{0, 0, 0, 255})) << "no dark colour: black, with the dark alpha";
}

}
}
