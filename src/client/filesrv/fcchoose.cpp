// Choosing the current server, abandoning one, and the service timer: the port save
// countdown, keep-alive and silence of the current server, the search without one.
#include <algorithm>

#include "base/data/profile.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "base/time/exetime.h"
#include "client/filesrv/fcsrv_internal.h"
#include "platform/exec/exenet.h"

namespace {

uint32_t Since(uint32_t now, uint32_t then) { return uint32_t(ExeTimeDiff(now, then)); }

void SavePortLocked(uint32_t port) {
    HProfile profile = ProfileCreate();
    ProfileSetUInt(profile, u"File", u"ClientPort", port, 0);
    char16_t name[3];
    FileIdToName(1, name);
    if (!ProfileSave(profile, name)) LogPrintfA(2, "FcSrvServiceTick: could not save ClientPort %u", port);
    HandleClose(profile);
}

// The best answered server over the pools, and whether every pool has settled.
FcServer* BestLocked(uint32_t now, bool* allSettled) {
    FcServer* best = nullptr;
    *allSettled = true;
    for (const auto& pool : FcSrvState().pools) {
        uint32_t servers = 0, answered = 0, near = 0;
        FcServer* poolBest = nullptr;
        for (FcServer* s : pool) {
            ++servers;
            if (s->flags & FcServerAnswered) {
                ++answered;
                ++near;
                if (!poolBest || s->latency < poolBest->latency) poolBest = s;
            } else {
                // A server just found by a look-up carries an attempt time older than FcRetryMs,
                // so it is not near and keeps its pool unsettled until it has been tried.
                const uint32_t since = Since(now, s->lastAttempt);
                if (since > FcSettleFromMs && since < FcRetryMs) ++near;
            }
        }
        // An empty pool is settled at once (0 >= 0). Otherwise one answer settles it, or two
        // servers that have stayed quiet long enough; a pool of one needs only that one.
        const bool settled = answered >= std::min(servers, 1u) || near >= std::min(servers, 2u);
        if (!settled) *allSettled = false;
        if (poolBest && (!best || poolBest->latency < best->latency)) best = poolBest;
    }
    return best;
}

// Needs the lock and gives it up for the callback, so g.current may have changed by the time this
// returns.
void MakeCurrentLocked(FcLock& lock, FcServer* best) {
    FcSrvShared& g = FcSrvState();
    g.current = best;
    for (const auto& s : g.servers)
        if (s.get() != best) FcSrvCloseSocket(s.get());
    const uint32_t now = FcSrvNow();
    best->lastReceive = best->lastKeepAlive = now;
    // Nothing to tell a server that has not answered on a live socket.
    if (best->socket) {
        FcServerIo io(best, nullptr);
        FcProtoTellWindow(&best->proto, &io);
    }
    const uint32_t port = ExeAddrGetPort(&best->address);
    if (port != g.port) {
        g.port = port;
        // A port change during a running countdown does not restart it; the tick saves whatever
        // g.port holds when the count reaches 0.
        if (!g.portSaveCountdown) g.portSaveCountdown = FcPortSaveTicks;
    }
    // Copied under the lock, since the server may change while the client is being told.
    const FcServerInfo info = best->info;
    lock.unlock();
    FcSrvClientCalls().serverChosen(info);
    lock.lock();
}

}  // namespace

// For a server that is not current this only withdraws its answer and restarts its retry wait. For
// the current one g.current is cleared before the lock is released, so calls made from serverLost
// find no server; callers must read the shared state again afterwards.
void FcSrvAbandon(FcLock& lock, FcServer* server) {
    FcSrvShared& g = FcSrvState();
    server->lastAttempt = FcSrvNow();
    server->flags &= ~FcServerAnswered;
    if (g.current != server) return;
    g.current = nullptr;
    g.receive = FcReceive{};
    lock.unlock();
    FcSrvClientCalls().serverLost();
    lock.lock();
}

void FcSrvChoose(FcLock& lock) {
    FcSrvShared& g = FcSrvState();
    for (;;) {
        if (g.shuttingDown) return;
        const uint32_t now = FcSrvNow();
        bool allSettled = false;
        FcServer* best = BestLocked(now, &allSettled);
        if (!best || best == g.current) return;
        // A quick enough answer wins at once; a slower one waits until the pools have settled, in
        // case a better one is still to come.
        if (best->latency >= FcEarlyChoiceMs && !allSettled) return;
        if (FcServer* current = g.current) {
            // With the current server at 80 ms and the best at 30 ms, the current one stays if the
            // margin is above 50 ms.
            if (current->latency < best->latency + FcKeepMarginMs) {
                // Kept: the newcomer's connection is not needed, so one socket stays open.
                for (const auto& s : g.servers)
                    if (s.get() != current && s->socket) FcSrvCloseSocket(s.get());
                return;
            }
            // The lock is released while the loss is told: look again afterwards.
            FcSrvAbandon(lock, current);
            continue;
        }
        MakeCurrentLocked(lock, best);
        return;
    }
}

void FcSrvServiceTick() {
    FcSrvShared& g = FcSrvState();
    FcLock lock(g.lock);
    if (g.shuttingDown) return;
    if (g.portSaveCountdown && --g.portSaveCountdown == 0) SavePortLocked(g.port);
    const uint32_t now = FcSrvNow();
    if (FcServer* current = g.current) {
        // Arriving data moves lastKeepAlive too, so a connection that keeps receiving sends none.
        if (Since(now, current->lastKeepAlive) > FcKeepAliveMs) {
            TArray<uint8_t> packet;
            FcAppendBare(&packet, current->proto.ownSequence, FcPktKeepAlive);
            FcSrvSendOn(current, packet.Data(), packet.Count());
            current->lastKeepAlive = now;
        }
        const uint32_t limit = g.filesOutstanding ? FcSilenceBusyMs : FcSilenceMs;
        if (Since(now, current->lastReceive) >= limit) {
            FcSrvCloseSocket(current);
            FcSrvAbandon(lock, current);
            FcSrvChoose(lock);
        }
        return;
    }
    FcSrvLookupRound(lock, false);
    FcSrvStartConnects(lock, -1);
    // Needed even when nothing has arrived: the passing of time alone can settle the pools and let
    // a slower answered server through.
    FcSrvChoose(lock);
}

void FcSrvSetWindowMode(uint32_t mode) {
    FcSrvShared& g = FcSrvState();
    FcLock lock(g.lock);
    // The mode indexes the two windows, so only bit 0 is kept. Without a live socket the window is
    // told later, by MakeCurrentLocked.
    g.windowMode = mode & 1;
    FcServer* current = g.current;
    if (!current || !current->socket) return;
    FcServerIo io(current, nullptr);
    FcProtoTellWindow(&current->proto, &io);
}
