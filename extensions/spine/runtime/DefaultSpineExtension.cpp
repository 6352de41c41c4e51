/*
 * Serves the runtime's memory requests from the C heap and loads whole files into buffers from
 * that same heap. A buffer returned by readFile belongs to the caller, who releases it through
 * free.
 */
#include "spine/runtime/DefaultSpineExtension.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace spine {

void* DefaultSpineExtension::alloc(size_t size)
{
    // malloc(0) may return null, which a caller could mistake for failure, so at least one byte is
    // requested.
    return std::malloc(size == 0 ? 1 : size);
}

void* DefaultSpineExtension::calloc(size_t count, size_t size)
{
    return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

void* DefaultSpineExtension::realloc(void* pointer, size_t size)
{
    // A size of zero could otherwise release the block instead of resizing it.
    return std::realloc(pointer, size == 0 ? 1 : size);
}

void DefaultSpineExtension::free(void* pointer)
{
    std::free(pointer);
}

char* DefaultSpineExtension::readFile(const std::string& path, int* length)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    char* buffer = nullptr;
    // Stays negative when seeking fails, so the size check below rejects the file, as it does an
    // empty one.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    // The length is an int in the extension's interface, so larger files are refused.
    if (size > 0 && size < INT_MAX && std::fseek(file, 0, SEEK_SET) == 0) {
        buffer = static_cast<char*>(alloc(static_cast<size_t>(size)));
        if (buffer && std::fread(buffer, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
            free(buffer);
            buffer = nullptr;
        }
    }
    std::fclose(file);
    // On failure the caller's length is left untouched.
    if (buffer)
        *length = static_cast<int>(size);
    return buffer;
}

}
