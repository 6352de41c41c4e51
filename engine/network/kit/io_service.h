#pragma once

// The engine's networking kit: an I/O service owns numbered channels and one service thread that does all
// socket work (name resolution, connecting, reading, writing). Events reach the owner through the callback
// given to start, either on the service thread or, with the deferred-event option, only from dispatch on
// the owner's thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "network/kit/io_event.h"

namespace yasio::inet {

enum class io_option : int {
    // 1: the service thread queues events and the owner drains them with dispatch.
    deferred_event = 1,
    // Seconds an open may take to connect before it fails (default 10).
    connect_timeout = 2,
};

enum class channel_kind : int {
    tcp_client = 5,
    // TLS over TCP: the server's chain is checked against the system's trust store (OpenSSL's default
    // paths), its certificate must name the host, and the host name is sent for SNI.
    tls_client = 6,
};

// A host name's addresses (numeric text), or a non-zero status.
struct resolve_result {
    int status = 0;
    std::vector<std::string> addresses;
};
// Runs on a detached thread of its own, so a resolver that hangs holds up neither the service nor stop.
using resolve_function = std::function<resolve_result(const std::string& host, uint16_t port)>;

class io_service {
public:
    explicit io_service(int channelCount = 1);
    // One channel whose remote endpoint is host (a name or an address) and port.
    io_service(std::string_view host, uint16_t port);
    // Stops the service first.
    ~io_service();

    io_service(const io_service&) = delete;
    io_service& operator=(const io_service&) = delete;

    void set_option(io_option option, int value);
    // Replaces the system resolver for host names (tests); numeric addresses are never resolved.
    void set_resolver(resolve_function resolver);
    // The next open of the channel resolves the host and connects there; brackets around an IPv6 literal are dropped.
    void set_remote_endpoint(int cindex, std::string_view host, uint16_t port);

    void start(event_callback callback);
    // Closes every channel without reporting it, ends the service thread and joins it; queued events are
    // dropped. Must not be called from the service thread.
    void stop();
    bool is_running() const;

    // The outcome arrives later as a connect-response event.
    void open(int cindex, channel_kind kind = channel_kind::tcp_client);
    // Ends the channel's connection (a connection-lost event follows) or its pending connect.
    void close(int cindex);

    // Callable from any thread; the bytes leave after those of every earlier write to the same transport.
    void write(io_transport* transport, std::vector<uint8_t> bytes);

    // A pointer the owner keeps per channel; any thread.
    void set_user_data(int cindex, void* data);
    void* user_data(int cindex) const;

    // One timer per channel, for the service thread only (inside event callbacks): the callback runs there
    // once after duration unless the timer is cancelled or started again first.
    void start_timer(int cindex, std::chrono::microseconds duration, std::function<void()> callback);
    void cancel_timer(int cindex);

    // Hands up to maxCount queued events to the callback on the calling thread, in order; returns how many.
    // The callback may stop the service, which ends the dispatch.
    int dispatch(int maxCount);

private:
    class impl;
    std::unique_ptr<impl> state;
};

}
