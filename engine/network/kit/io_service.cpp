#include "network/kit/io_service.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "base/Log.h"
#include "network/kit/io_transport.h"
#include "platform/linux/LinuxPlatform.h"

namespace yasio::inet {

namespace {

using asio::ip::tcp;

// Packet bytes waiting for dispatch beyond which the service stops reading, so a flood cannot
// outgrow memory while the owner is busy.
constexpr size_t kMaxDeferredPacketBytes = 8u << 20;
constexpr int kDefaultConnectTimeoutSeconds = 10;

std::string strip_brackets(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return std::string(host);
}

enum class channel_state { idle, connecting, open };

struct io_channel {
    explicit io_channel(asio::io_context& context) : resolver(context), socket(context), connectTimer(context) {}

    std::string host;
    uint16_t port = 0;
    channel_state state = channel_state::idle;
    // Bumped by every open and every abandoned connect, so late completions of an abandoned attempt are ignored.
    uint64_t attempt = 0;
    tcp::resolver resolver;
    tcp::socket socket;
    asio::steady_timer connectTimer;
    std::shared_ptr<io_transport> transport;
};

}

class io_service::impl : public io_transport_owner {
public:
    explicit impl(int channelCount)
    {
        for (int i = 0; i < channelCount; ++i)
            channels.push_back(std::make_unique<io_channel>(context));
    }

    ~impl() override { stop(); }

    void set_option(io_option option, int value)
    {
        switch (option) {
        case io_option::deferred_event:
            deferred = value != 0;
            break;
        case io_option::connect_timeout:
            connectTimeoutSeconds = value;
            break;
        }
    }

    void set_remote_endpoint(int cindex, std::string_view host, uint16_t port)
    {
        io_channel* channel = channel_at(cindex);
        if (!channel)
            return;
        std::lock_guard lock(endpointMutex);
        channel->host = strip_brackets(host);
        channel->port = port;
    }

    void start(event_callback callback)
    {
        if (running)
            return;
        eventCallback = std::move(callback);
        stopping = false;
        context.restart();
        work.emplace(context.get_executor());
        running = true;
        serviceThread = std::thread([this] {
            ax::platform::setCurrentThreadName("yasio-service");
            context.run();
        });
    }

    void stop()
    {
        if (!running)
            return;
        if (std::this_thread::get_id() == serviceThread.get_id()) {
            ax::logError("{}[io_service] stop called from the service thread\n");
            return;
        }
        asio::post(context, [this] { shut_down_channels(); });
        work.reset();
        serviceThread.join();
        running = false;
        std::lock_guard lock(eventsMutex);
        events.clear();
        deferredPacketBytes = 0;
    }

    bool is_running() const { return running; }

    void open(int cindex)
    {
        io_channel* channel = channel_at(cindex);
        if (!channel)
            return;
        asio::post(context, [this, channel, cindex] { begin_connect(*channel, cindex); });
    }

    void close(int cindex)
    {
        io_channel* channel = channel_at(cindex);
        if (!channel)
            return;
        asio::post(context, [this, channel, cindex] { close_channel(*channel, cindex); });
    }

    void write(io_transport* transport, std::vector<uint8_t> bytes)
    {
        if (transport)
            transport->enqueue_write(std::move(bytes));
    }

    int dispatch(int maxCount)
    {
        int handled = 0;
        while (handled < maxCount && running) {
            event_ptr event = take_event();
            if (!event)
                break;
            eventCallback(std::move(event));
            ++handled;
        }
        return handled;
    }

    bool on_transport_packet(io_transport& transport, std::vector<uint8_t> bytes) override
    {
        size_t count = bytes.size();
        emit(std::make_unique<io_event>(transport.cindex(), io_event_kind::packet, 0, transport.shared_from_this(),
            std::move(bytes)));
        if (!deferred)
            return true;
        std::lock_guard lock(eventsMutex);
        deferredPacketBytes += count;
        if (deferredPacketBytes < kMaxDeferredPacketBytes)
            return true;
        readingPaused = true;
        return false;
    }

    void on_transport_closed(io_transport& transport, int status) override
    {
        std::shared_ptr<io_transport> closing = transport.shared_from_this();
        io_channel& channel = *channels[size_t(transport.cindex())];
        if (channel.transport == closing) {
            channel.transport.reset();
            channel.state = channel_state::idle;
        }
        emit(std::make_unique<io_event>(transport.cindex(), io_event_kind::connection_lost, status, std::move(closing)));
    }

private:
    io_channel* channel_at(int cindex)
    {
        if (cindex < 0 || size_t(cindex) >= channels.size()) {
            ax::logWarn("{}[io_service] No channel {}\n", cindex);
            return nullptr;
        }
        return channels[size_t(cindex)].get();
    }

    void emit(event_ptr event)
    {
        if (stopping)
            return;
        if (!deferred) {
            eventCallback(std::move(event));
            return;
        }
        std::lock_guard lock(eventsMutex);
        events.push_back(std::move(event));
    }

