#pragma once

#include "renderer/BlendFunc.h"

namespace ax {

// Nodes that carry a blend function; a second base after Node.
class BlendProtocol {
public:
    virtual ~BlendProtocol() = default;
    virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
    virtual const BlendFunc& getBlendFunc() const = 0;
};

}
