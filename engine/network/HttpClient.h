#pragma once

// The engine's HTTP/1.1 client: up to 21 exchanges at once, each on its own connection (TCP for "http",
// TLS for "https") of one networking-kit service whose thread parses the answers. Finished responses wait
// in a queue that a scheduler timer drains on the main thread, one response per frame.

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "network/HttpRequest.h"
#include "network/HttpResponse.h"
#include "network/kit/io_event.h"

namespace yasio::inet {
class io_service;
}

namespace ax {
class Scheduler;
}

namespace ax::network {

class HttpCookie;

class HttpClient {
public:
    static constexpr int kChannelCount = 21;
    // Internal codes the client records in a response.
    static constexpr int kInternalCodeTimedOut = -28;
    static constexpr int kInternalCodeCompleted = -20;
    static constexpr int kInternalCodeIncomplete = -1;

    static HttpClient* getInstance();
    // Stops the service and drops every exchange without calling back; the director does this when it purges.
    static void destroyInstance();

    // Takes the director's scheduler for the dispatcher.
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts an exchange; the callback always runs later, on the main thread.
    void send(HttpRequest* request);
    void setDispatchOnWorkThread(bool value);
    // Cookies are kept only once a cookie file is named; the file is read now and written when the client ends.
    void enableCookies(const std::string& cookieFile);
    // The longest an exchange may take once its request is written (tests shorten it).
    void setReadTimeout(std::chrono::microseconds timeout) { readTimeout = timeout; }

    // Responses finished and waiting for the dispatcher.
    size_t getFinishedCount();

    void handleNetworkEvent(yasio::inet::event_ptr&& event);
    void dispatchFinishedResponse();

private:
    void startRequest(HttpResponse* response, int channel);
    void onOpened(HttpResponse* response, const yasio::inet::io_event& event);
    void onPacket(HttpResponse* response, const yasio::inet::io_event& event);
    void onClosed(HttpResponse* response, const yasio::inet::io_event& event);
    void endExchange(HttpResponse* response, int channel, int status);
    void deliverResponse(HttpResponse* response);
    std::vector<uint8_t> buildRequestText(HttpResponse* response);
    void releaseAll();

    std::unique_ptr<yasio::inet::io_service> service;
    bool dispatchOnWorkThread = true;
    std::chrono::microseconds readTimeout = std::chrono::seconds(60);
    Scheduler* scheduler;

    std::mutex pendingMutex;
    std::deque<HttpResponse*> pendingResponses;
    std::mutex finishedMutex;
    std::deque<HttpResponse*> finishedResponses;
    std::mutex freeChannelMutex;
    std::deque<int> freeChannels;

    std::unique_ptr<HttpCookie> cookieJar;
};

}
