// Start-up and shut-down, host look-ups, connects and the socket callback, and the
// calls the file-content client makes.
#include "client/filesrv/fcsrv.h"

#include <algorithm>
#include <atomic>

#include "base/core/edassert.h"
#include "base/data/profile.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "base/time/exetime.h"
#include "base/time/rand.h"
#include "client/filesrv/fcsrv_internal.h"
#include "platform/exec/exe.h"
#include "platform/exec/exelookup.h"
#include "platform/exec/exesock.h"
#include "platform/exec/exetimer.h"
#include "platform/os/osdns.h"

namespace {

FcSrvShared g_shared;
std::atomic<bool> g_manualService{false};

// With no client set, a completed file counts as unknown, so OnFileData refuses it and the
// connection is dropped.
bool NeutralFile(FcReceivedFile*) { return false; }
const FcSrvClient kNeutral{[](const FcServerInfo&) {}, [] {}, &NeutralFile, [](uint32_t) {}};
// Never null, so callers use it without a test. Only the pointer is kept: a client's struct must
// outlive its use here.
std::atomic<const FcSrvClient*> g_client{&kNeutral};

constexpr uint32_t kNameChars = 128;

uint32_t SocketProc(ExeSocket* socket, uint32_t kind, void* record, uintptr_t* userWord);
void LookupProc(uintptr_t user, const char16_t* name, uint32_t count, const ExeNetAddr* addrs);

int32_t TimerProc(uintptr_t) {
    FcSrvServiceTick();
    return FcServicePeriodMs;
}

// The port of the settings profile; a value that is no port is ignored.
void ReadPortLocked() {
    char16_t name[3];
    FileIdToName(1, name);
    HProfile profile = ProfileCreate();
    // If the profile cannot be loaded, the port already in g_shared stays; ResetLocked does not
    // touch it either.
    if (ProfileLoad(profile, name)) {
        const uint32_t port = ProfileGetUInt(profile, u"File", u"ClientPort", FcPortPrimary, 0);
        if (port >= 1 && port <= 65535) g_shared.port = port;
        else LogPrintfA(2, "FcSrvStartup: ClientPort %u is no port; %u kept", port, g_shared.port);
    }
    HandleClose(profile);
}

// Pool order is turn order: FcSrvStartConnects takes the first server that is due, so one moved to
// the end waits behind the others. A server not yet in the pool is simply added, and one already
// there is not listed twice.
void MoveToEnd(std::vector<FcServer*>& pool, FcServer* server) {
    pool.erase(std::remove(pool.begin(), pool.end(), server), pool.end());
    pool.push_back(server);
}

FcServer* FindLocked(const ExeNetAddr& address) {
    for (const auto& s : g_shared.servers)
        if (ExeAddrEqual(&s->address, &address)) return s.get();
    return nullptr;
}

// Undoes the counts FcSrvStartConnects took. FcServerFailed makes the next attempt use the other
// port, and lastAttempt is left alone, so the retry wait runs from the start of the failed
// attempt.
void OnFailedLocked(FcLock& lock, FcServer* server) {
    server->connecting = false;
    server->connectId = 0;
    server->flags |= FcServerFailed;
    --g_shared.pendingConnects;
    // A look-up may have moved the server to another pool since the connect began, so the count
    // goes back to the pool it was taken from.
    --g_shared.poolSockets[server->countedPool];
    FcSrvStartConnects(lock, int32_t(server->pool));
    FcSrvChoose(lock);
}

// The connect is no longer pending, but the pool's socket count stays until OnClosedLocked. The
// socket is recorded even during a shut-down, so FcSrvShutdown keeps the server until the close
// has been reported.
uint32_t OnConnectedLocked(FcServer* server, ExeSocket* socket) {
    server->connecting = false;
    server->connectId = 0;
    --g_shared.pendingConnects;
    server->socket = socket;
    server->lastReceive = server->lastKeepAlive = FcSrvNow();
    server->proto.Reset();
    return g_shared.shuttingDown ? 0 : 1;
}

void OnClosedLocked(FcLock& lock, FcServer* server, ExeSocket* socket) {
    ExeSocketDestroy(socket);
    if (server->socket == socket) server->socket = nullptr;
    // A connection that closed before sending its server information counts as a failed attempt,
    // so the next one changes port.
    if (!server->heard) server->flags |= FcServerFailed;
    server->heard = false;
    // Read now, because the server must not be touched once FcSrvAbandon has released the lock.
    const uint32_t pool = server->pool;
    --g_shared.poolSockets[server->countedPool];
    server->proto.Reset();
    // Without its socket the server may be freed by a shut-down while the loss is told.
    FcSrvAbandon(lock, server);
    FcSrvStartConnects(lock, int32_t(pool));
    FcSrvChoose(lock);
}

uint32_t SocketProc(ExeSocket* socket, uint32_t kind, void* record, uintptr_t* userWord) {
    // The connect's value comes in its record; the socket's word carries it from then on.
    if (kind == ExeSockFailed || kind == ExeSockConnected) {
        *userWord = static_cast<ExeSockConnectRecord*>(record)->user;
    }
    auto* server = reinterpret_cast<FcServer*>(*userWord);
    if (!server) return 0;
    FcLock lock(g_shared.lock);
    switch (kind) {
        case ExeSockFailed:
            OnFailedLocked(lock, server);
            return 1;
        case ExeSockConnected:
            return OnConnectedLocked(server, socket);
        case ExeSockClosed:
            OnClosedLocked(lock, server, socket);
            return 1;
        case ExeSockData: {
            auto* data = static_cast<ExeSockDataRecord*>(record);
            // Data is taken only from the socket the server holds now; bytes from another one
            // would upset its sequence state.
            if (server->socket != socket) return 0;
            const uint32_t now = FcSrvNow();
            server->lastReceive = server->lastKeepAlive = now;
            // Client callbacks inside this call run with the lock released, which is why the
            // socket is compared again after a refusal.
            if (FcSrvOnData(lock, server, static_cast<const uint8_t*>(data->data), data->length, &data->consumed))
                return 1;
            // Refused: the executive shuts the socket; its close follows.
            if (server->socket == socket) {
                FcSrvAbandon(lock, server);
                FcSrvChoose(lock);
            }
            return 0;
        }
        default:
            return 1;
    }
}

// The user value is the host index that FcSrvLookupRound passed. Known addresses keep their server
// object, with its socket and timing, and only change pool or place; new ones get an object of
// their own.
void LookupProc(uintptr_t user, const char16_t*, uint32_t count, const ExeNetAddr* addrs) {
    const uint32_t host = uint32_t(user);
    FcLock lock(g_shared.lock);
    if (host >= FcHostCount) return;
    const uint32_t pool = FcHostPool[host];
    for (uint32_t i = 0; i < count; ++i) {
        FcServer* server = FindLocked(addrs[i]);
        if (!server) {
            g_shared.servers.push_back(std::make_unique<FcServer>());
            server = g_shared.servers.back().get();
            server->address = addrs[i];
            // Dated just beyond the retry wait, so FcSrvStartConnects need not hold a new server
            // back for an attempt that never happened.
            server->lastAttempt = FcSrvNow() - (FcRetryMs + 1);
        } else if (server->pool != pool) {
            auto& old = g_shared.pools[server->pool];
            old.erase(std::remove(old.begin(), old.end(), server), old.end());
        }
        server->pool = pool;
        MoveToEnd(g_shared.pools[pool], server);
    }
    // Cleared for an empty answer too, since FcSrvShutdown waits for these bits. The host then
    // stays unresolved and a later round asks again.
    g_shared.lookupsPending &= ~(1u << host);
    if (count && !g_shared.shuttingDown) {
        g_shared.hostState[host] = FcHostResolved;
        FcSrvStartConnects(lock, int32_t(pool));
    }
}

// The servers must have no socket, connect or look-up left, as their objects are freed here. The
// port, window mode and byte total are kept across a restart.
void ResetLocked() {
    g_shared.current = nullptr;
    g_shared.pendingConnects = 0;
    std::fill(std::begin(g_shared.poolSockets), std::end(g_shared.poolSockets), 0u);
    g_shared.lookupsPending = 0;
    g_shared.portSaveCountdown = 0;
    g_shared.filesOutstanding = false;
    // FcSrvLookupRound only compares the state with FcHostResolved, so the pool numbers copied
    // here stand for hosts not resolved yet.
    std::copy(std::begin(FcHostPool), std::end(FcHostPool), g_shared.hostState);
    g_shared.servers.clear();
    for (auto& pool : g_shared.pools) pool.clear();
    g_shared.receive = FcReceive{};
}

}  // namespace

