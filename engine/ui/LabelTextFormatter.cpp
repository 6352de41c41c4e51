// Text layout of atlas-backed labels: line breaking, measuring, alignment and the overflow fit test.
#include <algorithm>
#include <cmath>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "base/Log.h"
#include "base/StringUtils.h"
#include "ui/fonts/FontAtlas.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "ui/Label.h"

namespace ax {

namespace {

constexpr char32_t kLineFeed = U'\n';
constexpr char32_t kCarriageReturn = U'\r';
constexpr char32_t kBackspace = U'\b';
constexpr char32_t kSpace = U' ';
constexpr char32_t kNoBreakSpace = 0x00A0;

// A non-breaking space takes the glyph of a plain space.
char32_t glyphFor(char32_t c)
{
    // The mapping is for lookups only: lettersInfo keeps U+00A0 itself, so a font without that
    // glyph still gives it the advance of a space.
    return c == kNoBreakSpace ? kSpace : c;
}

// Font files may give any float; an advance that is not a number counts as none.
int32_t truncateToInt(float value)
{
    // Casting NaN or an infinity to an integer is undefined behaviour, so those values leave here
    // as 0.
    if (!std::isfinite(value))
        return 0;
    // 2147483520 is the largest float below 2^31; INT32_MAX would round up to 2^31 as a float and
    // overflow the cast. The cast drops the fraction, so 7.9 becomes 7 and -7.9 becomes -7.
    return int32_t(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

}

// Gives a character that draws nothing its own slot, so that an index into lettersInfo stays the
// index into utf32Text. Only the character and the valid flag are written; position and line keep
// whatever an earlier layout left, so readers must check valid first.
void Label::recordPlaceholderInfo(int32_t letterIndex, char32_t character)
{
    // The vector grows here but is not shrunk for a shorter text. Entries past lengthOfString can
    // belong to an older string, which is why the later loops stop at lengthOfString as well.
    if (size_t(letterIndex) >= lettersInfo.size())
        lettersInfo.resize(size_t(letterIndex) + 1);
    LetterInfo& info = lettersInfo[size_t(letterIndex)];
    info.utf32Char = character;
    info.valid = false;
}

// Stores where a glyph stands before alignment; updateQuads later adds the line and vertical
// offsets. The definition passed in may belong to a substitute glyph, as it does for U+00A0, so
// the character's own glyph is looked up separately to decide whether it can be drawn.
void Label::recordLetterInfo(int32_t letterIndex, char32_t character, const FontLetterDefinition& definition, float x,
    float y, int32_t line)
{
    if (size_t(letterIndex) >= lettersInfo.size())
        lettersInfo.resize(size_t(letterIndex) + 1);
    FontLetterDefinition own;
    LetterInfo& info = lettersInfo[size_t(letterIndex)];
    info.utf32Char = character;
    // A plain space takes up width but needs no quad, so it is marked invalid and skipped by the
    // fit test and by updateQuads.
    info.valid = character != kSpace && fontAtlas->getLetterDefinitionForChar(character, own);
    info.positionX = x;
    info.positionY = y;
    // -1 stands for no quad until updateQuads inserts one.
    info.atlasIndex = -1;
    info.lineIndex = line;
    info.offsetX = definition.offsetX;
    info.offsetY = definition.offsetY;
}

// Counts the characters of the next token from startIndex. It stops before a line feed, a
// breakable space, a CJK character, a character without a glyph, or the letter that would cross
// maxLineWidth. For "ab cd" the results are 2 for "ab", 1 for the space and 2 for "cd".
int32_t Label::getFirstWordLength(int32_t startIndex, float scale, float contentScale) const
{
    const int32_t textLength = int32_t(utf32Text.size());
    int32_t count = 0;
    int32_t total = 0;
    FontLetterDefinition definition;
    for (int32_t i = startIndex; i < textLength; ++i) {
        const char32_t c = utf32Text[size_t(i)];
        if (c == kLineFeed)
            break;
        if ((StringUtils::isUnicodeSpace(c) || StringUtils::isCJKUnicode(c)) && !StringUtils::isUnicodeNonBreaking(c))
            break;
        if (!fontAtlas->getLetterDefinitionForChar(glyphFor(c), definition))
            break;
        // Offset and running total are divided by the content scale, while the glyph width is
        // added as it is, matching the wrap test in multilineTextWrap. With scale 1, content scale
        // 2, total 180, offset 0 and width 12 the result is 90 + 12 = 102, which ends the token at
        // a limit of 100.
        if (maxLineWidth > 0.0f
            && (scale * definition.offsetX + float(total)) / contentScale + scale * definition.width > maxLineWidth)
            break;
        // The fraction of each advance is dropped before summing, so this total can be slightly
        // smaller than the float position kept by multilineTextWrap.
        total += truncateToInt(float(definition.xAdvance) * scale + additionalKerning);
        ++count;
    }
    // A space, a CJK character or a letter wider than the line gives a count of 0. Returning at
    // least 1 keeps the caller's index moving.
    return std::max(count, 1);
}

// Places the text token by token, filling lettersInfo and linesWidth, then derives line count,
// height, content size and clip bounds. A token that crosses the limit is placed again on a new
// line. False is returned only under SHRINK, when a word had to be cut; linesWidth is then partly
// filled and the content size untouched, so the caller must clear linesWidth before each run.
bool Label::multilineTextWrap(bool byCharacter, bool atSmallest)
{
    const int32_t textLength = int32_t(utf32Text.size());
    lengthOfString = textLength;
    const float c = contentScaleFactor();
    updateBMFontScale();
    const float s = bmFontScale;
    const float spacing = lineSpacing * c;
    // Positions are kept multiplied by the content scale and divided by it when stored. With
    // lineHeight 40, lineSpacing 5, s 1 and c 2 the pitch is 50, so the second line is stored 25
    // lower.
    const float linePitch = s * lineHeight + spacing;

    int32_t index = 0;
    int32_t line = 0;
    float nextTokenX = 0.0f;
    float nextTokenY = 0.0f;
    float letterRight = 0.0f;
    float highestY = 0.0f;
    float lowestY = 0.0f;
    // Width of the whitespace run that ends at the current position. It carries over from token to
    // token so that a wrapped line can leave its trailing spaces out of its width.
    float nextWhitespaceWidth = 0.0f;
    // Cleared by a backspace for the one glyph after it: that glyph is placed without moving the
    // pen and cannot cause a wrap. It lives outside the token loop because the glyph may belong to
    // the next token.
    bool nextChangesSize = true;
    FontLetterDefinition definition;

    auto startNewLine = [&](float width) {
        linesWidth.push_back(width);
        letterRight = 0.0f;
        ++line;
        nextTokenX = 0.0f;
        nextTokenY -= linePitch;
    };

    while (index < textLength) {
        // The width pushed here still includes trailing spaces, unlike that of a wrapped line. The
        // line feed keeps a placeholder slot.
        if (utf32Text[size_t(index)] == kLineFeed) {
            startNewLine(letterRight);
            recordPlaceholderInfo(index, kLineFeed);
            ++index;
            continue;
        }
        const int32_t tokenLength = byCharacter ? 1 : getFirstWordLength(index, s, c);
        if (overflow == LabelOverflow::SHRINK && !byCharacter && !atSmallest && index + tokenLength < textLength) {
            const char32_t last = utf32Text[size_t(index + tokenLength - 1)];
            const char32_t following = utf32Text[size_t(index + tokenLength)];
            // The width limit cut the word: a smaller size has to be tried.
            if (!StringUtils::isCJKUnicode(last) && !StringUtils::isUnicodeSpace(last)
                && !StringUtils::isUnicodeSpace(following) && !StringUtils::isCJKUnicode(following))
                return false;
        }

        // The token is measured in local copies. They are committed only once all of it fits, so a
        // wrap can drop them and leave the finished line's values intact.
        float tokenHighestY = highestY;
        float tokenLowestY = lowestY;
        float tokenRight = letterRight;
        float nextLetterX = nextTokenX;
        const float whitespaceWidth = nextWhitespaceWidth;
        bool wrapped = false;
        for (int32_t i = index; i < index + tokenLength; ++i) {
            const char32_t ch = utf32Text[size_t(i)];
            if (ch == kCarriageReturn) {
                recordPlaceholderInfo(i, ch);
                continue;
            }
            if (ch == kBackspace) {
                nextChangesSize = false;
                recordPlaceholderInfo(i, ch);
                continue;
            }
            // A character without a glyph is logged and takes no width; the layout goes on with
            // the next one.
            if (!fontAtlas->getLetterDefinitionForChar(glyphFor(ch), definition)) {
                recordPlaceholderInfo(i, ch);
                log(LogLevel::Warn, "{}LabelTextFormatter error: can't find letter definition in font file for letter: 0x{:x}\n",
                    uint32_t(ch));
                continue;
            }
            const float letterX = (nextLetterX + definition.offsetX * s) / c;
            // The check on nextTokenX keeps a token that already starts a line from wrapping;
            // without it an overlong token would open new lines forever, because index does not
            // move on a wrap. Whitespace may hang over the edge. At a limit of 100, a letter at 90
            // with width 12 reaches 102 and wraps.
            if (enableWrap && maxLineWidth > 0.0f && nextTokenX > 0.0f && letterX + definition.width * s > maxLineWidth
                && !StringUtils::isUnicodeSpace(ch) && nextChangesSize) {
                nextWhitespaceWidth = 0.0f;
                // Uses the whitespace measured before this token, since letters of the token have
                // reset the running value. If "aa" ends at 20 and the space at 25, the wrapped
                // line is recorded as 20 wide.
                startNewLine(letterRight - whitespaceWidth);
                wrapped = true;
                break;
            }
            const float letterY = (nextTokenY - definition.offsetY * s) / c;
            recordLetterInfo(i, ch, definition, letterX, letterY, line);

            if (nextChangesSize) {
                // Entry i + 1 holds the kerning between letters i and i + 1, so it goes into the
                // advance of letter i. The last letter has no successor and gets none.
                const bool hasKerning = horizontalKernings && i < textLength - 1 && i + 1 < kerningCount;
                const float kern = hasKerning ? float(horizontalKernings[size_t(i + 1)]) * s : 0.0f;
                const float advance = float(definition.xAdvance) * s + additionalKerning + kern;
                nextLetterX += advance;
                // The right edge is the pen position after the advance, not the edge of the glyph
                // box, so line widths can differ slightly from where the last glyph ends.
                tokenRight = nextLetterX / c;
                if (StringUtils::isUnicodeSpace(ch))
                    nextWhitespaceWidth += advance / c;
                else
                    nextWhitespaceWidth = 0.0f;
            }
            nextChangesSize = true;
            tokenHighestY = std::max(tokenHighestY, letterY);
            tokenLowestY = std::min(tokenLowestY, letterY - definition.height * s);
        }
        // index is unchanged, so the same token is laid out again from x = 0 and overwrites any
        // letter records made in this attempt.
        if (wrapped)
            continue;
        nextTokenX = nextLetterX;
        letterRight = tokenRight;
        highestY = std::max(highestY, tokenHighestY);
        lowestY = std::min(lowestY, tokenLowestY);
        index += tokenLength;
    }

    float longestLine = 0.0f;
    // Text that stayed on one line keeps its trailing spaces in the width; after a break, the last
    // line drops them.
    if (linesWidth.empty()) {
        linesWidth.push_back(letterRight);
        longestLine = letterRight;
    } else {
        linesWidth.push_back(letterRight - nextWhitespaceWidth);
        for (float width : linesWidth)
            longestLine = std::max(longestLine, width);
    }

    // Empty text counts as one line here. Spacing is added only between lines: 3 lines of height
    // 40 with s 1, c 2 and spacing 5 need 60 + 10 = 70.
    numberOfLines = line + 1;
    textDesiredHeight = float(numberOfLines) * lineHeight * s / c;
    if (numberOfLines > 1)
        textDesiredHeight += float(line) * lineSpacing;

    const Size content(labelWidth > 0.0f ? labelWidth : longestLine,
        labelHeight > 0.0f ? labelHeight : textDesiredHeight);
    setContentSize(content);

    // updateQuads clips against these bounds. They widen when glyphs rise above the first line or
    // hang below the last, so such parts are not cut: a content height of 100 with highestY 3
    // gives a top of 103, and a text height of 70 with lowestY -74 gives a bottom of -4.
    tailoredTopY = content.height;
    tailoredBottomY = 0.0f;
    if (highestY > 0.0f)
        tailoredTopY = content.height + highestY;
    if (lowestY < -textDesiredHeight)
        tailoredBottomY = textDesiredHeight + lowestY;
    return true;
}

// Runs one layout attempt and reports whether it is acceptable; false asks the caller for a
// smaller size. The fontSize argument only decides whether this is the last resort: at 1 or below,
// any result is accepted, which lets a shrinking search end.
bool Label::layoutText(float fontSize)
{
    lengthOfString = 0;
    textDesiredHeight = 0.0f;
    linesWidth.clear();
    const bool atSmallest = fontSize <= 1.0f;
    const bool byCharacter = maxLineWidth <= 0.0f;
    if (!multilineTextWrap(byCharacter, atSmallest))
        return false;
    if (overflow != LabelOverflow::SHRINK || atSmallest)
        return true;
    // With a positive labelHeight the content height is fixed, so text 70 high in a label of 60 is
    // rejected.
    if (textDesiredHeight > Node::getContentSize().height)
        return false;
    return labelWidth <= 0.0f || lettersFitWidth();
}

// Letters of lines that were not wrapped within the width must not cross it.
bool Label::lettersFitWidth() const
{
    const float contentWidth = Node::getContentSize().width;
    FontLetterDefinition definition;
    for (int32_t i = 0; i < lengthOfString && size_t(i) < lettersInfo.size(); ++i) {
        const LetterInfo& info = lettersInfo[size_t(i)];
        if (!info.valid || !fontAtlas->getLetterDefinitionForChar(info.utf32Char, definition))
            continue;
        // Measured before alignment is applied. With wrapping on, a letter past the edge fails
        // only if its line is also too wide: in a width of 100, a letter reaching 104 on a line
        // recorded as 98 still passes.
        const float right = bmFontScale * definition.width + info.positionX;
        const bool lineTooWide = size_t(info.lineIndex) < linesWidth.size()
            && linesWidth[size_t(info.lineIndex)] > contentWidth;
        if (right > contentWidth && (!enableWrap || lineTooWide))
            return false;
    }
    return true;
}

// Needs the line widths, line count and text height of a finished layout, and has to run before
// updateQuads, which reads its results. In a width of 200, a line of 120 is shifted by 40 when
// centred and by 80 when right-aligned; a line wider than the content gets a negative shift.
void Label::computeAlignmentOffset()
{
    const Size& content = Node::getContentSize();
    // A negative count would turn into a huge size_t, hence the lower bound of 0.
    linesOffsetX.assign(size_t(std::max(numberOfLines, 0)), 0.0f);
    for (size_t line = 0; line < linesOffsetX.size() && line < linesWidth.size(); ++line) {
        if (hAlignment == TextHAlignment::CENTER)
            linesOffsetX[line] = (content.width - linesWidth[line]) * 0.5f;
        else if (hAlignment == TextHAlignment::RIGHT)
            linesOffsetX[line] = content.width - linesWidth[line];
    }
    // Stored letter positions run downwards from 0, so this offset is the height at which the
    // text's top stands. For content 100 and text 70 it is 100, 85 or 70.
    switch (vAlignment) {
    case TextVAlignment::TOP:
        letterOffsetY = content.height;
        break;
    case TextVAlignment::CENTER:
        letterOffsetY = (textDesiredHeight + content.height) * 0.5f;
        break;
    case TextVAlignment::BOTTOM:
        letterOffsetY = textDesiredHeight;
        break;
    }
}

namespace {

// The quad of one glyph box whose top-left corner stands at (x, y), scaled by s about that corner,
// with texture coordinates of rect (points) on a page of the given pixel size. The arithmetic is a
// sprite's with its anchor at the top-left corner, so the quads are the same to the bit.
TexturedQuad letterQuad(const Rect& rect, bool rotated, float x, float y, float s, float contentScale,
    const Texture2D& page)
{
    const float m0 = s == 1.0f ? 1.0f : s;
    const float m12 = x + 0.0f;
    // y is the top edge while the quad is built from its bottom, so the scaled height comes off: y
    // 50, height 20 and s 0.5 give 40. The zero terms are part of the arithmetic; adding 0.0f, for
    // instance, turns a negative zero into a positive one.
    const float m13 = (y + 0.0f) + (-0.0f * 0.0f - rect.size.height * m0);
    const float w = rect.size.width;
    const float h = rect.size.height;
    const auto corner = [m0, m12, m13](float cx, float cy) {
        return Vec3(m0 * cx + 0.0f * cy + m12, 0.0f * cx + m0 * cy + m13, 0.0f);
    };
    TexturedQuad quad;
    quad.bl.position = corner(0.0f, 0.0f);
    quad.br.position = corner(w, 0.0f);
    quad.tl.position = corner(0.0f, h);
    quad.tr.position = corner(w, h);

    const Rect r(rect.origin.x * contentScale, rect.origin.y * contentScale, rect.size.width * contentScale,
        rect.size.height * contentScale);
    const float pageW = float(page.getPixelsWide());
    const float pageH = float(page.getPixelsHigh());
    // A rotated glyph lies on its side on the page, so width and height swap: a 10 by 20 glyph
    // covers 20 by 10 there. The corner assignments below turn it upright again.
    const float spanX = rotated ? r.size.height : r.size.width;
    const float spanY = rotated ? r.size.width : r.size.height;
    const float left = r.origin.x / pageW;
    const float right = (r.origin.x + spanX) / pageW;
    const float top = r.origin.y / pageH;
    const float bottom = (r.origin.y + spanY) / pageH;
    if (rotated) {
        quad.bl.texCoord = {left, top};
        quad.br.texCoord = {left, bottom};
        quad.tl.texCoord = {right, top};
        quad.tr.texCoord = {right, bottom};
    } else {
        quad.bl.texCoord = {left, bottom};
        quad.br.texCoord = {right, bottom};
        quad.tl.texCoord = {left, top};
        quad.tr.texCoord = {right, top};
    }
    const Color4B white(255, 255, 255, 255);
    quad.bl.color = quad.br.color = quad.tl.color = quad.tr.color = white;
    return quad;
}

}

// Colours are left to updateColor.
void Label::updateQuads()
{
    // Quads are rebuilt from nothing. Each page is asked for room for the whole text, since all
    // its glyphs may lie on one page.
    for (SpriteBatchNode* batch : batchNodes) {
        batch->getTextureAtlas()->removeAllQuads();
        batch->reserveCapacity(utf32Text.size());
    }
    const float contentWidth = Node::getContentSize().width;
    const float s = bmFontScale;
    const bool scaled = labelType == LabelType::TTF || labelType == LabelType::BMFONT;
    const float contentScale = contentScaleFactor();
    FontLetterDefinition definition;
    for (int32_t i = 0; i < lengthOfString && size_t(i) < lettersInfo.size(); ++i) {
        LetterInfo& info = lettersInfo[size_t(i)];
        if (!info.valid || !fontAtlas->getLetterDefinitionForChar(info.utf32Char, definition))
            continue;
        Rect rect(definition.U, definition.V, definition.width, definition.height);
        float py = info.positionY + letterOffsetY;
        if (labelHeight > 0.0f) {
            // Cuts the part above the bound by moving down in the texture and shortening the box
            // equally. With a bound of 100, y 103 and height 20, the letter keeps its lower 17 at
            // y 100.
            if (py > tailoredTopY) {
                const float excess = py - tailoredTopY;
                rect.origin.y += excess;
                rect.size.height -= excess;
                py -= excess;
            }
            // Shortens a letter that crosses the lower bound; one wholly below it gets height 0
            // and is skipped further down.
            if (tailoredBottomY > py - definition.height * s)
                rect.size.height = py < tailoredBottomY ? 0.0f : py - tailoredBottomY;
        }
        const size_t line = size_t(info.lineIndex);
        const float px = (line < linesOffsetX.size() ? linesOffsetX[line] : 0.0f) + info.positionX;
        if (overflow == LabelOverflow::CLAMP && labelWidth > 0.0f) {
            // A negative glyph offset pulls the letter left of the pen. Taking it out again keeps
            // a first letter at -2 with offset -2 from counting as outside.
            const float left = info.offsetX < 0.0f ? px - info.offsetX : px;
            const bool outside = px + definition.width * s >= contentWidth || left < 0.0f;
            const bool lineTooWide = line < linesWidth.size() && linesWidth[line] > contentWidth;
            // CLAMP drops a letter whole instead of cutting it, and touching the right edge
            // already counts as outside.
            if (outside && (!enableWrap || lineTooWide))
                rect.size.width = 0.0f;
        }
        const size_t page = size_t(definition.textureID);
        // Written as a negated comparison so that a NaN size is rejected too.
        if (!(rect.size.width > 0.0f && rect.size.height > 0.0f) || page >= batchNodes.size())
            continue;
        TextureAtlas* atlas = batchNodes[page]->getTextureAtlas();
        const size_t index = atlas->getTotalQuads();
        if (index >= atlas->getCapacity() || !atlas->getTexture())
            continue;
        atlas->insertQuad(letterQuad(rect, definition.rotated, px, py, scaled ? s : 1.0f, contentScale,
            *atlas->getTexture()), index);
        // The index counts within the atlas of the glyph's own page, so it identifies a quad only
        // together with that page.
        info.atlasIndex = int32_t(index);
    }
}

void Label::computeStringNumLines()
{
    if (utf32Text.empty()) {
        numberOfLines = 0;
        return;
    }
    // Counts explicit line feeds only, without wrapping, and leaves out the last character:
    // "a\nb\n" gives 2, whereas multilineTextWrap counts a final line feed as opening another
    // line. The empty case must return first, as end() - 1 needs at least one character.
    numberOfLines = 1 + int32_t(std::count(utf32Text.begin(), utf32Text.end() - 1, kLineFeed));
}

}
