#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/math/Vec2.h"

namespace ax {

// The engine-side stand-in for a native text field: it keeps the text and the caret of one field and
// edits them with the window's keys and characters. At most one sink is focused; while it is, the
// window hands it every key and character before (and instead of) the game, and a mouse press outside
// the field ends its edit before the press becomes a touch. It draws nothing. Main thread only.
class TextInputSink {
public:
    enum class EndReason {
        RETURN_KEY,
        FOCUS_LOST,
    };
    using ChangeCallback = std::function<void(const std::string& text)>;
    using EndCallback = std::function<void(EndReason reason)>;
    using ClipboardSource = std::function<std::string()>;
    // Where a mouse press at a point (design resolution, from the top left) falls in the field: the
    // caret's new place in characters, or nothing for a press outside it.
    using PressLocator = std::function<std::optional<size_t>(const Vec2& point)>;

    TextInputSink() = default;
    ~TextInputSink();
    TextInputSink(const TextInputSink&) = delete;
    TextInputSink& operator=(const TextInputSink&) = delete;

    static TextInputSink* getFocused();

    // Takes the keyboard; a sink that had it ends its edit as if focus was lost.
    void focus();
    // Gives the keyboard back without a report.
    void unfocus();
    bool isFocused() const { return getFocused() == this; }

    // Text set by the program: no change report; the caret goes to the end.
    void setText(std::string_view utf8);
    std::string getText() const;
    // In UTF-16 units; negative for no limit. Text already there is kept.
    void setMaxLength(int units) { maxLength = units; }
    // Return inserts a line break instead of ending the edit.
    void setMultiLine(bool on) { multiLine = on; }
    // Only the digits 0 to 9 are taken.
    void setNumeric(bool on) { numeric = on; }
    // Letters are taken as capitals.
    void setUppercase(bool on) { uppercase = on; }
    void setChangeCallback(ChangeCallback callback) { changed = std::move(callback); }
    void setEndCallback(EndCallback callback) { ended = std::move(callback); }
    void setPressLocator(PressLocator locator) { locatePress = std::move(locator); }

    // Window input while focused. A callback may destroy this sink: nothing is touched after it runs.
    void handleKey(int key, int action, int modifiers, const ClipboardSource& clipboard);
    void handleCharacter(char32_t codePoint);
    // A press inside the field moves the caret there and is taken (true); any other ends the edit.
    bool handleMousePress(const Vec2& point);

private:
    // Inserts what the field's modes and length limit allow; true when the text changed.
    bool insert(std::u32string_view typed);
    bool erase(bool backward);
    bool accepts(char32_t codePoint) const;
    size_t utf16Length() const;
    void reportChange();
    void end(EndReason reason);

    std::u32string text;
    size_t caret = 0;
    bool allSelected = false;
    int maxLength = -1;
    bool multiLine = false;
    bool numeric = false;
    bool uppercase = false;
    ChangeCallback changed;
    EndCallback ended;
    PressLocator locatePress;
};

}
