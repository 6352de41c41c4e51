/*
 * Tests the edit box from the keyboard and mouse side down to its labels and delegate. Input goes
 * to whatever TextInputSink holds the focus, as openKeyboard must come before typing; the box then
 * updates its text and labels and reports to the delegate, which logs each call as a string for
 * comparison in order. An edit ends through Enter, a press outside, another box opening or removal
 * from the scene. Each test has to end its edit, because TearDown expects that no sink is still
 * focused.
 */
#include <GLFW/glfw3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "base/events/EventDispatcher.h"
#include "platform/TextInputSink.h"
#include "support/RecordingDevice.h"
#include "ui/EditBox.h"
#include "ui/EditBoxImplLinux.h"
#include "ui/Label.h"
#include "ui/Scale9Sprite.h"
#include "ui/fonts/FontAtlasCache.h"

namespace ax::ui {
namespace {

using EndAction = EditBoxDelegate::EndAction;

// Records the reports in order, and what the labels showed when the edit ended.
class RecordingDelegate : public EditBoxDelegate {
public:
    void editingDidBegin(EditBox*) override { calls.push_back("began"); }
    void textChanged(EditBox*, const std::string& text) override { calls.push_back("changed " + text); }
    void editingDidReturn(EditBox*) override { calls.push_back("return"); }
    void editingDidEndWithAction(EditBox*, EndAction action) override
    {
        // The action is logged as its number, so "ended 0" stands for the enumerator with value 0.
        calls.push_back("ended " + std::to_string(int(action)));
    }

    // Tests clear this list to look only at the calls made from that point on.
    std::vector<std::string> calls;
};

class EditBoxTest : public test::WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        // The tests rely on this geometry: with the box centred on its position, 300x60 at (200,
        // 100) covers 50..350 across and 70..130 up.
        box = EditBox::create(Size(300, 60), "", "", "");
        ASSERT_NE(box, nullptr);
        box->setPosition(Vec2(200, 100));
        box->setName("edit");
        // The delegate is a plain member of the fixture, so it is still alive when TearDown takes
        // the scene apart.
        box->setDelegate(&recorder);
        scene->addChild(box);
    }
    void TearDown() override
    {
        // The focus is read before the base class cleans up, because a box leaving the scene gives
        // up the keyboard, and that would hide an edit left open.
        TextInputSink* focused = TextInputSink::getFocused();
        EXPECT_EQ(focused, nullptr) << "a sink kept the keyboard";
        WidgetFixture::TearDown();
        // Atlases of TrueType boxes stay in the cache until it is purged with no label left alive.
        FontAtlasCache::purgeCachedData();
    }

    // A press far from every box, where no field is.
    void pressOutside() { TextInputSink::getFocused()->handleMousePress(Vec2(-1000, -1000)); }
    // A press at a point of the scene, as the window reports it: from the top left.
    bool pressAt(float x, float y) { return TextInputSink::getFocused()->handleMousePress(Vec2(x, 864.0f - y)); }

    // The cast is unchecked, so these tests hold only where the box is built with the Linux
    // implementation.
    EditBoxImplLinux* impl() const { return static_cast<EditBoxImplLinux*>(box->getImpl()); }
    Label* textLabel() const { return impl()->getTextLabel(); }
    Label* placeholderLabel() const { return impl()->getPlaceholderLabel(); }
    // Sends one call for each code point, so a character outside the 16-bit range still arrives as
    // one. The focus is looked up anew every time and must not be null, so a character that ended
    // the edit could not be followed by another.
    void type(std::u32string_view text)
    {
        for (char32_t c : text)
            TextInputSink::getFocused()->handleCharacter(c);
    }
    void key(int glfwKey, int modifiers = 0)
    {
        // Only the press is sent; the tests do without a release event.
        TextInputSink::getFocused()->handleKey(glfwKey, GLFW_PRESS, modifiers, {});
    }

    test::RecordingDeviceScope device;
    RecordingDelegate recorder;
    EditBox* box = nullptr;
};

