#pragma once

#include <cstddef>

#include "base/Object.h"
#include "renderer/backend/Types.h"

namespace ax::backend {

// A GPU buffer of a fixed capacity.
class Buffer : public Object {
public:
    Buffer(size_t size, BufferType type, BufferUsage usage) : size(size), type(type), usage(usage) {}

    // Replaces the whole contents; null data only allocates.
    virtual void updateData(const void* data, size_t length) = 0;
    virtual void updateSubData(const void* data, size_t offset, size_t length) = 0;

    size_t getSize() const { return size; }
    BufferType getType() const { return type; }
    BufferUsage getUsage() const { return usage; }

protected:
    size_t size;
    BufferType type;
    BufferUsage usage;
};

}
