#pragma once

#include <cstddef>
#include <string>

namespace spine {

// The runtime's memory and files go through one extension object, which the engine supplies through
// getDefaultExtension(); it is made on first use and kept until the process ends.
class SpineExtension {
public:
    virtual ~SpineExtension() = default;

    virtual void* alloc(size_t size) = 0;
    virtual void* calloc(size_t count, size_t size) = 0;
    virtual void* realloc(void* pointer, size_t size) = 0;
    virtual void free(void* pointer) = 0;
    // The whole file in a buffer that free() releases, or null (length untouched) when it cannot be read.
    virtual char* readFile(const std::string& path, int* length) = 0;

    static SpineExtension& getInstance();
};

// Made once by the runtime the first time it needs its extension.
SpineExtension* getDefaultExtension();

}
