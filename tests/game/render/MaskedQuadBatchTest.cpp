/*
 * Exercises the quad storage of a masked batch and the index array that masked quad commands
 * share, without a window or a GL context of its own. The batch tests start from an empty batch of
 * capacity four and follow its count, slot contents and dirty flag through inserts, updates,
 * removals and resizes. The command test follows the static index array from the first live
 * command to the last, so it needs a start with no command alive.
 */
#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "render/MaskedQuadBatch.h"
#include "render/MaskedQuadCommand.h"
#include "support/LogCapture.h"

namespace kelvor::test {
namespace {

// Only the top left x is set and the rest stays zero, so one number tells quads apart and
// quadAt(0) is an all-zero quad.
MaskedQuad quadAt(float x)
{
    MaskedQuad quad{};
    quad.tl.position.x = x;
    return quad;
}

class MaskedQuadBatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        batch = MaskedQuadBatch::create(4);
        ASSERT_NE(batch, nullptr);
        batch->retain();
    }
    void TearDown() override
    {
        batch->release();
        // No frame loop runs here to empty the pool, so objects created by a test are let go by
        // hand.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    MaskedQuadBatch* batch = nullptr;
};

TEST_F(MaskedQuadBatchTest, InsertedSlotsShiftLaterQuadsAndRemovalsCloseTheGap)
{
    batch->updateQuad(0, quadAt(1));
    batch->updateQuad(1, quadAt(2));
    // Slots 1, 2 become 1, 9, 2 once the opened slot is written, and removing the first leaves 9,
    // 2.
    ASSERT_TRUE(batch->insertQuad(1));
    batch->updateQuad(1, quadAt(9));
    EXPECT_EQ(batch->getCount(), 3);
    EXPECT_EQ(batch->getQuads()[2].tl.position.x, 2);
    batch->removeQuadAtIndex(0);
    EXPECT_EQ(batch->getCount(), 2);
    EXPECT_EQ(batch->getQuads()[0].tl.position.x, 9);
    EXPECT_EQ(batch->getQuads()[1].tl.position.x, 2);
}

TEST_F(MaskedQuadBatchTest, OnlyAQuadThatDiffersFromItsSlotMakesTheBatchDirty)
{
    batch->updateQuad(0, quadAt(1));
    batch->updateQuad(1, quadAt(0));
    batch->setDirty(false);
    batch->updateQuad(0, quadAt(1));
    batch->updateQuad(1, quadAt(0));
    EXPECT_FALSE(batch->isDirty()) << "the same quads again";
    batch->updateQuad(1, quadAt(2));
    EXPECT_TRUE(batch->isDirty());
    EXPECT_EQ(batch->getQuads()[1].tl.position.x, 2);
    batch->setDirty(false);
    // Comparing contents alone could miss this one, since an unused slot may already be all zero;
    // the count going from 2 to 3 must mark the batch too.
    batch->updateQuad(2, quadAt(0));
    EXPECT_EQ(batch->getCount(), 3) << "a zero quad past the count still counts";
    EXPECT_TRUE(batch->isDirty());
}

TEST_F(MaskedQuadBatchTest, AFullBatchOrAnIndexOutsideItRefusesTheQuad)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(batch->insertQuad(i));
    EXPECT_FALSE(batch->insertQuad(4)) << "no slot beyond the capacity";
    EXPECT_FALSE(batch->updateQuad(4, quadAt(1)));
    EXPECT_FALSE(batch->updateQuad(-1, quadAt(1)));
    // An index past the count is ignored and leaves all four quads.
    batch->removeQuadAtIndex(7);
    EXPECT_EQ(batch->getCount(), 4);
}

TEST_F(MaskedQuadBatchTest, GrowingZeroFillsTheNewSlotsAndShrinkingCutsTheCount)
{
    batch->updateQuad(3, quadAt(5));
    ASSERT_TRUE(batch->resizeCapacity(8));
    EXPECT_EQ(batch->getQuads()[3].tl.position.x, 5);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(batch->getQuads()[i].tl.position.x, 0);
    ASSERT_TRUE(batch->resizeCapacity(2));
    EXPECT_EQ(batch->getCount(), 2);
    // The flag is cleared first so that only removeAllQuads can have set it again.
    batch->setDirty(false);
    batch->removeAllQuads();
    EXPECT_EQ(batch->getCount(), 0);
    EXPECT_TRUE(batch->isDirty());
}

TEST_F(MaskedQuadBatchTest, StorageThatCannotBeHadKeepsTheBatchAsItWasAndSaysSo)
{
    ax::test::LogCapture capture;
    batch->updateQuad(1, quadAt(3));
    // Four vertices with a 12-byte position each make at least 48 bytes a quad, so 2^60 quads need
    // more bytes than 64 bits can count.
    EXPECT_FALSE(batch->resizeCapacity(int64_t(1) << 60));
    EXPECT_TRUE(capture.contains("[MaskedQuadBatch] Allocation for 1152921504606846976 capacity failed"));
    EXPECT_EQ(batch->getCapacity(), 4);
    EXPECT_EQ(batch->getCount(), 2);
    EXPECT_EQ(batch->getQuads()[1].tl.position.x, 3);
}

TEST(MaskedQuadCommand, SharedIndicesStartAt2560GrowByAQuarterStopAt131072AndGoWithTheLastCommand)
{
    ASSERT_EQ(MaskedQuadCommand::getLiveCommands(), 0);
    ax::test::LogCapture capture;
    {
        MaskedQuadCommand command;
        EXPECT_EQ(MaskedQuadCommand::getSharedIndexCapacity(), -1);
        MaskedQuadCommand::reserveSharedIndices(6);
        EXPECT_EQ(MaskedQuadCommand::getSharedIndexCapacity(), 2560);
        MaskedQuadCommand::reserveSharedIndices(2560);
        EXPECT_EQ(MaskedQuadCommand::getSharedIndexCapacity(), 2560) << "enough room keeps the array";
        MaskedQuadCommand::reserveSharedIndices(3000);
        // 3000 × 5 / 4 = 3750.
        EXPECT_EQ(MaskedQuadCommand::getSharedIndexCapacity(), 3750);
        const uint16_t* indices = MaskedQuadCommand::getSharedIndices();
        // Quad 500 owns vertices 2000 to 2003, and its two triangles share the edge between 2001
        // and 2002.
        const uint16_t expected[] = {2000, 2001, 2002, 2003, 2002, 2001};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(indices[6 * 500 + i], expected[i]) << "quad 500, index " << i;
        EXPECT_TRUE(capture.empty());
        MaskedQuadCommand::reserveSharedIndices(200000);
        EXPECT_EQ(MaskedQuadCommand::getSharedIndexCapacity(), 131072);
        EXPECT_TRUE(capture.contains("[MaskedQuadCommand] Cannot increase index capacity any further!"));
        {
            // The inner command's end must not free the array while the outer one lives.
            MaskedQuadCommand second;
            EXPECT_EQ(MaskedQuadCommand::getLiveCommands(), 2);
        }
        EXPECT_EQ(MaskedQuadCommand::getSharedIndexCapacity(), 131072) << "one command still draws with them";
    }
    EXPECT_EQ(MaskedQuadCommand::getSharedIndexCapacity(), -1);
    EXPECT_EQ(MaskedQuadCommand::getSharedIndices(), nullptr);
}

}
}
