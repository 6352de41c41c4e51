/*
 * Checks masked sprites from their mask data down to the pixels on screen. The early cases read
 * the mask rectangle and the corner coordinates of the quad; the later ones draw frames and sample
 * pixels, for a sprite on its own, inside a batch node and after leaving one. The two tables
 * describe the same quarter turns, once as texture corners and once as places on screen, so a
 * change of turning direction has to reach both.
 */
#include <gtest/gtest.h>

#include "MaskedDrawFixture.h"
#include "render/MaskedSprite.h"
#include "render/MaskedSpriteBatchNode.h"

namespace kelvor::test {
namespace {

using MaskedSpriteTest = MaskedDrawFixture;

// The zero anchor makes (x, y) the sprite's lower-left corner, so tests can add pixel offsets to
// it directly. The parent's child list keeps the sprite alive; the returned pointer is borrowed.
MaskedSprite* addSprite(ax::Node* parent, ax::Texture2D* colour, ax::Texture2D* masks, const char* mask, float x,
                        float y)
{
    MaskedSprite* sprite = MaskedSprite::create(colour, masks);
    sprite->setMaskFrameName(mask);
    sprite->setAnchorPoint(ax::Vec2(0, 0));
    sprite->setPosition(ax::Vec2(x, y));
    parent->addChild(sprite);
    return sprite;
}

bool coloured(const Pixel& p)
{
    return p[0] > 200 && p[1] < 30 && p[2] < 30;
}

bool dark(const Pixel& p)
{
    return p[0] < 30 && p[1] < 30 && p[2] < 30;
}

TEST_F(MaskedSpriteTest, TheMaskRectangleComesFromTheFrameAndAMissingFrameIsEmptyWithAWarning)
{
    MaskedSprite* sprite = MaskedSprite::create(colour, masks);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getMaskRect(), ax::Rect(0, 0, 8, 8)) << "a new sprite has the opaque mask";
    sprite->setMaskFrameName("masks/border");
    EXPECT_EQ(sprite->getMaskRect(), ax::Rect(16, 0, 8, 8));
    // Set after a valid name, so that a border rectangle left over from the step above would show.
    sprite->setMaskFrameName("masks/none");
    EXPECT_EQ(sprite->getMaskRect(), ax::Rect());
    EXPECT_TRUE(capture.contains("[MaskedSprite] No frame for masks/none"));
}

// Per quarter turn, the mask corner (l/r, t/b) that the sprite's top-left, bottom-left, top-right and
// bottom-right corners sample.
struct RotationCase {
    uint8_t turns;
    const char* corners[4];
};

// Each turn moves a corner one step along lt, lb, rb, rt and back to lt, so four turns equal none.
constexpr RotationCase kRotations[] = {
    {0, {"lt", "lb", "rt", "rb"}},
    {1, {"lb", "rb", "lt", "rt"}},
    {2, {"rb", "rt", "lb", "lt"}},
    {3, {"rt", "lt", "rb", "lb"}},
    {4, {"lt", "lb", "rt", "rb"}},
};

TEST_F(MaskedSpriteTest, MaskCoordinatesFollowTheRotationTable)
{
    // The border frame spans u 0.5 to 0.75 and v 0 to 1 of the mask texture.
    const auto expected = [](char u, char v) { return ax::Tex2F{u == 'l' ? 0.5f : 0.75f, v == 't' ? 0.0f : 1.0f}; };
    for (const RotationCase& c : kRotations) {
        MaskedSprite* sprite = addSprite(scene, colour, masks, "masks/border", 0, 0);
        sprite->setMaskRotation(c.turns);
        drawFrame();
        const MaskedQuad& quad = sprite->getMaskedQuad();
        // Same order as the columns of the table, since one index walks both.
        const MaskedVertex* corners[] = {&quad.tl, &quad.bl, &quad.tr, &quad.br};
        for (int i = 0; i < 4; ++i) {
            const ax::Tex2F want = expected(c.corners[i][0], c.corners[i][1]);
            EXPECT_FLOAT_EQ(corners[i]->maskCoord.u, want.u) << int(c.turns) << " turns, corner " << i;
            EXPECT_FLOAT_EQ(corners[i]->maskCoord.v, want.v) << int(c.turns) << " turns, corner " << i;
        }
        scene->removeChild(sprite, true);
    }
}

// The half mask is opaque on its left: each turn brings that side to another edge of the sprite.
struct TurnedHalf {
    uint8_t turns;
    int colouredX, colouredY, darkX, darkY;
};

// Offsets from the sprite's lower-left corner, y upwards. After one turn the top corners sample lb
// and lt, both on the opaque left side, so colour shows at (8, 12) and (8, 4) stays dark.
constexpr TurnedHalf kTurnedHalves[] = {
    {0, 4, 8, 12, 8},
    {1, 8, 12, 8, 4},
    {2, 12, 8, 4, 8},
    {3, 8, 4, 8, 12},
};

TEST_F(MaskedSpriteTest, ASpriteDrawnAloneShowsOnlyWhatItsTurnedMaskLetsThrough)
{
    const float origins[][2] = {{2, 2}, {34, 2}, {2, 34}, {34, 34}};
    for (int i = 0; i < 4; ++i)
        addSprite(scene, colour, masks, "masks/half", origins[i][0], origins[i][1])->setMaskRotation(kTurnedHalves[i].turns);
    drawFrame();
    for (int i = 0; i < 4; ++i) {
        const TurnedHalf& c = kTurnedHalves[i];
        const int x = int(origins[i][0]), y = int(origins[i][1]);
        EXPECT_TRUE(coloured(pixelAt(x + c.colouredX, y + c.colouredY))) << int(c.turns) << " turns, opaque side";
        EXPECT_TRUE(dark(pixelAt(x + c.darkX, y + c.darkY))) << int(c.turns) << " turns, transparent side";
    }
}

TEST_F(MaskedSpriteTest, ADetachedSpriteDrawsItselfAgainAtItsOwnPlace)
{
    MaskedSpriteBatchNode* node = MaskedSpriteBatchNode::create(colour, masks, 4);
    node->setPosition(ax::Vec2(32, 32));
    scene->addChild(node);
    MaskedSprite* sprite = addSprite(node, colour, masks, "masks/opaque", 2, 2);
    drawFrame();
    EXPECT_TRUE(coloured(pixelAt(40, 40))) << "drawn by the batch, under its transform";
    // Removal drops the parent's reference, so this one keeps the sprite alive until the scene
    // holds it.
    sprite->retain();
    node->removeChild(sprite, true);
    EXPECT_FALSE(sprite->isBatched());
    EXPECT_EQ(sprite->getBatchIndex(), -1);
    scene->addChild(sprite);
    sprite->release();
    drawFrame();
    // The position (2, 2) now counts from the scene and not from the batch at (32, 32), so the
    // sample six pixels inside the sprite moves from (40, 40) to (8, 8).
    EXPECT_TRUE(coloured(pixelAt(8, 8)));
    EXPECT_TRUE(dark(pixelAt(40, 40)));
}

class MaskedSpriteWithoutShadersTest : public MaskedDrawFixture {
protected:
    bool withShaders() const override { return false; }
};

TEST_F(MaskedSpriteWithoutShadersTest, AMissingMaskProgramDrawsNothingAndSaysSoOnce)
{
    addSprite(scene, colour, masks, "masks/opaque", 2, 2);
    MaskedSpriteBatchNode* node = MaskedSpriteBatchNode::create(colour, masks, 4);
    scene->addChild(node);
    addSprite(node, colour, masks, "masks/opaque", 30, 30);
    drawFrame();
    drawFrame();
    EXPECT_TRUE(dark(pixelAt(8, 8)));
    EXPECT_TRUE(dark(pixelAt(36, 36)));
    // Two sprites over two frames make four draws that could each report, on the lone and the
    // batched path; together they may log one line.
    int reports = 0;
    for (const std::string& line : capture.texts())
        reports += line.find("[MaskProgram]") != std::string::npos;
    EXPECT_EQ(reports, 1) << testing::PrintToString(capture.texts());
}

}
}
