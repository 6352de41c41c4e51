/*
 * Keeps three records of a sprite subtree in step: the descendants list, the quads in the atlas
 * and the atlas index stored in each listed sprite. Adding a child makes room, lets Node attach it
 * and appends its sprites at the end; removal closes the gap. Appending only raises a dirty flag:
 * visit later sorts the children and swaps quads into drawing order, then draw submits the atlas
 * in slices. Code that moves a quad must move its list entry and index too.
 */
#include "2d/sprites/SpriteBatchNode.h"

#include <algorithm>

#include <fmt/format.h>

#include "2d/sprites/Sprite.h"
#include "base/Director.h"
#include "base/Log.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"

namespace ax {

namespace {

// Grows by about a third, rounded so that small values still rise: 29 gives 120 / 3 = 40, 40 gives
// 164 / 3 = 54, and 1 gives 8 / 3 = 2.
size_t grownCapacity(size_t capacity)
{
    return size_t(uint32_t(capacity * 4 + 4) / 3);
}

// The sprite and every sprite below it.
size_t countSprites(Node* node)
{
    // A non-sprite child is skipped with everything below it, as in appendSubtree, so the count
    // equals the slots an append takes. A sprite with two childless sprite children counts 3.
    size_t count = 1;
    for (Node* child : node->getChildren()) {
        if (dynamic_cast<Sprite*>(child))
            count += countSprites(child);
    }
    return count;
}

}

SpriteBatchNode* SpriteBatchNode::createWithFile(std::string_view fileName, size_t capacity)
{
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(fileName);
    return createWithTexture(texture, capacity);
}

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, size_t capacity)
{
    auto* batch = new SpriteBatchNode();
    if (!batch->initWithTexture(texture, capacity)) {
        delete batch;
        return nullptr;
    }
    batch->autorelease();
    return batch;
}

SpriteBatchNode::SpriteBatchNode()
{
    quadCommands.push_back(std::make_unique<QuadCommand>());
}

SpriteBatchNode::~SpriteBatchNode()
{
    // The children outlive the list only until Node lets go of them; they must not reach back.
    for (Sprite* sprite : descendants)
        sprite->setBatchNode(nullptr);
    if (textureAtlas)
        textureAtlas->release();
}

std::string SpriteBatchNode::getDescription() const
{
    return fmt::format("<SpriteBatchNode | tag = {}>", getTag());
}

bool SpriteBatchNode::init()
{
    auto* texture = new Texture2D();
    texture->autorelease();
    return initWithTexture(texture, 0);
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, size_t capacity)
{
    if (!texture)
        return false;
    blendFunc = texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    if (capacity < 1)
        capacity = kDefaultCapacity;
    if (textureAtlas)
        textureAtlas->release();
    textureAtlas = new TextureAtlas();
    if (!textureAtlas->initWithTexture(texture, capacity)) {
        logWarn("{}[SpriteBatchNode] the atlas for {} quads cannot be allocated\n", capacity);
        return false;
    }
    setProgramStateForTexture(int32_t(backend::ProgramType::POSITION_TEXTURE_COLOR), texture);
    updateBlendFunc();
    getChildren().reserve(capacity);
    descendants.reserve(capacity);
    return true;
}

// ---- Children ----

bool SpriteBatchNode::acceptChild(Node* child)
{
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite) {
        logWarn("{}[SpriteBatchNode] addChild: only sprites can be children of a batch node\n");
        return false;
    }
    if (child->getParent())
        return true;
    // Room is made before Node attaches the child, so a refused sprite stays without a parent
    // instead of being attached without a slot.
    if (!ensureRoomFor(countSprites(sprite))) {
        logWarn("{}[SpriteBatchNode] addChild: the atlas cannot grow; the sprite is refused\n");
        return false;
    }
    return true;
}

void SpriteBatchNode::addChildWithName(Node* child, int32_t z, std::string_view name)
{
    if (!child) {
        Node::addChildWithName(child, z, name);
        return;
    }
    if (!acceptChild(child))
        return;
    // A child that already has a parent (this batch included) is refused by Node and listed once.
    const bool orphan = child->getParent() == nullptr;
    Node::addChildWithName(child, z, name);
    if (orphan && child->getParent() == this)
        appendChild(static_cast<Sprite*>(child));
}

