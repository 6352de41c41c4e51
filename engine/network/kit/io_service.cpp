/*
 * Runs client connections over TCP or TLS on one background thread that drives an asio io_context,
 * and reports their progress as events. Opening a channel posts work to that thread, which
 * resolves, connects and, for TLS, shakes hands, then gives the socket to an io_transport that
 * reports back through io_transport_owner. Events go straight to the owner's callback or into a
 * queue that dispatch drains. Connection state belongs to the service thread, while endpoints and
 * the event queue have mutexes. Stopping closes the resolver gate, posts the channel shutdown,
 * releases the work guard and joins, in that order.
 */
#include "network/kit/io_service.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/ssl/context.hpp>
#include <asio/ssl/error.hpp>
#include <asio/ssl/host_name_verification.hpp>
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
    // The size test comes first because front and back need a non-empty view. "[::1]" becomes
    // "::1", which the address parser accepts, while "[::1" is kept as it is.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return std::string(host);
}

// begin_connect acts on an idle channel only, so a second open while connecting or open has no
// effect.
enum class channel_state { idle, connecting, open };

// Completion handlers keep plain references to a channel. That works because each one is allocated
// on its own and the list is not changed after the constructor has filled it.
struct io_channel {
    explicit io_channel(asio::io_context& context) : socket(context), connectTimer(context), userTimer(context) {}

    std::string host;
    uint16_t port = 0;
    channel_kind kind = channel_kind::tcp_client;
    channel_state state = channel_state::idle;
    // Bumped by every open and every abandoned connect, so late completions of an abandoned attempt are ignored.
    uint64_t attempt = 0;
    // Used while connecting, then moved into the transport or the TLS stream and replaced by a
    // fresh one for the next attempt.
    tcp::socket socket;
    // The TLS stream while its handshake runs.
    std::shared_ptr<tls_stream> handshaking;
    asio::steady_timer connectTimer;
    std::shared_ptr<io_transport> transport;
    std::atomic<void*> userData = nullptr;
    asio::steady_timer userTimer;
    // Bumped by every start and cancel, so a wait that completes after its timer was replaced does nothing.
    uint64_t userTimerGeneration = 0;
};

// Lets a detached resolver thread post its answer only while the service that asked still runs.
struct resolve_gate {
    std::mutex mutex;
    bool open = true;
};

// Blocks until the lookup ends. It uses an io_context of its own and nothing of the service, so it
// may outlast the service that asked.
resolve_result resolve_with_system(const std::string& host, uint16_t port)
{
    asio::io_context local;
    tcp::resolver resolver(local);
    asio::error_code error;
    tcp::resolver::results_type results = resolver.resolve(host, std::to_string(port), error);
    resolve_result result;
    // Status 0 has to mean success, but status_of also gives 0 for an end of stream, so a failed
    // lookup that maps to 0 becomes -1.
    result.status = error ? status_of(error) : 0;
    if (error && result.status == 0)
        result.status = -1;
    for (const auto& entry : results)
        result.addresses.push_back(entry.endpoint().address().to_string());
    return result;
}

bool is_numeric_address(const std::string& host)
{
    asio::error_code error;
    asio::ip::make_address(host, error);
    return !error;
}

}

class io_service::impl : public io_transport_owner {
public:
    explicit impl(int channelCount)
    {
        for (int i = 0; i < channelCount; ++i)
            channels.push_back(std::make_unique<io_channel>(context));
    }

    // Handlers and the thread hold a plain pointer to this object, so the thread must be joined
    // before the members go away.
    ~impl() override { stop(); }

    // Stops the services still running when the process exits. Their threads use asio's error
    // categories, which are function statics: made before this guard, they are destroyed after it.
    class exit_guard {
    public:
        static exit_guard& get()
        {
            static exit_guard guard;
            return guard;
        }

        void add(impl* service)
        {
            std::lock_guard lock(mutex);
            services.push_back(service);
        }

        void remove(impl* service)
        {
            std::lock_guard lock(mutex);
            std::erase(services, service);
        }

        ~exit_guard()
        {
            // Held throughout, so an owner deleting its service on another thread waits; stop removes it.
            std::lock_guard lock(mutex);
            // Stop removes the service from the list itself, so the last entry is fetched anew
            // each round. The erase after it covers a stop that returned early, which would
            // otherwise keep the loop going forever.
            while (!services.empty()) {
                impl* service = services.back();
                service->stop();
                std::erase(services, service);
            }
        }

