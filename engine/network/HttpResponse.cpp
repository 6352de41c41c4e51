/*
 * Collects one HTTP answer from raw bytes and restarts the same object for a redirect. startFetch
 * clears the message state and sets up the parser, feed pushes bytes into llhttp, and the static
 * callbacks come back through responseOf to fill headers, body and status. onMessageComplete then
 * records the status code and pauses the parser. followRedirect reads the finished answer, may
 * rewrite the shared request's method, and calls startFetch again, which leaves redirectCount
 * standing so that it spans the whole chain.
 */
#include "network/HttpResponse.h"

#include <algorithm>
#include <new>

#include "network/HttpRequest.h"

namespace ax::network {

namespace {

HttpResponse& responseOf(llhttp_t* parser)
{
    return *static_cast<HttpResponse*>(parser->data);
}

bool carriesBody(HttpRequest::Type type)
{
    return type == HttpRequest::Type::PATCH || type == HttpRequest::Type::POST || type == HttpRequest::Type::PUT;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // The four-iterator form returns false for unequal lengths. The lambda takes unsigned char
    // because tolower is undefined for negative values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool sameOrigin(const Uri& a, const Uri& b)
{
    return a.getScheme() == b.getScheme() && equalIgnoringCase(a.getHost(), b.getHost()) && a.getPort() == b.getPort();
}

// Only HTTP is spoken, never from TLS to plain text, and a body goes only back to the origin it was meant for.
bool mayFollow(const Uri& from, const Uri& target, HttpRequest::Type nextType)
{
    if (target.getScheme() != "http" && target.getScheme() != "https")
        return false;
    if (from.isSecure() && !target.isSecure())
        return false;
    return !carriesBody(nextType) || sameOrigin(from, target);
}

}

HttpResponse::HttpResponse(HttpRequest* request) : request(request)
{
    request->retain();
}

HttpResponse::~HttpResponse()
{
    request->release();
}

// The lookup is case-sensitive and relies on onHeaderFieldComplete having lower-cased the stored
// names. The pointer leads into headers and ends with the next clearMessage.
const std::string* HttpResponse::findHeader(const std::string& name) const
{
    auto found = headers.find(name);
    return found == headers.end() ? nullptr : &found->second;
}

bool HttpResponse::resetForUrl(std::string_view url, bool isRedirect)
{
    if (isRedirect) {
        ++redirectCount;
        uri.clear();
    }
    Uri parsed = Uri::parse(url);
    if (!parsed.isValid())
        return false;
    startFetch(std::move(parsed));
    return true;
}

// redirectCount is left alone here. internalCode goes back to 0 so that recordInternalCode can
// note the first failure of the new fetch.
void HttpResponse::startFetch(Uri&& target)
{
    uri = std::move(target);
    clearMessage();
    currentHeaderName.clear();
    currentHeaderValue.clear();
    headerBytes = 0;
    parseError = false;
    internalCode = 0;
    initParser();
}

// Also runs after an interim answer, in the middle of a fetch, so it leaves headerBytes and the
// parser untouched. responseCode stays -1 until a final message is complete.
void HttpResponse::clearMessage()
{
    headers.clear();
    finished = false;
    contentLength = 0;
    body.clear();
    statusText.clear();
    responseCode = -1;
}

// Checks the hop limit and the location header but not that the status is a 3xx, which is left to
// the caller. A POST answered with 303 goes on as GET and may change host; answered with 307 it
// stays a POST and must keep its origin.
bool HttpResponse::followRedirect()
{
    if (redirectCount >= kMaxRedirects)
        return false;
    const std::string* location = findHeader("location");
    if (!location)
        return false;
    // Resolved while uri still names the page that answered, since a relative location such as
    // "next" has meaning only against it.
    Uri target = Uri::parse(uri.resolve(*location));
    // A location that does not parse counts as a redirect that led nowhere.
    if (!target.isValid()) {
        ++redirectCount;
        uri.clear();
        return false;
    }
    // Checked before anything changes, so a refused redirect is delivered as it was received.
    HttpRequest::Type nextType =
        responseCode == 302 || responseCode == 303 ? HttpRequest::Type::GET : request->getRequestType();
    if (!mayFollow(uri, target, nextType))
        return false;
    request->setRequestType(nextType);
    ++redirectCount;
    startFetch(std::move(target));
    return true;
}

void HttpResponse::recordInternalCode(int value)
{
    // 0 stands for "nothing recorded", so the first non-zero value stays until startFetch or
    // setInternalCode replaces it.
    if (internalCode == 0)
        internalCode = value;
}

int HttpResponse::feed(const uint8_t* bytes, size_t count)
{
    llhttp_errno_t error = llhttp_execute(&parser, reinterpret_cast<const char*>(bytes), count);
    // The parser pauses at the end of the message, so bytes behind it are never parsed as a second one.
    if (error == HPE_OK || (error == HPE_PAUSED && finished))
        return 0;
    parseError = true;
    // Every refusal of a callback (a limit passed) reads as the one user error.
    return error == HPE_CB_HEADERS_COMPLETE ? int(HPE_USER) : int(error);
}

// Applies to an answer with neither a Content-Length nor chunked coding, whose body ends when the
// connection does. An answer with a stated length that was cut short gives false and stays
// unfinished.
bool HttpResponse::finishAtEndOfStream()
{
    if (finished || !llhttp_message_needs_eof(&parser))
        return false;
    llhttp_finish(&parser);
    return true;
}

void HttpResponse::initParser()
{
    llhttp_settings_init(&settings);
    settings.on_status = onStatus;
    settings.on_header_field = onHeaderField;
    settings.on_header_field_complete = onHeaderFieldComplete;
    settings.on_header_value = onHeaderValue;
    settings.on_header_value_complete = onHeaderValueComplete;
    settings.on_headers_complete = onHeadersComplete;
    settings.on_body = onBody;
    settings.on_message_complete = onMessageComplete;
    // llhttp_init wipes the parser, so data is set after it. The parser keeps the address of
    // settings, which is why settings is a member and not a local.
    llhttp_init(&parser, HTTP_RESPONSE, &settings);
    parser.data = this;
}

// Counts status text, header names and values over a whole fetch, interim answers included. A
// total of exactly 65536 bytes still passes; one more is refused.
bool HttpResponse::takeHeaderBytes(size_t count)
{
    headerBytes += count;
    return headerBytes <= kMaxHeaderBytes;
}

int HttpResponse::onStatus(llhttp_t* parser, const char* at, size_t length)
{
    HttpResponse& response = responseOf(parser);
    if (!response.takeHeaderBytes(length))
        return HPE_USER;
    response.statusText.append(at, length);
    return 0;
}

int HttpResponse::onHeaderField(llhttp_t* parser, const char* at, size_t length)
{
    HttpResponse& response = responseOf(parser);
    if (!response.takeHeaderBytes(length))
        return HPE_USER;
    // llhttp may hand over one name in several pieces when it is split between reads, hence
    // append; the same holds for values and status text.
    response.currentHeaderName.append(at, length);
    return 0;
}

int HttpResponse::onHeaderFieldComplete(llhttp_t* parser)
{
    std::string& name = responseOf(parser).currentHeaderName;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return 0;
}

int HttpResponse::onHeaderValue(llhttp_t* parser, const char* at, size_t length)
{
    HttpResponse& response = responseOf(parser);
    if (!response.takeHeaderBytes(length))
        return HPE_USER;
    response.currentHeaderValue.append(at, length);
    return 0;
}

int HttpResponse::onHeaderValueComplete(llhttp_t* parser)
{
    HttpResponse& response = responseOf(parser);
    // A multimap inserts after the equal names already there, so repeated headers keep their arrival order.
    response.headers.emplace(std::move(response.currentHeaderName), std::move(response.currentHeaderValue));
    // A moved-from string has unspecified content, so both are cleared before the next header is
    // appended to them.
    response.currentHeaderName.clear();
    response.currentHeaderValue.clear();
    return 0;
}

int HttpResponse::onHeadersComplete(llhttp_t* parser)
{
    HttpResponse& response = responseOf(parser);
    response.contentLength = parser->content_length;
    if (response.contentLength > kMaxBodyBytes) {
        llhttp_set_error_reason(parser, "body too large");
        // From this callback llhttp takes 1 and 2 as instructions about the body, so a refusal has
        // to be -1; feed turns the resulting error into HPE_USER.
        return -1;
    }
    if (response.contentLength > response.body.capacity()) {
        try {
            response.body.reserve(size_t(response.contentLength));
        } catch (const std::bad_alloc&) {
            llhttp_set_error_reason(parser, "body cannot be stored");
            return -1;
        }
    }
    return 0;
}

int HttpResponse::onBody(llhttp_t* parser, const char* at, size_t length)
{
    HttpResponse& response = responseOf(parser);
    // Chunked answers and those that run to the end of the stream announce no length, so the limit
    // is checked again on the bytes that really arrive.
    if (response.body.size() + length > kMaxBodyBytes)
        return HPE_USER;
    try {
        response.body.insert(response.body.end(), at, at + length);
    } catch (const std::bad_alloc&) {
        return HPE_USER;
    }
    return 0;
}

int HttpResponse::onMessageComplete(llhttp_t* parser)
{
    HttpResponse& response = responseOf(parser);
    const int status = llhttp_get_status_code(parser);
    // An interim answer such as 100 Continue announces the final one, which follows on the same connection.
    if (status >= 100 && status < 200 && status != 101) {
        response.clearMessage();
        return 0;
    }
    response.responseCode = status;
    // Set before the pause is returned, because feed accepts HPE_PAUSED as success only when
    // finished is true.
    response.finished = true;
    return HPE_PAUSED;
}

}