FcSrvShared& FcSrvState() { return g_shared; }
uint32_t FcSrvNow() { return ExeTimeGetMs(); }
const FcSrvClient& FcSrvClientCalls() { return *g_client.load(); }

void FcSrvSetClient(const FcSrvClient* client) { g_client = client ? client : &kNeutral; }

void FcSrvSendOn(FcServer* server, const uint8_t* data, uint32_t length) {
    if (server->socket) ExeSocketSend(server->socket, data, length);
}

// Only starts the shut-down: server->socket stays set, and the pool's count stays taken, until
// OnClosedLocked handles the close.
void FcSrvCloseSocket(FcServer* server) {
    if (server->socket) ExeSocketShutdown(server->socket, 1);
}

// Asks for the hosts not resolved yet, at most once per FcLookupRoundMs unless forced. The caller
// must hold the lock, which the unused parameter stands for.
void FcSrvLookupRound(FcLock&, bool forced) {
    const uint32_t now = FcSrvNow();
    if (!forced && uint32_t(ExeTimeDiff(now, g_shared.lastLookupRound)) < FcLookupRoundMs) return;
    g_shared.lastLookupRound = now;
    uint32_t hosts[FcHostCount];
    uint32_t n = 0;
    for (uint32_t h = 0; h < FcHostCount; ++h)
        if (g_shared.hostState[h] != FcHostResolved) hosts[n++] = h;
    if (!n) return;
    LcgGen gen;
    LcgSeed(&gen, now);
    // Mixes the order with 2n random swaps, 6 for three hosts, seeded from the clock; a swap of an
    // entry with itself does no harm.
    for (uint32_t k = 0; k < 2 * n; ++k) {
        const uint32_t a = LcgNext(&gen) % n, b = LcgNext(&gen) % n;
        std::swap(hosts[a], hosts[b]);
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t host = hosts[i];
        // One look-up per host at a time: the bit stays set until LookupProc reports.
        if (g_shared.lookupsPending & (1u << host)) continue;
        g_shared.lookupsPending |= 1u << host;
        char16_t name[kNameChars];
        // Host numbers in names start at 1 while the index starts at 0.
        DnsMakeHostName(0, u"File", host + 1, 1, kNameChars, name,
                        g_shared.fullyQualified ? DnsFullyQualified : 0);
        uint32_t key = 0;
        ExeAddrLookup(&key, &LookupProc, name, g_shared.port, host);
    }
}

