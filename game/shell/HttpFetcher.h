#pragma once

// The game's JSON layer over the engine's HTTP client: every reply reaches the caller as an error text
// (empty on success) and a parsed JSON object.

#include <cstddef>
#include <functional>
#include <string>

#include <rapidjson/document.h>

#include "network/HttpRequest.h"

namespace kelvor::http {

using JsonCallback = std::function<void(const std::string& error, const rapidjson::Document& document)>;

inline constexpr const char* kInvalidResponse = "Oops - received an invalid response";

ax::network::HttpRequestCallback createCallbackWrapper(JsonCallback callback);
// A new request with reference count 1.
ax::network::HttpRequest* createRequest(ax::network::HttpRequest::Type method, const std::string& url,
                                        JsonCallback callback);
void get(const std::string& url, JsonCallback callback);
void post(const std::string& url, const char* body, size_t size, JsonCallback callback);
// Sends the document written compactly, members in their order.
void postJson(const std::string& url, const rapidjson::Document& document, JsonCallback callback);

}
