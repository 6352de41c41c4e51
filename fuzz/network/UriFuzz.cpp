// URLs and Location values through the URI parser, then read the way the HTTP client and the cookie
// jar read them, and resolved against a base as a redirect is.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "network/Uri.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ax::network::Uri uri = ax::network::Uri::parse(text);
    if (uri.isValid()) {
        // A valid URI always has a path, and its host name is its host without brackets.
        if (uri.getPath().empty() || uri.getHostName().size() > uri.getHost().size())
            __builtin_trap();
        volatile size_t touched = uri.getPathEtc().size() + uri.getAuthority().size() + uri.getPort();
        (void)touched;
    }
    // As a redirect's location: what the client would fetch next never carries a control character.
    static const ax::network::Uri base = ax::network::Uri::parse("https://u@h:8443/a/b?q=1");
    ax::network::Uri target = ax::network::Uri::parse(base.resolve(text));
    for (unsigned char c : target.getPathEtc())
        if (c < 0x20 || c == 0x7f)
            __builtin_trap();
    return 0;
}
