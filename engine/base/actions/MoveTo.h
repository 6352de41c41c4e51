#pragma once

#include "base/actions/MoveBy.h"

namespace ax {

// Moves the node to a position (z toward 0), plus whatever other movement happens meanwhile.
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float seconds, const Vec2& position);

    MoveTo* clone() const override;
    MoveTo* reverse() override { return nullptr; }
    void startWithTarget(Node* newTarget) override;

private:
    MoveTo() = default;

    Vec3 end;
};

}