TEST_F(EditBoxTest, NewBoxIsMultiLineWithSystemFontLabelsAndNoBackgrounds)
{
    EXPECT_EQ(box->getDescription(), "EditBox");
    EXPECT_EQ(box->getImpl()->getInputMode(), 0);
    EXPECT_STREQ(box->getImpl()->getFontName(), "Arial");
    EXPECT_EQ(box->getImpl()->getFontSize(), 40);
    EXPECT_EQ(textLabel()->getSystemFontName(), "Arial");
    // The multi-line label keeps a margin of 5: its top is at 60 - 5 = 55, and its width is 300 -
    // 2 * 5 = 290.
    EXPECT_EQ(textLabel()->getPosition(), Vec2(5, 55));
    EXPECT_EQ(textLabel()->getVerticalAlignment(), TextVAlignment::TOP);
    EXPECT_TRUE(textLabel()->isWrapEnabled());
    EXPECT_EQ(textLabel()->getDimensions().width, 290.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(box->isBackgroundLoaded(i));

    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    EXPECT_EQ(textLabel()->getPosition(), Vec2(5, 60));
    EXPECT_EQ(textLabel()->getVerticalAlignment(), TextVAlignment::CENTER);
    EXPECT_FALSE(textLabel()->isWrapEnabled());
    // Half the sum of both heights is the top edge of a vertically centred label: one 40 high
    // would have its top at (40 + 60) / 2 = 50.
    EXPECT_EQ(placeholderLabel()->getPosition().y, (placeholderLabel()->getContentSize().height + 60.0f) * 0.5f);
}

TEST_F(EditBoxTest, IdleLabelsSwapBetweenPlaceholderAndTextAndMaskPasswords)
{
    box->getImpl()->setPlaceHolder("name");
    // Setting an empty text makes the labels choose again, and with nothing to show the
    // placeholder wins.
    box->setText("");
    EXPECT_FALSE(textLabel()->isVisible());
    EXPECT_TRUE(placeholderLabel()->isVisible());
    EXPECT_EQ(placeholderLabel()->getTextColor(), Color4B(166, 166, 166, 255));

    box->getImpl()->setInputFlag(int32_t(EditBox::InputFlag::PASSWORD));
    box->setText("h\xc3\xa9llo");
    EXPECT_TRUE(textLabel()->isVisible());
    EXPECT_FALSE(placeholderLabel()->isVisible());
    // The mask has one star for each byte of UTF-8, not for each letter: the accented letter takes
    // two bytes, so five letters give six stars.
    EXPECT_EQ(textLabel()->getString(), "******");
    // A null text is ignored and the old one stays.
    box->setText(nullptr);
    EXPECT_EQ(box->getText(), "h\xc3\xa9llo");
}

TEST_F(EditBoxTest, TypingReportsChangesButProgramTextDoesNotAndReturnEnds)
{
    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    box->openKeyboard();
    EXPECT_EQ(box->getBrightStyle(), Widget::BrightStyle::HIGHLIGHT);
    type(U"ab");
    // Text set by the program during an edit replaces what was typed and leaves the caret at its
    // end, so the next character is appended. It causes no report of its own, which is why
    // "changed xyz!" comes straight after "changed ab".
    box->setText("xyz");
    type(U"!");
    key(GLFW_KEY_ENTER);
    // The end action is reported before the return.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"began", "changed a", "changed ab", "changed xyz!", "ended 0", "return"}));
    EXPECT_EQ(box->getText(), "xyz!");
    EXPECT_EQ(box->getBrightStyle(), Widget::BrightStyle::NORMAL);
    EXPECT_TRUE(textLabel()->isVisible());
    EXPECT_EQ(textLabel()->getString(), "xyz!");
}

TEST_F(EditBoxTest, ReturnTypesGiveTheirEndActions)
{
    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    // Each pair is a return type and the action number expected for it. The name type hides the
    // fixture's typing helper inside this loop.
    for (const auto& [type, action] : std::vector<std::pair<int32_t, int>>{{0, 0}, {1, 3}, {4, 3}, {5, 1}, {6, 0}}) {
        recorder.calls.clear();
        box->getImpl()->setReturnType(type);
        box->openKeyboard();
        // The keypad's Enter ends a single-line edit just as the main one does. Nothing was typed,
        // so no change is logged between the beginning and the end.
        key(GLFW_KEY_KP_ENTER);
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"began", "ended " + std::to_string(action), "return"})) << type;
    }
}

TEST_F(EditBoxTest, MultiLineReturnBreaksTheLineAndAPressEndsTheEdit)
{
    box->openKeyboard();
    type(U"a");
    // In a multi-line box Enter is text, so the edit has to be ended by a press elsewhere.
    key(GLFW_KEY_ENTER);
    EXPECT_EQ(box->getText(), "a\n");
    pressOutside();
    EXPECT_EQ(recorder.calls.back(), "return");
    EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "ended 0");
}

