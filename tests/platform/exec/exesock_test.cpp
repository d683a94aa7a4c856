// Client sockets against a loopback peer: failed and aborted connects, the first data,
// order of bytes both ways, the receive buffer and its consumption, sends that back up,
// sent notifications, and the close given exactly once.
#include "platform/exec/exesock.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/exec/sock_test_util.h"
#include "support/fatal.h"

namespace {

// An upper limit for a wait that fails, not a delay: the waits return as soon as their condition
// holds.
constexpr int kWaitMs = 5000;

// The owner of one connection: records every notification and answers as told.
struct Owner {
    // The procedure fills the fields below under this lock on the socket thread, while the test
    // waits on them from its own. The answers further down are set by a test before it connects.
    std::mutex lock;
    std::condition_variable cv;
    std::vector<uint32_t> kinds;
    Bytes consumed;                // bytes the procedure took, in order
    std::vector<uint32_t> lengths;  // of each data notification
    std::vector<ExeSockDataRecord> sent;
    ExeSocket* socket = nullptr;
    bool failedWithNull = false;
    ExeSockConnectRecord connect{};
    std::string thread;

    // Returned from the connected notification; 0 refuses the connection, which then closes.
    uint32_t answerConnected = 1;
    // Returned from each data notification; 0 closes the socket and ends the deliveries.
    uint32_t answerData = 1;
    enum class Consume { All, None, AllButThree } consume = Consume::All;
    Bytes sendOnConnect;  // sent from inside the connected notification

    size_t Count(uint32_t kind) {
        std::lock_guard guard(lock);
        return size_t(std::count(kinds.begin(), kinds.end(), kind));
    }
    // Looks at everything recorded so far, so a notification that came before the call satisfies
    // it at once.
    bool WaitKind(uint32_t kind) {
        std::unique_lock guard(lock);
        return cv.wait_for(guard, std::chrono::milliseconds(kWaitMs),
                           [&] { return std::count(kinds.begin(), kinds.end(), kind) > 0; });
    }
    bool WaitConsumed(size_t n) {
        std::unique_lock guard(lock);
        return cv.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return consumed.size() >= n; });
    }
    std::vector<uint32_t> Kinds() {
        std::lock_guard guard(lock);
        return kinds;
    }
};

// Runs on the socket thread for every test's socket. It finds the owner, records what came under
// the owner's lock, and returns the answer the test has set.
uint32_t OwnerProc(ExeSocket* socket, uint32_t kind, void* record, uintptr_t* userWord) {
    auto* connect = static_cast<ExeSockConnectRecord*>(record);
    // Failed and connected notifications carry the owner in the connect record. The later kinds
    // bring other records, so the owner comes from the user word that the connected case stored.
    // This rests on both connect kinds being no greater than ExeSockConnected.
    Owner* owner = kind <= ExeSockConnected ? reinterpret_cast<Owner*>(connect->user) : reinterpret_cast<Owner*>(*userWord);
    uint32_t result = 1;
    // Runs before the owner's lock is taken, so the mutex is not held across the call, and before
    // the kind is recorded. A test that has waited for the connected notification thus knows these
    // bytes were handed over ahead of its own sends.
    if (kind == ExeSockConnected && !owner->sendOnConnect.empty())
        ExeSocketSend(socket, owner->sendOnConnect.data(), uint32_t(owner->sendOnConnect.size()));
    std::lock_guard guard(owner->lock);
    switch (kind) {
        case ExeSockFailed:
            owner->failedWithNull = socket == nullptr;
            owner->connect = *connect;
            break;
        case ExeSockConnected: {
            *userWord = reinterpret_cast<uintptr_t>(owner);
            owner->socket = socket;
            owner->connect = *connect;
            char name[16] = {};
            // Linux limits a thread name to 15 characters and a terminator, so 16 bytes take it
            // whole.
            pthread_getname_np(pthread_self(), name, sizeof name);
            owner->thread = name;
            result = owner->answerConnected;
            break;
        }
        case ExeSockData: {
            auto* data = static_cast<ExeSockDataRecord*>(record);
            owner->lengths.push_back(data->length);
            uint32_t take = data->length;
            if (owner->consume == Owner::Consume::None) take = 0;
            // Leaves the last three bytes: 10 offered means 7 taken. With three or fewer, nothing
            // is taken, since the unsigned subtraction would wrap.
            if (owner->consume == Owner::Consume::AllButThree) take = data->length > 3 ? data->length - 3 : 0;
            const auto* bytes = static_cast<const uint8_t*>(data->data);
            owner->consumed.insert(owner->consumed.end(), bytes, bytes + take);
            // Tells the socket how many bytes were taken from the front; the rest are offered
            // again with the next data.
            data->consumed = take;
            result = owner->answerData;
            break;
        }
        case ExeSockSent:
            // The record is copied, but its data pointer still names the sender's buffer, which a
            // test can compare with what it passed.
            owner->sent.push_back(*static_cast<ExeSockDataRecord*>(record));
            break;
        default:
            break;
    }
    // Recorded last and under the same lock, so a waiter that sees the kind also sees the fields
    // stored for it.
    owner->kinds.push_back(kind);
    owner->cv.notify_all();
    return result;
}