    private:
        exit_guard()
        {
            asio::error::get_netdb_category();
            asio::error::get_addrinfo_category();
            asio::error::get_misc_category();
            asio::error::get_ssl_category();
            asio::ssl::error::get_stream_category();
        }

        // Recursive because the destructor holds it while stop calls remove, which locks it again
        // on the same thread.
        std::recursive_mutex mutex;
        std::vector<impl*> services;
    };

    void set_option(io_option option, int value)
    {
        switch (option) {
        case io_option::deferred_event:
            deferred = value != 0;
            break;
        case io_option::connect_timeout:
            // Read when a connect begins, so a change leaves an attempt already under way with its
            // old deadline.
            connectTimeoutSeconds = value;
            break;
        }
    }

    void set_resolver(resolve_function function)
    {
        std::lock_guard lock(endpointMutex);
        // An empty function brings back the system resolver, as begin_connect tests it before use.
        resolver = std::move(function);
    }

    void set_user_data(int cindex, void* data)
    {
        if (io_channel* channel = channel_at(cindex))
            channel->userData = data;
    }

    void* user_data(int cindex)
    {
        io_channel* channel = channel_at(cindex);
        return channel ? channel->userData.load() : nullptr;
    }

    void start_timer(int cindex, std::chrono::microseconds duration, std::function<void()> callback)
    {
        io_channel* channel = channel_at(cindex);
        if (!channel)
            return;
        // Setting a new expiry cancels a pending wait, but one that has already expired may be
        // queued without an error. Starting twice takes the generation from 0 to 1 to 2, so the
        // first handler, holding 1, finds 2 and skips its callback.
        uint64_t generation = ++channel->userTimerGeneration;
        channel->userTimer.expires_after(duration);
        channel->userTimer.async_wait([channel, generation, callback = std::move(callback)](const asio::error_code& error) {
            if (!error && generation == channel->userTimerGeneration)
                callback();
        });
    }

    void cancel_timer(int cindex)
    {
        if (io_channel* channel = channel_at(cindex))
            cancel_user_timer(*channel);
    }

    void set_remote_endpoint(int cindex, std::string_view host, uint16_t port)
    {
        io_channel* channel = channel_at(cindex);
        if (!channel)
            return;
        // Host and port change under one lock, so begin_connect cannot copy a new host together
        // with an old port.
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
        // Each run gets its own gate. Resolver threads left over from an earlier run hold the old
        // one, which stays closed, so their late answers cannot enter this run.
        gate = std::make_shared<resolve_gate>();
        // After a run has ended the context stays stopped, and without this the next run call
        // would return at once.
        context.restart();
        // Keeps run from returning while no channel has anything pending.
        work.emplace(context.get_executor());
        running = true;
        serviceThread = std::thread([this] {
            ax::platform::setCurrentThreadName("yasio-service");
            context.run();
        });
        exit_guard::get().add(this);
    }

    void stop()
    {
        if (!running)
            return;
        // A thread cannot join itself, so this call is logged and leaves the service running.
        if (std::this_thread::get_id() == serviceThread.get_id()) {
            ax::logError("{}[io_service] stop called from the service thread\n");
            return;
        }
        {
            // Waits for a resolver thread that is just posting its answer. Once the gate is
            // closed, none of them touches the context or the channels again.
            std::lock_guard lock(gate->mutex);
            gate->open = false;
        }
        // The channels are closed on the thread that owns them. This cancels their pending
        // operations, so with the work guard released run returns after the last handlers and the
        // join can finish.
        asio::post(context, [this] { shut_down_channels(); });
        work.reset();
        serviceThread.join();
        running = false;
        exit_guard::get().remove(this);
        // The thread has ended, so nothing adds events any more; those left are dropped together
        // with the transport handles they hold.
        std::lock_guard lock(eventsMutex);
        events.clear();
        deferredPacketBytes = 0;
    }

    bool is_running() const { return running; }