    event_ptr take_event()
    {
        std::lock_guard lock(eventsMutex);
        if (events.empty())
            return nullptr;
        event_ptr event = std::move(events.front());
        events.pop_front();
        if (event->kind() == io_event_kind::packet)
            deferredPacketBytes -= event->packet().size();
        if (readingPaused && deferredPacketBytes < kMaxDeferredPacketBytes / 2) {
            readingPaused = false;
            asio::post(context, [this] { resume_reading(); });
        }
        return event;
    }

    void resume_reading()
    {
        for (auto& channel : channels)
            if (channel->transport)
                channel->transport->resume_reading();
    }

    void begin_connect(io_channel& channel, int cindex)
    {
        if (channel.state != channel_state::idle)
            return;
        channel.state = channel_state::connecting;
        uint64_t attempt = ++channel.attempt;
        channel.connectTimer.expires_after(std::chrono::seconds(connectTimeoutSeconds));
        channel.connectTimer.async_wait([this, &channel, cindex, attempt](const asio::error_code& error) {
            if (!error && attempt == channel.attempt)
                fail_connect(channel, cindex, int(asio::error::timed_out));
        });
        std::string host;
        std::string service;
        {
            std::lock_guard lock(endpointMutex);
            host = channel.host;
            service = std::to_string(channel.port);
        }
        channel.resolver.async_resolve(host, service,
            [this, &channel, cindex, attempt](const asio::error_code& error, tcp::resolver::results_type results) {
                if (attempt != channel.attempt)
                    return;
                if (error) {
                    fail_connect(channel, cindex, status_of(error));
                    return;
                }
                connect_to(channel, cindex, attempt, results);
            });
    }

    void connect_to(io_channel& channel, int cindex, uint64_t attempt, const tcp::resolver::results_type& results)
    {
        asio::async_connect(channel.socket, results,
            [this, &channel, cindex, attempt](const asio::error_code& error, const tcp::endpoint&) {
                if (attempt != channel.attempt)
                    return;
                if (error) {
                    fail_connect(channel, cindex, status_of(error));
                    return;
                }
                finish_connect(channel, cindex);
            });
    }

    void finish_connect(io_channel& channel, int cindex)
    {
        channel.connectTimer.cancel();
        asio::error_code ignored;
        channel.socket.set_option(tcp::no_delay(true), ignored);
        channel.state = channel_state::open;
        channel.transport = std::make_shared<io_transport>(*this, cindex, std::move(channel.socket));
        channel.socket = tcp::socket(context);
        std::shared_ptr<io_transport> transport = channel.transport;
        emit(std::make_unique<io_event>(cindex, io_event_kind::connect_response, 0, transport));
        transport->start_reading();
    }

    void abandon_connect(io_channel& channel)
    {
        ++channel.attempt;
        channel.connectTimer.cancel();
        channel.resolver.cancel();
        asio::error_code ignored;
        channel.socket.close(ignored);
        channel.state = channel_state::idle;
    }

    void fail_connect(io_channel& channel, int cindex, int status)
    {
        abandon_connect(channel);
        emit(std::make_unique<io_event>(cindex, io_event_kind::connect_response, status != 0 ? status : -1, nullptr));
    }

    void close_channel(io_channel& channel, int cindex)
    {
        if (channel.state == channel_state::connecting)
            fail_connect(channel, cindex, int(asio::error::operation_aborted));
        else if (channel.transport)
            channel.transport->close(0);
    }

    void shut_down_channels()
    {
        stopping = true;
        for (auto& channel : channels) {
            abandon_connect(*channel);
            if (channel->transport)
                channel->transport->close_silently();
            channel->transport.reset();
        }
    }

    asio::io_context context;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread serviceThread;
    std::vector<std::unique_ptr<io_channel>> channels;
    event_callback eventCallback;
    std::atomic<bool> running = false;
    // Service thread only, once started.
    bool stopping = false;
    std::atomic<bool> deferred = false;
    std::atomic<int> connectTimeoutSeconds = kDefaultConnectTimeoutSeconds;
    std::mutex endpointMutex;

    std::mutex eventsMutex;
    std::deque<event_ptr> events;
    size_t deferredPacketBytes = 0;
    bool readingPaused = false;
};

io_service::io_service(int channelCount) : state(std::make_unique<impl>(channelCount)) {}

io_service::io_service(std::string_view host, uint16_t port) : io_service(1)
{
    set_remote_endpoint(0, host, port);
}

io_service::~io_service() = default;

void io_service::set_option(io_option option, int value)
{
    state->set_option(option, value);
}

void io_service::set_remote_endpoint(int cindex, std::string_view host, uint16_t port)
{
    state->set_remote_endpoint(cindex, host, port);
}

void io_service::start(event_callback callback)
{
    state->start(std::move(callback));
}

void io_service::stop()
{
    state->stop();
}

bool io_service::is_running() const
{
    return state->is_running();
}

void io_service::open(int cindex, channel_kind)
{
    state->open(cindex);
}

void io_service::close(int cindex)
{
    state->close(cindex);
}

void io_service::write(io_transport* transport, std::vector<uint8_t> bytes)
{
    state->write(transport, std::move(bytes));
}

int io_service::dispatch(int maxCount)
{
    return state->dispatch(maxCount);
}

}
