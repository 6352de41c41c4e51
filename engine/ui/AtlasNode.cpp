/*
 * Draws a batch of textured quads from one atlas with a single quad command. Initialisation builds
 * the atlas, then derives the blend mode and the grid of cells from its texture; later setters
 * keep these in step when the texture or the unit of size changes. Drawing uploads the projection
 * matrix and submits as many quads as are both requested and available. Most methods reach the
 * texture through the atlas, so initialisation has to succeed before they have an effect.
 */
#include "ui/AtlasNode.h"

#include <algorithm>

#include "base/Director.h"
#include "base/Log.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"
#include "ui/LabelProtocol.h"

namespace ax {

// Gives up the reference taken when initWithTexture created the atlas.
AtlasNode::~AtlasNode()
{
    if (textureAtlas)
        textureAtlas->release();
}

bool AtlasNode::initWithTexture(Texture2D* texture, int32_t newItemWidth, int32_t newItemHeight, int32_t capacity)
{
    if (!texture) {
        logWarn("{}[AtlasNode] No texture\n");
        return false;
    }
    // A cell of no size would divide the grid by zero.
    if (newItemWidth <= 0 || newItemHeight <= 0) {
        logWarn("{}[AtlasNode] Item size {}x{} is not positive\n", newItemWidth, newItemHeight);
        return false;
    }
    itemWidth = newItemWidth;
    itemHeight = newItemHeight;
    opacityModifyRGB = true;
    blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

    auto* atlas = new TextureAtlas();
    // A negative capacity is treated as zero.
    if (!atlas->initWithTexture(texture, size_t(std::max(capacity, 0)))) {
        logWarn("{}[AtlasNode] No room for {} quads\n", capacity);
        atlas->release();
        return false;
    }
    // The former atlas is released only once the new one is ready, so a failed call keeps it.
    if (textureAtlas)
        textureAtlas->release();
    // Must come before the calls below: updateBlendFunc and calculateMaxItems read the texture
    // through this member without a null check.
    textureAtlas = atlas;
    setProgramStateForTexture(int32_t(backend::ProgramType::POSITION_TEXTURE_COLOR), texture);
    updateBlendFunc();
    calculateMaxItems();
    quadsToDraw = capacity;
    return true;
}

// Counts whole cells only, since the casts drop the fraction: a width of 100 with 32-wide items
// gives 3 per row. Needs a texture.
void AtlasNode::calculateMaxItems()
{
    const Texture2D* texture = getTexture();
    const Size size = ignoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    itemsPerColumn = int32_t(size.height / float(itemHeight));
    itemsPerRow = int32_t(size.width / float(itemWidth));
}

// The blend mode and the colour handling must agree with how the texture's pixels are stored, so
// both follow its premultiplied flag.
void AtlasNode::updateBlendFunc()
{
    const bool premultiplied = getTexture()->hasPremultipliedAlpha();
    blendFunc = premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setColorPremultiplied(premultiplied);
}

void AtlasNode::setSizesInPixels(bool inPixels)
{
    if (inPixels == ignoreContentScaleFactor)
        return;
    // Kept even before initialisation; calculateMaxItems reads it once there is an atlas.
    ignoreContentScaleFactor = inPixels;
    if (!textureAtlas)
        return;
    calculateMaxItems();
    updateAtlasQuads();
    // Only a node that is also a label has a string to measure: 5 characters of one byte at an
    // item width of 16 make 80.
    if (const auto* label = dynamic_cast<const LabelProtocol*>(this))
        setContentSize(Size(float(itemWidth) * float(label->getString().size()), float(itemHeight)));
}

Texture2D* AtlasNode::getTexture() const
{
    return textureAtlas ? textureAtlas->getTexture() : nullptr;
}

void AtlasNode::setTexture(Texture2D* texture)
{
    if (!textureAtlas || !texture)
        return;
    textureAtlas->setTexture(texture);
    updateProgramStateTexture(texture);
    updateBlendFunc();
}

void AtlasNode::setColorPremultiplied(bool premultiplied)
{
    // Skips the colour update when nothing changes.
    if (opacityModifyRGB == premultiplied)
        return;
    opacityModifyRGB = premultiplied;
    updateColor();
}

bool AtlasNode::setProgramState(backend::ProgramState* state, bool handOver)
{
    if (!Node::setProgramState(state, handOver))
        return false;
    quadCommand.getPipelineDescriptor().programState = state;
    // The location belongs to the given program, so it is looked up again with each new state.
    mvpMatrixLocation = state->getUniformLocation("u_MVPMatrix");
    updateProgramStateTexture(getTexture());
    return true;
}

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!textureAtlas || textureAtlas->getTotalQuads() == 0 || !getProgramState())
        return;
    const Mat4& projection = getDirector()->getMatrix(Director::MatrixStackType::PROJECTION);
    getProgramState()->setUniform(mvpMatrixLocation, projection.m, sizeof(projection.m));
    // quadsToDraw is signed and may be negative or beyond the atlas: with a capacity of 10, 15
    // becomes 10 and -1 becomes 0. Comparing in 64 bits avoids mixing signed and unsigned values.
    const size_t count = size_t(std::clamp<int64_t>(quadsToDraw, 0, int64_t(textureAtlas->getCapacity())));
    if (count == 0)
        return;
    // The node's transform goes in with the command; the uniform set above holds the projection
    // alone.
    quadCommand.init(getGlobalZOrder(), textureAtlas->getTexture(), blendFunc, textureAtlas->getQuads(), count,
                     transform, flags);
    renderer->addCommand(&quadCommand);
}

}
