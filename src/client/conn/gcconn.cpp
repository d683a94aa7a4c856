// Connection objects, the authentication address list and its lookup, connects with
// retries, and the socket and lookup callbacks that post events 4 to 9.
#include "client/conn/gcconn.h"

#include <atomic>
#include <unordered_map>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/mem.h"
#include "base/time/rand.h"
#include "client/conn/gcconn_internal.h"
#include "client/param/param.h"
#include "client/conn/gcevent.h"
#include "platform/event/evt.h"
#include "platform/exec/exe.h"
#include "platform/exec/exelookup.h"
#include "platform/exec/exesock.h"
#include "platform/os/osdns.h"
#include "text/rules/cryptrand.h"

// One connection from its first connect through its retries to the close. It is counted by
// reference: one belongs to the executive, a second to the posted connected event, and the object
// goes when both are dropped. The fields are guarded by the connection lock.
struct GcConnObj {
    uint32_t refs = 1;  // the executive's, until the connect fails or the socket closes
    uint32_t id = 0;
    uint32_t kind = 0;
    uint32_t selector = 0;
    // Connects still allowed after a failure: a start value of 2 gives up to three connects in
    // all.
    uint32_t retries = 0;
    uint32_t pendingId = 0;  // the executive's id of a connect under way
    ExeSocket* socket = nullptr;
    bool closing = false;     // closed on purpose: no retry, no failure event
    bool announced = false;   // event 5 was posted
    bool dispatchRef = false; // event 5's reference not yet released
    bool adopted = false;     // the dispatcher holds event 5's reference
    ExeNetAddr address{};
    // An own copy, so that a retry can send the same bytes after the caller's buffer is gone.
    std::vector<uint8_t> opening;
};

