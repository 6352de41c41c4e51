#pragma once

// The one connection to the game server. Frames in both directions are a message id byte, the payload
// length as four little-endian bytes and a msgpack array payload (zlib or gzip for compressed commands).
// The networking kit's service thread does the socket work and only queues events; update hands them to
// the handlers on the main thread, which cut frames from the stream and queue valid commands with the
// game manager.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Object.h"
#include "base/Value.h"
#include "network/kit/io_event.h"

namespace yasio::inet {
class io_service;
}

namespace kelvor {

// The unit on the wire in both directions: the message id, the payload length as four little-endian bytes,
// then the payload.
struct GameMessageFrame {
    static constexpr size_t kHeaderBytes = 5;

    // The id and length at the start of header, which holds at least kHeaderBytes bytes.
    static GameMessageFrame readHeader(const uint8_t* header);
    // Header and payload in one buffer, ready for a single write.
    static std::vector<uint8_t> encode(uint8_t messageId, const std::vector<uint8_t>& payload);

    uint8_t messageId = 0;
    uint32_t payloadLength = 0;
};

// Takes every message sent while it is installed, instead of the wire (tests record the game's messages).
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void onMessage(uint8_t messageId, const ax::ValueVector& arguments) = 0;
};

class TcpClient : public ax::Object {
public:
    static constexpr size_t kReceiveBufferBytes = 524288;
    static constexpr size_t kInflateBufferBytes = 4194304;
    // A frame announcing more can never complete in the receive buffer.
    static constexpr uint32_t kMaxPayloadBytes = kReceiveBufferBytes - GameMessageFrame::kHeaderBytes;
    static constexpr int kMaxEventsPerUpdate = 128;
    static constexpr const char* kConnectFailedError = "Could not connect to the game server.";
    // Estimated decoded bytes after which an update cuts no further frame; the rest wait for the next update.
    static constexpr uint64_t kMaxDecodedBytesPerUpdate = 128ull << 20;
    static constexpr uint8_t kHelloMessageId = 1;

    TcpClient();
    ~TcpClient() override;

    // Drops any previous connection first; the outcome arrives through update.
    void connect(std::string_view host, uint16_t port);
    // Ends the connection without a connection-lost report. Safe to call from inside update's handlers.
    void disconnect();
    void update();

    static void setMessageSink(MessageSink* sink);
    static MessageSink* getMessageSink();
    // Through the client, or to the installed sink; without either the message is dropped.
    static void post(TcpClient* client, uint8_t messageId, const ax::ValueVector& arguments);

    void send(uint8_t messageId, const ax::ValueVector& arguments);
    // Sends the two-element array [value, list].
    void sendValueAndList(uint8_t messageId, const ax::Value& value, const ax::ValueVector& list);
    void sendRaw(uint8_t messageId, const std::vector<uint8_t>& payload);
    void sendHello(uint8_t messageId, const std::string& version, const std::string& userName, const std::string& token,
        const ax::ValueMap& options);

    bool isOpen() const { return open; }

    void handleEvent(yasio::inet::event_ptr&& event);
    void onChannelOpened(yasio::inet::io_transport* openedTransport);
    void onChannelClosed();
    void onPacket(const uint8_t* bytes, size_t count);
    void handleFrame(uint8_t messageId, const uint8_t* payload, uint32_t length);

private:
    void cutFrames();
    void onConnectFailed();
    void resetConnectionState();
    void reportLost(const std::string& reason);
    void dropStream();

    uint8_t pendingMessageId = 0;
    uint32_t pendingPayloadLength = 0;
    std::unique_ptr<yasio::inet::io_service> service;
    yasio::inet::io_transport* transport = nullptr;
    std::unique_ptr<uint8_t[]> receiveBuffer;
    std::unique_ptr<uint8_t[]> inflateBuffer;
    // The latest message's payload, kept so that encoding one takes only the frame handed to the service.
    std::vector<uint8_t> sendPayload;
    uint64_t buffered = 0;
    uint64_t decodedThisUpdate = 0;
    bool headerPending = false;
    bool open = false;

    // A service stopped during dispatch lives until that dispatch has returned.
    std::vector<std::unique_ptr<yasio::inet::io_service>> retiredServices;
    bool dispatching = false;
    // Bumped whenever the buffer is emptied, so a frame loop notices a reset made by a handler.
    uint64_t bufferGeneration = 0;
};

}