// Starts at most one connect per pool and call; onlyPool below 0 means every pool. Nothing is
// started while a server is current.
void FcSrvStartConnects(FcLock&, int32_t onlyPool) {
    if (g_shared.current || g_shared.shuttingDown) return;
    const uint32_t now = FcSrvNow();
    for (uint32_t p = 0; p < FcPoolCount; ++p) {
        if (onlyPool >= 0 && p != uint32_t(onlyPool)) continue;
        // The limit on pending connects covers all pools and ends the call, while a full pool is
        // merely skipped.
        if (g_shared.pendingConnects >= FcMaxPendingConnects) return;
        if (g_shared.poolSockets[p] >= FcMaxPoolSockets) continue;
        auto& pool = g_shared.pools[p];
        // One recent attempt on any server holds the whole pool back, which spaces the attempts
        // out. An abandoned server counts too, because FcSrvAbandon renews lastAttempt.
        const bool recent = std::any_of(pool.begin(), pool.end(), [now](const FcServer* s) {
            return uint32_t(ExeTimeDiff(now, s->lastAttempt)) < FcPoolPauseMs;
        });
        if (recent) continue;
        const auto it = std::find_if(pool.begin(), pool.end(), [now](const FcServer* s) {
            return !s->socket && !s->connecting && uint32_t(ExeTimeDiff(now, s->lastAttempt)) >= FcRetryMs;
        });
        if (it == pool.end()) continue;
        // Taken out of the iterator first, since MoveToEnd invalidates it.
        FcServer* server = *it;
        MoveToEnd(pool, server);
        // Also the start of the latency measurement: OnServerInfo subtracts this time, so the
        // latency includes the connect itself.
        server->lastAttempt = now;
        if (server->flags & FcServerFailed) {
            server->flags &= ~FcServerFailed;
            // 80 next after any port but 80 itself, so a saved odd port falls back to 80 first.
            const uint32_t port = ExeAddrGetPort(&server->address);
            ExeAddrSetPort(port == FcPortSecondary ? FcPortPrimary : FcPortSecondary, &server->address);
        }
        ++g_shared.pendingConnects;
        ++g_shared.poolSockets[p];
        server->countedPool = p;
        server->connecting = true;
        server->heard = false;
        // An answer from an earlier connection must not let BestLocked choose this server by its
        // old latency.
        server->flags &= ~FcServerAnswered;
        uint8_t opening[FcOpeningBytes];
        FcBuildOpening(opening);
        // Every connect is reported once, also one that fails at once.
        ExeSocketConnect(&server->connectId, &server->address, &SocketProc, reinterpret_cast<uintptr_t>(server),
                         opening, FcOpeningBytes, 0, 0);
    }
}

