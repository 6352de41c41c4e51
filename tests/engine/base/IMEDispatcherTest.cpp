/*
 * Attaches recording delegates to the shared IME dispatcher and compares the strings they log with
 * an expected list, so both which notices arrive and their order are checked. The dispatcher is a
 * singleton and carries over from test to test. A delegate that is still attached when its test
 * ends is dropped from the dispatcher by its own destruction, which one of the tests covers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/IMEDelegate.h"
#include "base/IMEDispatcher.h"

namespace {

using Calls = std::vector<std::string>;

// Agrees to attach and detach as told and records what it is sent.
class RecordingDelegate : public ax::IMEDelegate {
public:
    // Keeps a reference to the caller's list, so the list must be declared before the delegate and
    // outlive it.
    RecordingDelegate(std::string name, Calls& calls) : name(std::move(name)), calls(calls) {}

    bool canAttachWithInputMethod() override { return canAttach; }
    bool canDetachFromInputMethod() override { return canDetach; }
    void didAttachWithInputMethod() override { calls.push_back(name + " attached"); }
    void didDetachFromInputMethod() override { calls.push_back(name + " detached"); }
    // Copies exactly length bytes, so the text needs no terminator. A null text with a nonzero
    // length must be stopped before it gets here.
    void insertText(const char* text, size_t length) override { calls.push_back(name + " insert " + std::string(text, length)); }
    void deleteBackward(int64_t count) override { calls.push_back(name + " delete " + std::to_string(count)); }
    void handleControlKey(ax::EventKeyboard::KeyCode key) override
    {
        calls.push_back(name + " key " + std::to_string(int32_t(key)));
    }

    bool canAttach = true;
    bool canDetach = true;

private:
    std::string name;
    Calls& calls;
};

// The text-input widget's stance: declines both questions.
class DecliningDelegate : public ax::IMEDelegate {};

ax::IMEDispatcher* ime()
{
    return ax::IMEDispatcher::getInstance();
}

TEST(IMEDispatcher, AttachingTheAttachedDelegateAgainCallsNoNotice)
{
    Calls calls;
    RecordingDelegate a("a", calls);
    EXPECT_TRUE(a.attachWithInputMethod());
    EXPECT_TRUE(a.attachWithInputMethod());
    EXPECT_EQ(calls, (Calls{"a attached"}));
}

TEST(IMEDispatcher, SwitchingDetachesTheOldDelegateBeforeAttachingTheNew)
{
    Calls calls;
    RecordingDelegate a("a", calls);
    RecordingDelegate b("b", calls);
    ASSERT_TRUE(a.attachWithInputMethod());

    // Each refusal must leave a attached and record nothing: first a will not let go, then b will
    // not take over. The single "a detached" in the final list comes from the last attempt, where
    // both agree.
    a.canDetach = false;
    EXPECT_FALSE(b.attachWithInputMethod());
    a.canDetach = true;
    b.canAttach = false;
    EXPECT_FALSE(b.attachWithInputMethod());
    b.canAttach = true;
    EXPECT_TRUE(b.attachWithInputMethod());
    EXPECT_EQ(calls, (Calls{"a attached", "a detached", "b attached"}));
}

TEST(IMEDispatcher, DetachNeedsTheAttachedDelegateToAgree)
{
    Calls calls;
    RecordingDelegate a("a", calls);
    RecordingDelegate b("b", calls);
    ASSERT_TRUE(a.attachWithInputMethod());
    // b would agree to detach, but it is not the attached delegate, so the call fails.
    EXPECT_FALSE(b.detachFromInputMethod());
    EXPECT_FALSE(ime()->detachDelegate(nullptr));
    a.canDetach = false;
    EXPECT_FALSE(a.detachFromInputMethod());
    a.canDetach = true;
    EXPECT_TRUE(a.detachFromInputMethod());
    EXPECT_EQ(calls, (Calls{"a attached", "a detached"}));
    EXPECT_FALSE(ime()->attachDelegate(nullptr));
}

TEST(IMEDispatcher, DeliveriesReachTheAttachedDelegateInTheirOrder)
{
    Calls calls;
    RecordingDelegate a("a", calls);
    RecordingDelegate idle("idle", calls);
    ASSERT_TRUE(a.attachWithInputMethod());
    calls.clear();

    // The length counts bytes, not characters: h is one byte and the accented e two, which makes
    // 3.
    ime()->dispatchInsertText("h\xC3\xA9", 3);
    // Zero length and null text must both be dropped, so neither shows up in the expected list.
    ime()->dispatchInsertText("ignored", 0);
    ime()->dispatchInsertText(nullptr, 4);
    ime()->dispatchDeleteBackward(1);
    ime()->dispatchControlKey(ax::EventKeyboard::KeyCode::KEY_HOME);
    ime()->dispatchControlKey(ax::EventKeyboard::KeyCode::KEY_KP_DELETE);
    EXPECT_EQ(calls, (Calls{"a insert h\xC3\xA9", "a delete 1", "a key 21", "a key 46"}));
}

TEST(IMEDispatcher, DestroyedAttachedDelegateLeavesNoneAttachedWithoutANotice)
{
    Calls calls;
    auto a = std::make_unique<RecordingDelegate>("a", calls);
    ASSERT_TRUE(a->attachWithInputMethod());
    a.reset();
    RecordingDelegate b("b", calls);
    // b exists but has not attached, so this text reaches nobody.
    ime()->dispatchInsertText("x", 1);
    EXPECT_EQ(calls, (Calls{"a attached"}));
    // Nothing attached any more, so b attaches without a detach notice for a.
    EXPECT_TRUE(b.attachWithInputMethod());
    EXPECT_EQ(calls, (Calls{"a attached", "b attached"}));
}

TEST(IMEDispatcher, DecliningDelegatesNeverReceiveText)
{
    // Overrides nothing, so the answers tested here are the base class defaults.
    DecliningDelegate field;
    EXPECT_FALSE(field.attachWithInputMethod());
    EXPECT_FALSE(field.detachFromInputMethod());
    EXPECT_TRUE(field.getContentText().empty());
    ime()->dispatchInsertText("typed", 5);
    ime()->dispatchDeleteBackward(1);
}

}
