#pragma once

// What the caller asks of the HTTP client: method, URL, body, extra header lines and the callback that
// receives the response on the main thread. Filled before HttpClient::send and only read afterwards,
// except that following a 302 or 303 turns the method into GET.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/ConcurrentRefCountedBase.h"

namespace ax::network {

class HttpClient;
class HttpResponse;

using HttpRequestCallback = std::function<void(HttpClient* client, HttpResponse* response)>;

class HttpRequest : public ConcurrentRefCountedBase {
public:
    enum class Type : int32_t {
        GET = 0,
        PATCH = 1,
        POST = 2,
        PUT = 3,
        DELETE = 4,
        UNKNOWN = 5,
    };

    HttpRequest() = default;

    void setRequestType(Type value) { type = value; }
    Type getRequestType() const { return type; }
    void setUrl(std::string value) { url = std::move(value); }
    const std::string& getUrl() const { return url; }
    void setRequestData(const char* data, size_t size) { requestData.assign(data, data + size); }
    const std::vector<char>& getRequestData() const { return requestData; }
    void setResponseCallback(HttpRequestCallback value) { callback = std::move(value); }
    const HttpRequestCallback& getCallback() const { return callback; }
    // Whole lines ("Name: value") without their line end, sent in order.
    void setHeaders(std::vector<std::string> value) { headers = std::move(value); }
    const std::vector<std::string>& getHeaders() const { return headers; }

private:
    ~HttpRequest() override = default;

    Type type = Type::UNKNOWN;
    std::string url;
    std::vector<char> requestData;
    HttpRequestCallback callback;
    std::vector<std::string> headers;
};

}
