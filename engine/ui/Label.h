#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "2d/BlendProtocol.h"
#include "base/Color.h"
#include "base/math/Mat4.h"
#include "base/Node.h"
#include "base/math/Rect.h"
#include "base/math/Size.h"
#include "base/TexturedVertex.h"
#include "base/math/Vec2.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/commands/QuadCommand.h"
#include "renderer/backend/Types.h"
#include "ui/fonts/FontDefinition.h"
#include "ui/fonts/FreeTypeConfig.h"
#include "ui/fonts/SystemTextAtlas.h"
#include "ui/LabelProtocol.h"
#include "ui/TextAlignment.h"

namespace ax {

class DrawNode;
class EventCustom;
class EventListenerCustom;
class FontAtlas;
struct FontLetterDefinition;
class LabelLetter;
class Sprite;
class SpriteBatchNode;
class Texture2D;
class TextureAtlas;

enum class LabelType : int32_t { TTF = 0, BMFONT = 1, CHARMAP = 2, STRING_TEXTURE = 3 };

// Only NORMAL, OUTLINE and GLOW are ever the current effect; the others have flags of their own.
enum class LabelEffect : int32_t {
    NORMAL = 0,
    OUTLINE = 1,
    SHADOW = 2,
    GLOW = 3,
    ITALICS = 4,
    BOLD = 5,
    UNDERLINE = 6,
    STRIKETHROUGH = 7,
    ALL = 8,
};

enum class LabelOverflow : int32_t { NONE = 0, CLAMP = 1, SHRINK = 2, RESIZE_HEIGHT = 3 };

// One entry per UTF-32 character of a label's text.
struct LetterInfo {
    char32_t utf32Char = 0;
    // Has a glyph to draw.
    bool valid = false;
    // Points: top-left of the glyph box, relative to the start of its line and the top of the first line.
    float positionX = 0.0f;
    float positionY = 0.0f;
    // Quad index in its page, -1 while the letter has no quad.
    int32_t atlasIndex = -1;
    int32_t lineIndex = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

// The three passes over one slice of a page's quads, each with a program state of its own.
struct LabelBatchCommand {
    CustomCommand textCommand;
    CustomCommand outlineCommand;
    CustomCommand shadowCommand;
};

// A copy of a page's quads with every vertex colour multiplied by a tint, made again only when the
// page's quads or the tint changed.
struct TintedQuads {
    std::vector<TexturedQuad> quads;
    Color4F tint;
    bool made = false;

    TexturedQuad* refresh(const TexturedQuad* source, size_t count, const Color4F& newTint, bool sourceChanged);
};

// The engine's text node: UTF-8 text in a TrueType, bitmap or character-map font laid out letter by
// letter over a shared font atlas, or in a system font rendered into one texture. Every change only
// marks the label dirty; the layout runs on the next visit, content-size query or letter request.
class Label : public Node, public LabelProtocol, public BlendProtocol {
public:
    static constexpr const char* EVENT_PURGE_FONT_ATLAS = "__ax_PURGE_FONTATLAS";
    static constexpr const char* EVENT_RESET_FONT_ATLAS = "__ax_RESET_FONTATLAS";

    static Label* create();
    // Null, with nothing left behind, when the .fnt file cannot be loaded.
    static Label* createWithBMFont(std::string_view fntPath, std::string_view text, TextHAlignment hAlignment,
                                   int32_t maxLineWidth);

    Label(TextHAlignment hAlignment, TextVAlignment vAlignment);
    ~Label() override;
    Label(const Label&) = delete;
    Label& operator=(const Label&) = delete;

    std::string getDescription() const override;

