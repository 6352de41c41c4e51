/*
 * Checks a text field from the keyboard to the label it draws. placed() adds a field to the scene;
 * focusing it makes it the keyboard's target, and type and key then send input to whichever target
 * is focused. The tests compare the stored text with the label, which may add a caret or show
 * stars instead. A field must lose the focus before its test ends, since TearDown expects none.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "GuiFixture.h"
#include "gui/MultiLabel.h"
#include "gui/Panel.h"
#include "gui/TextField.h"
#include "platform/TextInputSink.h"
#include "ui/EditBox.h"

namespace {

using kelvor::TextField;

class TextFieldTest : public kelvor::test::GuiFixture {
protected:
    TextField* placed()
    {
        TextField* field = TextField::create("console+hd.fnt");
        EXPECT_NE(field, nullptr);
        field->setPosition(ax::Vec2(100.0f, 100.0f));
        scene->addChild(field);
        frame();
        return field;
    }

    // Needs a focused field, because the pointer is used without a check.
    static void type(std::u32string_view text)
    {
        for (char32_t c : text)
            ax::TextInputSink::getFocused()->handleCharacter(c);
    }

    static void key(int glfwKey) { ax::TextInputSink::getFocused()->handleKey(glfwKey, GLFW_PRESS, 0, {}); }

    // This is what the label draws, caret, stars or placeholder space included, and not the stored
    // text.
    static std::string shown(TextField* field) { return std::string(field->getTextLabel()->getString()); }
};

TEST_F(TextFieldTest, ShowsASpaceWhenIdleAndTheCaretWhileEditing)
{
    TextField* field = placed();
    // An empty idle field draws a space instead of an empty string, and it is dimmed until it is
    // edited.
    EXPECT_EQ(shown(field), " ");
    EXPECT_EQ(field->getTextLabel()->getOpacity(), 192);
    field->setFocused(true);
    EXPECT_EQ(shown(field), "|");
    EXPECT_EQ(field->getTextLabel()->getOpacity(), 255);
    type(U"ab");
    EXPECT_EQ(shown(field), "ab|");
    // Enter ends the editing: the caret leaves the label and was not part of the text.
    key(GLFW_KEY_ENTER);
    EXPECT_EQ(shown(field), "ab");
    EXPECT_EQ(field->getText(), "ab");
    EXPECT_FALSE(field->isCursorVisible());
}

TEST_F(TextFieldTest, PasswordModeShowsOneStarPerByte)
{
    TextField* field = placed();
    field->setText("hello");
    // Only the label is masked. The stored text stays, so leaving the mode shows it again.
    field->setPasswordMode(true);
    EXPECT_EQ(shown(field), "*****");
    field->setPasswordMode(false);
    EXPECT_EQ(shown(field), "hello");
}

TEST_F(TextFieldTest, CharactersTheFontLacksAreDroppedAndLongTextScrollsLeft)
{
    TextField* field = placed();
    field->setWidth(100.0f);
    field->setFocused(true);
    // The middle character has no glyph in this font and is left out, while the letters around it
    // are kept.
    type(U"a\u4e2db");
    EXPECT_EQ(field->getText(), "ab");
    // Together with the a and b already there this makes 26 letters, of which the field keeps the
    // first kMaxLength.
    type(U"cdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(field->getText().size(), size_t(TextField::kMaxLength));
    // Puts the whole text and the caret into the label to measure them; updateText then restores
    // the field's own layout.
    field->getTextLabel()->setString(field->getText() + "|");
    const float measured = field->getTextLabel()->getContentSize().width;
    field->updateText();
    // The text has a margin of 6 on each side of a box 100 wide. A measured width of 150 gives an
    // overflow of 62 and x = -56, so the caret ends at 94, inside the right margin.
    const float overflow = std::max(0.0f, 12.0f + measured - 100.0f);
    EXPECT_GT(overflow, 0.0f);
    EXPECT_FLOAT_EQ(field->getTextLabel()->getPositionX(), 6.0f - overflow);
    field->setFocused(false);
}

TEST_F(TextFieldTest, CharactersAreKeptByCodePointWhenTheFontHasThem)
{
    struct Case {
        std::string typed;
        std::string kept;
    };
    // Control characters and malformed UTF-8 are dropped along with missing glyphs. A lone lead
    // byte takes only itself away, so the b after \xe9 survives, and an encoded surrogate goes as
    // a whole. The literal with \xe9 is split because the b would otherwise be read as a hex
    // digit.
    const Case cases[] = {
        {"Ren\u00e9e G\u00f6\u00dfl", "Ren\u00e9e G\u00f6\u00dfl"},
        {"a\u4e2d\u00ffb", "a\u00ffb"},
        {"x\x7fy\tz~", "xyz~"},
        {"a\xc3", "a"},
        {"a\xe9" "b\xc3\xa9", "ab\u00e9"},
        {"\xed\xa0\x80q", "q"},
    };
    TextField* field = placed();
    for (const auto& c : cases) {
        // What the edit box does with a change: it keeps the new text, then tells its delegate.
        field->setText(c.typed);
        field->textChanged(nullptr, c.typed);
        EXPECT_EQ(field->getText(), c.kept) << c.typed;
    }
    // The same filter has to let an accented letter through when it is typed; the field is emptied
    // first, as it still holds the last case.
    field->setText("");
    field->setFocused(true);
    type(U"caf\u00e9");
    EXPECT_EQ(field->getText(), "caf\u00e9");
    field->setFocused(false);
}

TEST_F(TextFieldTest, OnlyATouchOnTheBoxOpensTheKeyboardAndReturnAloneSubmits)
{
    TextField* field = placed();
    int submits = 0;
    field->onReturnKey = [&submits] { ++submits; };
    field->updateLayout();
    const ax::Size box = field->getBorder()->getContentSize();
    // Twenty points to the right of the border, at a height where the box would be hit.
    press(100.0f + box.width + 20.0f, 105.0f);
    EXPECT_EQ(ax::TextInputSink::getFocused(), nullptr);
    press(110.0f, 105.0f);
    ASSERT_NE(ax::TextInputSink::getFocused(), nullptr);

    TextField* other = TextField::create("console+hd.fnt");
    other->setPosition(ax::Vec2(100.0f, 300.0f));
    scene->addChild(other);
    // Focusing the second field takes the keyboard from the first, which ends its editing without
    // a submit.
    other->setFocused(true);
    EXPECT_EQ(submits, 0) << "losing the focus does not submit";
    other->setFocused(false);
    field->setFocused(true);
    key(GLFW_KEY_ENTER);
    EXPECT_EQ(submits, 1);
}

TEST_F(TextFieldTest, CaptionAndHintSitAroundTheBoxAndAnEmptyCaptionShrinksIt)
{
    TextField* field = placed();
    field->updateLayout();
    const float bare = field->getContentSize().height;
    field->setCaption("Username");
    field->setHint("Your in-game name.");
    field->updateLayout();
    const float full = field->getContentSize().height;
    EXPECT_GT(field->getBorder()->getPositionY(), 0.0f) << "the hint lies below the box";
    EXPECT_GT(field->getCaptionLabel()->getPositionY(), field->getBorder()->getPositionY());
    // Only the caption is emptied and the hint stays, so the height must end up between the bare
    // and the full one.
    field->setCaption("");
    field->updateLayout();
    EXPECT_FALSE(field->getCaptionLabel()->isVisible());
    EXPECT_LT(field->getContentSize().height, full);
    EXPECT_GT(field->getContentSize().height, bare);
}

}
