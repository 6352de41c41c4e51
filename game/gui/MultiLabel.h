#pragma once

// The game's label: a bitmap-font label whose text may hold colon codes such as ":heart:" that are drawn
// as small pictures of the interface sheet in the flow of the text. Fonts named "+hd" are drawn at double
// resolution and so appear at half scale.

#include <string>
#include <string_view>
#include <unordered_map>

#include "renderer/commands/QuadCommand.h"
#include "ui/Label.h"

namespace ax {
class Sprite;
class SpriteBatchNode;
class SpriteFrame;
namespace backend {
class ProgramState;
}
}

namespace kelvor {

class MultiLabel : public ax::Label {
public:
    // Null when the font cannot be loaded.
    static MultiLabel* create(std::string_view fontFile, std::string_view text);

    ~MultiLabel() override;

    void setString(std::string_view text) override;
    // Without icons the codes show as written.
    void setIconsEnabled(bool enabled);
    bool areIconsEnabled() const { return iconsEnabled; }
    const std::string& getSourceText() const { return sourceText; }
    float getHdScale() const { return hdScale; }
    float getFontScale() const { return bmFontScale; }
    // Character position in the shown text -> icon frame.
    const std::unordered_map<int32_t, ax::SpriteFrame*>& getIcons() const { return iconsByPosition; }
    ax::SpriteBatchNode* getIconBatch() const { return iconBatch; }

    void updateBMFontScale() override;
    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;

protected:
    MultiLabel();

    void updateColor() override;
    virtual void loadIconFrames();
    virtual void updateIconColors();
    virtual void layoutIcons();

private:
    void clearIcons();
    void applyText(std::string_view text);

    std::string sourceText;
    ax::SpriteBatchNode* iconBatch = nullptr;
    ax::QuadCommand iconCommand;
    ax::backend::ProgramState* iconProgramState = nullptr;
    ax::Sprite* iconTemplate = nullptr;
    std::unordered_map<int32_t, ax::SpriteFrame*> iconsByPosition;
    std::unordered_map<std::string, ax::SpriteFrame*> framesByCode;
    bool iconsEnabled = false;
    bool layoutDirty = false;
    float hdScale = 1.0f;
};

}
