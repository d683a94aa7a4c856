// The game-thread side of the server connections: the handler of posted events 4 to 9
// that keeps one dispatch record per connected socket and hands every notification to
// the callback of its server kind (the game connection, or the authentication
// protocol that plugs itself in), then runs the command queue. Game thread only.
#pragma once
#include <cstdint>

struct ExeSocket;

// Callback events.
enum GcSrvEvent : uint32_t {
    GcSrvFailed = 0,     // no socket; data: none
    GcSrvConnected = 1,  // count = sizeof(GcConnRecord), data = the record
    GcSrvClosed = 2,
    GcSrvReleased = 3,   // the last call for the connection
    GcSrvData = 4,       // the received bytes
};

// (event, socket, count, data, connection slot): the slot is a word of the dispatch
// record the callback may use for its own object. Answering 0 to events 1 and 4 shuts
// the socket down.
using GcSrvCallback = uint32_t (*)(uint32_t event, ExeSocket* socket, uint32_t count, const void* data,
                                   void** slot);

// The authentication protocol's part: its callback, and its connection check (0 with
// the connection's id when the active connection exists, -1 during its key exchange,
// else GcConnAuthStatus).
struct GcAuthProtocol {
    GcSrvCallback callback;
    int32_t (*check)(uint32_t* connectionId);
};
void GcSrvSetAuthProtocol(const GcAuthProtocol* protocol);  // null: none
const GcAuthProtocol* GcSrvAuthProtocol();

// Registers the handler of event type 30 on the calling thread's context.
void GcSrvRegister();
void GcSrvUnregister();
// Server kind 0 or 3 (with a protocol installed); anything else is fatal.
GcSrvCallback GcSrvGetCallback(uint32_t serverKind);
// Shuts every dispatch record's socket down; releases (event 3) and frees every record.
void GcSrvCloseAll();
void GcSrvReleaseAll();
