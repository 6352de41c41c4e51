/*
 * Checks which dirty bits a render target raises when its attachments change, and how long it
 * retains them. Flags pile up until they are cleared, so the order of the setters and of
 * clearDirtyFlags matters to every expected value. A second test covers the defaults of the
 * depth-stencil state and its comparison of the two stencil faces.
 */
#include <gtest/gtest.h>

#include "renderer/backend/DepthStencilState.h"
#include "renderer/backend/RenderTarget.h"
#include "support/RecordingDevice.h"

namespace {

using namespace ax::backend;
using ax::test::RecordingTexture;

// Turns the flag enumeration into a plain integer so that it can be compared with or-ed bit
// values.
uint32_t dirty(const RenderTarget& target)
{
    return uint32_t(target.getDirtyFlags());
}

TEST(RenderTarget, AttachmentsMarkDirtyOnlyWhatChangedAndAreRetainedUntilReplaced)
{
    auto* color = new RecordingTexture(TextureDescriptor());
    auto* depth = new RecordingTexture(TextureDescriptor());
    RenderTarget target(false);

    target.setColorAttachment(color);
    target.setDepthAttachment(depth);
    // The colour attachment raises bit 1 and the depth attachment bit 16.
    EXPECT_EQ(dirty(target), 1u | 16u);
    EXPECT_EQ(color->getReferenceCount(), 2u);
    target.clearDirtyFlags();

    // The same textures again change nothing.
    target.setColorAttachment(color);
    target.setDepthAttachment(depth);
    target.setStencilAttachment(nullptr);
    EXPECT_EQ(dirty(target), 0u);
    EXPECT_EQ(color->getReferenceCount(), 2u);

    // A new depth texture alone dirties the depth bit only; the old one is let go.
    auto* otherDepth = new RecordingTexture(TextureDescriptor());
    target.setDepthAttachment(otherDepth);
    EXPECT_EQ(dirty(target), 16u);
    EXPECT_EQ(depth->getReferenceCount(), 1u);
    EXPECT_EQ(target.getDepthAttachment().texture, otherDepth);

    target.setColorAttachment(nullptr);
    EXPECT_EQ(color->getReferenceCount(), 1u);
    // The flags were not cleared after the depth change, so bit 16 is still set beside the new
    // colour bit.
    EXPECT_EQ(dirty(target), 1u | 16u);

    color->release();
    depth->release();
    // The target still holds this texture, so only the test's own reference goes here.
    otherDepth->release();
}

TEST(RenderTarget, DefaultDepthStencilStateTestsAndWritesWithBothFacesAlike)
{
    DepthStencilState state;
    EXPECT_EQ(state.getDepthStencilInfo().depthCompareFunction, CompareFunction::LESS);
    EXPECT_EQ(state.getDepthStencilInfo().flags, DepthStencilFlags::ALL);
    EXPECT_EQ(state.getDepthStencilInfo().frontFaceStencil.stencilCompareFunction, CompareFunction::ALWAYS);

    DepthStencilDescriptor descriptor;
    // Changing the mask of one face is enough to make the faces differ; setting the same mask on
    // the other makes them equal again.
    descriptor.frontFaceStencil.writeMask = 0xFF;
    state.update(descriptor);
    EXPECT_FALSE(state.isBackFrontStencilEqual());
    descriptor.backFaceStencil.writeMask = 0xFF;
    state.update(descriptor);
    EXPECT_TRUE(state.isBackFrontStencilEqual());
}

}
