#pragma once

#include "base/actions/FadeTo.h"

namespace ax {

// Fades the node out (to opacity 0), or back to where the fade it reverses started.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float seconds);

    ~FadeOut() override;

    FadeOut* clone() const override { return create(duration); }
    // A FadeIn back to the opacity this fade started from.
    FadeTo* reverse() override;
    void startWithTarget(Node* newTarget) override;

    // Held, so the opacity it started from can still be read when this fade starts.
    void setReverseSource(FadeTo* fade);

private:
    FadeOut() = default;

    FadeTo* source = nullptr;
};

}
