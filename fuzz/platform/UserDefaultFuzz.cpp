// The settings store loading a UserDefault.bin of the input's bytes (after a first byte whose low bit
// turns the legacy string encryption on), as the client does at start: it reads a few values, changes
// one and flushes. A second store over the rewritten file must find that value again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/StartupConstants.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

namespace {

void configure(ax::UserDefault& store, bool encrypted)
{
    if (encrypted)
        store.setEncryptEnabled(true, "fuzz-key", "fuzz-iv");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    const auto& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    static const bool pathSet = (ax::FileUtils::getInstance()->setWritablePath(environment.scratchPath()), true);
    (void)pathSet;
    const bool encrypted = data[0] & 1;
    environment.writeFile(ax::settingsFileName, data + 1, size - 1);
    const std::string written(size_t(1 + data[0] % 64), char('a' + data[0] % 26));
    {
        ax::UserDefault store;
        configure(store, encrypted);
        (void)store.getStringForKey("a");
        (void)store.getIntegerForKey("b");
        (void)store.getDoubleForKey("c");
        (void)store.getBoolForKey("d");
        store.setStringForKey("fuzz", written);
        store.flush();
    }
    ax::UserDefault reopened;
    configure(reopened, encrypted);
    if (reopened.getStringForKey("fuzz") != written)
        __builtin_trap();
    return 0;
}
