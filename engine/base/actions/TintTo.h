/*
 * Fades a node's colour from the one it has when the action starts to a fixed one, channel by
 * channel.
 */
#pragma once

#include <cstdint>

#include "base/actions/ActionInterval.h"
#include "base/Color.h"

namespace ax {

// Tints the node's colour to a value.
class TintTo : public ActionInterval {
public:
    static TintTo* create(float seconds, const Color3B& color);
    static TintTo* createWithRGB(float seconds, uint8_t red, uint8_t green, uint8_t blue);

    TintTo* clone() const override { return create(duration, to); }
    TintTo* reverse() override { return nullptr; }
    void startWithTarget(Node* newTarget) override;
    void update(float t) override;

private:
    TintTo() = default;

    Color3B to;
    // Read at the start, so a clone carries only the target colour.
    Color3B from;
};

}