void FcSrvStartup(bool fullyQualified) {
    {
        FcLock lock(g_shared.lock);
        ED_ASSERT_MSG(!g_shared.timer && g_shared.servers.empty(), "FcSrvStartup twice");
        ResetLocked();
        g_shared.shuttingDown = false;
        g_shared.fullyQualified = fullyQualified;
        // The port has to be read before the look-ups start, because FcSrvLookupRound passes it
        // along with each one.
        ReadPortLocked();
        FcSrvLookupRound(lock, true);
    }
    if (!g_manualService) ExeTimerCreate(&g_shared.timer, &TimerProc, FcServicePeriodMs, 0, nullptr);
}

void FcSrvShutdown() {
    if (g_shared.timer) {
        // Done without the lock: the callback being waited for takes it in FcSrvServiceTick, so
        // holding it here could deadlock.
        ExeTimerDestroy(g_shared.timer, ExeTimerWaitCallback);
        g_shared.timer = nullptr;
    }
    {
        FcLock lock(g_shared.lock);
        // From here on FcSrvChoose and FcSrvStartConnects return at once, so closing sockets does
        // not set off new connects.
        g_shared.shuttingDown = true;
        for (const auto& s : g_shared.servers) FcSrvCloseSocket(s.get());
    }
    // Both wait for the threads whose callbacks take the server lock.
    ExeSocketAbortConnect(&SocketProc, 0);
    ExeAddrCancelLookup(&LookupProc, 0);
    for (;;) {
        {
            FcLock lock(g_shared.lock);
            auto& all = g_shared.servers;
            // Walks backwards so that an erase does not shift entries still to be visited. A
            // server with a socket or a pending connect is left for a later pass, because its
            // callbacks still hold a pointer to it.
            for (size_t i = all.size(); i-- > 0;) {
                FcServer* s = all[i].get();
                if (s->socket || s->connecting) continue;
                // The pool and g_shared.current hold bare pointers, so they must let go before the
                // owning entry is erased.
                auto& pool = g_shared.pools[s->pool];
                pool.erase(std::remove(pool.begin(), pool.end(), s), pool.end());
                if (g_shared.current == s) g_shared.current = nullptr;
                all.erase(all.begin() + std::ptrdiff_t(i));
            }
            if (!g_shared.lookupsPending && all.empty()) {
                ResetLocked();
                return;
            }
        }
        // Sleeps with the lock released, so that the close, connect and look-up callbacks can get
        // in and finish.
        ExeSleep(10);
    }
}

void FcSrvSetFilesOutstanding(bool on) {
    FcLock lock(g_shared.lock);
    // Only the change from off to on restarts the silence clock; otherwise idle time before the
    // request would count against the busy limit. Repeating true does not put the limit off.
    if (on && !g_shared.filesOutstanding && g_shared.current)
        g_shared.current->lastReceive = g_shared.current->lastKeepAlive = FcSrvNow();
    g_shared.filesOutstanding = on;
}

