#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace yasio::inet {

class io_transport;

enum class io_event_kind : int {
    connect_response = 1,
    connection_lost = 2,
    packet = 3,
};

// One thing that happened on a channel. The transport handle stays valid while any event naming it lives,
// and until the connection-lost event of that transport has been handled.
class io_event {
public:
    io_event(int cindex, io_event_kind kind, int status, std::shared_ptr<io_transport> transport,
        std::vector<uint8_t> packet = {})
        : channelIndex(cindex), eventKind(kind), eventStatus(status), eventTransport(std::move(transport)),
          packetBytes(std::move(packet))
    {
    }

    int cindex() const { return channelIndex; }
    io_event_kind kind() const { return eventKind; }
    // 0 on success; otherwise a non-zero status of the kit.
    int status() const { return eventStatus; }
    // Null for a failed connect.
    io_transport* transport() const { return eventTransport.get(); }
    const std::vector<uint8_t>& packet() const { return packetBytes; }

private:
    int channelIndex;
    io_event_kind eventKind;
    int eventStatus;
    std::shared_ptr<io_transport> eventTransport;
    std::vector<uint8_t> packetBytes;
};

using event_ptr = std::unique_ptr<io_event>;
using event_callback = std::function<void(event_ptr&&)>;

}
