#pragma once

#include <cstdint>

namespace ax::test {

// Caps the size of files this process may write, as a full disk would, for the scope. Writes past
// the cap fail with EFBIG instead of raising SIGXFSZ.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(uint64_t maxBytes);
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    ~ScopedFileSizeLimit();

private:
    uint64_t previousSoftLimit = 0;
    void (*previousHandler)(int) = nullptr;
};

}
