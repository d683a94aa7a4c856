// The handler of events 4 to 9: dispatch records keyed by connection id, the per-kind
// callbacks, and a run of the command queue after each event.
#include "client/conn/gcsrv.h"

#include <atomic>
#include <cstring>
#include <unordered_map>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "client/conn/gccmd.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcconn_internal.h"
#include "client/conn/gcevent.h"
#include "client/conn/gcgame.h"
#include "platform/event/evt.h"
#include "platform/exec/exe.h"

namespace {

// Lives from the connected event to the released event and holds one reference to the connection
// object for that time. The callback is chosen once, so a protocol installed later affects only
// later connections.
struct Dispatch {
    uint32_t id;
    ExeSocket* socket;  // none in playback
    GcConnObj* object;  // none in playback
    GcSrvCallback callback;
    // Null until the callback stores something; the game connection keeps its message connection
    // here.
    void* slot = nullptr;
};

std::unordered_map<uint32_t, Dispatch*> g_records;  // game thread only
std::atomic<const GcAuthProtocol*> g_auth{nullptr};

Dispatch* Find(uint32_t id) {
    auto it = g_records.find(id);
    return it == g_records.end() ? nullptr : it->second;
}

// Ends only the socket. The record stays in the map until the released event or GcSrvReleaseAll
// frees it.
void Shutdown(Dispatch* record) {
    if (record->socket) ExeSocketShutdown(record->socket, 1);
}

// The callback runs first, while the record, its slot and the object reference still exist; the
// reference is dropped only after the record has left the map.
void Release(Dispatch* record) {
    record->callback(GcSrvReleased, record->socket, 0, nullptr, &record->slot);
    g_records.erase(record->id);
    if (record->object) GcConnObjRelease(record->object);
    delete record;
}

// Stands in while no authentication protocol is installed: a server's connection is
// refused (and closed), never a fatal check.
uint32_t RefuseAuth(uint32_t event, ExeSocket*, uint32_t, const void*, void**) {
    if (event != GcSrvConnected) return 1;
    LogPrintfA(2, "GcSrvOnEvent: authentication connection refused: no authentication protocol installed");
    return 0;
}

// True when the code was one of the connection layer's.
bool HandleSrvEvent(const GcEventView& event) {
    switch (event.code) {
        // In this switch a break means a malformed event and leads to the log line at the end;
        // handled events return directly.
        case GcEvtConnectFailed: {
            uint32_t kind;
            if (event.size != sizeof kind) break;
            std::memcpy(&kind, event.data, sizeof kind);
            if (kind != GcServerGame && kind != GcServerAuth) break;
            // A failed attempt never got a dispatch record, so the callback receives a temporary
            // slot that is discarded.
            void* slot = nullptr;
            GcSrvGetCallback(kind)(GcSrvFailed, nullptr, 0, nullptr, &slot);
            return true;
        }
        case GcEvtConnected: {
            GcConnRecord record;
            if (event.size != sizeof record) break;
            std::memcpy(&record, event.data, sizeof record);
            if (record.serverKind != GcServerGame && record.serverKind != GcServerAuth) break;
            // A second record under the same id would replace the first in the map, and nothing
            // could free that one any more.
            if (Find(record.connectionId)) break;
            const bool playback = EvtGetFlags(GcEventContext()) & EvtFlagPlayback;
            // Pointers from a recording refer to objects of the recorded run and must not be used
            // in this one.
            if (playback) record.socket = nullptr, record.object = nullptr;
            auto* dispatch = new Dispatch{record.connectionId, record.socket, record.object,
                                          GcSrvGetCallback(record.serverKind)};
            // Stored and adopted before the callback runs, so that even a refused connection can
            // be found by its closed and released events and gives its reference back.
            g_records[dispatch->id] = dispatch;
            if (dispatch->object) GcConnObjAdopt(dispatch->object);
            if (!dispatch->callback(GcSrvConnected, dispatch->socket, sizeof record, &record, &dispatch->slot))
                Shutdown(dispatch);
            return true;
        }
        case GcEvtClosed:
            if (Dispatch* record = Find(event.target)) {
                record->callback(GcSrvClosed, record->socket, 0, nullptr, &record->slot);
                // The release is posted rather than done here, so the record is freed while
                // handling a later event.
                GcPostEvent(GcEvtReleased, event.target, nullptr, 0);
            }
            return true;
        case GcEvtReleased:
            // An id without a record is ignored, so a repeated release does nothing.
            if (Dispatch* record = Find(event.target)) Release(record);
            return true;
        case GcEvtData:
            if (Dispatch* record = Find(event.target)) {
                if (!record->callback(GcSrvData, record->socket, event.size, event.data, &record->slot))
                    Shutdown(record);
            }
            return true;
        case GcEvtAddressList:
            GcCmdPump();
            return true;
        default:
            return false;
    }
    // A malformed event of ours: only a recording can carry one.
    LogPrintfA(2, "GcSrvOnEvent: malformed event %u of %u bytes dropped", event.code, event.size);
    return true;
}

// Takes codes 4 to 9 and leaves the rest untouched for other handlers; code 10, for example,
// returns without setting stop. Malformed events within the range are still consumed.
void GcSrvOnEvent(const EvtDispatchInfo* info, const void* payload) {
    GcEventView event;
    if (!GcEventRead(info, payload, &event) || event.code < GcEvtConnectFailed || event.code > GcEvtAddressList)
        return;
    HandleSrvEvent(event);
    if (info->stop) *info->stop = 1;
    // The event may have removed what a queued command was waiting for, as when a release clears
    // the pending game connect.
    GcCmdPump();
}

}  // namespace

// Only the pointer is stored, so the struct must stay alive until another or null is set.
void GcSrvSetAuthProtocol(const GcAuthProtocol* protocol) { g_auth.store(protocol); }
const GcAuthProtocol* GcSrvAuthProtocol() { return g_auth.load(); }

void GcSrvRegister() { EvtRegisterHandler(EvtTypePost, &GcSrvOnEvent, 0); }
void GcSrvUnregister() { EvtUnregisterHandler(EvtTypePost, &GcSrvOnEvent); }

// The result is never null for the two known kinds, so callers use it unchecked; without an
// authentication protocol it is RefuseAuth.
GcSrvCallback GcSrvGetCallback(uint32_t serverKind) {
    if (serverKind == GcServerGame) return &GameSrvDispatch;
    ED_ASSERT_MSG(serverKind == GcServerAuth, "No callback for the server kind");
    const GcAuthProtocol* auth = g_auth.load();
    return auth && auth->callback ? auth->callback : &RefuseAuth;
}

// Shutting down leaves the map unchanged, which keeps this iteration valid.
void GcSrvCloseAll() {
    for (auto& [id, record] : g_records) Shutdown(record);
}

// Starts again from the first entry each time, because Release erases the entry it is given.
void GcSrvReleaseAll() {
    while (!g_records.empty()) Release(g_records.begin()->second);
}