    void open(int cindex, channel_kind kind)
    {
        io_channel* channel = channel_at(cindex);
        if (!channel)
            return;
        // Posted because connection state is changed on the service thread only; calls made before
        // the service has taken them up run in the order they were posted.
        asio::post(context, [this, channel, cindex, kind] { begin_connect(*channel, cindex, kind); });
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
            // Called without eventsMutex, which take_event has already released, so the callback
            // can call stop, which locks it.
            eventCallback(std::move(event));
            ++handled;
        }
        return handled;
    }

    bool on_transport_packet(io_transport& transport, std::vector<uint8_t> bytes) override
    {
        // Read now because the next statement moves the bytes into the event.
        size_t count = bytes.size();
        emit(std::make_unique<io_event>(transport.cindex(), io_event_kind::packet, 0, transport.shared_from_this(),
            std::move(bytes)));
        // Without deferral the callback has already handled the packet when emit returns, so
        // nothing piles up and reading goes on.
        if (!deferred)
            return true;
        std::lock_guard lock(eventsMutex);
        deferredPacketBytes += count;
        // The count covers all channels together. The limit is 8 << 20 = 8388608 bytes, so with
        // full reads of 65536 bytes the 128th undispatched packet reaches it, and returning false
        // makes that transport pause.
        if (deferredPacketBytes < kMaxDeferredPacketBytes)
            return true;
        readingPaused = true;
        return false;
    }

    void on_transport_closed(io_transport& transport, int status) override
    {
        // The channel's handle is reset below, and the event needs one of its own to carry to the
        // owner.
        std::shared_ptr<io_transport> closing = transport.shared_from_this();
        io_channel& channel = *channels[size_t(transport.cindex())];
        // The channel turns idle before the event goes out, so an open made in response to it is
        // not ignored.
        if (channel.transport == closing) {
            channel.transport.reset();
            channel.state = channel_state::idle;
        }
        emit(std::make_unique<io_event>(transport.cindex(), io_event_kind::connection_lost, status, std::move(closing)));
    }

