/*
 * Splits a label's text into plain characters and colon codes, puts one placeholder character in
 * the shown text for each known code, and draws the matching picture over that gap. Setting the
 * text records icon frames by character position and marks the layout dirty; the next draw turns
 * those positions into quads in a separate batch atlas, colours them and queues them after the
 * text. Frames must be loaded before the text is set, because codes are looked up at that moment.
 */
#include "gui/MultiLabel.h"

#include <algorithm>
#include <array>
#include <utility>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Director.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "ui/fonts/FontAtlas.h"

namespace kelvor {

namespace {

constexpr size_t kIconCapacity = 29;
constexpr char32_t kPlaceholder = 0;
constexpr char32_t kTab = 9;
constexpr char32_t kSpace = 32;

using CodeTable = std::array<std::pair<const char*, const char*>, 20>;

// Built on first use; function-local statics are initialised once even when first uses race.
const CodeTable& codeTable()
{
    static const CodeTable table = {{
        {":player:", "emoji/person"},
        {":check:", "emoji/check"},
        {":following:", "emoji/person-starred"},
        {":up:", "emoji/up"},
        {":down:", "emoji/down"},
        {":heart:", "emoji/heart"},
        {":gauge:", "emoji/gauge"},
        {":plus:", "emoji/plus"},
        {":question:", "emoji/question-mark"},
        {":keyboard:", "emoji/keyboard"},
        {":bullet:", "emoji/bullet"},
        {":gem-red:", "emoji/gem-red"},
        {":cold:", "emoji/cold"},
        {":hunger:", "emoji/hunger"},
        {":thirst:", "emoji/thirst"},
        {":quarter:", "emoji/fraction-quarter"},
        {":half:", "emoji/fraction-half"},
        {":threequarters:", "emoji/fraction-three-quarters"},
        {":crown:", "emoji/crown"},
        {":touch:", "emoji/touch"},
    }};
    return table;
}

// The next shortest ":...:" at or after from that holds no line break, as the pattern ":.*?:" finds it; a
// scan instead of std::regex, whose recursion per character overflows the stack on long server texts.
bool findCode(const std::string& text, size_t from, size_t& begin, size_t& end)
{
    // A line break ends the attempt and the search resumes behind it. In "x:heart:" open is 1 and
    // stop is 7, giving begin 1 and end 8, one past the closing colon.
    for (size_t open = text.find(':', from); open != std::string::npos; open = text.find(':', open + 1)) {
        const size_t stop = text.find_first_of(":\n\r", open + 1);
        // With no colon or line break left, no later opening could be closed either.
        if (stop == std::string::npos)
            return false;
        if (text[stop] == ':') {
            begin = open;
            end = stop + 1;
            return true;
        }
        open = stop;
    }
    return false;
}

// Counts the bytes that do not continue a UTF-8 sequence, so "é" with its two bytes counts once.
// Icon positions index lettersInfo by character; byte lengths would push icons too far right after
// accented text.
size_t characterCount(std::string_view utf8)
{
    size_t count = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

}

MultiLabel::MultiLabel() : Label(ax::TextHAlignment::LEFT, ax::TextVAlignment::TOP) {}

MultiLabel* MultiLabel::create(std::string_view fontFile, std::string_view text)
{
    auto* label = new MultiLabel();
    // Known before the font sets the label's scale.
    label->hdScale = fontFile.find("+hd") != std::string_view::npos ? 0.5f : 1.0f;
    if (!label->setBMFontFilePath(fontFile, 0.0f)) {
        delete label;
        return nullptr;
    }
    label->loadIconFrames();
    // While this flag is off applyText shows codes as written, so it goes on before the first
    // text.
    label->iconsEnabled = true;
    label->setString(text);
    label->autorelease();
    return label;
}

MultiLabel::~MultiLabel()
{
    // A frame can be held by both maps, each with its own reference, so both maps release theirs.
    clearIcons();
    for (auto& [code, frame] : framesByCode)
        frame->release();
    if (iconTemplate)
        iconTemplate->release();
    if (iconBatch)
        iconBatch->release();
    if (iconProgramState)
        iconProgramState->release();
}

void MultiLabel::loadIconFrames()
{
    ax::SpriteFrameCache* cache = ax::SpriteFrameCache::getInstance();
    for (const auto& [code, frameName] : codeTable()) {
        ax::SpriteFrame* frame = cache->findFrame(frameName);
        // A code without a frame stays out of the map, and applyText then leaves it in the text as
        // written.
        if (!frame)
            continue;
        frame->retain();
        auto [entry, added] = framesByCode.emplace(code, frame);
        // On a repeated load the new frame replaces the old one. It was retained first, so this
        // holds even when both are the same object.
        if (!added) {
            entry->second->release();
            entry->second = frame;
        }
    }
    if (!iconBatch) {
        ax::Texture2D* texture = ax::Director::getInstance()->getTextureCache()->addImage("guiv2.png");
        if (texture) {
            // The batch is not added as a child; this reference keeps it alive, and draw submits
            // its atlas directly.
            iconBatch = ax::SpriteBatchNode::createWithTexture(texture, kIconCapacity);
            iconBatch->retain();
            iconTemplate = ax::Sprite::create();
            iconTemplate->retain();
            iconTemplate->setAnchorPoint({0.5f, 0.5f});
            iconTemplate->setBatchNode(iconBatch);
            iconProgramState = ax::ProgramStateRegistry::getInstance()->newProgramState(
                int32_t(ax::backend::ProgramType::POSITION_TEXTURE_COLOR), texture->getSamplerFlags());
            iconCommand.getPipelineDescriptor().programState = iconProgramState;
        }
    }
    ax::FontAtlas* atlas = getFontAtlas();
    if (!atlas)
        return;
    const float h = atlas->getLineHeight();
    ax::FontLetterDefinition placeholder;
    // The offset is half the advance, which centres the icon in its gap: a line height of 40 gives
    // an advance of 60 and an offset of 30.
    placeholder.offsetX = 0.75f * h;
    placeholder.offsetY = 0.0f;
    placeholder.textureID = 0;
    placeholder.validDefinition = true;
    placeholder.xAdvance = int32_t(1.5f * h);
    atlas->addLetterDefinition(kPlaceholder, placeholder);
    ax::FontLetterDefinition definition;
    // A font without a tab gets one twice as wide as its space. Once added it is found here, so a
    // later load does not add it again.
    if (!atlas->getLetterDefinitionForChar(kTab, definition) && atlas->getLetterDefinitionForChar(kSpace, definition)) {
        definition.xAdvance *= 2;
        atlas->addLetterDefinition(kTab, definition);
    }
}

void MultiLabel::clearIcons()
{
    for (auto& [position, frame] : iconsByPosition)
        frame->release();
    iconsByPosition.clear();
}

void MultiLabel::setString(std::string_view text)
{
    if (text == sourceText)
        return;
    applyText(text);
}

void MultiLabel::applyText(std::string_view text)
{
    clearIcons();
    sourceText = std::string(text);
    // sourceText is already stored, so turning icons on later can parse the codes again.
    if (!iconsEnabled) {
        Label::setString(sourceText);
        return;
    }
    std::string shown;
    size_t shownCharacters = 0;
    size_t rest = 0;
    size_t begin = 0;
    size_t end = 0;
    while (findCode(sourceText, rest, begin, end)) {
        const std::string_view between(sourceText.data() + rest, begin - rest);
        const std::string code = sourceText.substr(begin, end - begin);
        rest = end;
        auto frame = framesByCode.find(code);
        shown += between;
        shownCharacters += characterCount(between);
        // An unknown code is copied whole, including its closing colon, which therefore cannot
        // open the next code.
        if (frame == framesByCode.end()) {
            shown += code;
            shownCharacters += characterCount(code);
            continue;
        }
        frame->second->retain();
        // The key is the index the placeholder is about to take: "Hi :heart:!" shows three
        // characters first, so the icon is stored under 3 and "!" becomes character 4.
        iconsByPosition[int32_t(shownCharacters)] = frame->second;
        shown.push_back('\0');
        ++shownCharacters;
    }
    shown.append(sourceText, rest, std::string::npos);
    layoutDirty = true;
    Label::setString(shown);
}

void MultiLabel::setIconsEnabled(bool enabled)
{
    if (enabled == iconsEnabled)
        return;
    iconsEnabled = enabled;
    // setString would return early on unchanged text, so applyText is called directly, with a copy
    // because it overwrites sourceText.
    const std::string text = sourceText;
    applyText(text);
}

void MultiLabel::updateBMFontScale()
{
    Label::updateBMFontScale();
    // Applied after the base has set its scale, so a base scale of 1 becomes 0.5 for an "+hd"
    // font.
    bmFontScale *= hdScale;
}

void MultiLabel::updateColor()
{
    Label::updateColor();
    // The icon quads sit in their own atlas, so they need their own recolouring.
    updateIconColors();
}

void MultiLabel::layoutIcons()
{
    if (!iconBatch)
        return;
    ax::TextureAtlas* atlas = iconBatch->getTextureAtlas();
    atlas->removeAllQuads();
    const float lineHeightNow = getLineHeight();
    for (const auto& [position, frame] : iconsByPosition) {
        if (position < 0 || size_t(position) >= lettersInfo.size())
            continue;
        const ax::LetterInfo& letter = lettersInfo[size_t(position)];
        const ax::Rect& rect = frame->getRect();
        // The height is a divisor below.
        if (rect.size.height <= 0.0f)
            continue;
        // k fits the icon to the line. With hdScale 0.5, line height 80 and an icon 50 high, k is
        // 0.8 and the icon is drawn 40 high at bmFontScale 0.5. A 20 high icon gives k 2, which is
        // capped at 1 so small icons are not enlarged.
        const float k = hdScale * lineHeightNow / rect.size.height;
        const size_t line = size_t(std::max(letter.lineIndex, 0));
        const float x = (line < linesOffsetX.size() ? linesOffsetX[line] : 0.0f) + letter.positionX;
        // The icon's height cancels out: the centre drops by 0.4 of the line height times hdScale,
        // here 16, whatever the icon's size.
        const float y = letterOffsetY + letter.positionY - rect.size.height * 0.4f * k;
        iconTemplate->setTextureRectWithSize(rect, frame->isRotated(), frame->getUntrimmedSize());
        // Dividing by hdScale takes back the halving from updateBMFontScale, which is meant for
        // the font's glyphs.
        iconTemplate->setScale(bmFontScale / hdScale * std::min(k, 1.0f));
        iconTemplate->setPositionXY(x, y);
        iconBatch->insertQuadFromSprite(iconTemplate, atlas->getTotalQuads());
    }
}

void MultiLabel::updateIconColors()
{
    if (!iconBatch)
        return;
    // Without colour inheritance the icons keep their own colours and follow only the opacity.
    const ax::Color3B rgb = isColorInheritedByChildren() ? getEffectiveColor() : ax::Color3B::WHITE;
    const uint8_t alpha = getEffectiveOpacity();
    ax::Color4B color(rgb, alpha);
    // Premultiplied blending expects the colour already scaled by alpha: red 200 at alpha 128
    // becomes 100.
    if (isColorPremultiplied()) {
        color.r = uint8_t(color.r * alpha / 255);
        color.g = uint8_t(color.g * alpha / 255);
        color.b = uint8_t(color.b * alpha / 255);
    }
    ax::TextureAtlas* atlas = iconBatch->getTextureAtlas();
    ax::TexturedQuad* quads = atlas->getQuads();
    for (size_t i = 0; i < atlas->getTotalQuads(); ++i) {
        ax::TexturedQuad quad = quads[i];
        quad.bl.color = color;
        quad.br.color = color;
        quad.tl.color = color;
        quad.tr.color = color;
        atlas->updateQuad(quad, i);
    }
}

void MultiLabel::draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags)
{
    Label::draw(renderer, transform, flags);
    if (!insideBounds || !iconBatch)
        return;
    // The quads wait until draw because they read the letters and line offsets of the laid-out
    // text. Colouring comes second, since layoutIcons has just replaced the quads.
    if (layoutDirty) {
        layoutIcons();
        updateIconColors();
        layoutDirty = false;
    }
    ax::TextureAtlas* atlas = iconBatch->getTextureAtlas();
    if (atlas->getTotalQuads() == 0)
        return;
    using Uniform = ax::backend::Program::BuiltinUniform;
    const ax::Mat4& projection = getDirector()->getMatrix(ax::Director::MatrixStackType::PROJECTION);
    // Only the projection goes into the uniform; the node's transform travels with the quad
    // command, which applies it to the vertices.
    iconProgramState->setUniform(iconProgramState->getBuiltinUniformLocation(Uniform::MVP_MATRIX), projection.m,
                                 sizeof(projection.m));
    if (ax::backend::TextureBackend* texture = atlas->getTexture()->getBackendTexture())
        iconProgramState->setTexture(texture);
    iconCommand.init(getGlobalZOrder(), atlas->getTexture(), getBlendFunc(), atlas->getQuads(), atlas->getTotalQuads(),
                     transform, flags);
    // The renderer keeps this pointer until it processes its queue, so the command is a member and
    // not a local.
    renderer->addCommand(&iconCommand);
}

}