void SpriteBatchNode::addChildWithTag(Node* child, int32_t z, int32_t tag)
{
    if (!child) {
        Node::addChildWithTag(child, z, tag);
        return;
    }
    if (!acceptChild(child))
        return;
    // A child that already has a parent (this batch included) is refused by Node and listed once.
    const bool orphan = child->getParent() == nullptr;
    Node::addChildWithTag(child, z, tag);
    if (orphan && child->getParent() == this)
        appendChild(static_cast<Sprite*>(child));
}

void SpriteBatchNode::removeChild(Node* child, bool cleanup)
{
    if (!child || child->getParent() != this)
        return;
    // The quads go first, while the child is still attached; the pointer is not used once Node has
    // let go of it.
    if (auto* sprite = dynamic_cast<Sprite*>(child))
        removeSpriteFromAtlas(sprite);
    Node::removeChild(child, cleanup);
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup)
{
    // The list holds plain pointers, so the sprites are unbound before Node drops them.
    for (Sprite* sprite : descendants)
        sprite->setBatchNode(nullptr);
    Node::removeAllChildrenWithCleanup(cleanup);
    descendants.clear();
    if (textureAtlas)
        textureAtlas->removeAllQuads();
}

void SpriteBatchNode::reorderChild(Node* child, int32_t z)
{
    if (!child || z == child->getLocalZOrder())
        return;
    Node::reorderChild(child, z);
}

// ---- Atlas ----

bool SpriteBatchNode::growAtlasTo(size_t capacity)
{
    // Noted for the restore after a failed resize. The result is false even if that restore
    // succeeds, because the caller did not get the room it asked for.
    const size_t previous = textureAtlas->getCapacity();
    if (textureAtlas->resizeCapacity(capacity))
        return true;
    logWarn("{}WARNING: Not enough memory to resize the atlas\n");
    restoreAtlas(previous);
    return false;
}

// A failed resize empties the atlas; the quads come back from the sprites, which keep their own
// copy, so no sprite's index points past the atlas.
void SpriteBatchNode::restoreAtlas(size_t capacity)
{
    // The larger number leaves a slot for each listed sprite. If even that fails, the sprites are
    // unbound and the list is cleared, so that it agrees with the empty atlas.
    if (!textureAtlas->resizeCapacity(std::max(capacity, descendants.size()))) {
        for (Sprite* sprite : descendants)
            sprite->setBatchNode(nullptr);
        descendants.clear();
        return;
    }
    for (size_t i = 0; i < descendants.size(); ++i) {
        textureAtlas->insertQuad(descendants[i]->getQuad(), i);
        descendants[i]->setDirty(true);
    }
}

bool SpriteBatchNode::increaseAtlasCapacity()
{
    return growAtlasTo(grownCapacity(textureAtlas->getCapacity()));
}

bool SpriteBatchNode::reserveCapacity(size_t count)
{
    if (textureAtlas->getCapacity() >= count)
        return true;
    return growAtlasTo(count);
}

bool SpriteBatchNode::ensureRoomFor(size_t quads)
{
    // Repeats until the quads fit: with capacity 29, 25 quads present and 20 to add, 45 are
    // needed, so the capacity goes 29, 40, 54.
    while (textureAtlas->getCapacity() < textureAtlas->getTotalQuads() + quads) {
        // A capacity of 0 would never grow by a third.
        if (textureAtlas->getCapacity() == 0 && !growAtlasTo(kDefaultCapacity))
            return false;
        if (textureAtlas->getCapacity() < textureAtlas->getTotalQuads() + quads && !increaseAtlasCapacity())
            return false;
    }
    return true;
}

bool SpriteBatchNode::appendChild(Sprite* sprite)
{
    // The addChild methods have made room already, but this method is public and appendSubtree
    // does not test the capacity itself.
    if (!ensureRoomFor(countSprites(sprite))) {
        logWarn("{}[SpriteBatchNode] addChild: the atlas cannot grow; the sprite is refused\n");
        return false;
    }
    appendSubtree(sprite);
    return true;
}

// Takes slots depth first, parent before children, whatever their z order; the dirty flag leaves
// the arranging to sortAllChildren. The caller must have made room for the whole subtree.
void SpriteBatchNode::appendSubtree(Sprite* sprite)
{
    setReorderChildDirty(true);
    sprite->setBatchNode(this);
    sprite->setDirty(true);
    descendants.push_back(sprite);
    const size_t index = descendants.size() - 1;
    sprite->setAtlasIndex(int32_t(index));
    textureAtlas->insertQuad(sprite->getQuad(), index);
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child))
            appendSubtree(childSprite);
    }
}

