/*
 * Runs HTTP exchanges over a fixed set of channels of one networking service. A request either
 * takes a free channel or waits in the pending queue; connect, packet and close events then move
 * it along until endExchange follows a redirect on the same channel or hands the response on and
 * passes the channel to the next in line. Finished responses go straight to their callback or into
 * a queue that a scheduler callback drains. The channel's user data ties events to a response, and
 * each queue or channel that holds a response owns one reference to it.
 */
#include "network/HttpClient.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/Director.h"
#include "base/scheduling/Scheduler.h"
#include "network/HttpCookie.h"
#include "network/kit/io_service.h"

namespace ax::network {

namespace {

HttpClient* instance = nullptr;

// The size test comes first because std::equal reads as many characters from the text as the
// prefix has. With it, "accept: text/html" matches "Accept:", while a shorter text fails at once.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), text.begin(),
            [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

const char* methodName(HttpRequest::Type type)
{
    switch (type) {
    case HttpRequest::Type::PATCH:
        return "PATCH";
    case HttpRequest::Type::POST:
        return "POST";
    case HttpRequest::Type::PUT:
        return "PUT";
    case HttpRequest::Type::DELETE:
        return "DELETE";
    default:
        return "GET";
    }
}

// Decides whether buildRequestText sends the request data at all: data set on a GET or DELETE
// request is left out.
bool carriesBody(HttpRequest::Type type)
{
    return type == HttpRequest::Type::PATCH || type == HttpRequest::Type::POST || type == HttpRequest::Type::PUT;
}

// The path and query as the request line carries them: a fragment stays with the client, and a space would
// end the target early.
std::string requestTarget(const Uri& uri)
{
    std::string target = uri.getPath();
    if (!uri.getQuery().empty())
        target += "?" + uri.getQuery();
    // Only spaces are replaced, so "/a b" becomes "/a%20b" and an escape already in the address is
    // not escaped a second time.
    std::string encoded;
    encoded.reserve(target.size());
    for (char c : target)
        encoded += c == ' ' ? std::string_view("%20") : std::string_view(&c, 1);
    return encoded;
}

// A response with any other code, 304 for instance, is delivered as it came.
bool isFollowedRedirect(int code)
{
    return code == 301 || code == 302 || code == 303 || code == 307;
}

}

HttpClient* HttpClient::getInstance()
{
    if (!instance)
        instance = new HttpClient();
    return instance;
}

void HttpClient::destroyInstance()
{
    delete instance;
    instance = nullptr;
}

HttpClient::HttpClient()
    : service(std::make_unique<yasio::inet::io_service>(kChannelCount)), scheduler(Director::getInstance()->getScheduler())
{
    // The reference keeps the scheduler alive until the destructor, which still has to unschedule
    // the dispatcher from it.
    scheduler->retain();
    service->start([this](yasio::inet::event_ptr&& event) { handleNetworkEvent(std::move(event)); });
    for (int channel = 0; channel < kChannelCount; ++channel)
        freeChannels.push_back(channel);
    scheduler->unscheduleAllForTarget(this);
    // The member starts as true, so this call is what registers the dispatcher and makes the main
    // thread the default.
    setDispatchOnWorkThread(false);
}

HttpClient::~HttpClient()
{
    // After stop no event runs any more, so what the channels hold can be let go here.
    service->stop();
    // Unscheduling has to come before the release, which may drop the last reference to the
    // scheduler.
    scheduler->unscheduleAllForTarget(this);
    scheduler->release();
    releaseAll();
    if (cookieJar)
        cookieJar->writeFile();
}

// Gives back the reference that startRequest took for each response still in a channel or queue,
// without running callbacks.
void HttpClient::releaseAll()
{
    for (int channel = 0; channel < kChannelCount; ++channel)
        if (auto* response = static_cast<HttpResponse*>(service->user_data(channel)))
            response->release();
    for (auto* queue : {&pendingResponses, &finishedResponses}) {
        for (HttpResponse* response : *queue)
            response->release();
        queue->clear();
    }
}

void HttpClient::setDispatchOnWorkThread(bool value)
{
    dispatchOnWorkThread = value;
    // Both branches use the key "#" with this client as target, so that switching over removes
    // exactly the callback the other branch added.
    if (value)
        scheduler->unscheduleKey("#", this);
    else
        scheduler->scheduleCallbackForever([this](float) { dispatchFinishedResponse(); }, this, 0.0f, false, "#");
}

void HttpClient::enableCookies(const std::string& cookieFile)
{
    cookieJar = std::make_unique<HttpCookie>(cookieFile);
    cookieJar->readFile();
}

void HttpClient::send(HttpRequest* request)
{
    if (!request)
        return;
    auto* response = new HttpResponse(request);
    response->resetForUrl(request->getUrl(), false);
    startRequest(response, -1);
    // Drops the creator's reference; from here on the response lives by the one startRequest took.
    response->release();
}

void HttpClient::startRequest(HttpResponse* response, int channel)
{
    // This reference belongs to whatever holds the response next, be it a channel, the pending
    // queue or the finished queue, and is given up after the callback has run.
    response->retain();
    if (!response->getUri().isValid()) {
        deliverResponse(response);
        return;
    }
    // A negative channel asks for a free one; endExchange passes the number of the channel it has
    // just finished with, which then skips both the queue and the locks.
    if (channel < 0) {
        // The free list is checked and the response queued under one hold of pendingMutex, and
        // endExchange does its counterpart the same way. Otherwise a response could be queued just
        // after the last busy channel went back to the free list, with nothing left to start it.
        // Both places lock pendingMutex before freeChannelMutex, which rules out a deadlock.
        std::lock_guard pendingLock(pendingMutex);
        std::lock_guard freeLock(freeChannelMutex);
        if (freeChannels.empty()) {
            pendingResponses.push_back(response);
            return;
        }
        channel = freeChannels.front();
        freeChannels.pop_front();
    }
    const Uri& uri = response->getUri();
    // Set before the channel opens, because handleNetworkEvent ignores events of a channel without
    // a response.
    service->set_user_data(channel, response);
    service->set_remote_endpoint(channel, uri.getHost(), uri.getPort());
    service->open(channel, uri.isSecure() ? yasio::inet::channel_kind::tls_client : yasio::inet::channel_kind::tcp_client);
}

void HttpClient::handleNetworkEvent(yasio::inet::event_ptr&& event)
{
    auto* response = static_cast<HttpResponse*>(service->user_data(event->cindex()));
    if (!response)
        return;
    switch (event->kind()) {
    case yasio::inet::io_event_kind::connect_response:
        if (event->status() == 0)
            onOpened(response, *event);
        else
            endExchange(response, event->cindex(), event->status());
        break;
    case yasio::inet::io_event_kind::packet:
        onPacket(response, *event);
        break;
    case yasio::inet::io_event_kind::connection_lost:
        onClosed(response, *event);
        break;
    }
}

void HttpClient::onOpened(HttpResponse* response, const yasio::inet::io_event& event)
{
    const int channel = event.cindex();
    service->write(event.transport(), buildRequestText(response));
    service->cancel_timer(channel);
    // The clock starts once the connection stands, so connecting does not count towards the limit.
    // The callback holds a plain pointer to the response, which is why endExchange must cancel the
    // timer before the reference is given up.
    service->start_timer(channel, readTimeout, [this, response, channel] {
        response->recordInternalCode(kInternalCodeTimedOut);
        service->close(channel);
    });
}

void HttpClient::onPacket(HttpResponse* response, const yasio::inet::io_event& event)
{
    // Bytes that arrive between the end of the message and the close are ignored.
    if (response->isFinished())
        return;
    const int channel = event.cindex();
    if (int error = response->feed(event.packet().data(), event.packet().size()); error != 0) {
        response->recordInternalCode(error);
        service->close(channel);
        return;
    }
    if (response->isFinished()) {
        response->recordInternalCode(kInternalCodeCompleted);
        // The connection is not reused. Closing it brings the event that leads through onClosed to
        // delivery, so nothing is delivered here.
        service->close(channel);
    }
}

void HttpClient::onClosed(HttpResponse* response, const yasio::inet::io_event& event)
{
    // A refused message keeps the parser's reason; a message cut short by the end of the connection reads -1.
    if (!response->isFinished() && !response->hasParseError() && !response->finishAtEndOfStream())
        response->setInternalCode(kInternalCodeIncomplete);
    endExchange(response, event.cindex(), event.status());
}

void HttpClient::endExchange(HttpResponse* response, int channel, int status)
{
    // Detaching the response first makes any further event of this exchange find nothing to act
    // on.
    service->set_user_data(channel, nullptr);
    service->cancel_timer(channel);
    response->recordInternalCode(status);
    if (isFollowedRedirect(response->getResponseCode()) && response->followRedirect()) {
        startRequest(response, channel);
        // startRequest took a new reference for the next hop, so the one held for the finished hop
        // goes.
        response->release();
        return;
    }
    deliverResponse(response);
    HttpResponse* next = nullptr;
    {
        // The channel goes straight to a waiting response if there is one. With all 21 channels
        // busy and a 22nd request waiting, the first channel to end takes that request and the
        // free list stays empty.
        std::lock_guard pendingLock(pendingMutex);
        if (!pendingResponses.empty()) {
            next = pendingResponses.front();
            pendingResponses.pop_front();
        } else {
            std::lock_guard freeLock(freeChannelMutex);
            freeChannels.push_front(channel);
        }
    }
    if (next) {
        startRequest(next, channel);
        // Gives up the pending queue's reference, as startRequest has taken another for the
        // channel.
        next->release();
    }
}

void HttpClient::deliverResponse(HttpResponse* response)
{
    // Cookies are stored before the callback can run, so a request sent from the callback already
    // carries them. A response may hold several such headers, hence the range.
    if (cookieJar) {
        auto [first, last] = response->getHeaders().equal_range("set-cookie");
        for (auto header = first; header != last; ++header)
            cookieJar->takeSetCookie(header->second, response->getUri());
    }
    if (!dispatchOnWorkThread) {
        std::lock_guard lock(finishedMutex);
        finishedResponses.push_back(response);
        return;
    }
    if (const HttpRequestCallback& callback = response->getHttpRequest()->getCallback())
        callback(this, response);
    // The response may be gone after this, so a callback that wants to keep it has to retain it.
    response->release();
}

size_t HttpClient::getFinishedCount()
{
    std::lock_guard lock(finishedMutex);
    return finishedResponses.size();
}

void HttpClient::dispatchFinishedResponse()
{
    HttpResponse* response = nullptr;
    {
        // The lock ends before the callback runs; a callback that asks for getFinishedCount would
        // otherwise block on the mutex its own thread holds.
        std::lock_guard lock(finishedMutex);
        if (finishedResponses.empty())
            return;
        response = finishedResponses.front();
        finishedResponses.pop_front();
    }
    if (const HttpRequestCallback& callback = response->getHttpRequest()->getCallback())
        callback(this, response);
    response->release();
}

std::vector<uint8_t> HttpClient::buildRequestText(HttpResponse* response)
{
    const HttpRequest& request = *response->getHttpRequest();
    // The address comes from the response, which moves on with each redirect, while the method,
    // headers and data are read from the request again.
    const Uri& uri = response->getUri();
    std::string text;
    text.reserve(128);
    text += fmt::format("{} {} HTTP/1.1\r\n", methodName(request.getRequestType()), requestTarget(uri));
    // The port goes with the host unless it is the scheme's own, so virtual hosts on other ports match.
    text += "Host: " + uri.getHost();
    if (uri.isCustomPort() && uri.getPort() != 0)
        text += fmt::format(":{}", uri.getPort());
    text += "\r\n";
    bool userAgentGiven = false;
    bool acceptGiven = false;
    bool contentTypeGiven = false;
    // The caller's headers go out as given; the flags only keep the defaults below from being
    // added a second time.
    for (const std::string& header : request.getHeaders()) {
        text += header + "\r\n";
        userAgentGiven = userAgentGiven || startsWithIgnoringCase(header, "User-Agent:");
        acceptGiven = acceptGiven || startsWithIgnoringCase(header, "Accept:");
        contentTypeGiven = contentTypeGiven || startsWithIgnoringCase(header, "Content-Type:");
    }
    if (cookieJar) {
        std::string cookies = cookieJar->getCookieText(uri);
        if (!cookies.empty())
            text += "Cookie: " + cookies + "\r\n";
    }
    if (!userAgentGiven)
        text += "User-Agent: yasio-http\r\n";
    if (!acceptGiven)
        text += "Accept: */*;q=0.8\r\n";
    const std::vector<char>& data = request.getRequestData();
    if (!carriesBody(request.getRequestType())) {
        text += "\r\n";
        return {text.begin(), text.end()};
    }
    if (!contentTypeGiven)
        text += "Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n";
    // Written even for empty data, as "Content-Length: 0", so the server knows not to wait for a
    // body.
    text += fmt::format("Content-Length: {}\r\n\r\n", data.size());
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The data is appended as raw bytes and may contain zeros or line breaks.
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

}
