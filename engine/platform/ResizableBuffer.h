/*
 * Lets one reading routine fill a std::string or a Data through the same three calls: resize sets
 * the length, then buffer gives the bytes to write into. The adapters hold a bare pointer, so the
 * target must outlive them.
 */
#pragma once

#include "base/Data.h"

#include <cstddef>
#include <string>

namespace ax {

// The target of a whole-file read.
class ResizableBuffer {
public:
    virtual ~ResizableBuffer() = default;
    virtual void resize(size_t size) = 0;
    virtual void* buffer() const = 0;
    virtual size_t size() const = 0;
};

// Borrows its target for the length of one read.
template <typename T>
class ResizableBufferAdapter;

template <>
class ResizableBufferAdapter<std::string> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(std::string* target) : target(target) {}
    void resize(size_t size) override { target->resize(size); }
    // Ask for this again after each resize, because a growing std::string may move its bytes and
    // leave an earlier pointer dangling.
    void* buffer() const override { return target->data(); }
    size_t size() const override { return target->size(); }

private:
    std::string* target;
};

template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(Data* target) : target(target) {}
    void resize(size_t size) override { target->resize(int64_t(size)); }
    void* buffer() const override { return target->getBytes(); }
    size_t size() const override { return size_t(target->getSize()); }

private:
    Data* target;
};

}