TEST_F(EditBoxTest, LabelsShowWhatIsTypedWhileEditing)
{
    box->getImpl()->setPlaceHolder("name");
    box->openKeyboard();
    // Opening the keyboard does not hide the placeholder; the first typed character does.
    EXPECT_TRUE(placeholderLabel()->isVisible());
    type(U"Zo");
    EXPECT_TRUE(textLabel()->isVisible());
    EXPECT_FALSE(placeholderLabel()->isVisible());
    EXPECT_EQ(textLabel()->getString(), "Zo");
    // Control and A select the whole text, so the next character replaces "Zo" instead of
    // following it.
    key(GLFW_KEY_A, GLFW_MOD_CONTROL);
    type(U"Q");
    EXPECT_EQ(textLabel()->getString(), "Q");
    pressOutside();
}

TEST_F(EditBoxTest, LimitCountsUtf16UnitsAndModesReachTheSink)
{
    box->setInputMode(EditBox::InputMode::NUMERIC);
    box->setMaxLength(20);
    box->openKeyboard();
    type(U"12ab34");
    // Letters are dropped in numeric mode, and the digits around them are kept.
    EXPECT_EQ(box->getText(), "1234");
    key(GLFW_KEY_ENTER);

    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    box->getImpl()->setInputFlag(int32_t(EditBox::InputFlag::UPPERCASE));
    box->setText("");
    box->openKeyboard();
    // These 19 letters take 19 of the 20 units. The emoji needs two and is refused whole, while
    // the x still fits as the twentieth. In UTF-8 the letters take 2 bytes each and the x one: 39
    // bytes. The limit set before the change of input mode is thus still in force.
    type(U"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");
    type(U"\U0001F600x");
    EXPECT_EQ(box->getText().size(), 19u * 2 + 1);
    // A later input mode makes a fresh control: no capitals any more.
    key(GLFW_KEY_ENTER);
    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    box->setText("");
    box->openKeyboard();
    type(U"q");
    EXPECT_EQ(box->getText(), "q");
    key(GLFW_KEY_ENTER);
}

TEST_F(EditBoxTest, TouchEndingOnTheBoxOpensTheKeyboard)
{
    // With this anchor the box spans 200..500 across and 100..160 up, so the touch at (250, 120)
    // falls inside.
    box->setAnchorPoint(Vec2(0, 0));
    press(250, 120);
    release(250, 120);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"began"}));
    // The focused sink must be this box's own, not just any sink.
    EXPECT_EQ(TextInputSink::getFocused(), &impl()->getSink());
    EXPECT_FALSE(textLabel()->isVisible() && textLabel()->getString().empty());
    pressOutside();
}

TEST_F(EditBoxTest, APressInsideTheBoxBeingEditedKeepsTheEditAndMovesTheCaret)
{
    // The box spans 50..350 across and 70..130 up.
    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    box->getImpl()->setReturnType(2);
    box->openKeyboard();
    type(U"abc");
    recorder.calls.clear();
    // A press inside is answered with true and one that ends the edit with false. The second point
    // lies one unit inside the top right corner.
    EXPECT_TRUE(pressAt(60, 100));
    EXPECT_TRUE(pressAt(349, 129));
    EXPECT_EQ(TextInputSink::getFocused(), &impl()->getSink());
    // Moving the caret is not reported to the delegate.
    EXPECT_TRUE(recorder.calls.empty());
    // The caret went to a place inside the text: typing there keeps every letter typed before.
    type(U"d");
    // Where exactly the caret lands depends on the font, so only the length and the presence of
    // each letter are checked.
    EXPECT_EQ(box->getText().size(), 4u);
    for (char c : std::string("abcd"))
        EXPECT_NE(box->getText().find(c), std::string::npos);

    // Just outside, or inside a box that is hidden, the press ends the edit as before.
    for (const auto& [x, y] : {std::pair{49.0f, 100.0f}, std::pair{200.0f, 131.0f}}) {
        box->openKeyboard();
        recorder.calls.clear();
        EXPECT_FALSE(pressAt(x, y));
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"ended 0", "return"}));
        EXPECT_EQ(TextInputSink::getFocused(), nullptr);
    }
    box->openKeyboard();
    // The parent is hidden, not the box: a point within the bounds no longer counts as inside when
    // an ancestor is invisible.
    scene->setVisible(false);
    recorder.calls.clear();
    EXPECT_FALSE(pressAt(200, 100));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"ended 0", "return"}));
    scene->setVisible(true);
}