// The bytes depend on position and seed, so lost, doubled or swapped pieces show up in a
// comparison. With seed 0 they begin 0, 16, 32, 49, as 131 >> 3 is 16 and 393 >> 3 is 49.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t((i * 131 + seed) >> 3);
    return bytes;
}

// Starts a connection and returns its id, with the outcome left to the notifications: the
// immediate result may be any of three values, since a loopback connect can be settled early or
// late.
uint32_t Connect(Owner* owner, const ExeNetAddr& addr, const Bytes& first = {}, uint32_t buffers = 65535) {
    uint32_t id = 0;
    const uint32_t result = ExeSocketConnect(&id, &addr, &OwnerProc, reinterpret_cast<uintptr_t>(owner),
                                             first.empty() ? nullptr : first.data(), uint32_t(first.size()),
                                             buffers, buffers);
    EXPECT_TRUE(result == 0 || result == 10035 || result == 10061) << result;
    // An id of 0 would be ambiguous, because the abort takes 0 to mean all of a procedure's
    // pending connections.
    EXPECT_NE(id, 0u);
    return id;
}

// Every command queued so far has run on the socket thread once this returns.
void Barrier() { ExeSocketAbortConnect(&OwnerProc, 0); }

// Closes a connected socket and gives it back.
void CloseAndDestroy(Owner* owner) {
    ExeSocketShutdown(owner->socket, 1);
    // Destroying a socket before its closed notification is fatal, so the wait has to come first.
    // A failed ASSERT leaves this helper alone: the destroy is skipped and the calling test goes
    // on.
    ASSERT_TRUE(owner->WaitKind(ExeSockClosed));
    ExeSocketDestroy(owner->socket);
}

TEST(SockConnect, ClosedPortFailsAndTheIdDies) {
    Owner owner;
    const uint32_t id = Connect(&owner, LoopbackAddr(ClosedLoopbackPort()), {'Z', 'q'});
    ASSERT_TRUE(owner.WaitKind(ExeSockFailed));
    EXPECT_TRUE(owner.failedWithNull);
    EXPECT_EQ(owner.connect.user, reinterpret_cast<uintptr_t>(&owner));
    // The record carries the first byte of the data given to the connect, even though nothing was
    // sent.
    EXPECT_EQ(owner.connect.firstByte, uint32_t('Z'));
    const ExeNetAddr zero{};
    // A failed connection reports an all-zero peer, not the address that was tried.
    EXPECT_TRUE(ExeAddrEqual(&owner.connect.peer, &zero));
    // The id names nothing any more: neither form of the abort reaches it.
    ExeSocketAbortConnect(&OwnerProc, id);
    Barrier();
    // Still a single failure after an abort by id and, through the barrier, one by procedure.
    EXPECT_EQ(owner.Kinds(), std::vector<uint32_t>{ExeSockFailed});
}

