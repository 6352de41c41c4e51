// The gateway's answer to a sign-in as the game takes it: the bytes are the HTTP stream (status line,
// headers, body), parsed by a response as the client does, turned into an error text and a JSON object
// by the fetcher's reply conversion, and handed to the game manager's sign-in handler, which shows the
// error or keeps the session and connects (the connection waits for the world's sheets, which a fuzz
// run never loads).
#include <cstddef>
#include <cstdint>
#include <string>

#include <rapidjson/document.h>

#include "network/HttpRequest.h"
#include "network/HttpResponse.h"
#include "shell/GameManager.h"
#include "shell/HttpFetcher.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    kelvor::GameManager* manager = environment.gameManager();
    auto* request = new ax::network::HttpRequest();
    request->setRequestType(ax::network::HttpRequest::Type::POST);
    request->setUrl("https://gateway.example/sessions");
    auto* response = new ax::network::HttpResponse(request);
    response->resetForUrl(request->getUrl(), false);
    if (response->feed(data, size) == 0 && !response->isFinished())
        response->finishAtEndOfStream();
    const ax::network::HttpRequestCallback deliver = kelvor::http::createCallbackWrapper(
        [manager](const std::string& error, const rapidjson::Document& reply) { manager->handleAuthentication(error, reply); });
    deliver(nullptr, response);
    response->release();
    request->release();
    return 0;
}