TEST_F(EditBoxTest, ThePressedPlaceInTrueTypeTextIsWhereTypingGoes)
{
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    box->getImpl()->setFont(font, 20);
    // The text's own width, from a label of the same font that is sized to it.
    Label* measure = Label::create();
    FreeTypeConfig config;
    config.fontFilePath = font;
    config.fontSize = 20;
    config.faceSize = 32;
    measure->setFreeTypeConfig(config);
    measure->setString("wide");
    const float textWidth = measure->getContentSize().width;
    // Stops the test if the font gave no usable width, as the positions below are fractions of it.
    ASSERT_GT(textWidth, 20);
    struct Case {
        float across;
        const char* typed;
    };
    // "w" is wider than "i": the middle of the text falls in "d", nearer its left side.
    const Case cases[] = {{-0.2f, "Xwide"}, {0.5f, "wiXde"}, {5.0f, "wideX"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        box->setText("wide");
        box->openKeyboard();
        Label* label = textLabel();
        // The origin is taken after the keyboard has opened, from the label as it stands during
        // the edit.
        const Vec2 origin = label->convertToWorldSpace(Vec2(0, 0));
        const float middle = origin.y + label->getContentSize().height / 2;
        // The clamp keeps far-off positions inside 50..350, since a press outside would end the
        // edit. A place left of the text must put the caret at the start, and one far to the right
        // at the end.
        ASSERT_TRUE(pressAt(std::clamp(origin.x + textWidth * c.across, 51.0f, 349.0f), middle));
        type(U"X");
        EXPECT_EQ(box->getText(), c.typed);
        // Ends the edit so that the next case opens a new one on a fresh text.
        pressOutside();
    }
}

TEST_F(EditBoxTest, OpeningASecondBoxEndsTheFirst)
{
    EditBox* other = EditBox::create(Size(100, 30), "", "", "");
    RecordingDelegate otherRecorder;
    other->setDelegate(&otherRecorder);
    scene->addChild(other);
    box->openKeyboard();
    // The first box is told of its end although no key or press reached it.
    other->openKeyboard();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"began", "ended 0", "return"}));
    EXPECT_EQ(otherRecorder.calls, (std::vector<std::string>{"began"}));
    // Leaving the scene gives the keyboard back.
    other->removeFromParent();
    EXPECT_EQ(TextInputSink::getFocused(), nullptr);
}

TEST_F(EditBoxTest, ADelegateMayRemoveTheBoxWhenTheEditEnds)
{
    struct Remover : EditBoxDelegate {
        void editingDidReturn(EditBox* editBox) override { editBox->removeFromParent(); }
    } remover;
    box->setDelegate(&remover);
    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    // The scene holds the only reference.
    drainAutoreleased();
    box->openKeyboard();
    key(GLFW_KEY_ENTER);
    // The lookup goes through the scene by name because box may point to freed memory by now.
    EXPECT_EQ(scene->getChildByName("edit"), nullptr);
}

TEST_F(EditBoxTest, AHiddenZeroSizeBoxStillTakesTheKeyboardWithItsLabelsHidden)
{
    EditBox* field = EditBox::create(Size(0, 0), "", "", "");
    RecordingDelegate fieldRecorder;
    field->setDelegate(&fieldRecorder);
    // Hidden and without size, the field can still be opened from code, as neither is needed for
    // taking the focus.
    field->setVisible(false);
    scene->addChild(field);
    field->openKeyboard();
    auto* fieldImpl = static_cast<EditBoxImplLinux*>(field->getImpl());
    type(U"hi");
    // Typed text would normally show the text label; here both labels stay hidden while the
    // changes are still reported.
    EXPECT_FALSE(fieldImpl->getTextLabel()->isVisible());
    EXPECT_FALSE(fieldImpl->getPlaceholderLabel()->isVisible());
    EXPECT_EQ(fieldRecorder.calls, (std::vector<std::string>{"began", "changed h", "changed hi"}));
    // Ends the edit while fieldRecorder still exists, as the field itself stays in the scene.
    pressOutside();
}

}
}
