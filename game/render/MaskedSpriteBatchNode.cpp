/*
 * Flattens the masked sprites below one node into a list of quads and draws them in slices. Adding
 * a sprite appends its masked subtree to the descendants and to the quad batch, and removing one
 * closes the gap in both, so list entry, stored batch index and quad must change together. A visit
 * sorts the child lists and swaps slots into drawing order; draw then lets the pending sprites
 * rewrite their quads before it fills the commands. Sprites are held by plain pointers, so they
 * have to leave the lists before Node lets go of them.
 */
#include "render/MaskedSpriteBatchNode.h"

#include <algorithm>

#include "base/Director.h"
#include "base/Log.h"
#include "render/MaskedQuadBatch.h"
#include "render/MaskedSprite.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

namespace kelvor {

namespace {

// The sprite's setBatchNode is overloaded for two pointer types, so a bare nullptr would be
// ambiguous; this typed null picks the masked overload.
constexpr MaskedSpriteBatchNode* kNoBatch = nullptr;

// A hidden sprite's corners are all at the origin; any quad whose corners meet covers nothing.
bool coversNothing(const MaskedQuad& quad)
{
    return quad.tl.position == quad.bl.position && quad.tl.position == quad.tr.position &&
           quad.tl.position == quad.br.position;
}

// The added 1 guarantees growth in whole numbers: 1 gives 2 * 4 / 3 = 2, where 1 * 4 / 3 would
// stay at 1 and the loop in ensureRoomFor would not end. 600 gives 801.
int64_t grownCapacity(int64_t capacity)
{
    return (capacity + 1) * 4 / 3;
}

// The sprite and every masked sprite below it.
int64_t countSprites(ax::Node* node)
{
    int64_t count = 1;
    // A child of another kind is skipped with everything below it, just as appendSubtree skips it,
    // so the count equals the slots that will be taken.
    for (ax::Node* child : node->getChildren()) {
        if (dynamic_cast<MaskedSprite*>(child))
            count += countSprites(child);
    }
    return count;
}

}

MaskedSpriteBatchNode* MaskedSpriteBatchNode::create(ax::Texture2D* texture, ax::Texture2D* maskTexture,
                                                     int64_t capacity)
{
    auto* node = new MaskedSpriteBatchNode();
    if (!node->initWithTextures(texture, maskTexture, capacity)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

MaskedSpriteBatchNode::MaskedSpriteBatchNode()
{
    commands.push_back(std::make_unique<MaskedQuadCommand>());
}

MaskedSpriteBatchNode::~MaskedSpriteBatchNode()
{
    // The children outlive the list only until Node lets go of them; they must not reach back.
    forgetPendingSprites();
    for (MaskedSprite* sprite : descendants)
        sprite->setBatchNode(kNoBatch);
    // The batch is null when initWithTextures failed before making it; create deletes such a node.
    if (quadBatch)
        quadBatch->release();
}

bool MaskedSpriteBatchNode::initWithTextures(ax::Texture2D* newTexture, ax::Texture2D* newMaskTexture,
                                             int64_t capacity)
{
    if (!ax::Node::init())
        return false;
    if (!newTexture || !newMaskTexture) {
        ax::logWarn("{}[MaskedSpriteBatchNode] A texture or the mask texture is missing\n");
        return false;
    }
    // A mismatch only warns. The blend function below follows the colour texture alone.
    if (newTexture->hasPremultipliedAlpha() != newMaskTexture->hasPremultipliedAlpha())
        ax::logWarn("{}[MaskedSpriteBatchNode] Texture and mask texture alpha premultiplication do not match\n");
    texture = newTexture;
    maskTexture = newMaskTexture;
    blendFunc = texture->hasPremultipliedAlpha() ? ax::BlendFunc::ALPHA_PREMULTIPLIED
                                                 : ax::BlendFunc::ALPHA_NON_PREMULTIPLIED;
    if (capacity < 1)
        capacity = kDefaultCapacity;
    quadBatch = MaskedQuadBatch::create(capacity);
    if (!quadBatch)
        return false;
    quadBatch->retain();
    // The reserved sizes only spare reallocations; both lists can grow beyond them.
    getChildren().reserve(size_t(capacity));
    descendants.reserve(size_t(capacity));
    return true;
}

// ---- Children ----

bool MaskedSpriteBatchNode::acceptChild(ax::Node* child)
{
    if (!dynamic_cast<MaskedSprite*>(child)) {
        ax::logWarn("{}[MaskedSpriteBatchNode] Only masked sprites can be children of a masked batch node\n");
        return false;
    }
    // Such a child gets no slot, so the batch is not grown for it.
    if (child->getParent())
        return true;
    // Room is made before Node attaches the child, so a refusal leaves the tree as it was.
    if (!ensureRoomFor(countSprites(child))) {
        ax::logWarn("{}[MaskedSpriteBatchNode] The quad batch cannot grow; the sprite is refused\n");
        return false;
    }
    return true;
}

void MaskedSpriteBatchNode::addChildWithName(ax::Node* child, int32_t z, std::string_view name)
{
    if (!child || !acceptChild(child))
        return;
    // A child that already has a parent is refused by Node and must not be listed twice.
    const bool orphan = child->getParent() == nullptr;
    ax::Node::addChildWithName(child, z, name);
    // The parent is checked again because slots are given only if Node really took the child.
    // acceptChild has already proved the type for the cast.
    if (orphan && child->getParent() == this)
        appendSubtree(static_cast<MaskedSprite*>(child));
}

void MaskedSpriteBatchNode::addChildWithTag(ax::Node* child, int32_t z, int32_t tag)
{
    if (!child || !acceptChild(child))
        return;
    const bool orphan = child->getParent() == nullptr;
    ax::Node::addChildWithTag(child, z, tag);
    if (orphan && child->getParent() == this)
        appendSubtree(static_cast<MaskedSprite*>(child));
}

void MaskedSpriteBatchNode::removeChild(ax::Node* child, bool cleanup)
{
    if (!child || child->getParent() != this)
        return;
    // The slots are freed first, while the sprite surely exists: Node may drop the last reference
    // to it.
    if (auto* sprite = dynamic_cast<MaskedSprite*>(child))
        removeSpriteFromAtlas(sprite);
    ax::Node::removeChild(child, cleanup);
}

void MaskedSpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup)
{
    forgetPendingSprites();
    for (MaskedSprite* sprite : descendants)
        sprite->setBatchNode(kNoBatch);
    ax::Node::removeAllChildrenWithCleanup(cleanup);
    descendants.clear();
    quadBatch->removeAllQuads();
}

// ---- Quads ----

bool MaskedSpriteBatchNode::ensureRoomFor(int64_t quads)
{
    int64_t capacity = quadBatch->getCapacity();
    const int64_t needed = quadBatch->getCount() + quads;
    // The steps are worked out first and the storage is resized once. With 600 quads in a capacity
    // of 600, adding 300 needs 900, so the capacity goes 600, 801, 1069 and the batch is resized
    // to 1069.
    while (capacity < needed)
        capacity = grownCapacity(capacity);
    return capacity == quadBatch->getCapacity() || quadBatch->resizeCapacity(capacity);
}

bool MaskedSpriteBatchNode::appendChild(MaskedSprite* sprite)
{
    // The whole subtree is counted up front, so appendSubtree cannot run out of room halfway. The
    // sprite's parent is not touched here.
    if (!ensureRoomFor(countSprites(sprite))) {
        ax::logWarn("{}[MaskedSpriteBatchNode] The quad batch cannot grow; the sprite is refused\n");
        return false;
    }
    appendSubtree(sprite);
    return true;
}

// Expects ensureRoomFor to have succeeded for the whole subtree. A parent gets its slot before its
// children whatever their z-order, so the reorder flag is set to have the next sort correct the
// order.
void MaskedSpriteBatchNode::appendSubtree(MaskedSprite* sprite)
{
    setReorderChildDirty(true);
    // A sprite that becomes dirty asks its batch node for an update, so the node must be set
    // before the dirty flag.
    sprite->setBatchNode(this);
    sprite->setDirty(true);
    const auto index = int64_t(descendants.size());
    descendants.push_back(sprite);
    sprite->setBatchIndex(index);
    quadBatch->insertQuad(index);
    for (ax::Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<MaskedSprite*>(child))
            appendSubtree(childSprite);
    }
}

void MaskedSpriteBatchNode::removeSpriteFromAtlas(MaskedSprite* sprite)
{
    const int64_t index = sprite->getBatchIndex();
    // The stored index is used only if that entry really is this sprite; otherwise the list is
    // searched.
    auto found = index >= 0 && size_t(index) < descendants.size() && descendants[size_t(index)] == sprite
                     ? descendants.begin() + index
                     : std::find(descendants.begin(), descendants.end(), sprite);
    if (found != descendants.end()) {
        // Removing entry 2 of 5 turns the indices 3 and 4 into 2 and 3, matching the positions
        // after the erase.
        for (auto later = found + 1; later != descendants.end(); ++later)
            (*later)->setBatchIndex((*later)->getBatchIndex() - 1);
        // The quad goes first because erasing the entry invalidates the iterator its index is
        // computed from.
        quadBatch->removeQuadAtIndex(found - descendants.begin());
        descendants.erase(found);
        // The flag stands for an entry in pendingSprites, so the search result is used without a
        // test. An entry left behind would still be updated at the next draw.
        if (sprite->isUpdatePending())
            pendingSprites.erase(std::find(pendingSprites.begin(), pendingSprites.end(), sprite));
        sprite->setBatchNode(kNoBatch);
    }
    // The children are walked even when the sprite itself was not listed.
    for (ax::Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<MaskedSprite*>(child))
            removeSpriteFromAtlas(childSprite);
    }
}

