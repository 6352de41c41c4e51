/*
 * Declares an interval action that sends a changing float, with its key, to a target found by cast
 * at each update. Clones and reversed copies are built afresh from the stored ends.
 */
#pragma once

#include <string>
#include <string_view>

#include "base/actions/ActionInterval.h"

namespace ax {

class ActionTweenDelegate;

// Drives a named float property of a node that implements ActionTweenDelegate (music volume, say).
class ActionTween : public ActionInterval {
public:
    static ActionTween* create(float seconds, std::string_view key, float from, float to);

    ActionTween* clone() const override { return create(duration, key, from, to); }
    ActionTween* reverse() override { return create(duration, key, to, from); }
    void startWithTarget(Node* newTarget) override;
    void update(float t) override;

private:
    ActionTween() = default;

    ActionTweenDelegate* delegate() const;

    // An owned copy, since the view passed to create may not outlive the call.
    std::string key;
    float from = 0.0f;
    float to = 0.0f;
    // Set at start from the two ends; update relies on it.
    float delta = 0.0f;
};

}