TEST(SockConnect, AbortFailsAPendingConnectionAtOnce) {
    // A listener whose queue of one is full drops further connection requests, so the
    // next connect stays pending.
    LoopbackPeer full(LoopbackPeer::Mode::Keep, 0);
    const int filler = socket(AF_INET, SOCK_STREAM, 0);
    const ExeNetAddr addr = full.Addr();
    // This plain connection takes the one place in the queue. The first 16 bytes of the record
    // have the layout of an IPv4 socket address, hence the cast and the length.
    ASSERT_EQ(connect(filler, reinterpret_cast<const sockaddr*>(&addr), 16), 0);

    Owner first, second;
    const uint32_t id = Connect(&first, addr);
    Connect(&second, addr);
    ExeSocketAbortConnect(&OwnerProc, id);
    // Checked without a wait: the failure has been delivered by the time the abort returns.
    EXPECT_EQ(first.Kinds(), std::vector<uint32_t>{ExeSockFailed});
    EXPECT_TRUE(first.failedWithNull);
    // The abort named one id, so the other pending connection of the same procedure is untouched.
    EXPECT_TRUE(second.Kinds().empty());
    // An id of 0 reaches whatever this procedure still has pending, which is now the second
    // connection.
    ExeSocketAbortConnect(&OwnerProc, 0);
    EXPECT_EQ(second.Kinds(), std::vector<uint32_t>{ExeSockFailed});
    close(filler);

    // A connected socket is not touched by an abort.
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Owner third;
    const uint32_t live = Connect(&third, peer.Addr());
    ASSERT_TRUE(third.WaitKind(ExeSockConnected));
    ExeSocketAbortConnect(&OwnerProc, live);
    ExeSocketAbortConnect(&OwnerProc, 0);
    EXPECT_EQ(third.Kinds(), std::vector<uint32_t>{ExeSockConnected});
    CloseAndDestroy(&third);
}

