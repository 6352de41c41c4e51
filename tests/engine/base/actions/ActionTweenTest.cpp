/*
 * Checks that a tween sends its interpolated value and key to a node that implements the delegate
 * interface, and that another node only causes a log message. The receiving node stores what it
 * gets, call by call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/actions/ActionTween.h"
#include "base/actions/ActionTweenDelegate.h"
#include "base/Node.h"
#include "support/ActionFrames.h"
#include "support/LogCapture.h"

namespace {

using ax::ActionTween;
using ax::test::ActionFrames;

class VolumeNode : public ax::Node, public ax::ActionTweenDelegate {
public:
    void applyTweenValue(float value, std::string_view key) override
    {
        values.push_back(value);
        // Copies the text, because a string_view does not own its characters and may not outlive
        // the call.
        keys.emplace_back(key);
    }

    std::vector<float> values;
    std::vector<std::string> keys;
};

TEST(ActionTween, DelegateReceivesTheValueUnderItsKey)
{
    ActionFrames harness;
    auto* node = new VolumeNode();
    harness.run(ActionTween::create(1.0f, "volume", 0.0f, 0.8f), node);
    harness.frames({0.0f, 0.5f, 0.5f});
    ASSERT_EQ(node->values.size(), 3u);
    // Progress 0, 0.5 and 1 over the range 0 to 0.8 gives 0, 0.4 and 0.8.
    EXPECT_FLOAT_EQ(node->values[0], 0.0f);
    EXPECT_FLOAT_EQ(node->values[1], 0.4f);
    EXPECT_FLOAT_EQ(node->values[2], 0.8f);
    EXPECT_EQ(node->keys, (std::vector<std::string>{"volume", "volume", "volume"}));

    harness.run(ActionTween::create(1.0f, "volume", 0.0f, 0.8f)->reverse(), node);
    // The reversed tween runs from 0.8 to 0, so its first frame delivers 0.8.
    harness.frames({0.0f});
    EXPECT_FLOAT_EQ(node->values.back(), 0.8f);
    harness.manager.removeTargetActions(node);
    node->release();
}

TEST(ActionTween, NodeThatIsNotADelegateIsLoggedAndLeftAlone)
{
    ActionFrames harness;
    ax::test::LogCapture capture;
    harness.run(ActionTween::create(1.0f, "volume", 0.0f, 1.0f));
    harness.frames({0.0f, 1.0f});
    EXPECT_TRUE(capture.contains("[ActionTween] Target is not a tween delegate"));
    // Without a delegate the action still runs its time and is removed as usual.
    EXPECT_EQ(harness.manager.countAllActions(), 0u);
}

}