// Takes out the sprite and, by recursion, its sprite descendants. Each call closes its own gap
// before going deeper, so a descendant reads an index that is already shifted: removing entry 2 of
// 5 turns indices 3 and 4 into 2 and 3.
void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite)
{
    const int32_t index = sprite->getAtlasIndex();
    if (index >= 0 && size_t(index) < textureAtlas->getTotalQuads())
        textureAtlas->removeQuadAtIndex(size_t(index));
    sprite->setBatchNode(nullptr);

    // The index normally leads straight to the list entry; the linear search covers a sprite whose
    // index does not match its place.
    auto found = index >= 0 && size_t(index) < descendants.size() && descendants[size_t(index)] == sprite
                     ? descendants.begin() + index
                     : std::find(descendants.begin(), descendants.end(), sprite);
    if (found != descendants.end()) {
        for (auto later = found + 1; later != descendants.end(); ++later)
            (*later)->setAtlasIndex((*later)->getAtlasIndex() - 1);
        descendants.erase(found);
    }
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child))
            removeSpriteFromAtlas(childSprite);
    }
}

bool SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, size_t index)
{
    // The index must lie inside the capacity and one slot must be free. For index 45 and capacity
    // 29 the loop grows to 40, then 54.
    while (index >= textureAtlas->getCapacity() || textureAtlas->getCapacity() == textureAtlas->getTotalQuads()) {
        const size_t capacity = textureAtlas->getCapacity();
        if (!growAtlasTo(capacity == 0 ? kDefaultCapacity : grownCapacity(capacity)))
            return false;
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(int32_t(index));
    textureAtlas->insertQuad(sprite->getQuad(), index);
    sprite->setDirty(true);
    sprite->updateTransform();
    return true;
}

// ---- Sorting ----

void SpriteBatchNode::sortAllChildren()
{
    if (!isReorderChildDirty())
        return;
    auto& children = getChildren();
    children.sort([](const Node* a, const Node* b) { return a->getDrawingOrderKey() < b->getDrawingOrderKey(); });
    if (!children.empty()) {
        // The children sort their own children first, because updateAtlasIndex relies on sorted
        // lists.
        for (Node* child : children)
            child->sortAllChildren();
        int32_t runningIndex = 0;
        for (Node* child : children)
            updateAtlasIndex(static_cast<Sprite*>(child), &runningIndex);
    }
    setReorderChildDirty(false);
}

// Assigns slots in drawing order: children with negative z, then the sprite, then the rest. With A
// at z -1 and B at z 2 under P, and the counter at 0, A gets 0, P gets 1 and B gets 2. The first
// child with a z of 0 or more marks the sprite's own turn; if there is none, the sprite comes
// last.
void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, int32_t* runningIndex)
{
    auto& children = sprite->getChildren();
    if (children.empty()) {
        place(sprite, runningIndex);
        return;
    }
    bool placed = false;
    if (children[0]->getLocalZOrder() >= 0) {
        place(sprite, runningIndex);
        placed = true;
    }
    for (Node* child : children) {
        if (!placed && child->getLocalZOrder() >= 0) {
            place(sprite, runningIndex);
            placed = true;
        }
        if (auto* childSprite = dynamic_cast<Sprite*>(child))
            updateAtlasIndex(childSprite, runningIndex);
    }
    if (!placed)
        place(sprite, runningIndex);
}

// Moves the sprite to the next slot and gives its old one to the sprite it displaces. Slots below
// the counter are settled and stay untouched. If the list is P, A and A is due first, placing A
// swaps entries 1 and 0; P is then found at 1 and needs no swap.
void SpriteBatchNode::place(Sprite* sprite, int32_t* runningIndex)
{
    int32_t oldIndex = sprite->getAtlasIndex();
    // A sprite without a slot takes the one it is listed at; one that is not listed has no quad.
    if (oldIndex < 0) {
        auto found = std::find(descendants.begin(), descendants.end(), sprite);
        if (found == descendants.end())
            return;
        oldIndex = int32_t(found - descendants.begin());
    }
    sprite->setAtlasIndex(*runningIndex);
    if (oldIndex != *runningIndex)
        swap(oldIndex, *runningIndex);
    ++*runningIndex;
}

