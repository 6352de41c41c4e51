/*
 * Drives ax::TextInputSink with GLFW key codes and characters, and checks its text and the reports
 * it makes. Editing keys go through handleKey and typed text through handleCharacter, so a test
 * has to use the matching helper. The fixture records both callbacks and starts focused; focus is
 * shared by all sinks, so focusing one affects another.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/TextInputSink.h"

namespace {

using ax::TextInputSink;
using Reason = TextInputSink::EndReason;

// A focused sink that records its reports.
class TextInputSinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        sink.setChangeCallback([this](const std::string& text) { changes.push_back(text); });
        sink.setEndCallback([this](Reason reason) { ends.push_back(reason); });
        sink.focus();
    }

    // The clipboard is handed over as a function, so a test fills the string first and then
    // presses the paste keys.
    void press(int key, int modifiers = 0) { sink.handleKey(key, GLFW_PRESS, modifiers, [this] { return clipboard; }); }
    void type(std::u32string_view text)
    {
        for (char32_t c : text)
            sink.handleCharacter(c);
    }

    TextInputSink sink;
    std::vector<std::string> changes;
    std::vector<Reason> ends;
    std::string clipboard;
};

// After "abc" the cursor goes left twice, behind the a, so X gives "aXbc". Backspace at the end
// leaves "aXb", delete at the start "Xb", and delete behind the X leaves "X".
TEST_F(TextInputSinkTest, TypingReportsEveryChangeButProgramTextDoesNot)
{
    sink.setText("ab");
    EXPECT_TRUE(changes.empty());
    type(U"c");
    press(GLFW_KEY_LEFT);
    press(GLFW_KEY_LEFT);
    type(U"X");
    press(GLFW_KEY_END);
    press(GLFW_KEY_BACKSPACE);
    press(GLFW_KEY_HOME);
    press(GLFW_KEY_DELETE);
    press(GLFW_KEY_RIGHT);
    // A held key repeats its action, while a release does nothing; otherwise there would be a
    // sixth report.
    sink.handleKey(GLFW_KEY_DELETE, GLFW_REPEAT, 0, {});
    sink.handleKey(GLFW_KEY_DELETE, GLFW_RELEASE, 0, {});
    EXPECT_EQ(changes, (std::vector<std::string>{"abc", "aXbc", "aXb", "Xb", "X"}));
    EXPECT_EQ(sink.getText(), "X");

    // Nothing to delete changes nothing and reports nothing.
    press(GLFW_KEY_DELETE);
    EXPECT_EQ(changes.size(), 5u);
}

TEST_F(TextInputSinkTest, SelectAllThenTypingReplacesTheText)
{
    sink.setText("old text");
    press(GLFW_KEY_A, GLFW_MOD_CONTROL);
    type(U"n");
    EXPECT_EQ(changes, (std::vector<std::string>{"n"}));

    press(GLFW_KEY_A, GLFW_MOD_CONTROL);
    press(GLFW_KEY_BACKSPACE);
    EXPECT_EQ(sink.getText(), "");
    // A plain 'a' key is no selection: characters arrive through the character callback.
    sink.setText("xy");
    press(GLFW_KEY_A);
    type(U"z");
    EXPECT_EQ(sink.getText(), "xyz");
}

// Eighteen accented letters take one unit each and the emoji two, which fills the 20 exactly. In
// UTF-8 that is 40 bytes, so a limit on bytes would fail here. Rejected characters report nothing,
// which leaves 19 changes; a paste is cut to the part that fits.
TEST_F(TextInputSinkTest, LengthLimitCountsUtf16UnitsForTypingAndPasting)
{
    sink.setMaxLength(20);
    type(U"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");
    type(U"\U0001F600");
    EXPECT_EQ(sink.getText().size(), 18u * 2 + 4);
    type(U"x");
    type(U"\U0001F600");
    EXPECT_EQ(changes.size(), 19u);

    sink.setText("");
    clipboard = "0123456789abcdefghijKLMN";
    press(GLFW_KEY_V, GLFW_MOD_CONTROL);
    EXPECT_EQ(sink.getText(), "0123456789abcdefghij");
}

TEST_F(TextInputSinkTest, ModesFilterWhatIsTaken)
{
    sink.setNumeric(true);
    type(U"1a2-3");
    EXPECT_EQ(sink.getText(), "123");
    sink.setNumeric(false);
    sink.setUppercase(true);
    sink.setText("");
    type(U"ab\u00e9");
    // Only the basic Latin letters change case.
    EXPECT_EQ(sink.getText(), "AB\xc3\xa9");
    // A single line takes a paste up to its first line break, and no control characters.
    sink.setUppercase(false);
    sink.setText("");
    clipboard = "one\ttwo\nthree";
    press(GLFW_KEY_V, GLFW_MOD_CONTROL);
    EXPECT_EQ(sink.getText(), "onetwo");
}

// The multi-line setting decides: both Enter keys insert a break and keep the edit open, or end it
// and drop the focus.
TEST_F(TextInputSinkTest, ReturnEndsASingleLineAndBreaksAMultiLine)
{
    sink.setMultiLine(true);
    type(U"a");
    press(GLFW_KEY_ENTER);
    press(GLFW_KEY_KP_ENTER);
    EXPECT_EQ(sink.getText(), "a\n\n");
    EXPECT_TRUE(ends.empty());

    sink.setMultiLine(false);
    press(GLFW_KEY_KP_ENTER);
    EXPECT_EQ(ends, (std::vector<Reason>{Reason::RETURN_KEY}));
    EXPECT_EQ(TextInputSink::getFocused(), nullptr);
}

// The inner scope destroys the second sink while it holds the focus. The last check shows that
// unfocus, unlike losing the focus to another sink, reports no end.
TEST_F(TextInputSinkTest, AtMostOneSinkIsFocusedAndTheOneLeftEndsItsEdit)
{
    {
        TextInputSink other;
        other.focus();
        EXPECT_EQ(TextInputSink::getFocused(), &other);
        EXPECT_EQ(ends, (std::vector<Reason>{Reason::FOCUS_LOST}));
    }
    // A destroyed sink gives the keyboard back.
    EXPECT_EQ(TextInputSink::getFocused(), nullptr);
    sink.focus();
    sink.unfocus();
    EXPECT_EQ(ends.size(), 1u);
}

// The callback frees the sink while handleKey is still running, so the sink must not touch its
// members after that call.
TEST(TextInputSinkLifetime, AnEndCallbackMayDestroyTheSink)
{
    auto sink = std::make_unique<TextInputSink>();
    sink->setEndCallback([&](TextInputSink::EndReason) { sink.reset(); });
    sink->focus();
    sink->handleKey(GLFW_KEY_ENTER, GLFW_PRESS, 0, {});
    EXPECT_EQ(sink, nullptr);
    EXPECT_EQ(TextInputSink::getFocused(), nullptr);
}

}
