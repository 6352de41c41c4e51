#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "2d/TextureProtocol.h"
#include "base/Node.h"
#include "render/MaskedQuadCommand.h"
#include "renderer/BlendFunc.h"

namespace kelvor {

class MaskedQuadBatch;
class MaskedSprite;

// Draws every masked sprite of its subtree from one colour texture and one mask texture, with one
// quad command per MaskedQuadCommand::kMaxQuads quads. The quads stay in the commands' buffers between
// frames and are written again only when the batch changed. Hidden sprites keep their slots but are
// left out of the drawn indices: a slice holding only hidden sprites adds no command. The descendants
// list mirrors the subtree in batch order: entry i is the sprite whose quad is batch quad i. Only
// masked sprites are taken as children. Neither texture is retained: the texture cache keeps them.
class MaskedSpriteBatchNode : public ax::Node, public ax::TextureProtocol {
public:
    static constexpr int64_t kDefaultCapacity = 600;

    // Null for a missing texture or quad storage that cannot be had.
    static MaskedSpriteBatchNode* create(ax::Texture2D* texture, ax::Texture2D* maskTexture, int64_t capacity);
    ~MaskedSpriteBatchNode() override;

    // A capacity below 1 means 600.
    bool initWithTextures(ax::Texture2D* texture, ax::Texture2D* maskTexture, int64_t capacity);

    using ax::Node::addChild;
    void addChildWithName(ax::Node* child, int32_t z, std::string_view name) override;
    void addChildWithTag(ax::Node* child, int32_t z, int32_t tag) override;
    void removeChild(ax::Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void sortAllChildren() override;
    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;
    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override;

    void setBlendFunc(const ax::BlendFunc& newBlendFunc) override { blendFunc = newBlendFunc; }
    const ax::BlendFunc& getBlendFunc() const override { return blendFunc; }
    ax::Texture2D* getTexture() const override { return texture; }
    void setTexture(ax::Texture2D* newTexture) override { texture = newTexture; }
    ax::Texture2D* getMaskTexture() const { return maskTexture; }

    // Gives the sprite and its masked subtree slots at the end; false, with nothing attached, when
    // the quad batch cannot grow.
    bool appendChild(MaskedSprite* sprite);
    void removeSpriteFromAtlas(MaskedSprite* sprite);
    void updateQuadFromSprite(MaskedSprite* sprite, int64_t index);
    // The sprite's quad is written again at the next draw; only such sprites are updated there.
    void requestUpdate(MaskedSprite* sprite);
    const std::vector<MaskedSprite*>& getPendingSprites() const { return pendingSprites; }

    MaskedQuadBatch* getQuadBatch() const { return quadBatch; }
    const std::vector<MaskedSprite*>& getDescendants() const { return descendants; }
    size_t getCommandCount() const { return commands.size(); }

private:
    MaskedSpriteBatchNode();

    bool acceptChild(ax::Node* child);
    bool ensureRoomFor(int64_t quads);
    void appendSubtree(MaskedSprite* sprite);
    void updateAtlasIndex(MaskedSprite* sprite, int64_t* runningIndex);
    void place(MaskedSprite* sprite, int64_t* runningIndex);
    void swap(int64_t oldIndex, int64_t newIndex);
    MaskedQuadCommand* command(size_t index);
    // The indices of the slice's quads that cover any area.
    void listDrawnQuads(size_t slice, const MaskedQuad* quads, int64_t count);
    void updatePendingSprites();
    void forgetPendingSprites();

    ax::Texture2D* texture = nullptr;
    ax::Texture2D* maskTexture = nullptr;
    ax::BlendFunc blendFunc = ax::BlendFunc::ALPHA_PREMULTIPLIED;
    MaskedQuadBatch* quadBatch = nullptr;
    // The first always exists.
    std::vector<std::unique_ptr<MaskedQuadCommand>> commands;
    // One list per command, kept between frames.
    std::vector<std::vector<uint16_t>> drawnIndices;
    std::vector<MaskedSprite*> descendants;
    // Batched sprites that asked for an update, each once; the second list is the one being updated.
    std::vector<MaskedSprite*> pendingSprites;
    std::vector<MaskedSprite*> updatingSprites;
};

}
