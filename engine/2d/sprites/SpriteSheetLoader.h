#pragma once

#include "2d/sprites/ISpriteSheetLoader.h"

namespace ax {

// Base of the concrete sheet loaders.
class SpriteSheetLoader : public ISpriteSheetLoader {};

}