void MaskedSpriteBatchNode::updateQuadFromSprite(MaskedSprite* sprite, int64_t index)
{
    quadBatch->updateQuad(index, sprite->getMaskedQuad());
}

// Does not look for duplicates: the caller has to check and set the sprite's pending flag to keep
// each sprite listed once.
void MaskedSpriteBatchNode::requestUpdate(MaskedSprite* sprite)
{
    pendingSprites.push_back(sprite);
}

void MaskedSpriteBatchNode::forgetPendingSprites()
{
    for (MaskedSprite* sprite : pendingSprites)
        sprite->clearUpdatePending();
    pendingSprites.clear();
}

// A sprite's corners follow its masked parents, so each is updated from the child of this node that
// holds it, parents first; a sprite that asks again while this runs waits for the next draw.
void MaskedSpriteBatchNode::updatePendingSprites()
{
    // The swap leaves pendingSprites empty, so a request made during the updates cannot lengthen
    // the vector being walked.
    updatingSprites.swap(pendingSprites);
    for (MaskedSprite* sprite : updatingSprites)
        sprite->clearUpdatePending();
    for (MaskedSprite* sprite : updatingSprites) {
        ax::Node* top = sprite;
        while (top->getParent() && top->getParent() != this)
            top = top->getParent();
        // A sprite whose chain of parents does not end at this node is passed over.
        if (top->getParent() == this)
            top->updateTransform();
    }
    updatingSprites.clear();
}