void SpriteBatchNode::swap(int32_t oldIndex, int32_t newIndex)
{
    const auto total = int32_t(descendants.size());
    if (oldIndex >= total || newIndex >= total)
        return;
    TexturedQuad* quads = textureAtlas->getQuads();
    std::swap(quads[oldIndex], quads[newIndex]);
    // The displaced sprite gets its index while newIndex still leads to it, before the list
    // entries change places; place has already set the other sprite's index.
    descendants[size_t(newIndex)]->setAtlasIndex(oldIndex);
    std::swap(descendants[size_t(oldIndex)], descendants[size_t(newIndex)]);
}

// ---- Drawing ----

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!isVisible())
        return;
    // Draw sends the quads in atlas order, so the order has to be settled first.
    sortAllChildren();
    const uint32_t flags = applyParentTransform(parentTransform, parentFlags);
    if (!isSeenByVisitingCamera())
        return;
    Director* director = Director::getInstance();
    director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    director->loadMatrix(Director::MatrixStackType::MODELVIEW, getModelViewTransform());
    draw(renderer, getModelViewTransform(), flags);
    director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

// Makes commands on demand and keeps them for later frames. They are held by pointer, so a growing
// vector does not move those already handed to the renderer.
QuadCommand* SpriteBatchNode::quadCommand(size_t index)
{
    while (quadCommands.size() <= index) {
        quadCommands.push_back(std::make_unique<QuadCommand>());
        // setProgramState reaches only the commands that exist when it runs, so a new one takes
        // the current state here.
        quadCommands.back()->getPipelineDescriptor().programState = getProgramState();
    }
    return quadCommands[index].get();
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!textureAtlas || textureAtlas->getTotalQuads() == 0)
        return;
    for (Node* child : getChildren())
        child->updateTransform();
    // Only the projection goes into the uniform; the model-view matrix travels with the command as
    // transform. A location of -1 means there is no uniform to set.
    if (backend::ProgramState* state = getProgramState(); state && mvpMatrixLocation.location != -1) {
        const Mat4& projection = Director::getInstance()->getMatrix(Director::MatrixStackType::PROJECTION);
        state->setUniform(mvpMatrixLocation, projection.m, sizeof(projection.m));
    }
    // One shared index array addresses at most kMaxQuads quads; larger atlases go in slices.
    TexturedQuad* quads = textureAtlas->getQuads();
    const size_t total = textureAtlas->getTotalQuads();
    // A total of kMaxQuads + 1 gives two slices, a full one and one of a single quad.
    for (size_t first = 0, slice = 0; first < total; first += QuadCommand::kMaxQuads, ++slice) {
        QuadCommand* command = quadCommand(slice);
        const size_t count = std::min(QuadCommand::kMaxQuads, total - first);
        command->init(getGlobalZOrder(), textureAtlas->getTexture(), blendFunc, quads + first, count, transform,
                      flags);
        renderer->addCommand(command);
    }
}

// ---- Program, texture, blending ----

bool SpriteBatchNode::setProgramState(backend::ProgramState* state, bool handOver)
{
    if (!Node::setProgramState(state, handOver))
        return false;
    // The commands must all use the state Node now holds, and the uniform location is looked up
    // again because it belongs to that state's program.
    backend::ProgramState* installed = getProgramState();
    for (auto& command : quadCommands)
        command->getPipelineDescriptor().programState = installed;
    installed->setVertexLayoutType(backend::VertexLayoutKind::TEXTURED_VERTEX);
    if (textureAtlas)
        updateProgramStateTexture(textureAtlas->getTexture());
    mvpMatrixLocation = installed->getUniformLocation("u_MVPMatrix");
    return true;
}

Texture2D* SpriteBatchNode::getTexture() const
{
    return textureAtlas ? textureAtlas->getTexture() : nullptr;
}

void SpriteBatchNode::setTexture(Texture2D* texture)
{
    if (!textureAtlas)
        return;
    // The atlas takes the texture first, because updateBlendFunc asks the atlas for it.
    textureAtlas->setTexture(texture);
    setProgramStateForTexture(int32_t(backend::ProgramType::POSITION_TEXTURE_COLOR), texture);
    updateBlendFunc();
}

// Overwrites a function given to setBlendFunc, so a custom one has to be set again after
// setTexture. Without a texture the non-premultiplied function is chosen.
void SpriteBatchNode::updateBlendFunc()
{
    const Texture2D* texture = getTexture();
    const bool premultiplied = texture && texture->hasPremultipliedAlpha();
    blendFunc = premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setColorPremultiplied(premultiplied);
}

}
