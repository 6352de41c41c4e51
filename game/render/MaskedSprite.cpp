/*
 * Draws a sprite through a mask, either alone or as part of a masked batch node. Alone, draw
 * refreshes the quad and queues the sprite's own command. In a batch, draw does nothing: setters
 * mark what changed and queue the sprite with the node through requestUpdate, and updateTransform
 * then writes the corners in the node's space and hands the quad to its slot. Both ways share
 * maskedQuad, whose positions are local when alone and transformed when batched, so changing sides
 * has to rebuild it.
 */
#include "render/MaskedSprite.h"

#include <cmath>
#include <limits>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Log.h"
#include "render/MaskedSpriteBatchNode.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

namespace kelvor {

namespace {

bool nearlyEqual(float a, float b)
{
    // The tolerance is absolute, so from 2 upwards only identical values pass.
    return std::fabs(a - b) < std::numeric_limits<float>::epsilon();
}

bool nearlyEqual(const ax::Rect& a, const ax::Rect& b)
{
    return nearlyEqual(a.origin.x, b.origin.x) && nearlyEqual(a.origin.y, b.origin.y) &&
           nearlyEqual(a.size.width, b.size.width) && nearlyEqual(a.size.height, b.size.height);
}

// Leaves the positions alone: in a batch they are already transformed, and the engine quad's local
// ones would undo that.
void copyColoursAndTexCoords(MaskedQuad& target, const ax::TexturedQuad& source)
{
    const std::pair<MaskedVertex*, const ax::TexturedVertex*> corners[] = {
        {&target.tl, &source.tl}, {&target.bl, &source.bl}, {&target.tr, &source.tr}, {&target.br, &source.br}};
    for (const auto& [to, from] : corners) {
        to->color = from->color;
        to->texCoord = from->texCoord;
    }
}

}

MaskedSprite* MaskedSprite::create(ax::Texture2D* texture, ax::Texture2D* maskTexture)
{
    auto* sprite = new MaskedSprite();
    if (!sprite->initWithTexture(texture)) {
        delete sprite;
        return nullptr;
    }
    sprite->maskTexture = maskTexture;
    sprite->setMaskFrameName(kOpaqueMask);
    copyQuad(sprite->maskedQuad, sprite->getQuad());
    sprite->autorelease();
    return sprite;
}

void MaskedSprite::setMaskFrameName(std::string_view name)
{
    ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame(name);
    if (!frame) {
        ax::logWarn("{}[MaskedSprite] No frame for {}\n", name);
        // An empty rectangle gives all four corners the same mask coordinate, so the whole sprite
        // samples a single point of the mask.
        setMaskRect(ax::Rect());
        return;
    }
    setMaskRect(frame->getRect());
}

void MaskedSprite::setMaskRect(const ax::Rect& rect)
{
    if (nearlyEqual(rect, maskRect))
        return;
    maskRect = rect;
    maskCoordsDirty = true;
    requestUpdate();
}

void MaskedSprite::setMaskRotation(uint8_t quarterTurns)
{
    if (quarterTurns == maskRotation)
        return;
    // Values above 3 are kept as given but count as no turn in updateMaskCoords.
    maskRotation = quarterTurns;
    maskCoordsDirty = true;
    requestUpdate();
}

void MaskedSprite::setMaskTexture(ax::Texture2D* texture)
{
    if (texture == maskTexture)
        return;
    // While batched, the node's mask texture is used instead; this one matters again once the
    // sprite leaves the batch.
    maskTexture = texture;
    maskCoordsDirty = true;
    requestUpdate();
}

void MaskedSprite::setBatchNode(MaskedSpriteBatchNode* node)
{
    // Worked out before maskedBatchNode is replaced, because on leaving it is the old node's
    // texture that has to be compared.
    const bool otherTexture = node ? node->getTexture() != getTexture()
                                   : maskedBatchNode && maskedBatchNode->getTexture() != getTexture();
    maskedBatchNode = node;
    maskCoordsDirty = true;
    if (node) {
        batched = true;
        transformToBatch = ax::Mat4();
        // Needs batched and maskedBatchNode already set, as setTextureCoordsForQuad reads both to
        // scale the coordinates to the node's texture.
        if (otherTexture)
            setTextureCoords(getTextureRect());
        requestUpdate();
        return;
    }
    batched = false;
    updatePending = false;
    batchIndex = -1;
    hiddenInBatch = false;
    ax::Sprite::setBatchNode(nullptr);
    // Runs after batched is cleared, so the coordinates return to the scale of the sprite's own
    // texture.
    if (otherTexture)
        setTextureCoords(getTextureRect());
    // Replaces the corners transformed for the batch with the local ones.
    copyQuad(maskedQuad, getQuad());
}

void MaskedSprite::setDirty(bool value)
{
    ax::Sprite::setDirty(value);
    if (value)
        requestUpdate();
}

void MaskedSprite::requestUpdate()
{
    if (!batched || !maskedBatchNode || updatePending)
        return;
    // Keeps the sprite from being queued again until the flag is cleared, however many setters
    // run.
    updatePending = true;
    maskedBatchNode->requestUpdate(this);
}

void MaskedSprite::setBatchNode(ax::SpriteBatchNode* node)
{
    if (node) {
        ax::logWarn("{}[MaskedSprite] A masked sprite joins masked batch nodes only\n");
        return;
    }
    ax::Sprite::setBatchNode(nullptr);
}

void MaskedSprite::addChildWithName(ax::Node* child, int32_t z, std::string_view name)
{
    ax::Sprite::addChildWithName(child, z, name);
    // Has to follow the base call, since joinBatch accepts only a child whose parent is already
    // this sprite.
    joinBatch(child);
}

void MaskedSprite::addChildWithTag(ax::Node* child, int32_t z, int32_t tag)
{
    ax::Sprite::addChildWithTag(child, z, tag);
    joinBatch(child);
}

void MaskedSprite::joinBatch(ax::Node* child)
{
    auto* sprite = dynamic_cast<MaskedSprite*>(child);
    if (!batched || !maskedBatchNode || !sprite || sprite->getParent() != this || sprite->isBatched())
        return;
    // A sprite the node refuses does not stay a child. The base removeChild is enough here, as the
    // sprite has not joined the batch.
    if (!maskedBatchNode->appendChild(sprite))
        ax::Sprite::removeChild(sprite, true);
}

void MaskedSprite::removeChild(ax::Node* child, bool cleanup)
{
    auto* sprite = dynamic_cast<MaskedSprite*>(child);
    // Gives up the atlas slot while the child is still attached; the base call below detaches it.
    if (sprite && sprite->getParent() == this && maskedBatchNode && sprite->getMaskedBatchNode() == maskedBatchNode)
        maskedBatchNode->removeSpriteFromAtlas(sprite);
    ax::Sprite::removeChild(child, cleanup);
}

void MaskedSprite::updateMaskCoords()
{
    if (batched && !maskedBatchNode)
        return;
    maskCoordsDirty = false;
    const ax::Texture2D* texture = batched ? maskedBatchNode->getMaskTexture() : maskTexture;
    const ax::Size size = texture ? texture->getContentSize() : ax::Size();
    if (size.width <= 0 || size.height <= 0)
        return;
    // Scales the rectangle to the 0 to 1 range, with the origin at the top left: x 32 and width 64
    // in a mask 128 wide give left 0.25 and right 0.75.
    const float left = maskRect.origin.x / size.width;
    const float right = left + maskRect.size.width / size.width;
    const float top = maskRect.origin.y / size.height;
    const float bottom = top + maskRect.size.height / size.height;
    const ax::Tex2F topLeft{left, top}, bottomLeft{left, bottom}, topRight{right, top}, bottomRight{right, bottom};
    // Per quarter turn: what the sprite's top-left, bottom-left, top-right and bottom-right corners sample.
    const ax::Tex2F table[4][4] = {
        {topLeft, bottomLeft, topRight, bottomRight},
        {bottomLeft, bottomRight, topLeft, topRight},
        {bottomRight, topRight, bottomLeft, topLeft},
        {topRight, topLeft, bottomRight, bottomLeft},
    };
    // With one turn the sprite's top-right corner samples the mask's top-left, so the mask appears
    // turned clockwise by a quarter.
    const ax::Tex2F* row = table[maskRotation > 3 ? 0 : maskRotation];
    maskedQuad.tl.maskCoord = row[0];
    maskedQuad.bl.maskCoord = row[1];
    maskedQuad.tr.maskCoord = row[2];
    maskedQuad.br.maskCoord = row[3];
}

void MaskedSprite::writeQuadToBatch()
{
    // Without a slot the quad just stays in maskedQuad until a later write.
    if (maskedBatchNode && batchIndex >= 0)
        maskedBatchNode->updateQuadFromSprite(this, batchIndex);
}

void MaskedSprite::writeBatchedCorners()
{
    ax::Node* up = getParent();
    const auto* parentSprite =
        up && up != static_cast<ax::Node*>(maskedBatchNode) ? dynamic_cast<const MaskedSprite*>(up) : nullptr;
    copyColoursAndTexCoords(maskedQuad, getQuad());
    // A hidden sprite keeps its slot, but all corners fall on one point and nothing is drawn.
    // Children read hiddenInBatch and transformToBatch from their parent, so the parent has to be
    // written first.
    if (!isVisible() || (parentSprite && parentSprite->hiddenInBatch)) {
        hiddenInBatch = true;
        for (MaskedVertex* v : {&maskedQuad.tl, &maskedQuad.bl, &maskedQuad.tr, &maskedQuad.br})
            v->position = ax::Vec3();
        return;
    }
    hiddenInBatch = false;
    transformToBatch = parentSprite ? parentSprite->transformToBatch * getTransformToParent() : getTransformToParent();
    // The engine quad keeps the sprite's local rectangle.
    const ax::TexturedQuad& local = getQuad();
    const float x1 = local.bl.position.x;
    const float y1 = local.bl.position.y;
    const float x2 = local.tr.position.x;
    const float y2 = local.tr.position.y;
    const float* m = transformToBatch.m;
    const float z = getPositionZ();
    // Applies the column-major matrix in the plane, with m[12] and m[13] as the shift; z is the
    // sprite's own. A local rectangle from (0, 0) to (10, 20) shifted by (100, 50) ends at (100,
    // 50) and (110, 70).
    const auto corner = [m, z](float x, float y) {
        return ax::Vec3(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], z);
    };
    maskedQuad.bl.position = corner(x1, y1);
    maskedQuad.br.position = corner(x2, y1);
    maskedQuad.tl.position = corner(x1, y2);
    maskedQuad.tr.position = corner(x2, y2);
}

