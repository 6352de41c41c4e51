// A protected setting (the session token) read back from the settings file, under a key file that may
// be damaged too. Byte 0: the key file's length (0: no key file, so a new key is made); then the key
// file's bytes; the rest is the stored value. A value protected under the key must read back as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/DataProtection.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    const auto& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    const size_t keyBytes = std::min(size_t(data[0]), size - 1);
    const std::string keyPath = environment.scratchPath() + "/protection.key";
    std::error_code ignored;
    std::filesystem::remove(keyPath, ignored);
    if (keyBytes > 0)
        environment.writeFile("protection.key", data + 1, keyBytes);
    const std::string_view stored(reinterpret_cast<const char*>(data + 1 + keyBytes), size - 1 - keyBytes);

    ax::platform::DataProtection protection(keyPath);
    const std::optional<std::string> plain = protection.unprotect(stored);
    if (plain && !ax::platform::DataProtection::isProtected(stored) && *plain != stored)
        __builtin_trap();
    const std::optional<std::string> sealed = protection.protect(stored);
    if (sealed) {
        const std::optional<std::string> opened = ax::platform::DataProtection(keyPath).unprotect(*sealed);
        if (!opened || *opened != stored)
            __builtin_trap();
    }
    return 0;
}