private:
    // An index out of range is logged and gives null, on which the callers do nothing.
    io_channel* channel_at(int cindex)
    {
        if (cindex < 0 || size_t(cindex) >= channels.size()) {
            ax::logWarn("{}[io_service] No channel {}\n", cindex);
            return nullptr;
        }
        return channels[size_t(cindex)].get();
    }

    // Without deferral the owner's callback runs inside this call, so callers finish their state
    // changes first. Once shutdown has begun events are dropped, which is why stop reports no
    // closed channels.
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
        // Reading resumes below half the limit, 4194304 bytes, rather than just under the limit,
        // so a slow owner does not make it pause and resume around every packet. The resume is
        // posted because transports read on the service thread.
        if (readingPaused && deferredPacketBytes < kMaxDeferredPacketBytes / 2) {
            readingPaused = false;
            asio::post(context, [this] { resume_reading(); });
        }
        return event;
    }

    void resume_reading()
    {
        // The pause is not recorded per channel here; a transport that is not paused ignores the
        // call.
        for (auto& channel : channels)
            if (channel->transport)
                channel->transport->resume_reading();
    }

    void begin_connect(io_channel& channel, int cindex, channel_kind kind)
    {
        if (channel.state != channel_state::idle)
            return;
        channel.state = channel_state::connecting;
        channel.kind = kind;
        // The timer, lookup, connect and handshake handlers all carry this number and give up when
        // the channel has moved on to another.
        uint64_t attempt = ++channel.attempt;
        // One deadline spans lookup, TCP connect and TLS handshake together, since it is cancelled
        // only when the connect finishes or is abandoned.
        channel.connectTimer.expires_after(std::chrono::seconds(connectTimeoutSeconds));
        channel.connectTimer.async_wait([this, &channel, cindex, attempt](const asio::error_code& error) {
            if (!error && attempt == channel.attempt)
                fail_connect(channel, cindex, int(asio::error::timed_out));
        });
        std::string host;
        uint16_t port = 0;
        resolve_function resolve;
        {
            // The endpoint and resolver are copied so that the lookup, which may take long, runs
            // without the lock.
            std::lock_guard lock(endpointMutex);
            host = channel.host;
            port = channel.port;
            resolve = resolver ? resolver : resolve_with_system;
        }
        // An address needs no lookup, so it enters the same path as a finished result with status
        // 0 and one entry.
        if (is_numeric_address(host)) {
            on_resolved(channel, cindex, attempt, resolve_result{0, {host}}, port);
            return;
        }
        resolve_detached(channel, cindex, attempt, std::move(resolve), host, port);
    }

    void resolve_detached(io_channel& channel, int cindex, uint64_t attempt, resolve_function resolve,
        const std::string& host, uint16_t port)
    {
        try {
            // The thread owns a copy of the gate, which therefore outlives the service if need be.
            // It may use this and channel only after finding the gate open.
            std::thread([this, &channel, cindex, attempt, resolve = std::move(resolve), host, port, gate = gate] {
                resolve_result result = resolve(host, port);
                // Held across both the check and the post, so stop cannot close the gate between
                // them.
                std::lock_guard lock(gate->mutex);
                if (!gate->open)
                    return;
                asio::post(context, [this, &channel, cindex, attempt, port, result = std::move(result)] {
                    on_resolved(channel, cindex, attempt, result, port);
                });
            }).detach();
        } catch (const std::system_error&) {
            // Reached when the system cannot start another thread; the open then fails like any
            // other connect.
            fail_connect(channel, cindex, -1);
        }
    }

    void on_resolved(io_channel& channel, int cindex, uint64_t attempt, const resolve_result& result, uint16_t port)
    {
        // The attempt may have timed out or been closed during the lookup, and its failure has
        // then been reported already.
        if (attempt != channel.attempt)
            return;
        std::vector<tcp::endpoint> endpoints;
        for (const std::string& address : result.addresses) {
            asio::error_code error;
            asio::ip::address parsed = asio::ip::make_address(address, error);
            if (!error)
                endpoints.emplace_back(parsed, port);
        }
        if (result.status != 0 || endpoints.empty()) {
            // A lookup that succeeds but yields no usable address still needs a non-zero status,
            // so it is reported as host_not_found.
            fail_connect(channel, cindex, result.status != 0 ? result.status : int(asio::error::host_not_found));
            return;
        }
        connect_to(channel, cindex, attempt, endpoints);
    }

    void connect_to(io_channel& channel, int cindex, uint64_t attempt, const std::vector<tcp::endpoint>& endpoints)
    {
        // Tries the endpoints in order until one connects; an error here means that none did, and
        // it is the last one's.
        asio::async_connect(channel.socket, endpoints,
            [this, &channel, cindex, attempt](const asio::error_code& error, const tcp::endpoint&) {
                if (attempt != channel.attempt)
                    return;
                if (error) {
                    fail_connect(channel, cindex, status_of(error));
                    return;
                }
                asio::error_code ignored;
                // Sends small writes at once instead of holding them back to be merged. If the
                // option cannot be set, the connection goes on without it.
                channel.socket.set_option(tcp::no_delay(true), ignored);
                if (channel.kind == channel_kind::tls_client)
                    start_handshake(channel, cindex, attempt);
                else
                    finish_connect(channel, cindex, std::make_shared<io_transport>(*this, cindex, std::move(channel.socket)));
            });
    }

    // Built on first use and shared by later handshakes. It is stored only once fully set up, so
    // after a failed load the next TLS open tries again.
    asio::ssl::context* tls_context()
    {
        if (tlsContext)
            return tlsContext.get();
        auto created = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
        asio::error_code error;
        created->set_default_verify_paths(error);
        if (error) {
            ax::logError("{}[io_service] The system's trust store cannot be loaded\n");
            return nullptr;
        }
        // Leaves TLS 1.2 and newer.
        created->set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
            asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
        created->set_verify_mode(asio::ssl::verify_peer);
        tlsContext = std::move(created);
        return tlsContext.get();
    }

    void start_handshake(io_channel& channel, int cindex, uint64_t attempt)
    {
        asio::ssl::context* context = tls_context();
        if (!context) {
            fail_connect(channel, cindex, -1);
            return;
        }
        std::string host;
        {
            std::lock_guard lock(endpointMutex);
            host = channel.host;
        }
        // The socket now belongs to the stream, so abandon_connect reaches it through handshaking
        // and not through channel.socket.
        auto stream = std::make_shared<tls_stream>(std::move(channel.socket), *context);
        // Certificates name hosts, not addresses, in SNI; an address is still checked against the certificate.
        if (!is_numeric_address(host))
            SSL_set_tlsext_host_name(stream->native_handle(), host.c_str());
        stream->set_verify_mode(asio::ssl::verify_peer);
        stream->set_verify_callback(asio::ssl::host_name_verification(host));
        channel.handshaking = stream;
        stream->async_handshake(asio::ssl::stream_base::client,
            [this, &channel, cindex, attempt, stream](const asio::error_code& error) {
                if (attempt != channel.attempt)
                    return;
                channel.handshaking.reset();
                if (error) {
                    // A peer that hangs up during the handshake can show up as an end of stream,
                    // for which status_of gives 0; here that is a failure, hence -1.
                    fail_connect(channel, cindex, status_of(error) != 0 ? status_of(error) : -1);
                    return;
                }
                finish_connect(channel, cindex, std::make_shared<io_transport>(*this, cindex, stream));
            });
    }

    void finish_connect(io_channel& channel, int cindex, std::shared_ptr<io_transport> transport)
    {
        channel.connectTimer.cancel();
        channel.state = channel_state::open;
        channel.transport = transport;
        channel.socket = tcp::socket(context);
        // Sent before reading starts, so the owner sees the connect response ahead of the first
        // packet.
        emit(std::make_unique<io_event>(cindex, io_event_kind::connect_response, 0, transport));
        transport->start_reading();
    }

    void abandon_connect(io_channel& channel)
    {
        // Raised before anything is closed, so the handlers of the cancelled operations find a
        // stale number and report nothing.
        ++channel.attempt;
        channel.connectTimer.cancel();
        asio::error_code ignored;
        channel.socket.close(ignored);
        if (channel.handshaking) {
            channel.handshaking->next_layer().close(ignored);
            channel.handshaking.reset();
        }
        channel.socket = tcp::socket(context);
        channel.state = channel_state::idle;
    }

    void cancel_user_timer(io_channel& channel)
    {
        ++channel.userTimerGeneration;
        channel.userTimer.cancel();
    }

    void fail_connect(io_channel& channel, int cindex, int status)
    {
        // The channel is idle again before the owner hears of the failure, and a status of 0 is
        // turned into -1 so that it cannot pass for success.
        abandon_connect(channel);
        emit(std::make_unique<io_event>(cindex, io_event_kind::connect_response, status != 0 ? status : -1, nullptr));
    }

    // A pending connect ends in a connect response with operation_aborted, an open connection in a
    // connection-lost event with status 0, and an idle channel in no event.
    void close_channel(io_channel& channel, int cindex)
    {
        if (channel.state == channel_state::connecting)
            fail_connect(channel, cindex, int(asio::error::operation_aborted));
        else if (channel.transport)
            channel.transport->close(0);
    }

    void shut_down_channels()
    {
        // Set before the channels are closed, so emit drops whatever the closing brings about.
        stopping = true;
        for (auto& channel : channels) {
            abandon_connect(*channel);
            cancel_user_timer(*channel);
            // The silent close skips on_transport_closed, which would normally clear the channel's
            // handle, so that is done below.
            if (channel->transport)
                channel->transport->close_silently();
            channel->transport.reset();
        }
    }

    // Declared ahead of the channels and events, and so destroyed after them, because their
    // sockets and timers refer to it.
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
    // Guards the channels' endpoints and the resolver.
    std::mutex endpointMutex;
    resolve_function resolver;
    std::shared_ptr<resolve_gate> gate = std::make_shared<resolve_gate>();
    // Made on the first TLS open; service thread only.
    std::unique_ptr<asio::ssl::context> tlsContext;

    // Guards the queue, its byte count and readingPaused, which the service thread and the
    // dispatching thread share.
    std::mutex eventsMutex;
    std::deque<event_ptr> events;
    size_t deferredPacketBytes = 0;
    bool readingPaused = false;
};

// The public methods only forward to impl, which keeps asio out of the header.
io_service::io_service(int channelCount) : state(std::make_unique<impl>(channelCount)) {}

io_service::io_service(std::string_view host, uint16_t port) : io_service(1)
{
    set_remote_endpoint(0, host, port);
}

// Defined here because unique_ptr needs the complete impl to delete it.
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

void io_service::open(int cindex, channel_kind kind)
{
    state->open(cindex, kind);
}

void io_service::set_resolver(resolve_function resolver)
{
    state->set_resolver(std::move(resolver));
}

void io_service::set_user_data(int cindex, void* data)
{
    state->set_user_data(cindex, data);
}

void* io_service::user_data(int cindex) const
{
    return state->user_data(cindex);
}

void io_service::start_timer(int cindex, std::chrono::microseconds duration, std::function<void()> callback)
{
    state->start_timer(cindex, duration, std::move(callback));
}

void io_service::cancel_timer(int cindex)
{
    state->cancel_timer(cindex);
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