namespace {

constexpr uint32_t kNameChars = 128;
constexpr uint32_t kListGrowth = 10;

struct State {
    uint32_t port = GcDefaultPort;
    LcgGen gen{};
    std::vector<ExeNetAddr> list;
    ExeNetAddr remembered{};
    bool rememberedLoaded = false;
    GcConnObj* attempt = nullptr;
    uint32_t selector = GcSelectorKeep;
    uint32_t lookups = 0;  // bit per selector whose lookup runs
    // While set, the list comes from GcSetAuthServerOverride, and neither a lookup nor a change of
    // selector replaces it.
    bool override = false;
    uint32_t nextId = 1;
    std::unordered_map<uint32_t, GcConnObj*> objects;
};

std::mutex g_lock;
State g_state;
// Counts live objects plus running lookups; GcConnWaitIdle returns once it reaches 0.
std::atomic<int32_t> g_outstanding{0};

uint32_t SocketProc(ExeSocket* socket, uint32_t kind, void* record, uintptr_t* userWord);
void LookupProc(uintptr_t user, const char16_t* name, uint32_t count, const ExeNetAddr* addrs);

// The context doubles as the running flag: once shutdown has cleared it, callbacks only clean up
// and start no retry or attempt.
bool HasContext() { return GcEventContext() != nullptr; }

// Steps from 0xFFFFFFFF to 1, since GcConnectGame returns 0 for no connection. Ids of objects
// still alive are passed over, so after a wrap two connections cannot share one.
uint32_t NextIdLocked() {
    for (;;) {
        const uint32_t id = g_state.nextId;
        g_state.nextId = id == 0xFFFFFFFFu ? 1 : id + 1;
        if (!g_state.objects.count(id)) return id;
    }
}

// The new object's single reference belongs to the connect that the caller must start next;
// without it no callback would ever drop the object.
GcConnObj* CreateLocked(uint32_t kind, uint32_t retries, const ExeNetAddr& address, const void* opening,
                        uint32_t size) {
    auto* object = new GcConnObj;
    object->id = NextIdLocked();
    object->kind = kind;
    object->retries = retries;
    object->address = address;
    const auto* bytes = static_cast<const uint8_t*>(opening);
    object->opening.assign(bytes, bytes + size);
    g_state.objects[object->id] = object;
    g_outstanding.fetch_add(1);
    return object;
}

// Ends one reference; the object may be gone afterwards, so callers must not touch it again.
void DropLocked(GcConnObj* object) {
    ED_ASSERT(object->refs > 0);
    if (--object->refs) return;
    g_state.objects.erase(object->id);
    if (g_state.attempt == object) g_state.attempt = nullptr;
    // The socket has given its closed notification: it is ours to free.
    if (object->socket) ExeSocketDestroy(object->socket);
    delete object;
    g_outstanding.fetch_sub(1);
}

// Runs with the lock held, so the callback for this connect has to wait until the caller has
// finished with the object.
void ConnectLocked(GcConnObj* object) {
    // Every connect is reported once, also one that fails at once: the callback
    // continues from there.
    ExeSocketConnect(&object->pendingId, &object->address, &SocketProc, reinterpret_cast<uintptr_t>(object),
                     object->opening.data(), static_cast<uint32_t>(object->opening.size()), 0, 0);
}

void StartLookupLocked() {
    // The mask keeps the shift below 32. Selector 0 uses bit 0, and a set bit means its lookup is
    // still running, so a second request just waits for that answer.
    const uint32_t bit = 1u << (g_state.selector & 31);
    if (g_state.lookups & bit) return;
    ED_ASSERT_MSG(g_state.selector == 0, "Host lookup for a kept selector");
    g_state.lookups |= bit;
    g_outstanding.fetch_add(1);
    char16_t name[kNameChars];
    // The fqdn switch slot, which the connection start-up sets unless `nofqdn` is given.
    DnsMakeHostName(0, u"Auth", GcProgramId, 1, kNameChars, name, ParamGetFlag(ParamFqdn) ? DnsFullyQualified : 0);
    uint32_t key = 0;
    ExeAddrLookup(&key, &LookupProc, name, g_state.port, g_state.selector);
}

// Does nothing while an attempt exists, so repeated calls are harmless. The remembered address is
// preferred, but only if the current list still contains it.
void StartAttemptLocked() {
    if (g_state.attempt || g_state.list.empty()) return;
    const GcAuthOpening opening = {0, 4, 12, GcBuildNumber, GcProgramId, 4};
    const ExeNetAddr* target = nullptr;
    for (const ExeNetAddr& entry : g_state.list)
        if (ExeAddrEqual(&entry, &g_state.remembered)) {
            target = &entry;
            break;
        }
    // The list is not empty here, so the remainder is defined: with 3 entries a random 7 picks
    // index 1.
    if (!target) target = &g_state.list[LcgNext(&g_state.gen) % g_state.list.size()];
    GcConnObj* object = CreateLocked(GcServerAuth, GcAuthRetries, *target, &opening, sizeof opening);
    object->selector = g_state.selector;
    g_state.attempt = object;
    ConnectLocked(object);
}

// Marks the objects of a kind closing and collects the connects to abort, which must
// happen outside the lock: aborting waits for the socket thread, whose callbacks take it.
void CloseKindLocked(uint32_t kind, std::vector<uint32_t>* aborts) {
    // Objects are only marked here, not removed: the closed or failed callback drops them later. A
    // connected one is shut down directly, while a pending connect is handed back for
    // AbortConnects.
    for (auto& [id, object] : g_state.objects) {
        if (object->kind != kind || object->closing) continue;
        object->closing = true;
        if (g_state.attempt == object) g_state.attempt = nullptr;
        if (object->socket) ExeSocketShutdown(object->socket, 1);
        else if (object->pendingId) aborts->push_back(object->pendingId);
    }
}

// Call it without the lock held, or the socket thread and this one would wait for each other.
void AbortConnects(const std::vector<uint32_t>& aborts) {
    for (uint32_t id : aborts) ExeSocketAbortConnect(&SocketProc, id);
}

// Either starts the next connect or gives up. A retry uses the same object, address and id. The
// failure event is posted only when the retries are used up, and not for an object closed on
// purpose or after shutdown. Giving up on an auth server also forgets the remembered address in
// memory.
void OnFailedLocked(GcConnObj* object) {
    object->pendingId = 0;
    bool retrying = false;
    if (HasContext() && !object->closing) {
        if (object->retries) {
            --object->retries;
            LogPrintfA(2, "Retrying %s server connection", object->kind == GcServerAuth ? "auth" : "game");
            retrying = true;
        } else {
            const uint32_t kind = object->kind;
            GcPostEvent(GcEvtConnectFailed, 0, &kind, sizeof kind);
        }
    }
    // A retry stays the current attempt, so the status keeps answering "busy" until
    // the last attempt has failed.
    if (!retrying && g_state.attempt == object) g_state.attempt = nullptr;
    // The next attempt picks from the list again.
    if (!retrying && object->kind == GcServerAuth) g_state.remembered = ExeNetAddr{};
    if (retrying) {
        // The retry keeps the object's reference: the new connect owns it.
        ConnectLocked(object);
        return;
    }
    DropLocked(object);
}

// Returns 1 only if the connected event was posted. The socket is stored before the refusals, so
// that DropLocked can destroy it once the closed callback comes.
uint32_t OnConnectedLocked(GcConnObj* object, ExeSocket* socket) {
    object->pendingId = 0;
    object->socket = socket;
    if (object->closing) return 0;
    GcConnRecord record{};
    record.socket = socket;
    record.object = object;
    record.address = object->address;
    record.serverKind = object->kind;
    record.connectionId = object->id;
    CryptRandomBytes(sizeof record.random, record.random);
    if (!GcPostEvent(GcEvtConnected, 0, &record, sizeof record)) return 0;
    // The extra reference is taken only after a successful post, because otherwise nobody would
    // release it. The lock is still held, so a fast GcConnObjRelease cannot run before the flag
    // below is set.
    ++object->refs;
    object->announced = true;
    object->dispatchRef = true;
    return 1;
}

void OnClosedLocked(GcConnObj* object) {
    if (g_state.attempt == object) g_state.attempt = nullptr;
    // Posted only if the connected event went out, so receivers are not told of the end of a
    // connection they never saw. It comes before the drop because it needs the object's id.
    if (object->announced) GcPostEvent(GcEvtClosed, object->id, nullptr, 0);
    DropLocked(object);
}

// Failed and connected find the object through the connect record; connected then puts it in the
// socket's user word, where data and closed look for it.
uint32_t SocketProc(ExeSocket* socket, uint32_t kind, void* record, uintptr_t* userWord) {
    std::lock_guard hold(g_lock);
    switch (kind) {
        case ExeSockFailed: {
            auto* object = reinterpret_cast<GcConnObj*>(static_cast<ExeSockConnectRecord*>(record)->user);
            OnFailedLocked(object);
            return 0;
        }
        case ExeSockConnected: {
            auto* object = reinterpret_cast<GcConnObj*>(static_cast<ExeSockConnectRecord*>(record)->user);
            *userWord = reinterpret_cast<uintptr_t>(object);
            return OnConnectedLocked(object, socket);
        }
        case ExeSockData: {
            auto* object = reinterpret_cast<GcConnObj*>(*userWord);
            auto* data = static_cast<ExeSockDataRecord*>(record);
            // The whole block counts as consumed even if the event cannot be posted.
            data->consumed = data->length;
            return GcPostEvent(GcEvtData, object->id, data->data, data->length);
        }
        case ExeSockClosed:
            OnClosedLocked(reinterpret_cast<GcConnObj*>(*userWord));
            return 0;
        default:
            return 1;
    }
}

void LookupProc(uintptr_t user, const char16_t*, uint32_t count, const ExeNetAddr* addrs) {
    std::lock_guard hold(g_lock);
    const uint32_t selector = static_cast<uint32_t>(user);
    // The bit and the count are settled before the stale test, or an ignored answer would keep the
    // status busy and GcConnWaitIdle waiting.
    g_state.lookups &= ~(1u << (selector & 31));
    g_outstanding.fetch_sub(1);
    // An answer for a selector no longer in use must not fill the list of the current one.
    if (selector != g_state.selector || !HasContext()) return;
    // An override set while the lookup ran stays in force.
    if (!g_state.override) {
        g_state.list.clear();
        for (uint32_t k = 0; k < count; ++k)
            if (addrs[k].family == ExeAddrFamilyInet) g_state.list.push_back(addrs[k]);
    }
    // With an empty list no attempt starts and GcConnAuthStatus reports that there is no address;
    // the event is posted either way.
    StartAttemptLocked();
    GcPostEvent(GcEvtAddressList, 0, nullptr, 0);
}

}  // namespace

