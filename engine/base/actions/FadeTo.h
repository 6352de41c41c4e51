#pragma once

#include <cstdint>

#include "base/actions/ActionInterval.h"

namespace ax {

// Fades the node's opacity to a value.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float seconds, uint8_t opacity);

    FadeTo* clone() const override { return create(duration, to); }
    FadeTo* reverse() override { return nullptr; }
    void startWithTarget(Node* newTarget) override;
    void update(float t) override;

    // The opacity the node had when the fade last started.
    uint8_t getStartOpacity() const { return from; }

protected:
    FadeTo() = default;

    uint8_t to = 0;
    uint8_t from = 0;
};

}
