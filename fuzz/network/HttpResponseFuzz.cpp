// A server's answer fed to a response's parser in chunks of varying size, as the connection hands them
// over, then ended as the connection's close would end it and tried as a redirect. The first two bytes
// pick the chunk sizes (a seed and a largest size); the rest is the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "network/HttpRequest.h"
#include "network/HttpResponse.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size < 2 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    uint32_t state = 0x9e3779b9u ^ data[0];
    const size_t largest = size_t(1) << (data[1] % 20);
    auto* request = new ax::network::HttpRequest();
    request->setRequestType(ax::network::HttpRequest::Type::POST);
    request->setUrl("https://gateway.example/sessions");
    auto* response = new ax::network::HttpResponse(request);
    response->resetForUrl(request->getUrl(), false);
    for (size_t at = 2; at < size && !response->isFinished();) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        size_t chunk = std::min(size - at, 1 + size_t(state) % largest);
        if (response->feed(data + at, chunk) != 0)
            break;
        at += chunk;
    }
    if (!response->hasParseError())
        response->finishAtEndOfStream();
    if (response->getResponseData().size() > ax::network::HttpResponse::kMaxBodyBytes)
        __builtin_trap();
    response->followRedirect();
    response->release();
    request->release();
    return 0;
}
