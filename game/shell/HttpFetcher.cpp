/*
 * Turns HTTP replies into an error text and a JSON object for the caller. get and post build a
 * request through createRequest, which wraps the callback so that convertReply runs first, and
 * send hands the request to the shared client. postJson serialises its document and continues
 * through post.
 */
#include "shell/HttpFetcher.h"

#include <fmt/format.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/Log.h"
#include "network/HttpClient.h"
#include "network/HttpResponse.h"
#include "network/Uri.h"

namespace kelvor::http {

namespace {

// The first check that fails decides the text: a code of 404 gives "Oops - a server error occured
// (404)" and the body is not looked at. An empty string means success.
std::string convertReply(const ax::network::HttpResponse& response, rapidjson::Document& document)
{
    int code = response.getResponseCode();
    if (code == -1)
        return "Couldn't connect to the server.";
    if (code != 200)
        return fmt::format("Oops - a server error occured ({})", code);
    const std::vector<char>& body = response.getResponseData();
    if (body.empty()) {
        // An empty body counts as success. The empty object keeps member lookups valid, which they
        // are not on the null value of a fresh document.
        document.SetObject();
        return {};
    }
    rapidjson::MemoryStream memory(body.data(), body.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    // Iterative: a gateway that nests its reply deeply cannot exhaust the stack. The document's pool
    // allocator frees its values without walking them.
    document.ParseStream<rapidjson::kParseIterativeFlag>(input);
    if (document.HasParseError() || !document.IsObject())
        return kInvalidResponse;
    const rapidjson::Document& object = document;
    auto error = object.FindMember("error");
    // The mere presence of error makes the reply a failure, even when its value is null or a
    // number; a string value becomes the text.
    if (error == object.MemberEnd())
        return {};
    if (error->value.IsString())
        return std::string(error->value.GetString(), error->value.GetStringLength());
    return "Oops - an error occured";
}

void send(ax::network::HttpRequest* request)
{
    ax::network::HttpClient::getInstance()->send(request);
    // Gives up the reference from createRequest, so callers must not use the pointer after send.
    request->release();
}

}

ax::network::HttpRequestCallback createCallbackWrapper(JsonCallback callback)
{
    return [callback = std::move(callback)](ax::network::HttpClient*, ax::network::HttpResponse* response) {
        // The document lives until the callback returns; what is needed later must be copied.
        rapidjson::Document document;
        std::string error = convertReply(*response, document);
        callback(error, document);
    };
}

ax::network::HttpRequest* createRequest(ax::network::HttpRequest::Type method, const std::string& url,
                                        JsonCallback callback)
{
    auto* request = new ax::network::HttpRequest();
    request->setRequestType(method);
    request->setUrl(url);
    // Calling an empty std::function throws, so a missing callback is not wrapped.
    if (callback)
        request->setResponseCallback(createCallbackWrapper(std::move(callback)));
    return request;
}

void get(const std::string& url, JsonCallback callback)
{
    ax::log(ax::LogLevel::Info, "{}[HttpFetcher] Sending GET request: {}\n", ax::network::urlForLog(url));
    send(createRequest(ax::network::HttpRequest::Type::GET, url, std::move(callback)));
}

void post(const std::string& url, const char* body, size_t size, JsonCallback callback)
{
    ax::log(ax::LogLevel::Info, "{}[HttpFetcher] Sending POST request: {}\n", ax::network::urlForLog(url));
    auto* request = createRequest(ax::network::HttpRequest::Type::POST, url, std::move(callback));
    request->setRequestData(body, size);
    send(request);
}

void postJson(const std::string& url, const rapidjson::Document& document, JsonCallback callback)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    post(url, buffer.GetString(), buffer.GetSize(), std::move(callback));
}

}