// ---- Sorting ----

void MaskedSpriteBatchNode::sortAllChildren()
{
    if (!isReorderChildDirty())
        return;
    auto& children = getChildren();
    children.sort([](const ax::Node* a, const ax::Node* b) { return a->getDrawingOrderKey() < b->getDrawingOrderKey(); });
    // The walk below reads the slot order off the child lists, so the children's own lists must be
    // sorted before it starts.
    for (ax::Node* child : children)
        child->sortAllChildren();
    int64_t runningIndex = 0;
    for (ax::Node* child : children)
        updateAtlasIndex(static_cast<MaskedSprite*>(child), &runningIndex);
    setReorderChildDirty(false);
}

// Children with a negative z-order come before the sprite, the others after it. With children at
// -1, 0 and 2, none having children, and a running index of 5, the child at -1 gets slot 5, the
// sprite 6 and the others 7 and 8. This relies on sorted child lists.
void MaskedSpriteBatchNode::updateAtlasIndex(MaskedSprite* sprite, int64_t* runningIndex)
{
    bool placed = false;
    for (ax::Node* child : sprite->getChildren()) {
        if (!placed && child->getLocalZOrder() >= 0) {
            place(sprite, runningIndex);
            placed = true;
        }
        if (auto* childSprite = dynamic_cast<MaskedSprite*>(child))
            updateAtlasIndex(childSprite, runningIndex);
    }
    // Reached without a placement when there are no children or all have a negative z-order.
    if (!placed)
        place(sprite, runningIndex);
}

void MaskedSpriteBatchNode::place(MaskedSprite* sprite, int64_t* runningIndex)
{
    const int64_t oldIndex = sprite->getBatchIndex();
    // A sprite that is not listed has no quad.
    if (oldIndex < 0)
        return;
    // Slots below the running index are final. The sprite pushed out of this slot moves to the old
    // one and is placed when the walk reaches it.
    if (oldIndex != *runningIndex)
        swap(oldIndex, *runningIndex);
    ++*runningIndex;
}

