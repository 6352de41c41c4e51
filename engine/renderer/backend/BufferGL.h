#pragma once

#include <cstddef>
#include <cstdint>

#include "renderer/backend/Buffer.h"

namespace ax::backend {

// A GL buffer object; its GL target follows the buffer type.
class BufferGL : public Buffer {
public:
    BufferGL(size_t size, BufferType type, BufferUsage usage);
    ~BufferGL() override;

    void updateData(const void* data, size_t length) override;
    // The caller keeps offset + length within the last updateData's length.
    void updateSubData(const void* data, size_t offset, size_t length) override;

    uint32_t getHandler() const { return buffer; }

private:
    uint32_t buffer = 0;
};

}
