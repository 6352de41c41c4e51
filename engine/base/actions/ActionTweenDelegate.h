#pragma once

#include <string_view>

namespace ax {

// Implemented (as an extra base) by nodes whose named float properties ActionTween drives.
class ActionTweenDelegate {
public:
    virtual ~ActionTweenDelegate() = default;
    virtual void applyTweenValue(float value, std::string_view key) = 0;
};

}
