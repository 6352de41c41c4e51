/*
 * Moves a contact to a new point and keeps the last one as previous; the first report fills all
 * three points alike, so it shows no movement.
 */
#include "base/Touch.h"

namespace ax {

void Touch::setTouchInfo(int32_t slotId, float x, float y, float touchForce, float touchMaxForce)
{
    id = slotId;
    previousPoint = point;
    point = Vec2(x, y);
    force = touchForce;
    maxForce = touchMaxForce;
    if (!startPointCaptured) {
        startPoint = point;
        previousPoint = point;
        startPointCaptured = true;
    }
}

}
