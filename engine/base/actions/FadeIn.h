#pragma once

#include "base/actions/FadeTo.h"

namespace ax {

// Fades the node in (to opacity 255), or back to where the fade it reverses started.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float seconds);

    ~FadeIn() override;

    FadeIn* clone() const override { return create(duration); }
    // A FadeOut back to the opacity this fade started from.
    FadeTo* reverse() override;
    void startWithTarget(Node* newTarget) override;

    // Held, so the opacity it started from can still be read when this fade starts.
    void setReverseSource(FadeTo* fade);

private:
    FadeIn() = default;

    FadeTo* source = nullptr;
};

}