std::mutex& GcConnLock() { return g_lock; }
ExeNetAddr& GcConnRememberedLocked() { return g_state.remembered; }
bool& GcConnRememberedLoadedLocked() { return g_state.rememberedLoaded; }

// Must run before connections are used: without the context no event is posted for a failed
// connect and no retry is made.
void GcConnInit(uint32_t clientPort) {
    uint32_t seed = 0;
    CryptRandomBytes(sizeof seed, &seed);
    std::lock_guard hold(g_lock);
    GcEventSetContext(EvtGetContext());
    g_state.port = clientPort;
    LcgSeed(&g_state.gen, seed);
    g_state.selector = GcSelectorKeep;
    g_state.list.reserve(kListGrowth);
}

// Clears the context before closing anything, so the callbacks that follow start no retries.
// Objects may outlive this call; GcConnWaitIdle waits for them.
void GcConnShutdown() {
    ExeAddrCancelLookup(&LookupProc, 0);
    std::vector<uint32_t> aborts;
    {
        std::lock_guard hold(g_lock);
        GcEventSetContext(nullptr);
        CloseKindLocked(GcServerAuth, &aborts);
        CloseKindLocked(GcServerGame, &aborts);
        g_state.attempt = nullptr;
    }
    AbortConnects(aborts);
}

