/*
 * Edits text as UTF-32, so the caret and each erase count whole code points, while the length
 * limit counts UTF-16 units. Keys, characters and presses end in insert, erase or a caret move,
 * and a changed text is reported as UTF-8. The instances share one focus pointer, which is updated
 * before an end callback runs, so that callback may itself focus a sink.
 */
#include "platform/TextInputSink.h"

#include <GLFW/glfw3.h>

#include <algorithm>

#include "base/StringUtils.h"

namespace ax {

namespace {

TextInputSink* focusedSink = nullptr;

size_t unitsOf(char32_t codePoint)
{
    // Code points above 0xFFFF need a surrogate pair: U+1F600 counts as 2, the letter A as 1.
    return codePoint > 0xFFFF ? 2 : 1;
}

char32_t capital(char32_t codePoint)
{
    return codePoint >= U'a' && codePoint <= U'z' ? codePoint - U'a' + U'A' : codePoint;
}

}

TextInputSink::~TextInputSink()
{
    unfocus();
}

TextInputSink* TextInputSink::getFocused()
{
    return focusedSink;
}

void TextInputSink::focus()
{
    // Without this test, focusing a sink twice would end its own edit.
    if (focusedSink == this)
        return;
    TextInputSink* previous = focusedSink;
    focusedSink = this;
    if (previous != nullptr && previous->ended)
        previous->ended(EndReason::FOCUS_LOST);
}

void TextInputSink::unfocus()
{
    if (focusedSink == this)
        focusedSink = nullptr;
}

void TextInputSink::setText(std::string_view utf8)
{
    text.clear();
    // Drops whatever a failed conversion left behind, so malformed input gives an empty field.
    if (!StringUtils::UTF8ToUTF32(utf8, text))
        text.clear();
    caret = text.size();
    allSelected = false;
}

std::string TextInputSink::getText() const
{
    std::string utf8;
    StringUtils::UTF32ToUTF8(text, utf8);
    return utf8;
}

size_t TextInputSink::utf16Length() const
{
    size_t units = 0;
    for (const char32_t codePoint : text)
        units += unitsOf(codePoint);
    return units;
}

bool TextInputSink::accepts(char32_t codePoint) const
{
    // Tested first, so a numeric field refuses line breaks even when it is multi-line.
    if (numeric)
        return codePoint >= U'0' && codePoint <= U'9';
    if (codePoint == U'\n')
        return multiLine;
    return codePoint >= 0x20 && codePoint != 0x7F;
}

bool TextInputSink::insert(std::u32string_view typed)
{
    // Noted before the clear, because losing the selected text is a change even if nothing typed
    // is accepted: with "abc" selected, an "x" in a numeric field leaves it empty and returns
    // true.
    const bool replacing = allSelected && !text.empty();
    if (allSelected) {
        text.clear();
        caret = 0;
        allSelected = false;
    }
    size_t units = utf16Length();
    bool inserted = false;
    for (char32_t codePoint : typed) {
        // A single-line field takes a paste up to its first line break: "ab\ncd" adds "ab".
        if (!multiLine && (codePoint == U'\r' || codePoint == U'\n'))
            break;
        if (!accepts(codePoint))
            continue;
        // Refused characters are skipped, but the limit stops the loop: with 4 of 5 units used, a
        // two-unit character ends the insert even if a one-unit character follows.
        if (maxLength >= 0 && units + unitsOf(codePoint) > size_t(maxLength))
            break;
        text.insert(caret++, 1, uppercase ? capital(codePoint) : codePoint);
        units += unitsOf(codePoint);
        inserted = true;
    }
    return inserted || replacing;
}

bool TextInputSink::erase(bool backward)
{
    if (allSelected) {
        allSelected = false;
        const bool hadText = !text.empty();
        text.clear();
        caret = 0;
        return hadText;
    }
    if (backward) {
        if (caret == 0)
            return false;
        text.erase(--caret, 1);
        return true;
    }
    if (caret >= text.size())
        return false;
    text.erase(caret, 1);
    return true;
}

void TextInputSink::reportChange()
{
    if (changed)
        changed(getText());
}

void TextInputSink::end(EndReason reason)
{
    // Focus goes first, so the callback sees no trace of this sink as the focused one.
    unfocus();
    if (ended)
        ended(reason);
}

void TextInputSink::handleKey(int key, int action, int modifiers, const ClipboardSource& clipboard)
{
    if (action == GLFW_RELEASE)
        return;
    const bool control = (modifiers & GLFW_MOD_CONTROL) != 0;
    switch (key) {
    case GLFW_KEY_BACKSPACE:
    case GLFW_KEY_DELETE:
        if (erase(key == GLFW_KEY_BACKSPACE))
            reportChange();
        return;
    case GLFW_KEY_LEFT:
        // With everything selected, Left goes to the start and Right to the end, instead of moving
        // one place.
        caret = allSelected ? 0 : (caret > 0 ? caret - 1 : 0);
        allSelected = false;
        return;
    case GLFW_KEY_RIGHT:
        caret = allSelected ? text.size() : std::min(caret + 1, text.size());
        allSelected = false;
        return;
    case GLFW_KEY_HOME:
        caret = 0;
        allSelected = false;
        return;
    case GLFW_KEY_END:
        caret = text.size();
        allSelected = false;
        return;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
        if (!multiLine) {
            end(EndReason::RETURN_KEY);
            return;
        }
        if (insert(U"\n"))
            reportChange();
        return;
    default:
        break;
    }
    if (control && key == GLFW_KEY_A) {
        // An empty field never counts as selected.
        allSelected = !text.empty();
        caret = text.size();
    } else if (control && key == GLFW_KEY_V && clipboard) {
        std::u32string pasted;
        if (StringUtils::UTF8ToUTF32(clipboard(), pasted) && insert(pasted))
            reportChange();
    }
}

void TextInputSink::handleCharacter(char32_t codePoint)
{
    if (insert(std::u32string_view(&codePoint, 1)))
        reportChange();
}

bool TextInputSink::handleMousePress(const Vec2& point)
{
    // A sink without a locator treats every press as outside the field.
    const std::optional<size_t> place = locatePress ? locatePress(point) : std::nullopt;
    if (!place) {
        end(EndReason::FOCUS_LOST);
        return false;
    }
    caret = std::min(*place, text.size());
    allSelected = false;
    return true;
}

}
