#pragma once

#include "platform/IFileStream.h"

namespace ax {

// The stream under every whole-file read and write. Movable, not copyable; closes its file when it dies.
class FileStream : public IFileStream {
public:
    // The six calls an open stream goes through; closed streams have none.
    struct Operations {
        int (*read)(int handle, bool append, void* buffer, uint32_t count);
        int (*write)(int handle, bool append, const void* buffer, uint32_t count);
        int64_t (*seek)(int handle, bool append, int64_t offset, int origin);
        int (*close)(int handle, bool append);
        int64_t (*size)(int handle, bool append);
        int (*resize)(int handle, bool append, int64_t length);
    };

    FileStream() = default;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    FileStream(FileStream&& other) noexcept;
    FileStream& operator=(FileStream&& other) noexcept;
    ~FileStream() override;

    bool open(std::string_view path, int mode) override;
    int close() override;
    int64_t seek(int64_t offset, int origin) override;
    int read(void* buffer, uint32_t count) override;
    int write(const void* buffer, uint32_t count) override;
    int64_t tell() override;
    int64_t size() override;
    bool resize(int64_t length) override;
    bool isOpen() const override;
    int nativeHandle() const override;
    explicit operator bool() const override;

private:
    int handle = 0;
    bool append = false;
    const Operations* operations = nullptr;
};

}