void GcConnWaitIdle() {
    ED_ASSERT_MSG(!HasContext(), "Connection layer still has a context");
    for (;;) {
        {
            std::lock_guard hold(g_lock);
            // Events 5 that no dispatcher will see again hold references nobody drops.
            std::vector<GcConnObj*> orphans;
            // Collected first and dropped afterwards, because DropLocked erases from the map being
            // walked. Adopted objects are left to their holder, who must still call
            // GcConnObjRelease.
            for (auto& [id, object] : g_state.objects)
                if (object->dispatchRef && !object->adopted) orphans.push_back(object);
            for (GcConnObj* object : orphans) {
                object->dispatchRef = false;
                DropLocked(object);
            }
            if (g_outstanding.load() == 0) return;
        }
        // Sleeps without the lock so that the callbacks being waited for can take it.
        ExeSleep(10);
    }
}

// Returns whether the selector changed. A change closes the auth connections of the old selector
// and clears its list, unless an override is in force. Then an attempt starts from the list, or a
// lookup if the list is empty, with LookupProc starting the attempt later.
bool GcConnSetAuthTarget(uint32_t selector, const ExeNetAddr* remembered) {
    ED_ASSERT(remembered);
    std::vector<uint32_t> aborts;
    bool changed = false;
    {
        std::lock_guard hold(g_lock);
        if (selector != g_state.selector && selector != GcSelectorKeep) {
            changed = true;
            g_state.selector = selector;
            g_state.attempt = nullptr;
            CloseKindLocked(GcServerAuth, &aborts);
            if (!g_state.override) g_state.list.clear();
        }
        if (!g_state.override) g_state.remembered = *remembered;
        if (!g_state.list.empty()) StartAttemptLocked();
        else StartLookupLocked();
    }
    AbortConnects(aborts);
    return changed;
}

uint32_t GcConnectGame(uint32_t serverKind, const ExeNetAddr* address, const void* opening, uint32_t size) {
    ED_ASSERT(address && (opening || !size));
    EvtContext* context = GcEventContext();
    if (context && (EvtGetFlags(context) & EvtFlagPlayback)) return 0;
    std::lock_guard hold(g_lock);
    ExeNetAddr target = *address;
    // The port in the given address is replaced by the one set at GcConnInit.
    ExeAddrSetPort(g_state.port, &target);
    GcConnObj* object = CreateLocked(serverKind, GcGameRetries, target, opening, size);
    ConnectLocked(object);
    // Reading the id is sound even if the connect fails at once, as the lock keeps the callback
    // from dropping the object first.
    return object->id;
}

void GcConnCloseKind(uint32_t serverKind) {
    std::vector<uint32_t> aborts;
    {
        std::lock_guard hold(g_lock);
        CloseKindLocked(serverKind, &aborts);
    }
    AbortConnects(aborts);
}

// A connected object stays the attempt until it closes, so this answers busy for an established
// connection too. The other two answers tell an empty list from one whose attempt has ended.
int32_t GcConnAuthStatus() {
    std::lock_guard hold(g_lock);
    if (g_state.lookups || g_state.attempt) return GcAuthBusy;
    return g_state.list.empty() ? GcAuthNoAddress : GcAuthUnreachable;
}

// Null or unreadable text switches the override off and leaves the list as it is. A valid address
// becomes the only entry, used by the next attempt; one already running is not closed.
bool GcSetAuthServerOverride(const char16_t* text) {
    ExeNetAddr address;
    const bool parsed = text && ExeAddrParse(&address, text, GcDefaultPort);
    std::lock_guard hold(g_lock);
    g_state.override = parsed;
    if (!parsed) return false;
    LogPrintfA(1, "AuthSrv (%S)", text);
    g_state.list.assign(1, address);
    return true;
}

// Called by whoever takes over the connected event's reference; from then on GcConnWaitIdle no
// longer drops it.
void GcConnObjAdopt(GcConnObj* object) {
    std::lock_guard hold(g_lock);
    object->adopted = true;
}

void GcConnObjRelease(GcConnObj* object) {
    std::lock_guard hold(g_lock);
    // The flag lets the event's reference be dropped just once, whether here or in GcConnWaitIdle.
    if (!object->dispatchRef) return;
    object->dispatchRef = false;
    DropLocked(object);
}

int32_t GcConnOutstandingForTest() { return g_outstanding.load(); }

void GcConnSetNextIdForTest(uint32_t id) {
    std::lock_guard hold(g_lock);
    g_state.nextId = id;
}

// Needs every object and lookup gone, since their callbacks would otherwise meet a state that no
// longer knows them.
void GcConnResetForTest() {
    std::lock_guard hold(g_lock);
    ED_ASSERT_MSG(g_state.objects.empty() && !g_state.lookups, "Connection layer still busy");
    g_state = State{};
}
