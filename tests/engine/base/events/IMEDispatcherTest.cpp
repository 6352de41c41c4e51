/*
 * Checks how the one shared input dispatcher passes input between delegates and routes text,
 * deletions and control keys to the attached one. Fields in a test write to a common log, and the
 * tests built on them compare that whole log, so the order of calls and the absence of a call are
 * both checked. The dispatcher instance is shared by the tests, so a field that goes out of scope
 * must leave nothing attached for the next test, even if it refuses to detach when asked.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/events/IMEDelegate.h"
#include "base/events/IMEDispatcher.h"

namespace {

using ax::IMEDispatcher;

// A delegate whose answers are set by the test and whose notices go to a shared log.
class Field : public ax::IMEDelegate {
public:
    Field(std::string name, std::vector<std::string>& log, bool canAttach = true, bool canDetach = true)
        : name(std::move(name)), log(log), canAttach(canAttach), canDetach(canDetach)
    {
    }

    bool canAttachWithInputMethod() override { return canAttach; }
    bool canDetachFromInputMethod() override { return canDetach; }
    void didAttachWithInputMethod() override { log.push_back(name + " attached"); }
    void didDetachFromInputMethod() override { log.push_back(name + " detached"); }
    // Builds the string from the given length and not from a terminator, so the log shows the
    // exact bytes delivered.
    void insertText(const char* text, size_t length) override { log.push_back(name + " text " + std::string(text, length)); }
    void deleteBackward(int64_t count) override { log.push_back(name + " delete " + std::to_string(count)); }
    void handleControlKey(ax::EventKeyboard::KeyCode key) override
    {
        log.push_back(name + " key " + std::to_string(int32_t(key)));
    }

    std::string name;
    // Held by reference, so the vector has to outlive the fields; the tests declare it first for
    // that reason.
    std::vector<std::string>& log;
    bool canAttach;
    bool canDetach;
};

TEST(IMEDispatcher, SwitchingDelegatesDetachesTheOldOneBeforeAttachingTheNew)
{
    std::vector<std::string> log;
    Field a("a", log);
    Field b("b", log);
    ASSERT_TRUE(a.attachWithInputMethod());
    // Attaching the delegate that already has the input succeeds without a second notice, so the
    // log holds "a attached" once.
    EXPECT_TRUE(a.attachWithInputMethod());
    ASSERT_TRUE(b.attachWithInputMethod());
    IMEDispatcher::getInstance()->dispatchInsertText("x", 1);
    EXPECT_THAT(log, ::testing::ElementsAre("a attached", "a detached", "b attached", "b text x"));
}

TEST(IMEDispatcher, ADelegateThatDeclinesToLetGoKeepsTheInput)
{
    std::vector<std::string> log;
    Field a("a", log, true, false);
    Field b("b", log);
    ASSERT_TRUE(a.attachWithInputMethod());
    EXPECT_FALSE(b.attachWithInputMethod());
    // The refusal also holds when the delegate itself asks to be detached, so the deletion below
    // still reaches it.
    EXPECT_FALSE(a.detachFromInputMethod());
    IMEDispatcher::getInstance()->dispatchDeleteBackward(2);
    EXPECT_THAT(log, ::testing::ElementsAre("a attached", "a delete 2"));
}

TEST(IMEDispatcher, NothingIsDeliveredWithoutAnAttachedDelegateOrWithEmptyText)
{
    std::vector<std::string> log;
    auto* gone = new Field("gone", log);
    ASSERT_TRUE(gone->attachWithInputMethod());
    // Deleted while attached: the dispatcher has to forget the pointer, or the two dispatches
    // below would reach freed memory. No "gone detached" is logged on this path.
    delete gone;
    Field declining("declining", log, false, false);
    EXPECT_FALSE(declining.attachWithInputMethod());
    IMEDispatcher::getInstance()->dispatchInsertText("x", 1);
    IMEDispatcher::getInstance()->dispatchDeleteBackward(1);

    Field field("field", log);
    ASSERT_TRUE(field.attachWithInputMethod());
    // A delegate is attached now, so only the zero length and the null pointer can keep these two
    // calls from the log.
    IMEDispatcher::getInstance()->dispatchInsertText("x", 0);
    IMEDispatcher::getInstance()->dispatchInsertText(nullptr, 1);
    EXPECT_THAT(log, ::testing::ElementsAre("gone attached", "field attached"));
}

// The text-input widget's stance: the base answers, which decline both questions.
class DecliningField : public ax::IMEDelegate {};

TEST(IMEDispatcher, ANewDelegateThatDeclinesLeavesTheOldOneAttached)
{
    std::vector<std::string> log;
    Field a("a", log);
    // The new delegate must be asked before the old one is let go; otherwise a would lose the
    // input and the text below would go nowhere.
    Field b("b", log, false, true);
    ASSERT_TRUE(a.attachWithInputMethod());
    EXPECT_FALSE(b.attachWithInputMethod());
    IMEDispatcher::getInstance()->dispatchInsertText("y", 1);
    EXPECT_THAT(log, ::testing::ElementsAre("a attached", "a text y"));
}

TEST(IMEDispatcher, DetachNeedsTheAttachedDelegateToAgree)
{
    std::vector<std::string> log;
    Field a("a", log);
    Field b("b", log);
    ASSERT_TRUE(a.attachWithInputMethod());
    // b would agree to detach but does not hold the input, so the call fails and leaves a
    // attached.
    EXPECT_FALSE(b.detachFromInputMethod());
    EXPECT_FALSE(IMEDispatcher::getInstance()->detachDelegate(nullptr));
    EXPECT_FALSE(IMEDispatcher::getInstance()->attachDelegate(nullptr));
    EXPECT_TRUE(a.detachFromInputMethod());
    IMEDispatcher::getInstance()->dispatchInsertText("z", 1);
    EXPECT_THAT(log, ::testing::ElementsAre("a attached", "a detached"));
}

TEST(IMEDispatcher, TextDeletionsAndControlKeysArriveInTheirOrder)
{
    std::vector<std::string> log;
    Field a("a", log);
    ASSERT_TRUE(a.attachWithInputMethod());
    // The length counts bytes, not characters: one for the h and two for the accented letter in
    // UTF-8.
    IMEDispatcher::getInstance()->dispatchInsertText("h\xC3\xA9", 3);
    IMEDispatcher::getInstance()->dispatchDeleteBackward(1);
    // Control keys are logged by their enum value, which gives the 21 and 46 expected below.
    IMEDispatcher::getInstance()->dispatchControlKey(ax::EventKeyboard::KeyCode::KEY_HOME);
    IMEDispatcher::getInstance()->dispatchControlKey(ax::EventKeyboard::KeyCode::KEY_KP_DELETE);
    EXPECT_THAT(log, ::testing::ElementsAre("a attached", "a text h\xC3\xA9", "a delete 1", "a key 21", "a key 46"));
}

TEST(IMEDispatcher, BaseDelegateDeclinesBothQuestions)
{
    DecliningField field;
    EXPECT_FALSE(field.attachWithInputMethod());
    EXPECT_FALSE(field.detachFromInputMethod());
    EXPECT_TRUE(field.getContentText().empty());
}

}