void FcSrvAbandonCurrent() {
    FcLock lock(g_shared.lock);
    FcServer* current = g_shared.current;
    if (!current) return;
    FcSrvCloseSocket(current);
    FcSrvAbandon(lock, current);
    FcSrvChoose(lock);
}

// False means there is no current server with a socket and nothing was sent; true means only that
// the packet was handed to the socket. Pending acknowledgements go out in the same send, ahead of
// the request.
bool FcSrvSendRequest(const FcRequestPair* pairs, uint32_t count) {
    ED_ASSERT(pairs && count >= 1 && count <= FcMaxRequestPairs);
    FcLock lock(g_shared.lock);
    FcServer* current = g_shared.current;
    if (!current || !current->socket) return false;
    TArray<uint8_t> packet;
    FcProtoBuildRequest(&current->proto, FcSrvNow(), pairs, count, &packet);
    FcSrvSendOn(current, packet.Data(), packet.Count());
    return true;
}

bool FcSrvSendCancel() {
    FcLock lock(g_shared.lock);
    FcServer* current = g_shared.current;
    if (!current || !current->socket) return false;
    TArray<uint8_t> packet;
    // Uses the present sequence byte without advancing it. The server's answer reaches the client
    // through cancelAnswer.
    FcAppendBare(&packet, current->proto.ownSequence, FcPktCancel);
    FcSrvSendOn(current, packet.Data(), packet.Count());
    return true;
}

// The furthest stage reached wins: a current server, then known servers, then look-ups still
// running.
uint32_t FcSrvGetState() {
    FcLock lock(g_shared.lock);
    if (g_shared.current) return FcSrvCurrent;
    if (!g_shared.servers.empty()) return FcSrvServersKnown;
    return g_shared.lookupsPending ? FcSrvLookingUp : FcSrvNoServer;
}

uint32_t FcGetClientPort() {
    FcLock lock(g_shared.lock);
    return g_shared.port;
}

// Both file figures count transmitted bytes, not the file's final size, and are 0 between files;
// the total runs on across files and servers.
FcSrvProgress FcSrvGetProgress() {
    FcLock lock(g_shared.lock);
    const FcReceive& r = g_shared.receive;
    return {r.active ? r.data.Count() : 0, r.active ? r.transmitted : 0, g_shared.totalBytes};
}

// With a current server the name and wait stay zero. Otherwise the server that is due soonest is
// named, the earlier one on a tie.
FcSrvWaiting FcSrvGetWaiting() {
    FcLock lock(g_shared.lock);
    FcSrvWaiting out{};
    out.current = g_shared.current != nullptr;
    if (out.current) return out;
    const uint32_t now = FcSrvNow();
    const FcServer* soonest = nullptr;
    uint32_t soonestMs = 0;
    for (const std::unique_ptr<FcServer>& s : g_shared.servers) {
        uint32_t wait = 0;
        if (!s->socket && !s->connecting) {
            const uint32_t since = uint32_t(ExeTimeDiff(now, s->lastAttempt));
            // If the retry wait were 10000 ms and the last attempt 4000 ms ago, 6000 would remain.
            // A server that is connecting or connected keeps a wait of 0.
            wait = since < FcRetryMs ? FcRetryMs - since : 0;
        }
        if (!soonest || wait < soonestMs) soonest = s.get(), soonestMs = wait;
    }
    if (soonest) {
        ExeAddrToString(&soonest->address, out.name, 32, ExeAddrStylePort);
        out.retryMs = soonestMs;
    }
    return out;
}

// Read only by FcSrvStartup, so it has to be set before that call; without the timer the caller
// must run FcSrvServiceTick itself.
void FcSrvUseManualServiceForTest(bool manual) { g_manualService = manual; }

void FcSrvSetPortForTest(uint32_t port) {
    FcLock lock(g_shared.lock);
    g_shared.port = port;
}

// Restores the values ResetLocked leaves alone; servers, sockets and a running port countdown are
// not touched.
void FcSrvResetForTest() {
    FcLock lock(g_shared.lock);
    g_shared.port = FcPortPrimary;
    g_shared.totalBytes = 0;
    g_shared.windowMode = 0;
}
