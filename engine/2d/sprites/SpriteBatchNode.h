#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "2d/TextureProtocol.h"
#include "base/Node.h"
#include "renderer/BlendFunc.h"
#include "renderer/commands/QuadCommand.h"
#include "renderer/backend/Types.h"

namespace ax {

class Sprite;
class TextureAtlas;

// Draws every sprite of its subtree from one texture atlas with one quad command (one per
// QuadCommand::kMaxQuads quads). The descendants list mirrors the subtree in atlas order: entry i
// is the sprite whose quad is atlas quad i, and that sprite's atlas index is i. Only sprites are
// taken as children.
class SpriteBatchNode : public Node, public TextureProtocol {
public:
    static constexpr size_t kDefaultCapacity = 29;

    static SpriteBatchNode* createWithFile(std::string_view fileName, size_t capacity = kDefaultCapacity);
    static SpriteBatchNode* createWithTexture(Texture2D* texture, size_t capacity = kDefaultCapacity);

    SpriteBatchNode();
    ~SpriteBatchNode() override;

    std::string getDescription() const override;

    bool init() override;
    // False for a null texture or an atlas that cannot be allocated; a capacity of 0 means 29.
    bool initWithTexture(Texture2D* texture, size_t capacity);

    void addChildWithName(Node* child, int32_t z, std::string_view name) override;
    void addChildWithTag(Node* child, int32_t z, int32_t tag) override;
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int32_t z) override;
    void sortAllChildren() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    bool setProgramState(backend::ProgramState* state, bool handOver) override;

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& newBlendFunc) override { blendFunc = newBlendFunc; }
    const BlendFunc& getBlendFunc() const override { return blendFunc; }
    void updateBlendFunc();

    // Gives the sprite and its sprite subtree atlas slots at the end; false, with nothing bound,
    // when the atlas cannot grow.
    bool appendChild(Sprite* sprite);
    void removeSpriteFromAtlas(Sprite* sprite);
    // Puts the sprite's quad at the index without listing the sprite; false when the atlas cannot
    // grow to hold it.
    bool insertQuadFromSprite(Sprite* sprite, size_t index);
    bool reserveCapacity(size_t count);
    bool increaseAtlasCapacity();
    void reorderBatch(bool reorder) { setReorderChildDirty(reorder); }

    TextureAtlas* getTextureAtlas() const { return textureAtlas; }
    const std::vector<Sprite*>& getDescendants() const { return descendants; }
    size_t getQuadCommandCount() const { return quadCommands.size(); }

private:
    bool growAtlasTo(size_t capacity);
    bool ensureRoomFor(size_t quads);
    void restoreAtlas(size_t capacity);
    bool acceptChild(Node* child);
    void updateAtlasIndex(Sprite* sprite, int32_t* runningIndex);
    void place(Sprite* sprite, int32_t* runningIndex);
    void swap(int32_t oldIndex, int32_t newIndex);
    void appendSubtree(Sprite* sprite);
    QuadCommand* quadCommand(size_t index);

    TextureAtlas* textureAtlas = nullptr;
    BlendFunc blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    // One command per QuadCommand::kMaxQuads quads; the first always exists.
    std::vector<std::unique_ptr<QuadCommand>> quadCommands;
    backend::UniformLocation mvpMatrixLocation;
    std::vector<Sprite*> descendants;
};

}
