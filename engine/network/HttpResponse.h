#pragma once

// One exchange's answer, filled by its own llhttp parser on the client's service thread and read on the
// main thread after the client handed it over through its finished queue.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <llhttp.h>

#include "base/ConcurrentRefCountedBase.h"
#include "network/Uri.h"

namespace ax::network {

class HttpRequest;

class HttpResponse : public ConcurrentRefCountedBase {
public:
    // Beyond these the parser refuses the message, which fails the exchange with llhttp's user error.
    static constexpr size_t kMaxBodyBytes = 16u << 20;
    static constexpr size_t kMaxHeaderBytes = 64u << 10;
    static constexpr int kMaxRedirects = 3;

    // Retains the request.
    explicit HttpResponse(HttpRequest* request);

    // Prepares to fetch url; false (nothing else changed) when it does not parse.
    bool resetForUrl(std::string_view url, bool isRedirect);
    // Turns a 3xx answer into a fetch of its location; false when the answer must be delivered as it is.
    bool followRedirect();

    // llhttp's error number (0 for none) after handing it the bytes.
    int feed(const uint8_t* bytes, size_t count);
    // At the end of the connection: completes a message whose body runs to the end of the stream.
    bool finishAtEndOfStream();

    // The internal code takes value only when nothing was recorded yet.
    void recordInternalCode(int value);
    void setInternalCode(int value) { internalCode = value; }

    HttpRequest* getHttpRequest() const { return request; }
    const Uri& getUri() const { return uri; }
    bool isFinished() const { return finished; }
    // The parser refused the bytes it was given (malformed, or a limit passed).
    bool hasParseError() const { return parseError; }
    int getRedirectCount() const { return redirectCount; }
    int getResponseCode() const { return responseCode; }
    int getInternalCode() const { return internalCode; }
    uint64_t getContentLength() const { return contentLength; }
    const std::vector<char>& getResponseData() const { return body; }
    const std::string& getStatusText() const { return statusText; }
    const std::multimap<std::string, std::string>& getHeaders() const { return headers; }
    // The first header of that lower-case name, or null.
    const std::string* findHeader(const std::string& name) const;

private:
    ~HttpResponse() override;

    void startFetch(Uri&& target);
    // Forgets what one message brought, ahead of the next.
    void clearMessage();
    void initParser();
    bool takeHeaderBytes(size_t count);

    static int onStatus(llhttp_t* parser, const char* at, size_t length);
    static int onHeaderField(llhttp_t* parser, const char* at, size_t length);
    static int onHeaderFieldComplete(llhttp_t* parser);
    static int onHeaderValue(llhttp_t* parser, const char* at, size_t length);
    static int onHeaderValueComplete(llhttp_t* parser);
    static int onHeadersComplete(llhttp_t* parser);
    static int onBody(llhttp_t* parser, const char* at, size_t length);
    static int onMessageComplete(llhttp_t* parser);

    HttpRequest* request;
    int redirectCount = 0;
    Uri uri;
    bool finished = false;
    uint64_t contentLength = 0;
    std::vector<char> body;
    std::string currentHeaderName;
    std::string currentHeaderValue;
    std::multimap<std::string, std::string> headers;
    int responseCode = -1;
    int internalCode = 0;
    std::string statusText;
    size_t headerBytes = 0;
    bool parseError = false;
    llhttp_t parser{};
    llhttp_settings_t settings{};
};

}
