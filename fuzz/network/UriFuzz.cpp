// URLs and Location values through the URI parser, then read the way the HTTP client and the cookie
// jar read them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "network/Uri.h"
#include "support/FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    ax::network::Uri uri = ax::network::Uri::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!uri.isValid())
        return 0;
    // A valid URI always has a path, and its host name is its host without brackets.
    if (uri.getPath().empty() || uri.getHostName().size() > uri.getHost().size())
        __builtin_trap();
    volatile size_t touched = uri.getPathEtc().size() + uri.getAuthority().size() + uri.getPort();
    (void)touched;
    return 0;
}
