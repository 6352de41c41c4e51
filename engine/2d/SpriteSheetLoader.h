#pragma once

#include "2d/ISpriteSheetLoader.h"

namespace ax {

// Base of the concrete sheet loaders.
class SpriteSheetLoader : public ISpriteSheetLoader {};

}
