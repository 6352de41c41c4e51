/*
 * Checks the extra parts drawn with certain front blocks: picture frames, clock hands and gears,
 * machine parts, crests and sign texts. A test lays out one block, where needed changes its
 * metadata or the zone's status and redraws it, then inspects the nodes attached to it. Sprites
 * are told apart by their local z order, which makes those z values part of what is tested. Labels
 * and sign borders are kept apart from the sprites, in the block's extra nodes.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "AtlasZoneHarness.h"
#include "2d/sprites/Sprite.h"
#include "gui/MultiLabel.h"
#include "render/MaskedSprite.h"
#include "render/WorldLayerRenderer.h"
#include "render/WorldRenderer.h"
#include "world/BaseBlock.h"
#include "world/GameConfig.h"
#include "world/WorldZone.h"

namespace kelvor::test {
namespace {

constexpr uint8_t kClay = 6;
// Must equal the code written out in the JSON of the painting test, which registers the item that
// this number then places. The four codes below are placed without being registered here, so they
// rely on the configuration the harness loads.
constexpr uint16_t kPainting = 797;
constexpr uint16_t kGiantClock = 761;
constexpr uint16_t kWinepress = 880;
constexpr uint16_t kCounterSign = 399;
constexpr uint16_t kMechanicalLetters = 919;

class BlockDecorationsTest : public AtlasZoneHarness {
protected:
    std::vector<FrameSpec> extraFrames() const override
    {
        // Lies to the right of the painting frames in the same atlas: the distress frame ends at x
        // 320 and this one starts at 400.
        return {{"test/frame-side", "front-1+hd2.png", ax::Rect(400, 0, 160, 20)}};
    }

    // Every sprite attached to the block, whichever layer renderer drew it.
    std::vector<MaskedSprite*> allSprites(const BaseBlock* cell) const
    {
        std::vector<MaskedSprite*> found;
        for (ax::Node* node : cell->getSprites())
            if (auto* sprite = dynamic_cast<MaskedSprite*>(node))
                found.push_back(sprite);
        return found;
    }

    // Picks out one part of a decoration by its depth, for instance 10 for the sides of a
    // painting's frame and 9 for its distress overlay. The same z can mean another part on another
    // block, such as the hour hand on the giant clock.
    std::vector<MaskedSprite*> withZ(const BaseBlock* cell, int32_t z) const
    {
        std::vector<MaskedSprite*> found;
        for (MaskedSprite* sprite : allSprites(cell))
            if (sprite->getLocalZOrder() == z)
                found.push_back(sprite);
        return found;
    }

    // layOut has already drawn the block once, so a test that changes metadata or status
    // afterwards queues it again here and drains the queue before looking at the result.
    void redraw(int32_t x, int32_t y)
    {
        renderer()->queueBlockRender(block(x, y));
        drawQueued();
    }

    // The extra nodes also hold sign borders, which the cast filters out;
    // SignTextsFollowTheirStyleColourAndCounter counts those as the remainder.
    std::vector<MultiLabel*> labelsOf(const BaseBlock* cell) const
    {
        std::vector<MultiLabel*> found;
        for (ax::Node* node : cell->getExtraNodes())
            if (auto* label = dynamic_cast<MultiLabel*>(node))
                found.push_back(label);
        return found;
    }
};

TEST_F(BlockDecorationsTest, APaintingGetsItsFrameSidesAndATurnedDistressOverlay)
{
    // Registered before layOut, so that the definition with its frame sprites is in place when the
    // block is first drawn.
    addItem("furniture/painting", R"({"code": 797, "layer": "front", "size": [2, 2], "special_placement": "framed",
        "sprites": [{"frames": "test/frame-side"}, {"frames": "test/frame-side"}, {"frames": "test/frame-side"},
                    {"frames": "test/frame-side"}, {"frames": "test/frame-side"}]})");
    layOut({{{2, 3}, words(kClay, 0, kPainting)}});
    const std::vector<MaskedSprite*> sides = withZ(block(2, 3), 10);
    ASSERT_EQ(sides.size(), 4u);
    std::vector<float> turns;
    for (const MaskedSprite* side : sides)
        turns.push_back(side->getRotation());
    // Sorted because only the set of turns matters, one side for each quarter, and not the order
    // in which the sides were attached.
    std::sort(turns.begin(), turns.end());
    EXPECT_EQ(turns, (std::vector<float>{0.0f, 90.0f, 180.0f, 270.0f}));

    const std::vector<MaskedSprite*> distress = withZ(block(2, 3), 9);
    ASSERT_EQ(distress.size(), 1u);
    // (2 + 3) mod 4 quarter turns, 150 + (2 + 3) mod 3.
    EXPECT_FLOAT_EQ(distress[0]->getRotation(), 90.0f);
    EXPECT_EQ(distress[0]->getOpacity(), 152);
    // The painting's own sprite is scaled into its frame.
    ASSERT_EQ(withZ(block(2, 3), 3).size(), 1u);
    // At this scale the 160-point painting frame measures 140 points.
    EXPECT_FLOAT_EQ(withZ(block(2, 3), 3)[0]->getScale(), 0.875f);
}

TEST_F(BlockDecorationsTest, ClockHandsShowTheZonesTimeAndTurnOnTheirOwn)
{
    layOut({{{10, 10}, words(kClay, 0, kGiantClock)}});
    // The first number sets the time of day in ten-thousandths, so 3000 reads as 0.3 of a day.
    zone->updateStatus(ax::ValueMap{{"w", ax::Value(ax::ValueVector{ax::Value(3000), ax::Value(0), ax::Value(0),
                                              ax::Value(0), ax::Value(0), ax::Value(0)})}});
    fillVisibleChunks();
    frame();
    ASSERT_FLOAT_EQ(zone->getTimeOfDay(), 0.3f);
    // The clock was first drawn before the status arrived, so it is drawn again now that the time
    // reads 0.3.
    redraw(10, 10);

    const std::vector<MaskedSprite*> hour = withZ(block(10, 10), 10);
    const std::vector<MaskedSprite*> minute = withZ(block(10, 10), 9);
    ASSERT_EQ(hour.size(), 1u);
    ASSERT_EQ(minute.size(), 1u);
    // 0.3 of a day is 7.2 hours, and at 30 degrees an hour the hour hand stands at 216.
    EXPECT_NEAR(hour[0]->getRotation(), 216.0f, 0.01f);
    // The 0.2 left over from 7.2 hours is a fifth of a turn, 72 degrees. A whole day is 8640
    // degrees for this hand against 720 for the other, so float rounding weighs more and the
    // tolerance is wider.
    EXPECT_NEAR(minute[0]->getRotation(), 72.0f, 0.05f);
    for (const MaskedSprite* hand : {hour[0], minute[0]}) {
        EXPECT_EQ(hand->getTag(), WorldLayerRenderer::kActionTag);
        EXPECT_EQ(hand->getNumberOfRunningActions(), 1u);
        // The hand turns about a point a tenth of the way up: 6 points from the bottom of the
        // 60-point minute hand and 4 from that of the 40-point hour hand.
        EXPECT_FLOAT_EQ(hand->getAnchorPoint().y, 0.1f);
    }
    // The giant clock's two gears turn under its front.
    const std::vector<MaskedSprite*> gears = withZ(block(10, 10), 5);
    ASSERT_EQ(gears.size(), 2u);
    EXPECT_EQ(gears[0]->getNumberOfRunningActions() + gears[1]->getNumberOfRunningActions(), 2u);
    // The front's z of 6 lies above the gears' 5, so it is drawn over them.
    EXPECT_EQ(withZ(block(10, 10), 6).size(), 1u);

    // Redrawn, the hands come back from the pool with their motion stopped and then restarted once.
    redraw(10, 10);
    EXPECT_EQ(withZ(block(10, 10), 10).at(0)->getNumberOfRunningActions(), 1u);
}

TEST_F(BlockDecorationsTest, AWinepressShowsTheZonesPartsAndTurnsThemOnlyWhileRunning)
{
    // The codes are given out of order on purpose to exercise the sorting: 886 comes first and
    // gets z 8, 887 gets z 7, and 12345 would be next at 6 if it named an item. The status is set
    // before layOut, so the first draw already has the parts.
    zone->updateStatus(ax::ValueMap{{"machines",
        ax::Value(ax::ValueMap{{"p", ax::Value(ax::ValueVector{ax::Value(887), ax::Value(12345), ax::Value(886)})}})}});
    // Laying the block out again rewrites its front word, 880 for mod 0 and 66416 for mod 1, and
    // only the second may have running actions.
    for (const uint8_t mod : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(testing::Message() << "front mod " << int(mod));
        layOut({{{10, 10}, words(kClay, 0, kWinepress, 0, 0, mod)}});
        // Sorted part codes 886, 887; 12345 names no item and takes no z.
        const std::vector<MaskedSprite*> gear = withZ(block(10, 10), 8);
        const std::vector<MaskedSprite*> wheel = withZ(block(10, 10), 7);
        ASSERT_EQ(gear.size(), 1u);
        ASSERT_EQ(wheel.size(), 1u);
        EXPECT_TRUE(withZ(block(10, 10), 6).empty());
        EXPECT_EQ(gear[0]->getNumberOfRunningActions(), mod ? 1u : 0u);
        EXPECT_EQ(wheel[0]->getNumberOfRunningActions(), mod ? 1u : 0u);
    }
}

TEST_F(BlockDecorationsTest, CrestCornersTakeThePlayersColoursAndWhiteWhereNoneIsSet)
{
    addItem("signs/crest", R"({"code": 3101, "layer": "front", "special_placement": "crest"})");
    // Looked up after addItem has registered the code, since setMetaBlock takes the item along
    // with the data.
    Item* crest = config->getItem(3101);
    layOut({{{10, 10}, words(kClay, 0, 3101)}});
    // Only one corner colour is supplied, which is why one corner turns red and three stay white.
    // The crest symbol is named by its frame and carries a colour of its own.
    zone->setMetaBlock(10, 10, crest,
        ax::ValueMap{{"c2", ax::Value("ff0000")}, {"s", ax::Value("signs/crests/lion")}, {"sc", ax::Value("00ff00")}});
    redraw(10, 10);
    const std::vector<MaskedSprite*> corners = withZ(block(10, 10), 10);
    ASSERT_EQ(corners.size(), 4u);
    int white = 0;
    int red = 0;
    for (const MaskedSprite* corner : corners) {
        // Each comparison adds 0 or 1, so the totals do not depend on the order of the corners.
        white += corner->getColor() == ax::Color3B::WHITE;
        red += corner->getColor() == ax::Color3B(255, 0, 0);
        EXPECT_FLOAT_EQ(corner->getScale(), 1.1f);
        EXPECT_FLOAT_EQ(corner->getPosition().y, WorldZone::blockToPoint(10, 10).y + 60.0f);
    }
    EXPECT_EQ(white, 3);
    EXPECT_EQ(red, 1);
    ASSERT_EQ(withZ(block(10, 10), 12).size(), 1u);
    EXPECT_EQ(withZ(block(10, 10), 12)[0]->getColor(), ax::Color3B(0, 255, 0));
    EXPECT_EQ(withZ(block(10, 10), 11).size(), 1u);
}

TEST_F(BlockDecorationsTest, SignTextsFollowTheirStyleColourAndCounter)
{
    // texts must be listed in sorted order, because the labels are sorted before the comparison:
    // "-12" comes before "Score" and "Hi" before "There".
    struct Case {
        const char* what;
        uint16_t code;
        const char* colour;
        ax::ValueMap data;
        std::vector<std::string> texts;
        size_t borders;
        ax::Color3B textColour;
    };
    // The counter adds a label of its own beside the text. Text stored under a key the sign does
    // not read leaves no label and no borders, and a yellow sign writes in the default dark colour
    // where a red one writes in red.
    const Case cases[] = {
        {"counter", kCounterSign, "", {{"t", ax::Value("Score")}, {"vc", ax::Value(-12)}}, {"-12", "Score"}, 0,
            ax::Color3B(10, 10, 10)},
        {"mechanical letters", kMechanicalLetters, "", {{"t", ax::Value("AB")}}, {"AB"}, 2, ax::Color3B(10, 10, 10)},
        {"no text", kMechanicalLetters, "", {{"x", ax::Value("AB")}}, {}, 0, ax::Color3B(10, 10, 10)},
        {"yellow sign writes dark", 3102, "ffff00", {{"t", ax::Value("Hi")}}, {"Hi"}, 0, ax::Color3B(10, 10, 10)},
        {"red sign writes red", 3102, "ff0000", {{"t", ax::Value("Hi")}, {"t2", ax::Value("There")}}, {"Hi", "There"},
            0, ax::Color3B(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Registered anew for each coloured case, before layOut, so that the block is drawn with
        // that case's colour.
        if (c.code == 3102)
            addItem("signs/coloured", std::string(R"({"code": 3102, "layer": "front", "sprite": "signs/counter",
                "use": {"sign": {}}, "color": ")") + c.colour + "\"}");
        layOut({{{10, 10}, words(kClay, 0, c.code)}});
        zone->setMetaBlock(10, 10, config->getItem(c.code), c.data);
        redraw(10, 10);
        std::vector<std::string> texts;
        for (const MultiLabel* label : labelsOf(block(10, 10))) {
            texts.push_back(label->getSourceText());
            // Labels are children of the layer renderer itself, not of its batch node, and their
            // user data names that renderer just as a sprite's does.
            EXPECT_EQ(label->getUserData(), layer("signs"));
            EXPECT_EQ(label->getParent(), layer("signs"));
            // The counter's value has a fixed colour, whatever the colour of the sign's text.
            if (label->getSourceText() == "-12")
                EXPECT_EQ(label->getColor(), ax::Color3B(255, 221, 10));
            else
                EXPECT_EQ(label->getColor(), c.textColour);
        }
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, c.texts);
        // What is left of the extra nodes once the labels are taken away: the mechanical letters
        // have three nodes, one label and two borders.
        const size_t borders = block(10, 10)->getExtraNodes().size() - texts.size();
        EXPECT_EQ(borders, c.borders);
    }
}

TEST_F(BlockDecorationsTest, SignsFromOtherPlayersAreCutToTheCapOnACharacterBoundary)
{
    layOut({{{10, 10}, words(kClay, 0, kMechanicalLetters)}});
    std::string text;
    // Each pass adds one character of two UTF-8 bytes, ending at exactly 10000 bytes. The test
    // reaches the cap only while kMaxSignText is below that.
    while (text.size() < 10000)
        text += "\xc3\xa9";
    zone->setMetaBlock(10, 10, config->getItem(kMechanicalLetters), ax::ValueMap{{"t", ax::Value(text)}});
    redraw(10, 10);
    const std::vector<MultiLabel*> labels = labelsOf(block(10, 10));
    ASSERT_EQ(labels.size(), 1u);
    const std::string& shown = labels[0]->getSourceText();
    EXPECT_LE(shown.size(), WorldLayerRenderer::kMaxSignText);
    // An odd length would mean that the last two-byte character was cut in half.
    EXPECT_EQ(shown.size() % 2, 0u);
    EXPECT_EQ(shown, text.substr(0, shown.size()));
}

TEST_F(BlockDecorationsTest, ExtrasLeaveWithTheirBlock)
{
    layOut({{{10, 10}, words(kClay, 0, kMechanicalLetters)}});
    zone->setMetaBlock(10, 10, config->getItem(kMechanicalLetters), ax::ValueMap{{"t", ax::Value("AB")}});
    redraw(10, 10);
    // One label and its two borders.
    ASSERT_EQ(block(10, 10)->getExtraNodes().size(), 3u);
    // Counted after the redraw and before the detach, so the difference is this block's nodes
    // alone. A drop of three shows that the borders hang on the signs layer just as the label
    // does.
    const size_t signChildren = layer("signs")->getChildrenCount();
    block(10, 10)->detach();
    EXPECT_TRUE(block(10, 10)->getExtraNodes().empty());
    EXPECT_EQ(layer("signs")->getChildrenCount(), signChildren - 3);
}

}
}
