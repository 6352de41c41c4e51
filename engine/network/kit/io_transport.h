#pragma once

// Kit-internal: one open TCP connection of a channel. Everything except enqueue_write runs on the
// service thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <asio/ip/tcp.hpp>
#include <asio/ssl/stream.hpp>

namespace yasio::inet {

class io_transport;

class io_transport_owner {
public:
    virtual ~io_transport_owner() = default;
    // False asks the transport to stop reading until resume_reading.
    virtual bool on_transport_packet(io_transport& transport, std::vector<uint8_t> bytes) = 0;
    virtual void on_transport_closed(io_transport& transport, int status) = 0;
};

using tls_stream = asio::ssl::stream<asio::ip::tcp::socket>;

class io_transport : public std::enable_shared_from_this<io_transport> {
public:
    io_transport(io_transport_owner& owner, int cindex, asio::ip::tcp::socket socket);
    // A connection whose TLS handshake has completed.
    io_transport(io_transport_owner& owner, int cindex, std::shared_ptr<tls_stream> stream);

    int cindex() const { return channelIndex; }

    void start_reading();
    void resume_reading();
    void enqueue_write(std::vector<uint8_t> bytes);
    // Reports the close to the owner once; later calls do nothing.
    void close(int status);
    // Closes without telling the owner (the service is stopping).
    void close_silently();

private:
    static constexpr size_t kReadChunkBytes = 65536;

    void read_next();
    void on_read(const asio::error_code& error, size_t count);
    void write_next();
    void on_written(const asio::error_code& error);
    void shut_socket();

    io_transport_owner& owner;
    int channelIndex;
    asio::ip::tcp::socket socket;
    // Null for plain TCP; otherwise reads and writes go through it and socket is unused.
    std::shared_ptr<tls_stream> tls;
    std::vector<uint8_t> readBuffer;
    bool closed = false;
    bool readPaused = false;

    std::mutex writeMutex;
    std::deque<std::vector<uint8_t>> pendingWrites;
    // True while a write is posted or in flight; only then does the service thread touch pendingWrites' front.
    bool writing = false;
    bool writesRefused = false;
};

// 0 for success and for an orderly end of the stream; otherwise a non-zero status.
int status_of(const asio::error_code& error);

}
