#pragma once

#include "base/Object.h"

namespace ax::backend {

// The GPU side of a texture; its address identifies the texture. Not built yet.
class TextureBackend : public Object {};

}