TEST(SockEcho, BytesArriveInOrderAfterTheFirstData) {
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Owner owner;
    const Bytes first = {'h', 'e', 'l', 'l', 'o'};
    // Has to be set before connecting, since the procedure reads it on the socket thread.
    owner.sendOnConnect = {'!', '?'};
    Connect(&owner, peer.Addr(), first);
    ASSERT_TRUE(owner.WaitKind(ExeSockConnected));
    EXPECT_EQ(owner.thread, "W9xSock");
    EXPECT_EQ(owner.connect.firstByte, uint32_t('h'));
    const ExeNetAddr expected = peer.Addr();
    EXPECT_TRUE(ExeAddrEqual(&owner.connect.peer, &expected));
    EXPECT_EQ(ExeSocketSetDelay(owner.socket, 0), 0u);

    Bytes all = first;
    // The expected order is the first data, then the bytes sent inside the notification, then the
    // chunks below.
    all.insert(all.end(), owner.sendOnConnect.begin(), owner.sendOnConnect.end());
    for (uint32_t i = 0; i < 20; ++i) {
        // Chunk sizes run from 1 to 18944 bytes (1 + 19 * 997), each with its own seed, so both
        // tiny and large sends have to keep their order.
        const Bytes chunk = Pattern(1 + i * 997, i);
        EXPECT_EQ(ExeSocketSend(owner.socket, chunk.data(), uint32_t(chunk.size())), 1u);
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    ASSERT_TRUE(owner.WaitConsumed(all.size()));
    EXPECT_EQ(owner.consumed, all);
    // The peer's own record is checked as well, which tells a fault in sending from one in
    // receiving.
    EXPECT_EQ(peer.Received(), all);
    for (uint32_t length : owner.lengths) EXPECT_LE(length, ExeSockReceiveBytes);
    CloseAndDestroy(&owner);
}

TEST(SockReceive, NeverConsumingClosesOnceTheBufferIsFull) {
    LoopbackPeer peer(LoopbackPeer::Mode::Keep);
    peer.Send(Pattern(8000, 3));
    Owner owner;
    owner.consume = Owner::Consume::None;
    Connect(&owner, peer.Addr());
    // Nothing is taken, so each notification offers the kept bytes plus the new ones until the
    // buffer has no room left; the socket then closes by itself.
    ASSERT_TRUE(owner.WaitKind(ExeSockClosed));
    Barrier();
    const std::vector<uint32_t> kinds = owner.Kinds();
    EXPECT_EQ(kinds.front(), ExeSockConnected);
    EXPECT_EQ(kinds.back(), ExeSockClosed);
    EXPECT_EQ(owner.Count(ExeSockClosed), 1u);
    ASSERT_FALSE(owner.lengths.empty());
    EXPECT_EQ(owner.lengths.back(), ExeSockReceiveBytes);
    // With nothing consumed the offered length can grow or stay the same, but never shrink.
    EXPECT_TRUE(std::is_sorted(owner.lengths.begin(), owner.lengths.end()));
    EXPECT_EQ(ExeSocketSend(owner.socket, "x", 1), 0u);  // closed
    ExeSocketDestroy(owner.socket);
}

TEST(SockReceive, UnconsumedBytesStayInFront) {
    LoopbackPeer peer(LoopbackPeer::Mode::Keep);
    const Bytes pattern = Pattern(50000, 9);
    peer.Send(pattern);
    Owner owner;
    owner.consume = Owner::Consume::AllButThree;
    Connect(&owner, peer.Addr());
    // Each notification holds back its last three bytes and offers them again, so whatever the
    // split, 49997 of the 50000 bytes end up taken.
    ASSERT_TRUE(owner.WaitConsumed(pattern.size() - 3));
    EXPECT_EQ(owner.consumed, Bytes(pattern.begin(), pattern.end() - 3));
    // The three kept bytes come again, in front of the next ones.
    peer.Send({0xEE});
    // The new byte makes four on offer and one is taken: the oldest kept byte, at index 49997, and
    // not the 0xEE just sent.
    ASSERT_TRUE(owner.WaitConsumed(pattern.size() - 2));
    EXPECT_EQ(owner.consumed.back(), pattern[pattern.size() - 3]);
    EXPECT_EQ(owner.lengths.back(), 4u);
    CloseAndDestroy(&owner);
}

// One way for a connection to end; the name becomes the test's suffix.
struct CloseCase {
    const char* name;
    int how;  // 0 shutdown with post, 1 refused in the connected notification, 2 peer hangs up,
              // 3 refused in a data notification while more data comes
};

class SockClose : public testing::TestWithParam<CloseCase> {};

TEST_P(SockClose, ClosedIsGivenExactlyOnce) {
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Owner owner;
    // The answers are set before connecting, because the notifications may come at any moment
    // after it.
    if (GetParam().how == 1) owner.answerConnected = 0;
    if (GetParam().how == 3) {
        owner.answerData = 0;
        peer.Send(Pattern(100000, 1));  // on its way as soon as the peer accepts
    }
    Connect(&owner, peer.Addr(), {'a'});
    ASSERT_TRUE(owner.WaitKind(ExeSockConnected));
    if (GetParam().how == 0) ExeSocketShutdown(owner.socket, 1);
    if (GetParam().how == 2) peer.Hangup();
    ASSERT_TRUE(owner.WaitKind(ExeSockClosed));
    // Lets the commands queued so far run, so that a second close among them would be counted.
    Barrier();
    EXPECT_EQ(owner.Count(ExeSockClosed), 1u);
    EXPECT_EQ(owner.Kinds().back(), ExeSockClosed);
    if (GetParam().how == 1) {
        // Refusing the connection leads straight to the close, with no data notification between,
        // although first data was given to an echoing peer.
        EXPECT_EQ(owner.Kinds(), (std::vector<uint32_t>{ExeSockConnected, ExeSockClosed}));
    }
    if (GetParam().how == 3) {
        // Refusing data ends the deliveries at once, whatever is still on its way.
        EXPECT_EQ(owner.Kinds(), (std::vector<uint32_t>{ExeSockConnected, ExeSockData, ExeSockClosed}));
    }
    // A closed socket may still be named until it is destroyed; sending on it returns 0.
    EXPECT_EQ(ExeSocketSend(owner.socket, "x", 1), 0u);
    ExeSocketDestroy(owner.socket);
}

INSTANTIATE_TEST_SUITE_P(Ways, SockClose,
                         testing::Values(CloseCase{"ShutdownWithPost", 0}, CloseCase{"RefusedWhenConnected", 1},
                                         CloseCase{"PeerHangsUp", 2}, CloseCase{"DataRefused", 3}),
                         [](const testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

TEST(SockSend, BackedUpBytesAreKeptAndSentInOrder) {
    // The peer does not read until it is resumed, so the bytes have nowhere to go and pile up on
    // the sending side.
    LoopbackPeer peer(LoopbackPeer::Mode::Keep, 4, /*readPaused=*/true);
    Owner owner;
    Connect(&owner, peer.Addr(), {}, 16384);
    ASSERT_TRUE(owner.WaitKind(ExeSockConnected));
    Bytes all;
    for (uint32_t i = 0; i < 24; ++i) {
        // The 24 chunks make 1572864 bytes, 96 times the 16384 asked for as buffer size. Each
        // chunk's memory is gone after its round, so bytes still waiting must be held by the
        // socket itself.
        const Bytes chunk = Pattern(65536, i);
        ASSERT_EQ(ExeSocketSend(owner.socket, chunk.data(), uint32_t(chunk.size())), 1u);
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    peer.Resume();
    ASSERT_TRUE(peer.WaitReceived(all.size(), 20000));
    // A plain truth check keeps a failure from printing both large buffers.
    EXPECT_TRUE(peer.Received() == all);
    CloseAndDestroy(&owner);
}

TEST(SockSend, SentNotificationsFollowInOrder) {
    LoopbackPeer peer(LoopbackPeer::Mode::Keep);
    Owner owner;
    Connect(&owner, peer.Addr());
    ASSERT_TRUE(owner.WaitKind(ExeSockConnected));
    // Static, so the arrays outlive the notifications; the pointer that comes back is compared
    // with the one passed in.
    static const char kOne[] = "one", kTwo[] = "two!";
    EXPECT_EQ(ExeSocketSendNotify(owner.socket, kOne, 3, 71), 1u);
    EXPECT_EQ(ExeSocketSendNotify(owner.socket, kTwo, 4, 72), 1u);
    ASSERT_TRUE(peer.WaitReceived(7));
    // The peer can have the bytes before the notifications are recorded, so the socket thread is
    // let through its queue before they are read.
    Barrier();
    ASSERT_EQ(owner.sent.size(), 2u);
    EXPECT_EQ(owner.sent[0].user, 71u);
    EXPECT_EQ(owner.sent[0].data, kOne);
    EXPECT_EQ(owner.sent[0].length, 3u);
    EXPECT_EQ(owner.sent[1].user, 72u);
    EXPECT_EQ(owner.sent[1].length, 4u);
    EXPECT_EQ(peer.Received(), (Bytes{'o', 'n', 'e', 't', 'w', 'o', '!'}));
    CloseAndDestroy(&owner);
}

TEST(SockDestroy, ConnectedSocketIsFatalUntilClosed) {
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Owner owner;
    Connect(&owner, peer.Addr());
    ASSERT_TRUE(owner.WaitKind(ExeSockConnected));
    // The fatal call must leave the socket intact, as the ordinary close below still has to work
    // on it.
    EXPECT_FATAL(ExeSocketDestroy(owner.socket), "Socket destroyed before its close");
    CloseAndDestroy(&owner);
}

}  // namespace
