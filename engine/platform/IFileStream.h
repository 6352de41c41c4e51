/*
 * An abstract interface through which callers open, position, read, write and resize a file
 * without depending on the platform's own file calls.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace ax {

// A file opened by path: unbuffered, untranslated, one system call per operation.
class IFileStream {
public:
    enum Mode {
        READ = 0,
        WRITE = 1,
        APPEND = 2,
        UPDATE = 3,
    };

    // Virtual because openFileStream hands streams out as unique_ptr to this interface, which
    // deletes the concrete stream through it.
    virtual ~IFileStream() = default;

    virtual bool open(std::string_view path, int mode) = 0;
    virtual int close() = 0;
    virtual int64_t seek(int64_t offset, int origin) = 0;
    virtual int read(void* buffer, uint32_t count) = 0;
    virtual int write(const void* buffer, uint32_t count) = 0;
    virtual int64_t tell() = 0;
    virtual int64_t size() = 0;
    virtual bool resize(int64_t length) = 0;
    virtual bool isOpen() const = 0;
    virtual int nativeHandle() const = 0;
    virtual explicit operator bool() const = 0;
};

}
