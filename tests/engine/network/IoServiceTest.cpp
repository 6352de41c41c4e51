/*
 * Runs an io_service against real loopback sockets and a resolver held back by the test, and
 * checks the order, thread and number of its events. With deferred_event set, events queue up and
 * reach the callback inside dispatch, on the calling thread; without it they run on the service's
 * own thread. LoopbackServer plays the remote side, EventRecorder keeps copies of the events under
 * a lock, and pumpUntil dispatches until a condition holds. Options and resolvers are set before
 * start, and start comes before open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "network/kit/io_service.h"
#include "support/WaitUntil.h"

namespace {

using asio::ip::tcp;
using yasio::inet::channel_kind;
using yasio::inet::event_ptr;
using yasio::inet::io_event_kind;
using yasio::inet::io_option;
using yasio::inet::io_service;

// A blocking loopback server on a random free port; the test drives it from its own thread.
class LoopbackServer {
public:
    // Port 0 lets the system pick a free port. The acceptor listens from construction on, so a
    // client can connect before accept is called.
    LoopbackServer() : acceptor(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {}

    uint16_t port() const { return acceptor.local_endpoint().port(); }
    // Blocks until a client arrives. A caller that drops the returned socket closes the connection
    // at once, which some tests use to cause a connection_lost event.
    tcp::socket accept() { return acceptor.accept(); }

    // A port on which nothing listens any more.
    static uint16_t closedPort()
    {
        // The port is read before the server is destroyed at the end of the scope, so the number
        // outlives its listener.
        LoopbackServer server;
        return server.port();
    }

private:
    // Must stay ahead of the acceptor, which is built from it and has to be destroyed first.
    asio::io_context context;
    tcp::acceptor acceptor;
};

struct Recorded {
    int cindex;
    io_event_kind kind;
    int status;
    std::string bytes;
    std::thread::id thread;
};

class EventRecorder {
public:
    // The callback holds a pointer to this recorder, so the recorder must stay where it is and
    // outlive the service's use of it. Tests declare it before the service for that reason. The
    // lock is needed because undeferred events arrive on the service thread while the test reads.
    yasio::inet::event_callback callback()
    {
        return [this](event_ptr&& event) {
            std::lock_guard lock(mutex);
            const auto& packet = event->packet();
            events.push_back({event->cindex(), event->kind(), event->status(), std::string(packet.begin(), packet.end()),
                std::this_thread::get_id()});
            // Set by connect events alone and not cleared on a loss, so the pointer is meant for
            // use while the connection is open.
            if (event->kind() == io_event_kind::connect_response)
                lastTransport = event->transport();
        };
    }

    // Returns a copy, so callers loop over it without the lock. has and received go through it and
    // take no lock themselves, since locking this mutex twice on one thread is not allowed.
    std::vector<Recorded> snapshot()
    {
        std::lock_guard lock(mutex);
        return events;
    }

    bool has(io_event_kind kind)
    {
        for (const auto& event : snapshot())
            if (event.kind == kind)
                return true;
        return false;
    }

    std::string received()
    {
        std::string all;
        for (const auto& event : snapshot())
            all += event.bytes;
        return all;
    }

    yasio::inet::io_transport* transport()
    {
        std::lock_guard lock(mutex);
        return lastTransport;
    }

private:
    std::mutex mutex;
    std::vector<Recorded> events;
    yasio::inet::io_transport* lastTransport = nullptr;
};

// Uses dispatch as the step between checks of the condition and yields the thread when nothing was
// delivered. Callers read a false result as the condition not having come true.
template <typename Predicate>
bool pumpUntil(io_service& service, Predicate done, int maxCount = 128)
{
    return ax::test::waitUntil(done, [&] {
        if (service.dispatch(maxCount) == 0)
            std::this_thread::yield();
    });
}

std::unique_ptr<io_service> startDeferred(std::string_view host, uint16_t port, EventRecorder& recorder)
{
    auto service = std::make_unique<io_service>(host, port);
    // Deferral is switched on before start, so no event can reach the recorder outside dispatch.
    service->set_option(io_option::deferred_event, 1);
    service->start(recorder.callback());
    service->open(0, channel_kind::tcp_client);
    return service;
}

TEST(IoService, DeferredEventsArriveOnlyThroughDispatchInOrder)
{
    LoopbackServer server;
    EventRecorder recorder;
    auto service = startDeferred("127.0.0.1", server.port(), recorder);
    {
        // The peer closes at the end of this scope, so a connection_lost event follows the six
        // bytes.
        tcp::socket peer = server.accept();
        asio::write(peer, asio::buffer(std::string("abc")));
        asio::write(peer, asio::buffer(std::string("def")));
    }
    // Events may be queued by now, but dispatch has not run, so the recorder must be empty.
    EXPECT_TRUE(recorder.snapshot().empty());

    ASSERT_TRUE(pumpUntil(*service, [&] { return recorder.has(io_event_kind::connection_lost); }));
    auto events = recorder.snapshot();
    EXPECT_EQ(events.front().kind, io_event_kind::connect_response);
    EXPECT_EQ(events.front().status, 0);
    EXPECT_EQ(events.back().kind, io_event_kind::connection_lost);
    // The joined bytes are compared and not the packets, as TCP may merge or split the two writes.
    EXPECT_EQ(recorder.received(), "abcdef");
    for (const auto& event : events)
        EXPECT_EQ(event.thread, std::this_thread::get_id());
}

TEST(IoService, HostNamesAreResolvedBeforeConnecting)
{
    LoopbackServer server;
    EventRecorder recorder;
    auto service = startDeferred("localhost", server.port(), recorder);
    // accept blocks until the client arrives, so it runs beside the dispatch loop.
    std::thread acceptor([&] { server.accept(); });
    bool connected = pumpUntil(*service, [&] { return recorder.has(io_event_kind::connect_response); });
    // Joined before the assertion: a failing ASSERT_TRUE leaves the test, and destroying a thread
    // that is still joinable ends the program.
    acceptor.join();
    ASSERT_TRUE(connected);
    EXPECT_EQ(recorder.snapshot().front().status, 0);
}

TEST(IoService, FailedConnectIsReportedWithNonZeroStatus)
{
    struct Case {
        const char* host;
        uint16_t port;
    };
    // The first case fails while connecting, the second while resolving, since names under
    // .invalid are reserved and do not exist.
    const Case cases[] = {
        {"127.0.0.1", LoopbackServer::closedPort()},
        {"no-such-host.invalid", 80},
    };
    for (const auto& c : cases) {
        EventRecorder recorder;
        auto service = startDeferred(c.host, c.port, recorder);
        ASSERT_TRUE(pumpUntil(*service, [&] { return recorder.has(io_event_kind::connect_response); })) << c.host;
        auto events = recorder.snapshot();
        // A failed connect gives a single event; no connection_lost follows, as there was no
        // connection.
        ASSERT_EQ(events.size(), 1u) << c.host;
        EXPECT_NE(events[0].status, 0) << c.host;
    }
}

TEST(IoService, WritesLeaveInCallOrder)
{
    LoopbackServer server;
    EventRecorder recorder;
    auto service = startDeferred("127.0.0.1", server.port(), recorder);
    tcp::socket peer = server.accept();
    ASSERT_TRUE(pumpUntil(*service, [&] { return recorder.transport() != nullptr; }));

    constexpr uint32_t kWrites = 20000;
    // Each write carries its own index in four bytes, lowest first: 258 goes out as 2, 1, 0, 0. A
    // swapped or missing write shows up as a wrong number at its position.
    for (uint32_t i = 0; i < kWrites; ++i) {
        std::vector<uint8_t> bytes(4);
        for (int b = 0; b < 4; ++b)
            bytes[size_t(b)] = uint8_t(i >> (8 * b));
        service->write(recorder.transport(), std::move(bytes));
    }
    std::vector<uint8_t> received(kWrites * 4);
    // Blocks until all 80000 bytes are in. Nothing calls dispatch meanwhile, so the writes have to
    // leave without its help.
    asio::read(peer, asio::buffer(received));
    for (uint32_t i = 0; i < kWrites; ++i) {
        // The top byte is widened before the shift, because a plain uint8_t becomes a signed int
        // and a shift by 24 could reach its sign bit.
        uint32_t value = received[i * 4] | received[i * 4 + 1] << 8 | received[i * 4 + 2] << 16 | uint32_t(received[i * 4 + 3]) << 24;
        ASSERT_EQ(value, i);
    }
}

TEST(IoService, DispatchHandsAtMostMaxCountEvents)
{
    constexpr int kChannels = 8;
    LoopbackServer server;
    EventRecorder recorder;
    io_service service(kChannels);
    service.set_option(io_option::deferred_event, 1);
    service.start(recorder.callback());
    for (int i = 0; i < kChannels; ++i) {
        service.set_remote_endpoint(i, "127.0.0.1", server.port());
        service.open(i);
    }
    // The accepted sockets are dropped at once, so each of the 8 channels gets a connect and a
    // loss, 16 events in total. At 3 per call that takes at least six dispatches.
    for (int i = 0; i < kChannels; ++i)
        server.accept();

    int mostInOneCall = 0;
    ax::test::waitUntil([&] { return recorder.snapshot().size() >= 2 * kChannels; },
                        [&] { mostInOneCall = std::max(mostInOneCall, service.dispatch(3)); });
    EXPECT_EQ(recorder.snapshot().size(), size_t(2 * kChannels));
    EXPECT_LE(mostInOneCall, 3);
    EXPECT_EQ(service.dispatch(3), 0);
    // Per channel the connect comes before the loss.
    std::vector<int> seen(kChannels, 0);
    // seen counts the events of a channel so far: the connect must find 0 and the loss 1. A loss
    // that came first would find 0 and fail.
    for (const auto& event : recorder.snapshot()) {
        int expected = event.kind == io_event_kind::connect_response ? 0 : 1;
        EXPECT_EQ(seen[size_t(event.cindex)], expected);
        seen[size_t(event.cindex)]++;
    }
}

TEST(IoService, StopFromInsideDispatchEndsTheDispatch)
{
    LoopbackServer server;
    io_service service("127.0.0.1", server.port());
    service.set_option(io_option::deferred_event, 1);
    int calls = 0;
    // The callback stops the service that is calling it. Data and a loss may already be queued
    // behind the first event, but they must not be delivered, so calls stays at 1.
    service.start([&](event_ptr&&) {
        ++calls;
        service.stop();
    });
    service.open(0);
    {
        tcp::socket peer = server.accept();
        asio::write(peer, asio::buffer(std::string("x")));
    }
    ASSERT_TRUE(pumpUntil(service, [&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(service.is_running());
    EXPECT_EQ(service.dispatch(128), 0);
}

TEST(IoService, CloseEndsTheConnectionWithALostEvent)
{
    LoopbackServer server;
    EventRecorder recorder;
    auto service = startDeferred("127.0.0.1", server.port(), recorder);
    tcp::socket peer = server.accept();
    ASSERT_TRUE(pumpUntil(*service, [&] { return recorder.transport() != nullptr; }));

    service->close(0);
    ASSERT_TRUE(pumpUntil(*service, [&] { return recorder.has(io_event_kind::connection_lost); }));
    // A close asked for by this side is reported with status 0.
    EXPECT_EQ(recorder.snapshot().back().status, 0);
    char byte;
    asio::error_code error;
    peer.read_some(asio::buffer(&byte, 1), error);
    // The peer sees the end of the stream and not a reset, so the connection was shut down in
    // order.
    EXPECT_EQ(error, asio::error::eof);
}

TEST(IoService, WithoutDeferralEventsRunOnTheServiceThread)
{
    LoopbackServer server;
    EventRecorder recorder;
    io_service service("127.0.0.1", server.port());
    service.start(recorder.callback());
    service.open(0);
    server.accept();
    // Waits without dispatching, since the events have to arrive on their own. The dispatch below
    // then finds nothing queued and returns 0.
    ASSERT_TRUE(ax::test::waitUntil([&] { return recorder.has(io_event_kind::connection_lost); }));
    EXPECT_EQ(service.dispatch(128), 0);
    for (const auto& event : recorder.snapshot())
        EXPECT_NE(event.thread, std::this_thread::get_id());
    service.stop();
}

TEST(IoService, FloodIsDeliveredWhole)
{
    // 24 MiB, sent as 384 chunks of 65536 bytes.
    constexpr size_t kBytes = 24u << 20;
    LoopbackServer server;
    io_service service("127.0.0.1", server.port());
    service.set_option(io_option::deferred_event, 1);
    size_t total = 0;
    bool inOrder = true;
    bool lost = false;
    service.start([&](event_ptr&& event) {
        // Bytes repeat with period 251, which does not divide the chunk size: 65536 % 251 is 25,
        // so the second chunk starts with 25 and a lost or swapped chunk breaks the pattern. After
        // the first wrong byte total no longer counts, so it tells how far the data was right.
        // Plain variables are enough here, because the callback runs inside dispatch on the test's
        // thread.
        for (uint8_t byte : event->packet())
            inOrder = inOrder && byte == uint8_t(total++ % 251);
        lost = lost || event->kind() == io_event_kind::connection_lost;
    });
    service.open(0);
    std::atomic<size_t> written = 0;
    // Writes block once the service pauses reading, so they need a thread of their own. Its end
    // closes the peer, which produces the loss the test waits for.
    std::thread sender([&] {
        tcp::socket peer = server.accept();
        std::vector<uint8_t> chunk(1 << 16);
        for (size_t offset = 0; offset < kBytes; offset += chunk.size()) {
            for (size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = uint8_t((offset + i) % 251);
            asio::write(peer, asio::buffer(chunk));
            written += chunk.size();
        }
    });
    // Let the queue fill up to its limit before draining; reading pauses there.
    bool filled = ax::test::waitUntil([&] { return written >= (8u << 20); });

    bool done = pumpUntil(service, [&] { return lost; });
    sender.join();
    ASSERT_TRUE(filled);
    ASSERT_TRUE(done);
    EXPECT_EQ(total, kBytes);
    EXPECT_TRUE(inOrder);
}

}

namespace {

// A resolver that answers only when released, as a hung name server would. Its state belongs to the
// resolver threads as much as to the test, since they may still run when the test ends.
class HeldResolver {
public:
    yasio::inet::resolve_function function()
    {
        // Captures the shared state by value, so a lookup thread still has its mutex and flag
        // after the HeldResolver is gone. asked goes up before the wait, which lets a test act
        // while a lookup is known to be pending.
        return [state = state](const std::string&, uint16_t) {
            ++state->asked;
            std::unique_lock lock(state->mutex);
            // The condition also covers an answer given before the wait began, and wakeups without
            // cause.
            state->released.wait(lock, [&] { return state->release; });
            ++state->finished;
            return yasio::inet::resolve_result{0, {"127.0.0.1"}};
        };
    }

    void answer()
    {
        std::lock_guard lock(state->mutex);
        // Stays set, so lookups that come later return at once.
        state->release = true;
        state->released.notify_all();
    }

    int asked() const { return state->asked; }
    int finished() const { return state->finished; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        // Atomic because the test reads both counters without taking the mutex.
        std::atomic<int> asked = 0;
        std::atomic<int> finished = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

TEST(IoService, StopReturnsWhileAHostNameIsStillBeingResolved)
{
    LoopbackServer server;
    HeldResolver resolver;
    EventRecorder recorder;
    auto service = std::make_unique<io_service>("game.example", server.port());
    service->set_resolver(resolver.function());
    service->set_option(io_option::deferred_event, 1);
    service->start(recorder.callback());
    service->open(0);
    // Makes sure the lookup is under way, so that stop really meets a pending one.
    ASSERT_TRUE(ax::test::waitUntil([&] { return resolver.asked() == 1; }));

    std::atomic<bool> stopped = false;
    // Stopping runs on its own thread so that a stop which waits for the lookup shows up as a
    // false result below. The answer then releases it and the join can end. The test does not
    // touch service after this point.
    std::thread stopper([&] {
        service->close(0);
        service->stop();
        service.reset();
        stopped = true;
    });
    bool returned = ax::test::waitUntil([&] { return stopped.load(); });
    // The late answer reaches a service that is gone and is dropped.
    resolver.answer();
    stopper.join();
    EXPECT_TRUE(returned);
    // The lookup has to be through before the recorder is checked, or a late event could be
    // missed.
    ASSERT_TRUE(ax::test::waitUntil([&] { return resolver.finished() == 1; }));
    EXPECT_TRUE(recorder.snapshot().empty());
}

TEST(IoService, ConnectThatOutlivesTheTimeoutFails)
{
    HeldResolver resolver;
    EventRecorder recorder;
    io_service service("game.example", 80);
    service.set_resolver(resolver.function());
    service.set_option(io_option::connect_timeout, 1);
    service.set_option(io_option::deferred_event, 1);
    service.start(recorder.callback());
    service.open(0);
    // The resolver has not answered, so the time limit must cover the name lookup as well as the
    // connect itself.
    bool reported = pumpUntil(service, [&] { return recorder.has(io_event_kind::connect_response); });
    // Given before the assertions, so that no lookup thread is left waiting if one of them ends
    // the test.
    resolver.answer();
    ASSERT_TRUE(reported);
    auto events = recorder.snapshot();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, int(asio::error::timed_out));
    // The answer that comes after the timeout starts no connection.
    ASSERT_TRUE(ax::test::waitUntil([&] { return resolver.finished() == 1; }));
    service.stop();
    EXPECT_EQ(recorder.snapshot().size(), 1u);
}

TEST(IoService, ChannelTimerRunsItsLatestWaitOnceOnTheServiceThread)
{
    LoopbackServer server;
    io_service service(1);
    std::atomic<int> replaced = 0;
    std::atomic<int> cancelled = 0;
    std::atomic<int> latest = 0;
    // Starts at -1 so that a timer that did not run cannot be mistaken for one that saw 0
    // cancelled waits.
    std::atomic<int> cancelledWhenLatestRan = -1;
    std::atomic<bool> onServiceThread = false;
    const std::thread::id caller = std::this_thread::get_id();
    service.start([&](event_ptr&& event) {
        // Other events must not start the timers again, or latest could go beyond 1.
        if (event->kind() != io_event_kind::connect_response)
            return;
        // A wait that is started again is replaced; a cancelled one never runs, though it is due first.
        service.start_timer(0, std::chrono::microseconds(1000), [&] { ++replaced; });
        service.start_timer(0, std::chrono::microseconds(500), [&] { ++cancelled; });
        service.cancel_timer(0);
        // Due after 5000 microseconds, later than the waits of 1000 and 500 before it. Had one of
        // those survived, it would have been due first, so a count of 0 here means it was really
        // dropped.
        service.start_timer(0, std::chrono::microseconds(5000), [&] {
            onServiceThread = std::this_thread::get_id() != caller;
            cancelledWhenLatestRan = cancelled.load();
            ++latest;
        });
    });
    service.set_remote_endpoint(0, "127.0.0.1", server.port());
    service.open(0);
    // Held until the end of the test so that the connection stays open while the timer runs.
    tcp::socket peer = server.accept();
    ASSERT_TRUE(ax::test::waitUntil([&] { return latest == 1; }));
    // Stops the service before the final counts are read, so that no timer can change them in
    // between.
    service.stop();
    EXPECT_EQ(latest, 1);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(cancelledWhenLatestRan, 0);
    EXPECT_TRUE(onServiceThread);
}

// Works on a service that was not started. Setting channel 1 leaves channel 0 at null, and storing
// null clears the entry again.
TEST(IoService, UserDataIsKeptPerChannel)
{
    io_service service(3);
    int marker = 0;
    service.set_user_data(1, &marker);
    EXPECT_EQ(service.user_data(0), nullptr);
    EXPECT_EQ(service.user_data(1), &marker);
    service.set_user_data(1, nullptr);
    EXPECT_EQ(service.user_data(1), nullptr);
}

}
