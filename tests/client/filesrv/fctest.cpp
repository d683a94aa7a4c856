/*
 * Runs the file-server client against in-process peer sessions, on a clock that moves only when a
 * test advances it. The fake operations record each connect, and the test then decides when it
 * completes and when the peer's output reaches the client. Sends go straight into the session, but
 * its answers wait for Deliver, and closes wait in a queue for Pump. What the client reports is
 * collected in g_told. Look-ups still run on a real thread, so tests wait for them in real time
 * and read the shared state under its lock.
 */
#include "client/filesrv/fctest.h"

#include <chrono>
#include <thread>

#include "base/time/exetime.h"
#include "base/time/exetime_internal.h"
#include "platform/os/osdns.h"

namespace fctest {

namespace {

// Atomic because the look-up thread can run while a test moves the clock.
std::atomic<uint32_t> g_raw{5000};
uint32_t Raw() { return g_raw; }

FakeSock* Of(ExeSocket* socket) { return reinterpret_cast<FakeSock*>(socket); }

const FcSrvClient kRecorder{
    [](const FcServerInfo& info) { g_told.chosen.push_back(info); },
    [] { ++g_told.lost; },
    [](FcReceivedFile* file) {
        // The file is moved out before the verdict is returned, so refused files are recorded as
        // well.
        g_told.files.push_back(std::move(*file));
        return g_told.known;
    },
    [](uint32_t id) { g_told.cancels.push_back(id); },
};

}  // namespace

FakeNet::FakeNet() {
    current_ = this;
    // Starts from the table in force, so operations not replaced here keep working.
    ExeOpTable ops = ExeCurrentOps();
    ops.socketConnect = &Connect;
    ops.socketAbortConnect = &Abort;
    ops.socketSend = &Send;
    ops.socketShutdown = &Shutdown;
    ops.socketDestroy = &Destroy;
    ops.sleep = &Sleep;
    previous_ = ExeInstallOps(ops);
}

FakeNet::~FakeNet() {
    // The operations go back first, because the fakes dereference current_.
    ExeInstallOps(previous_);
    current_ = nullptr;
}

// Records the connect and leaves it pending until Complete or Abort. The first bytes are copied,
// since the session gets them only once the connect succeeds.
uint32_t FakeNet::Connect(uint32_t* outId, const ExeNetAddr* addr, ExeSocketNotifyProc proc, uintptr_t user,
                          const void* first, uint32_t firstLength, uint32_t, uint32_t) {
    auto sock = std::make_unique<FakeSock>();
    sock->id = current_->nextId_++;
    sock->addr = *addr;
    sock->proc = proc;
    sock->user = user;
    const auto* b = static_cast<const uint8_t*>(first);
    sock->first.assign(b, b + firstLength);
    *outId = sock->id;
    current_->socks.push_back(std::move(sock));
    return 0;
}

void FakeNet::Abort(ExeSocketNotifyProc proc, uint32_t id) {
    for (auto& s : current_->socks) {
        // An id of 0 matches each pending connect made with this procedure.
        if (s->state != FakeSock::Pending || s->proc != proc || (id && s->id != id)) continue;
        s->state = FakeSock::Failed;
        ExeSockConnectRecord record{};
        record.user = s->user;
        s->proc(nullptr, ExeSockFailed, &record, &s->word);
    }
}

uint32_t FakeNet::Send(ExeSocket* socket, const void* data, uint32_t length) {
    FakeSock* s = Of(socket);
    if (s->state != FakeSock::Open || s->shut) return 0;
    // One entry per call, so tests can tell whether packets were sent together.
    s->sends.push_back(length);
    s->session->Receive(static_cast<const uint8_t*>(data), length);
    return 1;
}

// Queues the close instead of reporting it, so the client is not called back from inside its own
// call. A second shutdown of the same socket is ignored.
void FakeNet::Shutdown(ExeSocket* socket, uint32_t) {
    FakeSock* s = Of(socket);
    if (s->shut) return;
    s->shut = true;
    current_->closing_.push_back(s);
}

void FakeNet::Destroy(ExeSocket* socket) {
    FakeSock* s = Of(socket);
    // Pump alone sets Closed, so this catches a socket destroyed ahead of its close notice. The
    // FakeSock itself stays in the list for tests to inspect.
    EXPECT_EQ(s->state, FakeSock::Closed) << "destroyed before its close";
    s->destroyed = true;
}

// Code that sleeps while waiting for a close gets it delivered here; the fake clock does not move.
void FakeNet::Sleep(uint32_t) { current_->Pump(); }

std::vector<FakeSock*> FakeNet::Pending(uint32_t last) {
    std::vector<FakeSock*> out;
    for (auto& s : socks)
        if (s->state == FakeSock::Pending && (!last || s->Host() == last)) out.push_back(s.get());
    return out;
}

FakeSock* FakeNet::Last(uint32_t last) {
    // Searches from the end, so a reconnect hides earlier sockets to the same host.
    for (size_t i = socks.size(); i-- > 0;)
        if (socks[i]->Host() == last) return socks[i].get();
    return nullptr;
}

void FakeNet::Complete(FakeSock* s) {
    ASSERT_EQ(s->state, FakeSock::Pending);
    ExeSockConnectRecord record{};
    record.user = s->user;
    // The outcome depends on the servers registered now, not on those at the time of the connect.
    const auto server = servers_.find({s->Host(), s->Port()});
    if (server == servers_.end()) {
        s->state = FakeSock::Failed;
        s->proc(nullptr, ExeSockFailed, &record, &s->word);
        return;
    }
    s->state = FakeSock::Open;
    s->session = std::make_unique<FilePeerSession>(server->second);
    record.peer = s->addr;
    // A zero result means the client no longer wants the socket. It is shut, and its first bytes
    // never reach the session.
    if (!s->proc(s->Handle(), ExeSockConnected, &record, &s->word)) {
        Shutdown(s->Handle(), 1);
        return;
    }
    s->session->Receive(s->first.data(), s->first.size());
}

void FakeNet::Deliver(FakeSock* s) {
    if (s->state != FakeSock::Open || s->shut) return;
    const FileBytes out = s->session->TakeOutput();
    s->held.insert(s->held.end(), out.begin(), out.end());
    // As the socket layer: at most its buffer's worth at a time, what stays is offered again.
    while (!s->held.empty()) {
        const uint32_t n = uint32_t(std::min<size_t>(s->held.size(), ExeSockReceiveBytes));
        ExeSockDataRecord record{0, 0, s->held.data(), n, 0};
        const uint32_t result = s->proc(s->Handle(), ExeSockData, &record, &s->word);
        const uint32_t consumed = std::min(record.consumed, n);
        // Consumed bytes are removed before the result is looked at, so the rest stays in order
        // for the next offer.
        s->held.erase(s->held.begin(), s->held.begin() + consumed);
        if (!result) {
            Shutdown(s->Handle(), 1);
            return;
        }
        // Nothing consumed means the packet is still incomplete. The bytes wait for a later
        // Deliver; looping on would offer the same data forever.
        if (!consumed) {
            EXPECT_LT(n, ExeSockReceiveBytes) << "a full buffer that is never consumed closes the connection";
            return;
        }
    }
}

void FakeNet::Pump() {
    while (!closing_.empty()) {
        FakeSock* s = closing_.front();
        // Taken off the queue before the callback, which may itself queue further closes; the loop
        // then handles those too.
        closing_.erase(closing_.begin());
        if (s->state != FakeSock::Open) continue;
        s->state = FakeSock::Closed;
        s->proc(s->Handle(), ExeSockClosed, nullptr, &s->word);
    }
}

size_t FakeNet::OpenCount() const {
    size_t n = 0;
    // A socket that is shut but not yet pumped no longer counts.
    for (const auto& s : socks) n += s->state == FakeSock::Open && !s->shut;
    return n;
}

void FcSrvTest::SetUp() {
    g_told = Told{};
    ExeTimeSetRawSourceForTest(&Raw);
    DnsSetNetwork("velmora", "test");
    FcSrvSetClient(&kRecorder);
    FcSrvUseManualServiceForTest(true);
    FcSrvResetForTest();
}

void FcSrvTest::TearDown() {
    FilePeerResolveReset();
    // A look-up still running after the shut-down forgot it would write its name into
    // the next test's list: every one this test started answers first.
    if (started_) WaitLookups();
    // net_ outlives TearDown, so the shut-down still runs on the fake operations, and the client
    // is detached only afterwards.
    if (started_) FcSrvShutdown();
    FcSrvSetClient(nullptr);
    FcSrvUseManualServiceForTest(false);
    FcSrvResetForTest();
    ExeTimeSetRawSourceForTest(nullptr);
}

// Maps host numbers to loopback addresses given by their last byte. Tests that hold a look-up pass
// false, or the wait would run into its time limit.
void FcSrvTest::Start(const std::map<uint32_t, std::vector<uint32_t>>& hosts, bool waitLookups) {
    std::map<uint32_t, std::vector<uint32_t>> addresses;
    for (const auto& [host, ends] : hosts)
        for (uint32_t end : ends) addresses[host].push_back(Loop(end));
    FilePeerResolve(addresses);
    FcSrvStartup(false);
    started_ = true;
    if (waitLookups) WaitLookups();
}

void FcSrvTest::WaitPending(size_t connects) {
    // Connects start on the look-up thread. The bound is generous: only a failing test
    // waits it out.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        {
            // The lock is released before the sleep, so the look-up thread can get on.
            std::lock_guard hold(FcSrvState().lock);
            if (FcSrvState().pendingConnects >= connects) return;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "connects did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void FcSrvTest::WaitLookups() {
    // The look-ups run on the executive's look-up thread; the clock stands meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        {
            std::lock_guard hold(FcSrvState().lock);
            if (!FcSrvState().lookupsPending) return;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "look-ups did not end";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void FcSrvTest::Advance(uint32_t ms) { g_raw += ms; }

void FcSrvTest::Tick(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        Advance(FcServicePeriodMs);
        FcSrvServiceTick();
        // Closes caused by this tick are delivered within it. At 300 ms a tick, Tick(100) covers
        // 30 s.
        net_.Pump();
    }
}

uint32_t FcSrvTest::Now() { return ExeTimeGetMs(); }

FcServer* FcSrvTest::Current() {
    std::lock_guard hold(FcSrvState().lock);
    return FcSrvState().current;
}

uint32_t FcSrvTest::CurrentHost() {
    FcServer* s = Current();
    return s ? s->address.address >> 24 : 0;
}

// The time adds to what has already passed: answers after 180 and then 30 ms arrive 180 and 210 ms
// after a common start. The final Pump closes the sockets the choice has shut.
void FcSrvTest::Answer(FakeSock* sock, uint32_t ms) {
    Advance(ms);
    sock->session->SendServerInfo();
    net_.Deliver(sock);
    net_.Pump();
}

}  // namespace fctest
