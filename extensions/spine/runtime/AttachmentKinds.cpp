#include "spine/runtime/BoundingBoxAttachment.h"
#include "spine/runtime/ClippingAttachment.h"
#include "spine/runtime/PathAttachment.h"
#include "spine/runtime/PointAttachment.h"

namespace spine {

// The kinds whose classes need no source of their own.
const RTTI BoundingBoxAttachment::rtti("BoundingBoxAttachment");
const RTTI ClippingAttachment::rtti("ClippingAttachment");
const RTTI PathAttachment::rtti("PathAttachment");
const RTTI PointAttachment::rtti("PointAttachment");

}
