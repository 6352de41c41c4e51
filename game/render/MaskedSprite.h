#pragma once

#include <cstdint>
#include <string_view>

#include "2d/sprites/Sprite.h"
#include "base/math/Rect.h"
#include "render/MaskedQuad.h"
#include "render/MaskedQuadCommand.h"

namespace kelvor {

class MaskedSpriteBatchNode;

// An engine sprite cut by a frame of a mask texture. Alone it draws itself with its own quad command;
// attached to a masked batch node it writes its quad, in the batch's space, into the node's quad batch.
// The engine sprite underneath always keeps its local quad; the batched state lives here.
class MaskedSprite : public ax::Sprite {
public:
    static constexpr const char* kOpaqueMask = "masks/opaque";

    // The whole texture, with the opaque mask; null when the engine sprite cannot be made.
    static MaskedSprite* create(ax::Texture2D* texture, ax::Texture2D* maskTexture);

    // A name missing from the frame cache logs a warning and applies the empty rectangle.
    void setMaskFrameName(std::string_view name);
    void setMaskRect(const ax::Rect& rect);
    // Clockwise quarter turns of the mask; values above 3 count as 0.
    void setMaskRotation(uint8_t quarterTurns);
    void setMaskTexture(ax::Texture2D* texture);

    // Null: the sprite draws itself again.
    void setBatchNode(MaskedSpriteBatchNode* node);
    // Masked sprites join masked batch nodes only; an engine batch node is refused.
    void setBatchNode(ax::SpriteBatchNode* node) override;
    MaskedSpriteBatchNode* getMaskedBatchNode() const { return maskedBatchNode; }
    bool isBatched() const { return batched; }
    int64_t getBatchIndex() const { return batchIndex; }
    void setBatchIndex(int64_t index) { batchIndex = index; }

    const ax::Rect& getMaskRect() const { return maskRect; }
    uint8_t getMaskRotation() const { return maskRotation; }
    ax::Texture2D* getMaskTexture() const { return maskTexture; }
    const MaskedQuad& getMaskedQuad() const { return maskedQuad; }
    bool isHiddenInBatch() const { return hiddenInBatch; }
    // Set once the batch node has been asked to update the sprite; the node clears it.
    bool isUpdatePending() const { return updatePending; }
    void clearUpdatePending() { updatePending = false; }

    // A batched sprite that becomes dirty asks its batch node to update it at the next draw.
    void setDirty(bool value) override;

    // Children added while batched join the batch; removed ones leave it.
    using ax::Node::addChild;
    void addChildWithName(ax::Node* child, int32_t z, std::string_view name) override;
    void addChildWithTag(ax::Node* child, int32_t z, int32_t tag) override;
    void removeChild(ax::Node* child, bool cleanup) override;

    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;
    void updateTransform() override;
    void setTextureCoords(const ax::Rect& texRect) override;
    // Batched, the rectangle lies in the batch node's texture, whatever the sprite's own.
    void setTextureCoordsForQuad(const ax::Rect& texRect, ax::TexturedQuad* target) override;

protected:
    MaskedSprite() = default;
    void updateColor() override;

private:
    void joinBatch(ax::Node* child);
    void requestUpdate();
    void updateMaskCoords();
    void writeBatchedCorners();
    void writeQuadToBatch();

    ax::Texture2D* maskTexture = nullptr;
    ax::Rect maskRect;
    uint8_t maskRotation = 0;
    MaskedQuad maskedQuad{};
    MaskedSpriteBatchNode* maskedBatchNode = nullptr;
    int64_t batchIndex = -1;
    bool batched = false;
    bool hiddenInBatch = false;
    bool maskCoordsDirty = true;
    bool updatePending = false;
    ax::Mat4 transformToBatch;
    MaskedQuadCommand command;
};

}
