// The cookie jar's two readers: the first byte picks the cookie file (read through the file service)
// or Set-Cookie values (one per line, as a response's headers hand them over); then the jar is asked
// for a request's cookie text and written out as the file would be.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "network/HttpCookie.h"
#include "network/HttpResponse.h"
#include "network/Uri.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    const auto& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    static const ax::network::Uri uri = ax::network::Uri::parse("https://www.example.com/api/login");
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    ax::network::HttpCookie jar(environment.writeFile("cookies.txt", data + 1, size - 1));
    if (data[0] % 2 == 0) {
        jar.readFile();
    } else {
        // All Set-Cookie values of one response fit in its header limit.
        text = text.substr(0, ax::network::HttpResponse::kMaxHeaderBytes);
        for (size_t start = 0; start <= text.size();) {
            size_t end = text.find('\n', start);
            jar.takeSetCookie(text.substr(start, end == std::string_view::npos ? text.npos : end - start), uri);
            start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        }
    }
    volatile size_t touched = jar.getCookieText(uri).size() + jar.toFileText().size();
    (void)touched;
    return 0;
}
