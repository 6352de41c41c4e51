/*
 * Checks the byte buffer ax::Data: copying, resizing, moving, and handing its block over or taking
 * one in. Many tests compare block addresses as well as contents, because these show whether an
 * operation copied, reused or passed on the memory. Blocks cross the class boundary as malloc
 * memory, released with free.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/Data.h"

#if defined(__SANITIZE_ADDRESS__)
// Lets the failure path of a refused allocation run under AddressSanitizer instead of aborting.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace {

ax::Data dataOf(std::string_view text)
{
    ax::Data data;
    data.copy(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()));
    return data;
}

// Takes the length from getSize, so the block needs no terminating zero.
std::string textOf(const ax::Data& data)
{
    return {reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize())};
}

// Uses malloc because the block is handed to adoptBuffer, and Data's blocks are of the kind that
// free releases.
uint8_t* mallocCopy(std::string_view text)
{
    auto* block = static_cast<uint8_t*>(std::malloc(text.size()));
    std::memcpy(block, text.data(), text.size());
    return block;
}

}

TEST(Data, DefaultConstructedIsNullWithNoBlock)
{
    ax::Data data;
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(data.getBytes(), nullptr);
    EXPECT_EQ(data.getSize(), 0);
}

TEST(Data, CopyReplacesContentsAndReturnsTheNewSize)
{
    ax::Data data = dataOf("first contents");
    const std::string second = "second";
    EXPECT_EQ(data.copy(reinterpret_cast<const uint8_t*>(second.data()), 6), 6);
    EXPECT_EQ(textOf(data), "second");
}

TEST(Data, CopyOfNothingOrOfItsOwnBlockChangesNothing)
{
    ax::Data data = dataOf("abc");
    const uint8_t* block = data.getBytes();
    // A size of zero or less is no request to clear: the call returns the size still held, 3.
    EXPECT_EQ(data.copy(block, 0), 3);
    EXPECT_EQ(data.copy(block, -4), 3);
    EXPECT_EQ(data.copy(block, 3), 3);
    EXPECT_EQ(data.getBytes(), block);
    EXPECT_EQ(textOf(data), "abc");
}

TEST(Data, CopyFromInsideItsOwnBlockMovesTheOverlappingBytes)
{
    ax::Data data = dataOf("0123456789");
    // Bytes 2 to 7 move to 0 to 5, so source and target overlap. Freeing the old block before
    // reading, or copying as if the ranges were apart, could lose the contents.
    EXPECT_EQ(data.copy(data.getBytes() + 2, 6), 6);
    EXPECT_EQ(textOf(data), "234567");
}

TEST(Data, CopyFromInsideItsOwnBlockPastItsEndIsRefused)
{
    ax::Data data = dataOf("0123456789");
    // Bytes 8 to 12 would run past the end at 10, so nothing is copied and the old size of 10 is
    // returned.
    EXPECT_EQ(data.copy(data.getBytes() + 8, 5), 10);
    EXPECT_EQ(textOf(data), "0123456789");
}

TEST(Data, SizeZeroWithABlockStillCountsAsNull)
{
    ax::Data data = dataOf("abc");
    data.resize(0);
    EXPECT_NE(data.getBytes(), nullptr);
    // Null depends on the size too, so a buffer that still has a block can be null.
    EXPECT_TRUE(data.isNull());
}

TEST(Data, ResizeGrowsKeepingTheBytesAndShrinksKeepingTheBlock)
{
    ax::Data data = dataOf("abc");
    // Growing may move the block, so the test goes on with the returned pointer. Shrinking must
    // return that same address.
    uint8_t* grown = data.resize(1000);
    EXPECT_EQ(data.getSize(), 1000);
    EXPECT_EQ(std::string_view(reinterpret_cast<char*>(grown), 3), "abc");
    uint8_t* shrunk = data.resize(2);
    EXPECT_EQ(shrunk, grown);
    EXPECT_EQ(textOf(data), "ab");
    // A negative size counts as zero.
    data.resize(-5);
    EXPECT_EQ(data.getSize(), 0);
}

TEST(Data, ResizeTheHeapRefusesThrowsAndLeavesTheContents)
{
    ax::Data data = dataOf("abc");
    // No heap can supply this size; the old block must survive the failed attempt, so that the
    // contents can still be read.
    EXPECT_THROW(data.resize(INT64_MAX), std::bad_alloc);
    EXPECT_EQ(textOf(data), "abc");
}

TEST(Data, CopyConstructionDuplicatesAndEmptyStaysEmpty)
{
    const ax::Data original = dataOf("payload");
    ax::Data copied(original);
    EXPECT_NE(copied.getBytes(), original.getBytes());
    EXPECT_EQ(textOf(copied), "payload");

    // Has a block but no bytes; its copy gets no block at all.
    ax::Data hollow = dataOf("x");
    hollow.resize(0);
    ax::Data fromHollow(hollow);
    EXPECT_EQ(fromHollow.getBytes(), nullptr);
}

TEST(Data, CopyAssignmentDuplicates)
{
    const ax::Data original = dataOf("payload");
    ax::Data target = dataOf("old");
    target = original;
    EXPECT_EQ(textOf(target), "payload");
    EXPECT_EQ(textOf(original), "payload");
}

TEST(Data, MoveConstructionEmptiesTheSource)
{
    ax::Data source = dataOf("moved");
    const uint8_t* block = source.getBytes();
    ax::Data target(std::move(source));
    EXPECT_EQ(target.getBytes(), block);
    EXPECT_EQ(textOf(target), "moved");
    EXPECT_EQ(source.getBytes(), nullptr);
    EXPECT_TRUE(source.isNull());
}

TEST(Data, MoveAssignmentSwapsAndTheSourceFreesTheOldBlockWhenItDies)
{
    ax::Data target = dataOf("old");
    {
        ax::Data source = dataOf("new");
        target = std::move(source);
        // The assignment exchanged the blocks, so the old contents now belong to source and go
        // when this scope ends. The check after it shows that target does not depend on them.
        EXPECT_EQ(textOf(source), "old");
    }
    EXPECT_EQ(textOf(target), "new");
    // Moving through the alias assigns the buffer to itself, which must not empty it.
    ax::Data& alias = target;
    target = std::move(alias);
    EXPECT_EQ(textOf(target), "new");
}

TEST(Data, TakeBufferHandsOverTheBlockAndItsSize)
{
    ax::Data data = dataOf("owned");
    const uint8_t* block = data.getBytes();
    int64_t size = 0;
    uint8_t* taken = data.takeBuffer(&size);
    EXPECT_EQ(taken, block);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(data.getBytes(), nullptr);
    EXPECT_TRUE(data.isNull());
    // After the handover the caller has to free the block, as data no longer holds it.
    std::free(taken);
    // The size argument may be left out. The temporary gave its block away, so its destructor does
    // not free it again.
    std::free(dataOf("xy").takeBuffer());
}

TEST(Data, AdoptBufferTakesTheBlockWithoutCopying)
{
    ax::Data data;
    uint8_t* block = mallocCopy("adopted");
    // The size comes from the caller and has to match the block, here the 7 characters of adopted.
    data.adoptBuffer(block, 7);
    EXPECT_EQ(data.getBytes(), block);
    EXPECT_EQ(textOf(data), "adopted");
    data.adoptBuffer(mallocCopy("again"), 5);
    EXPECT_EQ(textOf(data), "again");
}
