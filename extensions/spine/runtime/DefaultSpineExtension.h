#pragma once

#include "spine/runtime/SpineExtension.h"

namespace spine {

// Memory from the C heap and files read with the standard library.
class DefaultSpineExtension : public SpineExtension {
public:
    void* alloc(size_t size) override;
    void* calloc(size_t count, size_t size) override;
    void* realloc(void* pointer, size_t size) override;
    void free(void* pointer) override;
    char* readFile(const std::string& path, int* length) override;
};

}
