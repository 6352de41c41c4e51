/*
 * Moves bytes over one connected socket, plain or TLS, with at most one read and one write pending
 * at a time. Each completed read goes to the owner, whose answer decides whether the next starts
 * or waits for resume_reading. Writes queue under a mutex and leave one by one on the service
 * thread. Pending operations hold a shared pointer to the transport, which keeps it alive until
 * they complete.
 */
#include "network/kit/io_transport.h"

#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

namespace yasio::inet {

int status_of(const asio::error_code& error)
{
    if (!error || error == asio::error::eof)
        return 0;
    return error.value() != 0 ? error.value() : -1;
}

io_transport::io_transport(io_transport_owner& owner, int cindex, asio::ip::tcp::socket socket)
    : owner(owner), channelIndex(cindex), socket(std::move(socket)), readBuffer(kReadChunkBytes)
{
}

// The plain socket still gets the stream's executor, because enqueue_write posts through it for
// both kinds.
io_transport::io_transport(io_transport_owner& owner, int cindex, std::shared_ptr<tls_stream> stream)
    : owner(owner), channelIndex(cindex), socket(stream->get_executor()), tls(std::move(stream)),
      readBuffer(kReadChunkBytes)
{
}

void io_transport::start_reading()
{
    read_next();
}

void io_transport::resume_reading()
{
    if (!readPaused || closed)
        return;
    readPaused = false;
    read_next();
}

void io_transport::read_next()
{
    auto handler = [self = shared_from_this()](const asio::error_code& error, size_t count) { self->on_read(error, count); };
    if (tls)
        tls->async_read_some(asio::buffer(readBuffer), std::move(handler));
    else
        socket.async_read_some(asio::buffer(readBuffer), std::move(handler));
}

void io_transport::on_read(const asio::error_code& error, size_t count)
{
    if (closed)
        return;
    if (error) {
        close(status_of(error));
        return;
    }
    // The bytes are copied out because the next read reuses the buffer. The owner may close the
    // transport during this call, hence the second check of closed.
    bool keepReading = owner.on_transport_packet(*this, std::vector<uint8_t>(readBuffer.begin(), readBuffer.begin() + count));
    if (closed)
        return;
    if (keepReading)
        read_next();
    else
        readPaused = true;
}

void io_transport::enqueue_write(std::vector<uint8_t> bytes)
{
    std::lock_guard lock(writeMutex);
    if (writesRefused || bytes.empty())
        return;
    pendingWrites.push_back(std::move(bytes));
    if (writing)
        return;
    // Only a write that finds none under way posts; three quick writes post once, and on_written
    // carries on with the rest.
    writing = true;
    asio::post(socket.get_executor(), [self = shared_from_this()] { self->write_next(); });
}

void io_transport::write_next()
{
    std::lock_guard lock(writeMutex);
    // Clearing the flag under the lock means a buffer queued later sees it and posts again, so
    // none is left behind.
    if (closed || pendingWrites.empty()) {
        writing = false;
        return;
    }
    // The front buffer stays in the deque (whose elements do not move) until its write completes.
    auto handler = [self = shared_from_this()](const asio::error_code& error, size_t) { self->on_written(error); };
    if (tls)
        asio::async_write(*tls, asio::buffer(pendingWrites.front()), std::move(handler));
    else
        asio::async_write(socket, asio::buffer(pendingWrites.front()), std::move(handler));
}

void io_transport::on_written(const asio::error_code& error)
{
    {
        std::lock_guard lock(writeMutex);
        pendingWrites.pop_front();
    }
    if (closed)
        return;
    if (error) {
        close(status_of(error));
        return;
    }
    write_next();
}

void io_transport::shut_socket()
{
    closed = true;
    {
        // Writers on other threads cannot read closed, so this flag turns them away under their
        // lock.
        std::lock_guard lock(writeMutex);
        writesRefused = true;
    }
    asio::ip::tcp::socket& plain = tls ? tls->next_layer() : socket;
    asio::error_code ignored;
    plain.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    plain.close(ignored);
}

void io_transport::close(int status)
{
    if (closed)
        return;
    shut_socket();
    owner.on_transport_closed(*this, status);
}

void io_transport::close_silently()
{
    if (!closed)
        shut_socket();
}

}