// Expects indices of at least 0; one past the end changes nothing. Quads, stored indices and list
// entries are exchanged together, or a sprite would write into another's quad.
void MaskedSpriteBatchNode::swap(int64_t oldIndex, int64_t newIndex)
{
    const auto total = int64_t(descendants.size());
    if (oldIndex >= total || newIndex >= total)
        return;
    quadBatch->swapQuads(oldIndex, newIndex);
    descendants[size_t(oldIndex)]->setBatchIndex(newIndex);
    descendants[size_t(newIndex)]->setBatchIndex(oldIndex);
    std::swap(descendants[size_t(oldIndex)], descendants[size_t(newIndex)]);
}

// ---- Drawing ----

void MaskedSpriteBatchNode::visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags)
{
    if (!isVisible())
        return;
    // Sorting comes before draw because slot order is the order in which the quads are drawn.
    sortAllChildren();
    const uint32_t flags = applyParentTransform(parentTransform, parentFlags);
    if (!isSeenByVisitingCamera())
        return;
    ax::Director* director = ax::Director::getInstance();
    director->pushMatrix(ax::Director::MatrixStackType::MODELVIEW);
    director->loadMatrix(ax::Director::MatrixStackType::MODELVIEW, getModelViewTransform());
    // The children are not visited from here; this one call draws their quads.
    draw(renderer, getModelViewTransform(), flags);
    director->popMatrix(ax::Director::MatrixStackType::MODELVIEW);
}

MaskedQuadCommand* MaskedSpriteBatchNode::command(size_t index)
{
    // Commands are held through pointers so that growing the list does not move those already
    // handed to the renderer.
    while (commands.size() <= index)
        commands.push_back(std::make_unique<MaskedQuadCommand>());
    return commands[index].get();
}

void MaskedSpriteBatchNode::listDrawnQuads(size_t slice, const MaskedQuad* quads, int64_t count)
{
    if (drawnIndices.size() <= slice)
        drawnIndices.resize(slice + 1);
    std::vector<uint16_t>& indices = drawnIndices[slice];
    indices.clear();
    for (int64_t i = 0; i < count; ++i) {
        if (coversNothing(quads[i]))
            continue;
        // Indices count from the slice's first quad, which keeps them within 16 bits. Quad 2 gives
        // 8, 9, 10 and 11, 10, 9: two triangles sharing the edge between vertices 9 and 10.
        const auto first = uint16_t(4 * i);
        indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 3),
                                       uint16_t(first + 2), uint16_t(first + 1)});
    }
}

void MaskedSpriteBatchNode::draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags)
{
    if (quadBatch->getCount() == 0)
        return;
    // Must run before the dirty flag and the quads are read, since the sprites write their new
    // corners here.
    updatePendingSprites();
    const bool changed = quadBatch->isDirty();
    const MaskedQuad* quads = quadBatch->getQuads();
    const int64_t total = quadBatch->getCount();
    // 16-bit indices reach kMaxQuads quads: larger batches draw in slices, each from its own buffers.
    size_t slice = 0;
    for (int64_t first = 0; first < total; first += MaskedQuadCommand::kMaxQuads, ++slice) {
        MaskedQuadCommand* sliceCommand = command(slice);
        const int64_t count = std::min(MaskedQuadCommand::kMaxQuads, total - first);
        // A slice of 10 quads needs exactly 40 vertices. Another capacity means a new command or a
        // changed count, so the buffers are filled even if the batch is unchanged.
        const bool fresh = sliceCommand->getVertexCapacity() != size_t(4 * count);
        if (changed || fresh)
            listDrawnQuads(slice, quads + first, count);
        const std::vector<uint16_t>& indices = drawnIndices[slice];
        // Runs for each slice in every draw, since matrix, textures and blend function can change
        // while the quads do not. A failure returns before the dirty flag is cleared, so a changed
        // batch is written again at the next draw.
        if (!sliceCommand->initWithIndices(getGlobalZOrder(), texture, maskTexture, blendFunc, quads + first, count,
                                           indices.data(), int32_t(indices.size()), transform, flags))
            return;
        if (changed || fresh)
            sliceCommand->updateBuffers();
        if (!indices.empty())
            renderer->addCommand(sliceCommand);
    }
    quadBatch->setDirty(false);
}

}
