#pragma once

#include <cstddef>

namespace spine {

// Base of the runtime's objects: they are allocated and freed through the extension.
class SpineObject {
public:
    static void* operator new(size_t size);
    static void operator delete(void* pointer) noexcept;

protected:
    SpineObject() = default;
    ~SpineObject() = default;
};

}
