#pragma once

#include "2d/BlendProtocol.h"

namespace ax {

class Texture2D;

// Nodes that draw a texture; a second base after Node.
class TextureProtocol : public BlendProtocol {
public:
    virtual Texture2D* getTexture() const = 0;
    virtual void setTexture(Texture2D* texture) = 0;
};

}