void MaskedSprite::updateTransform()
{
    if (!batched)
        return;
    bool changed = false;
    if (isDirty()) {
        writeBatchedCorners();
        clearDirtyFlags();
        changed = true;
    }
    if (maskCoordsDirty) {
        updateMaskCoords();
        changed = true;
    }
    if (changed)
        writeQuadToBatch();
    // Comes last so that children updated from here find this sprite's transform and hidden state
    // ready. Naming ax::Node skips ax::Sprite's version.
    ax::Node::updateTransform();
}

void MaskedSprite::updateColor()
{
    ax::Sprite::updateColor();
    if (!batched)
        return;
    // With no slot to write to, the sprite is marked dirty and the colours go along with its next
    // updateTransform.
    if (batchIndex < 0) {
        setDirty(true);
        return;
    }
    copyColoursAndTexCoords(maskedQuad, getQuad());
    writeQuadToBatch();
}

void MaskedSprite::setTextureCoords(const ax::Rect& texRect)
{
    ax::Sprite::setTextureCoords(texRect);
    // The dirty mark makes writeBatchedCorners copy the new coordinates into maskedQuad.
    if (batched)
        setDirty(true);
}

void MaskedSprite::setTextureCoordsForQuad(const ax::Rect& texRect, ax::TexturedQuad* target)
{
    ax::Sprite::setTextureCoordsForQuad(texRect, target);
    const ax::Texture2D* own = getTexture();
    const ax::Texture2D* shared = batched && maskedBatchNode ? maskedBatchNode->getTexture() : nullptr;
    if (!own || !shared || own == shared || shared->getPixelsWide() == 0 || shared->getPixelsHigh() == 0)
        return;
    // The engine divides by the own texture's size; the batch draws from its texture.
    const float sx = float(own->getPixelsWide()) / float(shared->getPixelsWide());
    const float sy = float(own->getPixelsHigh()) / float(shared->getPixelsHigh());
    for (ax::TexturedVertex* v : {&target->bl, &target->br, &target->tl, &target->tr}) {
        v->texCoord.u *= sx;
        v->texCoord.v *= sy;
    }
}

void MaskedSprite::draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags)
{
    if (batched || !getTexture() || !maskTexture)
        return;
    if (!renderer->checkVisibility(transform, getContentSize()))
        return;
    // The engine quad's colours are refreshed first, then copied. copyQuad leaves the mask
    // coordinates as they are, so those are recomputed only when marked.
    updateColor();
    copyQuad(maskedQuad, getQuad());
    if (maskCoordsDirty)
        updateMaskCoords();
    if (!command.init(getGlobalZOrder(), getTexture(), maskTexture, getBlendFunc(), &maskedQuad, 1, transform, flags))
        return;
    command.updateBuffers();
    // The renderer receives the address of a member, so the sprite has to outlive the use of the
    // queued command.
    renderer->addCommand(&command);
}

}
