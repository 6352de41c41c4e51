/*
 * Checks skeleton loading, posing, skin switching and attachment geometry against numbers worked
 * out by hand. The pose tests load the shared human fixture, build a Skeleton on its data and call
 * updateWorldTransform before they read bones or ask attachments for world vertices, because both
 * depend on the transforms which that call computes. The loader tests feed inline JSON to a
 * SkeletonJson over an atlas without textures, then look at the returned data or, when it is null,
 * at getError. Where a test keeps loaded data, the atlas is declared first, so the data is
 * destroyed before it.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "SpineFixtures.h"
#include "spine/runtime/Animation.h"
#include "spine/runtime/AtlasAttachmentLoader.h"
#include "spine/runtime/Bone.h"
#include "spine/runtime/BoneData.h"
#include "spine/runtime/ClippingAttachment.h"
#include "spine/runtime/EventData.h"
#include "spine/runtime/MeshAttachment.h"
#include "spine/runtime/RegionAttachment.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/SkeletonJson.h"
#include "spine/runtime/Skin.h"
#include "spine/runtime/Slot.h"
#include "spine/runtime/SlotData.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"

namespace spine::test {
namespace {

// Also the x offset of the mesh vertex that hangs on the tool bone; the matching sine is exactly
// 0.5.
constexpr float kCos30 = 0.8660254f;

TEST(SkeletonJson, ReadsBonesSlotsSkinsEventsAndAnimationsAndLogsUnappliedConstraintsOnce)
{
    // The capture has to exist before the fixture, because the fixture's constructor does the
    // loading and the line is logged during it.
    ax::test::LogCapture log;
    HumanFixture fixture;
    const SkeletonData& data = *fixture.data;
    // One entry, although two kinds of constraint are present: the counts of all four kinds share
    // a single line.
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_TRUE(log.contains("[SkeletonJson] Constraints are read but not applied: 1 ik, 0 transform, 0 path, 1 physics"));

    EXPECT_EQ(data.hash, "fixture");
    EXPECT_EQ(data.version, "4.2.19");
    EXPECT_EQ(data.width, 40);
    ASSERT_EQ(data.getBones().size(), 8u);
    EXPECT_EQ(data.findBone("tool")->getParent(), data.findBone("arm-upper-f"));
    EXPECT_EQ(data.findBone("tool")->inherit, Inherit::OnlyTranslation);
    EXPECT_EQ(data.findBone("torso")->getLength(), 20);
    EXPECT_TRUE(data.findBone("antenna")->skinRequired);

    const SlotData& glow = *data.findSlot("tool-glow");
    EXPECT_EQ(glow.getIndex(), 4);
    EXPECT_EQ(glow.getBlendMode(), BlendMode::Additive);
    EXPECT_TRUE(glow.hasDarkColor());
    // Colours are held as floats from 0 to 1, so an alpha of 128 out of 255 becomes about 0.502.
    EXPECT_EQ(const_cast<SlotData&>(glow).getColor(), (Color{1, 0, 0, 128 / 255.0f}));
    EXPECT_EQ(const_cast<SlotData&>(glow).getDarkColor(), (Color{0, 1, 0, 1}));
    EXPECT_FALSE(data.findSlot("tool")->hasDarkColor());
    EXPECT_EQ(data.findSlot("tool")->getAttachmentName(), "tools/pick");

    ASSERT_TRUE(data.getDefaultSkin());
    EXPECT_EQ(data.getSkins().size(), 3u);
    auto* clip = data.getDefaultSkin()->getAttachment(5, "clip");
    // The exact type check comes first because the static_cast below checks nothing; ASSERT ends
    // the test before a wrong type could be cast.
    ASSERT_TRUE(clip && clip->getRTTI().isExactly(ClippingAttachment::rtti));
    EXPECT_EQ(static_cast<ClippingAttachment*>(clip)->getEndSlot(), data.findSlot("tool"));
    EXPECT_EQ(data.findEvent("footstep")->stringValue, "grass");

    // Durations come from the last key of any timeline, events included.
    EXPECT_FLOAT_EQ(data.findAnimation("walk")->getDuration(), 1.0f);
    EXPECT_FLOAT_EQ(data.findAnimation("run")->getDuration(), 0.5f);
    // A duration of zero is valid for an animation, while an unknown name gives null.
    EXPECT_FLOAT_EQ(data.findAnimation("idle-1")->getDuration(), 0.0f);
    EXPECT_EQ(data.findAnimation("fly"), nullptr);
}

TEST(Skeleton, SetupPoseWorldTransformsFollowEachBonesInheritance)
{
    HumanFixture fixture;
    Skeleton skeleton(*fixture.data);
    skeleton.updateWorldTransform(Physics::Update);
    // World position plus the 2 x 2 matrix, scale included: (a, c) is the bone's x axis and (b, d)
    // its y axis. A local point (x, y) lands at (a * x + b * y + worldX, c * x + d * y + worldY).
    struct Case {
        const char* bone;
        float x, y, a, b, c, d;
    };
    // To check a row by hand, take the torso: its matrix 0, -2, 2, 0 sends the local point (10, 0)
    // to (0, 20), and adding its origin (10, 30) gives (10, 50), where the upper arm sits. Rows
    // with 2, 0, 0, 2 are unrotated at scale 2.
    const Case cases[] = {
        {"root", 0, 0, 2, 0, 0, 2},
        {"hip", 10, 20, 2, 0, 0, 2},
        // Turned a quarter: its x axis points up.
        {"torso", 10, 30, 0, -2, 2, 0},
        {"arm-upper-f", 10, 50, 2, 0, 0, 2},
        {"arm-lower-f", 18, 50, 2, 0, 0, 2},
        // Inherits the rotation only, so the parent's scale of 2 is gone.
        {"hand-f", 26, 50, 1, 0, 0, 1},
        // Inherits the position only: its own 30 degrees, unscaled.
        {"tool", 16, 50, kCos30, -0.5f, 0.5f, kCos30},
    };
    for (const auto& c : cases) {
        const Bone& bone = *skeleton.findBone(c.bone);
        // Adds the bone's name to a failure, since the six checks below are the same for every
        // row.
        SCOPED_TRACE(c.bone);
        EXPECT_NEAR(bone.getWorldX(), c.x, 1e-4);
        EXPECT_NEAR(bone.getWorldY(), c.y, 1e-4);
        EXPECT_NEAR(bone.getA(), c.a, 1e-5);
        EXPECT_NEAR(bone.getB(), c.b, 1e-5);
        EXPECT_NEAR(bone.getC(), c.c, 1e-5);
        EXPECT_NEAR(bone.getD(), c.d, 1e-5);
    }
}

TEST(Skeleton, SkeletonPositionAndScaleMoveTheWholePose)
{
    HumanFixture fixture;
    Skeleton skeleton(*fixture.data);
    skeleton.setPosition(100, 200);
    skeleton.setScaleX(-1);
    skeleton.updateWorldTransform(Physics::Update);
    const Bone& arm = *skeleton.findBone("arm-upper-f");
    // The skeleton's scale applies to the pose before its position is added: the arm's usual (10,
    // 50) becomes 100 + -1 * 10 = 90 and 200 + 50 = 250. Mirroring also turns its a from 2 into
    // -2.
    EXPECT_NEAR(arm.getWorldX(), 90, 1e-4);
    EXPECT_NEAR(arm.getWorldY(), 250, 1e-4);
    EXPECT_NEAR(arm.getA(), -2, 1e-5);
}

TEST(RegionAttachment, CornersRunBottomLeftUpperLeftUpperRightBottomRightWithMatchingTextureCoordinates)
{
    HumanFixture fixture;
    Skeleton skeleton(*fixture.data);
    skeleton.updateWorldTransform(Physics::Update);
    Slot& head = *skeleton.findSlot("character-head");
    ASSERT_TRUE(head.getAttachment() && head.getAttachment()->getRTTI().isExactly(RegionAttachment::rtti));
    auto& region = static_cast<RegionAttachment&>(*head.getAttachment());

    // 20 x 10 on a bone at (10, 50) scaled by 2; the packed image fills 64 of 80 by 32 of 40 pixels,
    // offset 8 and 4 from the bottom-left.
    float world[8];
    region.computeWorldVertices(head, world);
    // The full image covers 40 x 20 world units around the bone, so x runs from -10 to 30 and y
    // from 40 to 60. One image pixel is 40 / 80 = 0.5 units. The left edge is -10 + 8 * 0.5 = -6
    // and the right edge -6 + 64 * 0.5 = 26; the bottom is 40 + 4 * 0.5 = 42 and the top 42 + 32 *
    // 0.5 = 58.
    const float expected[8] = {-6, 42, -6, 58, 26, 58, 26, 42};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(world[i], expected[i], 1e-4) << i;
    // Pairs of u and v in the same corner order. v grows downwards, so the bottom corners have
    // 0.25 and the upper ones 0.
    const float uvs[8] = {0, 0.25f, 0, 0, 0.25f, 0, 0.25f, 0.25f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(region.getUVs()[i], uvs[i]) << i;

    // A strided write leaves the floats in between alone.
    float strided[24];
    std::fill(std::begin(strided), std::end(strided), -1.0f);
    // Offset 1 and stride 6 put the corners at floats 1-2, 7-8, 13-14 and 19-20. Index 8 is
    // therefore the y of the upper-left corner, and 0 and 9 must keep the fill value.
    region.computeWorldVertices(head, strided, 1, 6);
    EXPECT_EQ(strided[0], -1);
    EXPECT_NEAR(strided[1], -6, 1e-4);
    EXPECT_NEAR(strided[8], 58, 1e-4);
    EXPECT_EQ(strided[9], -1);
}

TEST(RegionAttachment, RegionTurnedOnThePageMapsCornersToTheTurnedTextureCoordinates)
{
    HumanFixture fixture;
    Skeleton skeleton(*fixture.data);
    // No updateWorldTransform here: texture coordinates belong to the attachment and don't depend
    // on the pose.
    auto& torso = static_cast<RegionAttachment&>(*skeleton.findSlot("character-torso")->getAttachment());
    // Stored a quarter turn counter-clockwise: the image's bottom-left sits at the page area's bottom-right.
    const float uvs[8] = {0.5f, 0.25f, 0.25f, 0.25f, 0.25f, 0, 0.5f, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(torso.getUVs()[i], uvs[i]) << i;
}

TEST(MeshAttachment, WeightedVerticesBlendTheirBonesWorldTransforms)
{
    HumanFixture fixture;
    Skeleton skeleton(*fixture.data);
    skeleton.updateWorldTransform(Physics::Update);
    Slot& hand = *skeleton.findSlot("character-hand");
    ASSERT_TRUE(hand.getAttachment()->getRTTI().isExactly(MeshAttachment::rtti));
    auto& mesh = static_cast<MeshAttachment&>(*hand.getAttachment());
    // Lengths count floats, two per vertex, so three vertices give 6; the hull length below counts
    // the same way.
    ASSERT_EQ(mesh.getWorldVerticesLength(), 6u);
    EXPECT_EQ(mesh.getTriangles().size(), 3u);
    EXPECT_EQ(mesh.getHullLength(), 6);

    float world[6];
    mesh.computeWorldVertices(hand, world);
    // Vertex 1 is half arm (10, 52) and half root (0, 0); vertex 2 sits on the tool at (16, 50).
    const float expected[6] = {12, 50, 5, 26, 16 + kCos30, 50.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(world[i], expected[i], 1e-4) << i;

    // Starting at vertex 1 skips vertex 0's weights.
    float tail[4];
    // Start and count are in floats too: 2 begins at vertex 1 and 4 covers two vertices. With
    // weights, a vertex's data has no fixed size, so the start can't be found by multiplication;
    // the weights of skipped vertices have to be stepped over.
    mesh.computeWorldVertices(hand, 2, 4, tail, 0, 2);
    EXPECT_NEAR(tail[0], 5, 1e-4);
    EXPECT_NEAR(tail[2], 16 + kCos30, 1e-4);

    // The whole second page is the mesh's region, so its texture coordinates are its own.
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(mesh.getUVs()[i], mesh.getRegionUVs()[i]);
}

TEST(SkeletonJson, ScaleShrinksPositionsLengthsAndAttachments)
{
    HumanFixture half(0.5f);
    Skeleton skeleton(*half.data);
    skeleton.updateWorldTransform(Physics::Update);
    // At full scale the arm is at (10, 50). Halving local positions halves this, while the bones'
    // own scale of 2 stays as it is.
    EXPECT_NEAR(skeleton.findBone("arm-upper-f")->getWorldX(), 5, 1e-4);
    EXPECT_NEAR(skeleton.findBone("arm-upper-f")->getWorldY(), 25, 1e-4);
    EXPECT_FLOAT_EQ(half.data->findBone("torso")->getLength(), 10);
    Slot& head = *skeleton.findSlot("character-head");
    float world[8];
    static_cast<RegionAttachment*>(head.getAttachment())->computeWorldVertices(head, world);
    // At full scale the left edge is 16 units left of the bone, from 10 to -6. Here it is 8 units
    // left of 5, so -3; had the bone scale been halved as well, the distance would be 4.
    EXPECT_NEAR(world[0], 5 - 8, 1e-4);
}

TEST(Skeleton, SkinsSwapTheAttachmentsOfTheOldSkinAndAnUnknownNameLeavesNoSkin)
{
    HumanFixture fixture;
    Skeleton skeleton(*fixture.data);
    Slot& head = *skeleton.findSlot("character-head");
    // The skeleton starts with no skin set, so this attachment comes from the data's default skin.
    Attachment* defaultHead = head.getAttachment();
    ASSERT_TRUE(defaultHead);

    // Without an old skin only slots whose setup attachment the new skin has change.
    skeleton.setSkin("ghost");
    Attachment* ghostHead = head.getAttachment();
    EXPECT_NE(ghostHead, defaultHead);
    // The ghost's entry is also named "head" but draws another region, and so its path tells the
    // two apart.
    EXPECT_EQ(static_cast<RegionAttachment*>(ghostHead)->getPath(), "torso");
    EXPECT_EQ(skeleton.getAttachment("character-head", "head"), ghostHead);
    // The ghost skin leaves this slot alone, so it still holds the default skin's attachment,
    // found under slot index 3.
    EXPECT_EQ(skeleton.findSlot("tool")->getAttachment(), fixture.data->getDefaultSkin()->getAttachment(3, "tools/pick"));

    skeleton.setSkin("no-such-skin");
    EXPECT_EQ(skeleton.getSkin(), nullptr);
    // Dropping the skin doesn't touch what the slots hold. The slot still shows the ghost's head,
    // while a lookup by name now falls back to the default skin, so the two disagree until the
    // setup pose is applied.
    EXPECT_EQ(head.getAttachment(), ghostHead);
    EXPECT_EQ(skeleton.getAttachment("character-head", "head"), defaultHead);

    skeleton.setSlotsToSetupPose();
    EXPECT_EQ(head.getAttachment(), defaultHead);
}

TEST(Skeleton, SkinRequiredBonesAreActiveOnlyWithASkinThatListsThem)
{
    HumanFixture fixture;
    Skeleton skeleton(*fixture.data);
    Bone& antenna = *skeleton.findBone("antenna");
    // Before any setSkin call the bone is inactive, even though the data has a default skin.
    EXPECT_FALSE(antenna.isActive());
    skeleton.setSkin("robot");
    EXPECT_TRUE(antenna.isActive());
    // The pose is computed after the skin is set, so that the newly active bone takes part in it.
    skeleton.updateWorldTransform(Physics::Update);
    EXPECT_NEAR(antenna.getWorldY(), 32, 1e-4);
    skeleton.setSkin("");
    EXPECT_FALSE(antenna.isActive());
}

TEST(Skeleton, SetAttachmentLooksInTheSkinsAndRefusesMissingSlotsAndNames)
{
    HumanFixture fixture;
    Skeleton skeleton(*fixture.data);
    Slot& tool = *skeleton.findSlot("tool");
    Attachment* pick = tool.getAttachment();
    // result is what setAttachment should return; cleared says whether the slot should end up
    // empty instead of still holding the pick.
    struct Case {
        const char* slot;
        const char* attachment;
        bool result;
        bool cleared;
    };
    // A name is looked up for the given slot: "head" exists in the default skin, but for another
    // slot, so asking for it on the tool fails. An empty attachment name is a request to clear,
    // and succeeds.
    const Case cases[] = {
        {"tool", "tools/pick", true, false},
        {"tool", "head", false, false},
        {"no-such-slot", "tools/pick", false, false},
        {"tool", "", true, true},
    };
    for (const auto& c : cases) {
        // Puts the pick back before each row, so one row's outcome can't carry over into the next.
        // A refused call must leave it in place.
        tool.setAttachment(pick);
        EXPECT_EQ(skeleton.setAttachment(c.slot, c.attachment), c.result) << c.slot << " " << c.attachment;
        EXPECT_EQ(tool.getAttachment(), c.cleared ? nullptr : pick) << c.slot << " " << c.attachment;
    }
    // Names are matched with their case.
    EXPECT_EQ(skeleton.findBone("Tool"), nullptr);
    EXPECT_EQ(skeleton.findSlot("TOOL"), nullptr);
}

TEST(SkeletonJson, AttachmentWhoseRegionTheAtlasLacksIsSkippedWithALogLine)
{
    // An atlas with one region, "head", so that "hat" in the skin below has nothing to resolve to.
    std::unique_ptr<Atlas> atlas(Atlas::create("p.png\nsize: 8, 8\nhead\n  bounds: 0, 0, 8, 8\n", "", nullptr, false));
    AtlasAttachmentLoader loader(atlas.get());
    SkeletonJson json(&loader);
    ax::test::LogCapture log;
    std::unique_ptr<SkeletonData> data(json.readSkeletonData(R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],
        "skins":[{"name":"default","attachments":{"s":{"head":{},"hat":{}}}}]})"));
    // A missing region costs only its own attachment: the load as a whole still succeeds, and
    // "head" is kept.
    ASSERT_TRUE(data) << json.getError();
    EXPECT_TRUE(data->getDefaultSkin()->getAttachment(0, "head"));
    EXPECT_FALSE(data->getDefaultSkin()->getAttachment(0, "hat"));
    EXPECT_EQ(log.texts().size(), 1u);
    EXPECT_TRUE(log.contains("Region not found in atlas: hat"));
}

TEST(SkeletonJson, MalformedOrTruncatedFilesGiveNullWithTheReason)
{
    std::unique_ptr<Atlas> atlas(Atlas::create(readFixture("characters.atlas"), "", nullptr, false));
    AtlasAttachmentLoader loader(atlas.get());
    // Two bones and one slot, which sets the limits for the rows below: bone indices 0 and 1 are
    // valid, and a draw order has no room to move its single slot.
    const std::string bones = R"("bones":[{"name":"root"},{"name":"arm","parent":"root"}],"slots":[{"name":"s","bone":"arm"}])";
    // Three pairs of texture coordinates make a mesh of three vertices. Triangles may then use
    // indices 0 to 2, and the hull may be at most 3. The closing parts are left for each row to
    // add.
    const std::string mesh = R"("type":"mesh","path":"mesh-skin","uvs":[0,0,1,0,0,1])";
    // Wraps the fields of one attachment, named "a" on slot "s" of the default skin. The linked
    // mesh row with parent "a" therefore names itself.
    auto skin = [&](const std::string& attachment) {
        return "{" + bones + R"(,"skins":[{"name":"default","attachments":{"s":{"a":{)" + attachment + "}}}}]}";
    };
    // Wraps the body of one animation over the same bones and slot.
    auto animation = [&](const std::string& body) { return "{" + bones + R"(,"animations":{"a":{)" + body + "}}}"; };
    struct Case {
        std::string json;
        const char* reason;
    };
    // Six vertex numbers match the mesh's three vertices and are plain positions; other lengths
    // are read as weights: a bone count, then bone index, x, y and weight for each. So 1,5,0,0,1
    // is one influence from bone 5, which doesn't exist. A count of 3 is refused outright with two
    // bones in the skeleton, while 2 gets further and fails when the numbers run out. The bounding
    // box of two vertices with three numbers is read the same way, and its leading 0 is a bad
    // count.
    const Case cases[] = {
        {"", "The document is empty"},
        {R"({"bones":[{"name":"root"})", "Missing a comma or ']'"},
        {"[1, 2]", "not an object"},
        {R"({"bones":[{"name":"arm","parent":"root"}]})", "bone 'root' not found"},
        {R"({"bones":[{"x":1}]})", "'name' is missing"},
        {R"({"bones":[{"name":"b","x":"far"}]})", "'x' is not a number"},
        {R"({"bones":[{"name":"b","x":1e300}]})", "'x' is out of range"},
        {R"({"bones":[{"name":"b","inherit":"sideways"}]})", "unknown inherit mode"},
        {R"({"bones":[{"name":"b"}],"slots":[{"name":"s","bone":"c"}]})", "bone 'c' not found"},
        {R"({"bones":[{"name":"b"}],"slots":[{"name":"s","bone":"b","blend":"glow"}]})", "unknown blend mode"},
        {R"({"bones":[{"name":"b"}],"slots":[{"name":"s","bone":"b","color":"ff00zz00"}]})", "bad colour"},
        {R"({"bones":[{"name":"b"}],"slots":[{"name":"s","bone":"b","color":"ff"}]})", "bad colour"},
        {skin(mesh + R"(,"triangles":[0,1,3],"vertices":[0,0,1,0,0,1])"), "triangle index out of range"},
        {skin(mesh + R"(,"triangles":[0,1],"vertices":[0,0,1,0,0,1])"), "not a multiple of three"},
        {skin(mesh + R"(,"triangles":[0,1,-1],"vertices":[0,0,1,0,0,1])"), "triangle index out of range"},
        {skin(R"("type":"mesh","path":"mesh-skin","uvs":[0,0,1],"triangles":[],"vertices":[])"), "bad mesh texture coordinates"},
        {skin(mesh + R"(,"triangles":[0,1,2],"vertices":[1,5,0,0,1, 1,0,0,0,1, 1,0,0,0,1])"), "bone index out of range"},
        {skin(mesh + R"(,"triangles":[0,1,2],"vertices":[1,0,0,0,1, 1,0,0,0,1, 3,0,0,0,1])"), "bad weighted vertex bone count"},
        {skin(mesh + R"(,"triangles":[0,1,2],"vertices":[1,0,0,0,1, 1,0,0,0,1, 2,0,0,0,1])"), "end early"},
        {skin(mesh + R"(,"triangles":[0,1,2],"vertices":[1,0,0,0,1, 1,0,0,0,1, 1,0,0,0,1, 1])"), "do not match"},
        {skin(mesh + R"(,"triangles":[0,1,2],"vertices":[1,0.5,0,0,1, 1,0,0,0,1, 1,0,0,0,1])"), "bone index out of range"},
        {skin(R"("type":"mesh","path":"mesh-skin","triangles":[],"vertices":[])"), "'uvs' is not a list"},
        {skin(R"("type":"linkedmesh","path":"mesh-skin","parent":"nothing")"), "parent mesh 'nothing' not found"},
        {skin(R"("type":"linkedmesh","path":"mesh-skin","parent":"a")"), "names another linked mesh"},
        {skin(R"("type":"clipping","end":"nowhere","vertexCount":0,"vertices":[])"), "slot 'nowhere' not found"},
        {skin(mesh + R"(,"triangles":[0,1,2],"vertices":[0,0,1,0,0,1],"hull":2147483647)"), "mesh hull out of range"},
        {skin(mesh + R"(,"triangles":[0,1,2],"vertices":[0,0,1,0,0,1],"hull":4)"), "mesh hull out of range"},
        {skin(mesh + R"(,"triangles":[0,1,2],"vertices":[0,0,1,0,0,1],"hull":-1)"), "mesh hull out of range"},
        {skin(mesh + R"(,"triangles":[0,1,2],"vertices":[0,0,1,0,0,1],"hull":1e10)"), "'hull' is not an integer"},
        {skin(R"("type":"clipping","vertexCount":100000,"vertices":[])"), "has 100000 vertices, more than 64"},
        {skin(R"("type":"clipping","vertexCount":65,"vertices":[])"), "has 65 vertices, more than 64"},
        {skin(R"("type":"clipping","vertexCount":-1,"vertices":[])"), "bad clipping vertex count"},
        {skin(R"("type":"boundingbox","vertexCount":2147483647,"vertices":[])"), "bad bounding box vertex count"},
        {skin(R"("type":"boundingbox","vertexCount":-3,"vertices":[0,0])"), "bad bounding box vertex count"},
        {skin(R"("type":"path","vertexCount":-2147483648,"vertices":[],"lengths":[])"), "bad path vertex count"},
        {skin(R"("type":"boundingbox","vertexCount":2,"vertices":[0,0,1])"), "bad weighted vertex bone count"},
        {skin(R"("type":"sprite")"), "unknown attachment type"},
        {R"({"skins":[{"name":"default","attachments":{"nowhere":{}}}]})", "slot 'nowhere' not found"},
        {animation(R"("bones":{"leg":{"rotate":[{"value":1}]}})"), "bone 'leg' not found"},
        {animation(R"("bones":{"arm":{"rotate":{"value":1}}})"), "not a list"},
        {animation(R"("bones":{"arm":{"rotate":[{"value":1,"curve":[0.1,0.2]},{"time":1}]}})"), "too few control points"},
        {animation(R"("slots":{"t":{"rgba":[]}})"), "slot 't' not found"},
        {animation(R"("slots":{"s":{"rgba":[{"time":0}]}})"), "'color' is missing"},
        {animation(R"("drawOrder":[{"offsets":[{"slot":"s","offset":1}]}])"), "draw order offset out of range"},
        {animation(R"("events":[{"time":0,"name":"boom"}])"), "event 'boom' not found"},
        {std::string(100, '[') + std::string(100, ']'), "nests too deeply"},
    };
    for (const auto& c : cases) {
        // A new reader for each row, so an error text can't be left over from the row before.
        SkeletonJson json(&loader);
        std::unique_ptr<SkeletonData> data(json.readSkeletonData(c.json));
        EXPECT_EQ(data, nullptr) << c.json;
        // Only part of the message is compared, which lets the reader add the place or name around
        // it.
        EXPECT_NE(json.getError().find(c.reason), std::string::npos) << c.json << "\n -> " << json.getError();
    }
}

TEST(SkeletonJson, SmallTextThatWouldExpandIntoHugeTablesIsRefused)
{
    std::unique_ptr<Atlas> atlas(Atlas::create(readFixture("characters.atlas"), "", nullptr, false));
    AtlasAttachmentLoader loader(atlas.get());
    // Joins count copies of item with commas and puts the running number at {}. Because item is a
    // format string, literal JSON braces in it are doubled; the text around the calls keeps single
    // ones. An item without {}, such as "0", is just repeated.
    auto list = [](int count, const std::string& item) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i ? "," : "") + fmt::format(fmt::runtime(item), i);
        return text;
    };
    // 2,100 slots times 2,100 draw order keys.
    const std::string drawOrder = R"({"bones":[{"name":"root"}],"slots":[)" + list(2100, R"({{"name":"s{}","bone":"root"}})")
        + R"(],"animations":{"a":{"drawOrder":[)" + list(2100, R"({{"time":{},"offsets":[{{"slot":"s0","offset":1}}]}})") + "]}}}";
    // 500 copies of a mesh of 10,000 vertices.
    const std::string uvs = list(20000, "0");
    // Each linked mesh is a few dozen characters but stands for a copy of the whole parent: 500 *
    // 10,000 = 5,000,000 vertices.
    const std::string linked = R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],"skins":[{"name":"default","attachments":{"s":{)"
        R"("m":{"type":"mesh","path":"mesh-skin","uvs":[)" + uvs + R"(],"triangles":[0,1,2],"vertices":[)" + uvs + "]},"
        + list(500, R"("l{}":{{"type":"linkedmesh","path":"mesh-skin","parent":"m"}})") + "}}}]}";
    // Holds a reference to avoid copying the large texts; the strings are locals that outlive the
    // table.
    struct Case {
        const std::string& json;
        const char* reason;
    };
    const Case cases[] = {{drawOrder, "draw order keys are too many"}, {linked, "linked meshes copy too much"}};
    for (const auto& c : cases) {
        ax::test::LogCapture quiet;
        SkeletonJson json(&loader);
        std::unique_ptr<SkeletonData> data(json.readSkeletonData(c.json));
        // Unlike in the test above, the JSON isn't printed on failure, as it would flood the
        // output.
        EXPECT_EQ(data, nullptr);
        EXPECT_NE(json.getError().find(c.reason), std::string::npos) << json.getError();
    }
}

TEST(SkeletonJson, NamesRepeatedInAFileResolveToTheirFirstHolder)
{
    std::unique_ptr<Atlas> atlas(Atlas::create("p.png\nsize: 8, 8\nr\n  bounds: 0, 0, 2, 2\nr\n  bounds: 4, 4, 2, 2\n", "", nullptr, false));
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->findRegion("r"), atlas->getRegions()[0].get());
    EXPECT_EQ(atlas->findRegion("q"), nullptr);
    AtlasAttachmentLoader loader(atlas.get());
    SkeletonJson json(&loader);
    // Bone "b", slot "s", skin "default" and attachment "r" each occur twice. The x and width
    // values differ between holders, so they can be told apart.
    std::unique_ptr<SkeletonData> data(json.readSkeletonData(R"({
        "bones":[{"name":"root"},{"name":"b","parent":"root","x":1},{"name":"b","parent":"root","x":2},{"name":"c","parent":"b"}],
        "slots":[{"name":"s","bone":"c"},{"name":"s","bone":"root"}],
        "skins":[{"name":"default","attachments":{"s":{"r":{"width":2},"other":{"path":"r"},"r":{"width":7}}}},{"name":"default"}],
        "events":{"e":{"int":1}},
        "animations":{"a":{"slots":{"s":{"alpha":[{"value":0.5}]}}}}})"));
    ASSERT_NE(data, nullptr) << json.getError();
    // Index 1 is the "b" with x = 1, as the root takes index 0. The parent of "c" must resolve to
    // it as well.
    const BoneData* first = data->getBones()[1].get();
    EXPECT_EQ(data->findBone("b"), first);
    EXPECT_EQ(data->findBone("c")->getParent(), first);
    EXPECT_EQ(data->findSlot("s"), data->getSlots()[0].get());
    EXPECT_EQ(data->findSkin("default"), data->getSkins()[0].get());
    EXPECT_EQ(data->findEvent("e")->intValue, 1);
    EXPECT_NE(data->findAnimation("a"), nullptr);
    EXPECT_EQ(data->findBone("nobody"), nullptr);
    // A repeated attachment name replaces the earlier one in its place.
    const Skin& skin = *data->findSkin("default");
    const auto& entries = skin.getAttachments(0);
    // Three entries are in the text but two remain: the second "r" takes over the first one's
    // position, ahead of "other", and brings its width of 7.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "r");
    EXPECT_EQ(entries[1].name, "other");
    EXPECT_FLOAT_EQ(static_cast<RegionAttachment*>(skin.getAttachment(0, "r"))->width, 7);
    EXPECT_EQ(skin.getAttachment(0, "missing"), nullptr);
    // A slot index past the end, here 5 with two slots, gives null like an unknown name does.
    EXPECT_EQ(skin.getAttachment(5, "r"), nullptr);
}

TEST(SkeletonJson, LinkedMeshTakesItsParentsGeometry)
{
    std::unique_ptr<Atlas> atlas(Atlas::create(readFixture("characters.atlas"), "", nullptr, false));
    AtlasAttachmentLoader loader(atlas.get());
    SkeletonJson json(&loader);
    // The linked mesh is in skin "red" and has the same name as its parent, so its "skin" field is
    // what points the lookup at the default skin.
    std::unique_ptr<SkeletonData> data(json.readSkeletonData(R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],
        "skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh","path":"mesh-skin","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],
        "vertices":[0,0,4,0,0,4]}}}},{"name":"red","attachments":{"s":{"m":{"type":"linkedmesh","path":"head","parent":"m","skin":"default"}}}}]})"));
    ASSERT_TRUE(data) << json.getError();
    auto* linked = static_cast<MeshAttachment*>(data->findSkin("red")->getAttachment(0, "m"));
    ASSERT_TRUE(linked && linked->getRTTI().isExactly(MeshAttachment::rtti));
    EXPECT_EQ(linked->getWorldVerticesLength(), 6u);
    EXPECT_EQ(linked->getTriangles().size(), 3u);
    // Index 2 is the x of vertex 1, which is 4 in the parent's list; the linked mesh has no
    // vertices of its own in the text.
    EXPECT_FLOAT_EQ(linked->getVertices()[2], 4);
    // Its own region: the head's packed image inside its 80 x 40 original.
    EXPECT_EQ(linked->getRegion(), atlas->findRegion("head"));
    // The parent's u for vertex 1 is 1, the right edge of its image. Mapped into the head's
    // region, which covers only part of the page, it has to come out different.
    EXPECT_NE(linked->getUVs()[2], 1);
}

TEST(SkeletonJson, UnknownKeysAreSkipped)
{
    // The cast gives the null pointer a type, which selects the constructor that takes an
    // attachment loader. This reader is used only for the last check, where reading must return
    // null.
    SkeletonJson json(static_cast<AttachmentLoader*>(nullptr));
    std::unique_ptr<Atlas> atlas(Atlas::create(readFixture("characters.atlas"), "", nullptr, false));
    AtlasAttachmentLoader loader(atlas.get());
    SkeletonJson reader(&loader);
    std::unique_ptr<SkeletonData> data(reader.readSkeletonData(R"({"future":{"x":[1,2]},"bones":[{"name":"root","icon":"star","visible":false}],
        "slots":[{"name":"s","bone":"root","visible":true}],
        "animations":{"a":{"bones":{"root":{"wiggle":[{"time":1}],"rotate":[{"time":2,"value":5}]}},"slots":{"s":{"sparkle":[{}]}}}}})"));
    ASSERT_TRUE(data) << reader.getError();
    // The unknown "wiggle" and "sparkle" entries produce no timelines, so the rotate key at time 2
    // alone sets the duration and is the one timeline counted below.
    EXPECT_FLOAT_EQ(data->findAnimation("a")->getDuration(), 2.0f);
    EXPECT_EQ(data->findAnimation("a")->getTimelines().size(), 1u);
    EXPECT_EQ(json.readSkeletonData("{}"), nullptr);
}

TEST(SkeletonJson, TimelinesWithoutKeysAreLeftOutAndTheAnimationStillPlays)
{
    std::unique_ptr<Atlas> atlas(Atlas::create(readFixture("characters.atlas"), "", nullptr, false));
    AtlasAttachmentLoader loader(atlas.get());
    SkeletonJson reader(&loader);
    // The draw order key appears in both spellings, and neither may produce a timeline from its
    // empty list.
    std::unique_ptr<SkeletonData> data(reader.readSkeletonData(R"({"bones":[{"name":"root"}],
        "slots":[{"name":"s","bone":"root"},{"name":"t","bone":"root"}],
        "animations":{"a":{"drawOrder":[],"draworder":[],"events":[],"bones":{"root":{"rotate":[]}}}}})"));
    ASSERT_TRUE(data) << reader.getError();
    Animation* animation = data->findAnimation("a");
    ASSERT_TRUE(animation);
    EXPECT_TRUE(animation->getTimelines().empty());
    Skeleton skeleton(*data);
    std::vector<Event*> events;
    // Loops at time 0.5 through an animation without keys, in three blend modes. Nothing may be
    // changed or fired, so the draw order still starts with "s" and the event list stays empty.
    for (MixBlend blend : {MixBlend::Setup, MixBlend::First, MixBlend::Replace})
        animation->apply(skeleton, 0, 0.5f, true, &events, 1, blend, MixDirection::In);
    EXPECT_EQ(skeleton.getDrawOrder()[0]->getData().getName(), "s");
    EXPECT_TRUE(events.empty());
}

TEST(SkeletonJson, ReadsAFileThroughTheExtensionAndReportsAMissingOne)
{
    std::unique_ptr<Atlas> atlas(Atlas::create(readFixture("characters.atlas"), "", nullptr, false));
    AtlasAttachmentLoader loader(atlas.get());
    SkeletonJson json(&loader);
    std::unique_ptr<SkeletonData> data(json.readSkeletonDataFile(fixturePath("human.json")));
    EXPECT_TRUE(data) << json.getError();
    // A file that can't be read is reported like bad JSON, with null and an error text.
    EXPECT_EQ(json.readSkeletonDataFile(fixturePath("nobody.json")), nullptr);
    EXPECT_NE(json.getError().find("cannot read skeleton file"), std::string::npos);

    // An empty file reads as a missing one.
    ax::test::TempDirectory folder;
    folder.writeFile("empty.json", "");
    EXPECT_EQ(json.readSkeletonDataFile(folder / "empty.json"), nullptr);
    EXPECT_NE(json.getError().find("cannot read skeleton file"), std::string::npos);
}

}
}