    // Font selection: false, with the label reset to an empty system-font label, when the font cannot be had.
    virtual bool setFreeTypeConfig(const FreeTypeConfig& config);
    virtual const FreeTypeConfig& getFreeTypeConfig() const { return freeTypeConfig; }
    virtual bool setBMFontFilePathWithOffset(std::string_view fntPath, const Vec2& imageOffset, float fontSize);
    virtual bool setBMFontFilePathAndRect(std::string_view fntPath, const Rect& imageRect, bool imageRotated,
                                          float fontSize);
    virtual bool setBMFontFilePathAndFrame(std::string_view fntPath, std::string_view frameName, float fontSize);
    virtual bool setBMFontFilePath(std::string_view fntPath, float fontSize);
    virtual bool setCharMapFile(std::string_view plistPath);
    virtual bool setCharMapTexture(Texture2D* texture, int32_t itemWidth, int32_t itemHeight, int32_t firstChar);
    virtual bool setCharMap(std::string_view imagePath, int32_t itemWidth, int32_t itemHeight, int32_t firstChar);
    virtual void setSystemFontName(std::string_view fontName);
    virtual std::string_view getSystemFontName() const { return systemFont; }
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const { return systemFontSize; }
    virtual void markSystemFontDirty() { systemFontDirty = true; }
    virtual void setTextColor(const Color4B& color);
    // The blur radius is not used.
    virtual void setShadow(const Color4B& color, const Vec2& offset, int32_t blurRadius);
    virtual void setOutline(const Color4B& color, float size);
    virtual void setGlow(const Color4B& color, float size);
    virtual void clearEffect(LabelEffect effect);
    virtual void clearAllEffects() { clearEffect(LabelEffect::ALL); }
    // Takes a reference to the atlas; false when it is the atlas the label already has.
    virtual bool setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader);
    virtual void updateContent();
    // Null for a letter without a quad: spaces, letters cut away, system-font labels.
    virtual LabelLetter* getLetter(int32_t letterIndex);
    virtual void updateShaderProgram();
    virtual void updateBMFontScale();
    virtual void updateFontScale() { updateBMFontScale(); }

    // Text. Malformed UTF-8 is stored and drawn with U+FFFD for each bad sequence.
    void setString(std::string_view text) override;
    std::string_view getString() const override { return utf8Text; }
    int32_t getStringLength();
    // The place between characters nearest a point in the label's own space, counted in characters:
    // 0 before the first, the length after the last. Text drawn as one image gives the length.
    int32_t getCharacterBoundaryAt(const Vec2& point);
    const Color4B& getTextColor() const { return textColor; }
    float getLineHeight() const;
    float getBMFontSize() const { return bmFontSize; }
    float getRenderingFontSize() const;
    LabelType getLabelType() const { return labelType; }
    FontAtlas* getFontAtlas() const { return fontAtlas; }
    int32_t getStringNumLines() const { return numberOfLines; }
    LabelEffect getLabelEffectType() const { return currentEffect; }
    bool isShadowEnabled() const { return shadowEnabled; }
    const Vec2& getShadowOffset() const { return shadowOffset; }
    float getOutlineSize() const { return outlineSize; }
    float getGlowSize() const { return glowSize; }
    const Color4F& getEffectColor() const { return effectColor; }
    bool isBold() const { return boldEnabled; }
    bool isUnderlined() const { return underlineEnabled; }
    bool isStrikethrough() const { return strikethroughEnabled; }
    FontDefinition getFontDefinition() const;
    // The system-font text and its shadow (null for atlas-backed labels).
    Sprite* getTextSprite() const { return textSprite; }
    Sprite* getShadowSprite() const { return shadowSprite; }
    DrawNode* getUnderlineNode() const { return underlineNode; }

