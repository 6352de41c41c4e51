#include "shell/TcpClient.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "base/ZipUtils.h"
#include "network/kit/io_service.h"
#include "shell/commands/GameCommand.h"
#include "shell/GameManager.h"
#include "shell/wire/MsgpackWriter.h"

namespace kelvor {
namespace {

// Validation messages are the commands' own texts (type letters, indexes), so unlike outside text their
// joining line breaks are logged as they are.
struct OwnText {
    std::string_view text;
};

}
}

template <>
struct fmt::formatter<kelvor::OwnText> : fmt::formatter<std::string_view> {
    auto format(const kelvor::OwnText& value, format_context& context) const
    {
        return fmt::formatter<std::string_view>::format(value.text, context);
    }
};

namespace kelvor {

namespace {

constexpr const char* kProtocolVersion = "2.11.1";
constexpr size_t kMaxLoggedErrorBytes = 8192;

}

GameMessageFrame GameMessageFrame::readHeader(const uint8_t* header)
{
    GameMessageFrame frame;
    frame.messageId = header[0];
    frame.payloadLength = uint32_t(header[1]) | uint32_t(header[2]) << 8 | uint32_t(header[3]) << 16 |
        uint32_t(header[4]) << 24;
    return frame;
}

std::vector<uint8_t> GameMessageFrame::encode(uint8_t messageId, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> frame;
    frame.reserve(kHeaderBytes + payload.size());
    frame.push_back(messageId);
    uint32_t length = uint32_t(payload.size());
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(uint8_t(length >> shift));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

TcpClient::TcpClient()
    : receiveBuffer(std::make_unique_for_overwrite<uint8_t[]>(kReceiveBufferBytes)),
      inflateBuffer(std::make_unique_for_overwrite<uint8_t[]>(kInflateBufferBytes))
{
}

TcpClient::~TcpClient() = default;

void TcpClient::connect(std::string_view host, uint16_t port)
{
    disconnect();
    ax::logInfo("{}[TcpClient] Connecting to {}:{}\n", ax::clipForLog(host), port);
    service = std::make_unique<yasio::inet::io_service>(host, port);
    service->set_option(yasio::inet::io_option::deferred_event, 1);
    service->start([this](yasio::inet::event_ptr&& event) { handleEvent(std::move(event)); });
    service->open(0, yasio::inet::channel_kind::tcp_client);
}

void TcpClient::disconnect()
{
    if (service) {
        if (service->is_running()) {
            service->close(0);
            service->stop();
        }
        if (dispatching)
            retiredServices.push_back(std::move(service));
        service.reset();
    }
    resetConnectionState();
}

void TcpClient::update()
{
    // A handler may disconnect; the stopped service then waits in retiredServices until the dispatch returns.
    dispatching = true;
    decodedThisUpdate = 0;
    // Frames an earlier update left in the buffer go before anything newer.
    cutFrames();
    // One event at a time, so no packet is taken once this update's decoding budget is spent.
    for (int handled = 0; handled < kMaxEventsPerUpdate && service && decodedThisUpdate < kMaxDecodedBytesPerUpdate;
         ++handled) {
        if (service->dispatch(1) == 0)
            break;
    }
    dispatching = false;
    retiredServices.clear();
}

namespace {
MessageSink* messageSink = nullptr;
}

void TcpClient::setMessageSink(MessageSink* sink)
{
    messageSink = sink;
}

MessageSink* TcpClient::getMessageSink()
{
    return messageSink;
}

void TcpClient::post(TcpClient* client, uint8_t messageId, const ax::ValueVector& arguments)
{
    if (messageSink)
        messageSink->onMessage(messageId, arguments);
    else if (client)
        client->send(messageId, arguments);
}

void TcpClient::send(uint8_t messageId, const ax::ValueVector& arguments)
{
    if (messageSink) {
        messageSink->onMessage(messageId, arguments);
        return;
    }
    sendPayload.clear();
    msgpack::packArray(sendPayload, arguments);
    sendRaw(messageId, sendPayload);
}

void TcpClient::sendValueAndList(uint8_t messageId, const ax::Value& value, const ax::ValueVector& list)
{
    send(messageId, ax::ValueVector{value, ax::Value(list)});
}

void TcpClient::sendRaw(uint8_t messageId, const std::vector<uint8_t>& payload)
{
    if (!service || !transport) {
        ax::logWarn("{}[TcpClient] Attempted to send message while channel is closed\n");
        return;
    }
    service->write(transport, GameMessageFrame::encode(messageId, payload));
}

void TcpClient::sendHello(uint8_t messageId, const std::string& version, const std::string& userName,
    const std::string& token, const ax::ValueMap& options)
{
    ax::ValueVector arguments;
    arguments.emplace_back(version);
    arguments.emplace_back(userName);
    arguments.emplace_back(token);
    arguments.emplace_back(options);
    send(messageId, arguments);
}

void TcpClient::handleEvent(yasio::inet::event_ptr&& event)
{
    switch (event->kind()) {
    case yasio::inet::io_event_kind::connect_response:
        if (event->status() != 0)
            onConnectFailed();
        else
            onChannelOpened(event->transport());
        break;
    case yasio::inet::io_event_kind::connection_lost:
        onChannelClosed();
        break;
    case yasio::inet::io_event_kind::packet:
        onPacket(event->packet().data(), event->packet().size());
        break;
    }
}

void TcpClient::onConnectFailed()
{
    ax::logInfo("{}[TcpClient] Connection failed\n");
    // Reported like a lost connection, so the interface can leave its busy state.
    reportLost(kConnectFailedError);
}

void TcpClient::onChannelOpened(yasio::inet::io_transport* openedTransport)
{
    ax::logInfo("{}[TcpClient] Channel opened!\n");
    open = true;
    transport = openedTransport;
    GameManager* manager = GameManager::getInstance();
    if (!manager) {
        ax::logError("{}[TcpClient] No game manager to take the connection; disconnecting\n");
        disconnect();
        return;
    }
    User user = manager->getCurrentUser();
    ax::ValueMap options;
    options["initial"] = ax::Value(manager->getConfig() == nullptr);
    sendHello(kHelloMessageId, kProtocolVersion, user.userName, user.token, options);
}

void TcpClient::onChannelClosed()
{
    ax::logInfo("{}[TcpClient] Channel closed!\n");
    reportLost("The connection to the game server was lost.");
}

void TcpClient::reportLost(const std::string& reason)
{
    resetConnectionState();
    if (GameManager* manager = GameManager::getInstance())
        manager->onSocketDisconnected(reason);
}

void TcpClient::resetConnectionState()
{
    open = false;
    transport = nullptr;
    buffered = 0;
    headerPending = false;
    pendingMessageId = 0;
    pendingPayloadLength = 0;
    ++bufferGeneration;
}

void TcpClient::onPacket(const uint8_t* bytes, size_t count)
{
    // Taken in pieces that fit, frames cut after each: a packet may end one large frame and begin the
    // next, and every frame that can be announced fits the buffer. The buffer fills up only with whole
    // frames that wait for the next update's decoding budget.
    const uint64_t generation = bufferGeneration;
    while (count > 0) {
        const size_t room = size_t(kReceiveBufferBytes - buffered);
        if (room == 0) {
            ax::logError("{}[TcpClient] Read buffer limit reached!\n");
            dropStream();
            return;
        }
        const size_t piece = std::min(count, room);
        std::memcpy(receiveBuffer.get() + buffered, bytes, piece);
        buffered += piece;
        bytes += piece;
        count -= piece;
        cutFrames();
        // A handler or a refused length ended the stream; the rest of the packet belongs to nothing.
        if (generation != bufferGeneration)
            return;
    }
}

void TcpClient::dropStream()
{
    // The rest of the stream cannot be framed any more: end the connection and report it lost.
    bool wasConnected = service != nullptr;
    disconnect();
    if (wasConnected)
        onChannelClosed();
}

void TcpClient::cutFrames()
{
    uint64_t generation = bufferGeneration;
    uint64_t consumed = 0;
    while (decodedThisUpdate < kMaxDecodedBytesPerUpdate) {
        uint64_t available = buffered - consumed;
        const uint8_t* frame = receiveBuffer.get() + consumed;
        if (!headerPending) {
            if (available < GameMessageFrame::kHeaderBytes)
                break;
            GameMessageFrame header = GameMessageFrame::readHeader(frame);
            if (header.payloadLength > kMaxPayloadBytes) {
                ax::logError("{}[TcpClient] Frame length {} exceeds the read buffer\n", header.payloadLength);
                dropStream();
                return;
            }
            pendingMessageId = header.messageId;
            pendingPayloadLength = header.payloadLength;
            headerPending = true;
        }
        uint64_t frameBytes = uint64_t(pendingPayloadLength) + GameMessageFrame::kHeaderBytes;
        if (available < frameBytes)
            break;
        headerPending = false;
        handleFrame(pendingMessageId, frame + GameMessageFrame::kHeaderBytes, pendingPayloadLength);
        if (generation != bufferGeneration)
            return;
        consumed += frameBytes;
    }
    // One move per packet, not per frame, so many small frames cost linear time.
    if (consumed > 0) {
        std::memmove(receiveBuffer.get(), receiveBuffer.get() + consumed, size_t(buffered - consumed));
        buffered -= consumed;
    }
}

void TcpClient::handleFrame(uint8_t messageId, const uint8_t* payload, uint32_t length)
{
    GameCommand* command = GameCommand::create(messageId);
    if (!command)
        return;
    // Released when the frame is handled: a dropped command frees its decoded payload at once instead of
    // at the end of the frame, so a burst of hostile payloads in one update does not pile up.
    std::unique_ptr<GameCommand, void (*)(GameCommand*)> creationReference(
        command, [](GameCommand* held) { held->release(); });
    size_t payloadLength = length;
    if (command->isCompressed()) {
        int64_t inflated = ax::ZipUtils::inflateMemoryInto(payload, length, inflateBuffer.get(), int64_t(kInflateBufferBytes));
        if (inflated > int64_t(kInflateBufferBytes)) {
            ax::logWarn("{}[TcpClient] Uncompressed payload length ({}) exceeds buffer size!\n", inflated);
            return;
        }
        payload = inflateBuffer.get();
        payloadLength = inflated < 0 ? 0 : size_t(inflated);
    }
    command->unpack(payload, payloadLength);
    decodedThisUpdate += command->getDecodedBytes();
    if (!command->validate()) {
        std::string errors = fmt::format("{}", fmt::join(command->getErrors(), "\n"));
        ax::logError("{}------------------\nCommand error in {}: {}\n------------------\n\n", int(messageId),
            OwnText{ax::clipForLog(errors, kMaxLoggedErrorBytes)});
        return;
    }
    GameManager* manager = GameManager::getInstance();
    if (!manager)
        return;
    manager->queueCommand(command);
}

}