    // Layout parameters
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    TextHAlignment getTextAlignment() const { return hAlignment; }
    TextVAlignment getVerticalAlignment() const { return vAlignment; }
    // Ignored while a label width is set.
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return maxLineWidth; }
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return labelDimensions; }
    void setEnableWrap(bool enable);
    bool isWrapEnabled() const { return enableWrap; }
    void setOverflow(LabelOverflow newOverflow);
    LabelOverflow getOverflow() const { return overflow; }
    void setLineSpacing(float spacing);
    float getLineSpacing() const { return lineSpacing; }
    void setAdditionalKerning(float kerning);
    float getAdditionalKerning() const { return additionalKerning; }

    void setBlendFunc(const BlendFunc& blend) override;
    const BlendFunc& getBlendFunc() const override { return blendFunc; }

    // Node overrides
    void setGlobalZOrder(float z) override;
    const Size& getContentSize() const override;
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    Rect getBoundingBox() const override;
    void updateEffectiveOpacity(uint8_t parentOpacity) override;
    void updateEffectiveColor(const Color3B& parentColor) override;
    void setColorPremultiplied(bool premultiplied) override;
    bool isColorPremultiplied() const override { return colorPremultiplied; }
    void setCameraVisibilityBits(uint16_t bits, bool applyToChildren) override;
    bool setProgramState(backend::ProgramState* state, bool handOver) override;

    // Quads a single draw command can address with 16-bit indices.
    static constexpr size_t kMaxQuadsPerCommand = 65536 / 4;

protected:
    void updateColor() override;

    void reset();
    bool setTTFConfigInternal(const FreeTypeConfig& config);
    bool applyTTFConfig(bool changed);
    void scaleFontSize(float fontSize);
    void restoreFontSize();
    void rescaleWithRequestedFontSize();
    void setBMFontSizeInternal(float fontSize);
    void prepareContent();
    void updateAtlasContent();
    void updateBatchesAndQuads();
    void updateLabelLetters();
    void placeLetter(LabelLetter* letter, const LetterInfo& info, const Rect& rect);
    void dropBatches();
    void clearBatchCommands();
    void releaseSystemFontSprites();
    void releaseFontAtlas();
    void takeKernings();
    void onPurgeFontAtlas(EventCustom* event);
    void onResetFontAtlas(EventCustom* event);
    bool ownsAtlasEvent(const EventCustom* event) const;

    // Drawing (LabelRendering.cpp)
    void updateQuads();
    void updateBlendState();
    void updateUniformLocations();
    void cloneProgramStateIntoCommands();
    void updateBuffer(CustomCommand& command, TextureAtlas* atlas, size_t firstQuad, size_t quadCount);
    void updateBuffer(CustomCommand& command, const TexturedQuad* quads, size_t quadCount, const uint16_t* indices);
    void updateEffectUniforms(LabelBatchCommand& batch, TextureAtlas* atlas, size_t firstQuad, size_t quadCount,
                              Renderer* renderer, const Mat4& transform);
    void drawQuads(Renderer* renderer, const Mat4& transform, uint32_t flags);
    void drawPages(Renderer* renderer, const Mat4& transform);
    TextureAtlas* batchedTextPage() const;
    void drawBatchedText(Renderer* renderer, const Mat4& transform, uint32_t flags, TextureAtlas* atlas);
    void drawContent(bool visibleByCamera, Renderer* renderer, uint32_t flags);
    size_t commandSlicesNeeded() const;
    void drawUnderlines();

    // Effects and system-font text (LabelEffects.cpp)
    void applyStyleFlags();
    void createUnderlineNode();
    void removeUnderlineNodeIfUnused();
    void createSpriteForSystemFont(const FontDefinition& definition);
    Sprite* createTextSprite(const FontDefinition& definition);
    void releaseTextPlace();
    void createShadowSpriteForSystemFont(const FontDefinition& definition);
    void dressSystemFontSprite(Sprite* sprite);

    // Text layout (LabelTextFormatter.cpp)
    bool multilineTextWrap(bool byCharacter, bool atSmallest);
    bool layoutText(float fontSize);
    void computeAlignmentOffset();
    void recordPlaceholderInfo(int32_t letterIndex, char32_t character);
    void recordLetterInfo(int32_t letterIndex, char32_t character, const FontLetterDefinition& definition,
                          float x, float y, int32_t lineIndex);
    int32_t getFirstWordLength(int32_t startIndex, float scale, float contentScale) const;
    bool lettersFitWidth() const;
    void computeStringNumLines();

    bool contentDirty = false;
    bool useDistanceField = false;
    bool useA8Shader = false;
    bool shadowDirty = false;
    bool shadowEnabled = false;
    bool bmFontRotated = false;
    bool systemFontDirty = false;
    bool blendFuncDirty = false;
    bool insideBounds = true;
    bool colorPremultiplied = false;
    bool enableWrap = true;
    bool boldEnabled = false;
    bool strikethroughEnabled = false;
    bool underlineEnabled = false;
    uint8_t shadowOpacity = 0;
    Color3B shadowColor3B = Color3B::BLACK;
    LabelType labelType = LabelType::STRING_TEXTURE;
    int32_t numberOfLines = 0;
    float outlineSize = 0.0f;
    float glowSize = 0.0f;
    float systemFontSize = 12.0f;
    int32_t lengthOfString = 0;
    float lineHeight = 0.0f;
    float lineSpacing = 0.0f;
    float additionalKerning = 0.0f;
    float maxLineWidth = 0.0f;
    float labelWidth = 0.0f;
    float labelHeight = 0.0f;
    TextHAlignment hAlignment = TextHAlignment::LEFT;
    TextVAlignment vAlignment = TextVAlignment::TOP;
    float textDesiredHeight = 0.0f;
    float letterOffsetY = 0.0f;
    float tailoredTopY = 0.0f;
    float tailoredBottomY = 0.0f;
    LabelEffect currentEffect = LabelEffect::NORMAL;
    float bmFontSize = -1.0f;
    float bmFontScale = 1.0f;
    LabelOverflow overflow = LabelOverflow::NONE;
    float requestedFontSize = 0.0f;
    Color4B textColor = Color4B::WHITE;
    BlendFunc blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Size labelDimensions;
    Vec2 shadowOffset;
    std::unique_ptr<int32_t[]> horizontalKernings;
    int32_t kerningCount = 0;
    FontAtlas* fontAtlas = nullptr;
    Rect bmFontRect;
    Color4F effectColor = Color4F::BLACK;
    Color4F textColorF = Color4F::WHITE;
    Color4F shadowColor4F;
    Mat4 shadowTransform;
    std::u32string utf32Text;
    std::string utf8Text;
    // The storage setString decodes a new text into, kept between calls.
    std::u32string decodedText;
    std::string encodedText;
    std::string bmFontPath;
    std::string bmSubTextureKey;
    std::string systemFont = "Helvetica";
    FreeTypeConfig freeTypeConfig;
    std::vector<LetterInfo> lettersInfo;
    std::vector<float> linesWidth;
    std::vector<float> linesOffsetX;
    Sprite* textSprite = nullptr;
    // Where the system-font text sprite's pixels live on the shared pages, when they fit there.
    SystemTextAtlas::Place textPlace;
    Sprite* shadowSprite = nullptr;
    // Builds the quads of every letter; its anchor is the top-left corner of the glyph box.
    Sprite* reusedLetter = nullptr;
    DrawNode* underlineNode = nullptr;
    std::vector<SpriteBatchNode*> batchNodes;
    std::vector<std::unique_ptr<QuadCommand>> quadCommands;
    // TrueType text drawn as quads that batch with other labels: the text colour is in the vertices.
    QuadCommand shadowQuadCommand;
    TintedQuads textQuads;
    TintedQuads shadowQuads;
    std::vector<std::unique_ptr<LabelBatchCommand>> batchCommands;
    std::unordered_map<int32_t, LabelLetter*> letters;
    backend::UniformLocation mvpMatrixLocation;
    backend::UniformLocation textureLocation;
    backend::UniformLocation textColorLocation;
    backend::UniformLocation effectColorLocation;
    backend::UniformLocation effectWidthLocation;
    backend::UniformLocation labelPassLocation;
    EventListenerCustom* purgeListener = nullptr;
    EventListenerCustom* resetListener = nullptr;
    // Between a purge of the atlas and its reset: the atlas pointer is kept only as an address.
    bool purgedAtlas = false;

private:
    float contentScaleFactor() const;
    bool finishBMFontChange(FontAtlas* atlas, std::string_view fntPath, float fontSize);
    bool finishCharMapChange(FontAtlas* atlas);
};

}
