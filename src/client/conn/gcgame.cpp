// The game connection's state, its dispatch callback, handshake and own messages.
#include "client/conn/gcgame.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "client/catalog/catalog.h"
#include "client/conn/gccmd.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcevent.h"
#include "client/conn/gcsrv.h"
#include "client/msg/msgchannel.h"
#include "client/msg/msgconn.h"
#include "client/msg/msgdef.h"
#include "client/msg/msgdh.h"
#include "client/msg/msgpack.h"
#include "platform/event/evt.h"

namespace {

constexpr uint32_t kSendWindowMs = 3000;
constexpr uint32_t kSendFlushes = 12;

// State of the single game connection. The slot of a dispatch record is compared with conn to tell
// whether an event belongs to this connection or to one that was refused.
struct Game {
    MsgConn* conn = nullptr;
    uint32_t connectionId = 0;
    // Sequence of the connect command, 0 for none. It stays set after the handshake too, until a
    // failed attempt, the release, or a disconnect without a message connection clears it.
    uint32_t pending = 0;
    // Outlives the connection, so the reason can still be read after the release; the next
    // GcGameConnect clears it.
    uint32_t status = 0;
    bool running = false;
    // Set when the handshake succeeds and cleared by the first disconnect, so the leave message
    // goes out at most once.
    bool leaveOwed = false;
    bool closeArmed = false;
};
Game g_game;

const GcGameHooks g_noHooks{};
// Never null, so callers test only the single entry they need.
const GcGameHooks* g_hooks = &g_noHooks;

// The parameter block handed to the message handlers: two zero words.
uint32_t g_receiveParams[2] = {0, 0};

// The first reason wins. After GcGameDisconnect has stored 1, the socket's closing cannot replace
// it with 7, and a lost event posted then carries 1.
void SetStatus(uint32_t code) {
    if (g_game.status == 0) g_game.status = code;
}

// ---- messages of the connection (records: u32 per number, texts inline) ----
constexpr uint32_t OutLeave[] = {8};
// Ids are counted per direction: 10 going out is the frame rate answer, 10 coming in is the reply
// to a command.
constexpr uint32_t OutFps[] = {10, MsgU32};
constexpr uint32_t InDone[] = {10, MsgU32, MsgU32};
constexpr uint32_t InRefuse[] = {11, MsgU32};
constexpr uint32_t InFpsQuery[] = {12};
constexpr uint32_t InRoundTrip[] = {13, MsgU32};
constexpr uint32_t InTexts[] = {14, MsgU32, MsgU32, MsgWstr(256), MsgWstr(256)};

#pragma pack(push, 1)
struct DoneRecord {
    uint32_t id, sequence, code;
};
struct WordRecord {
    uint32_t id, value;
};
// Must match the unpacked InTexts row byte for byte: three words and two texts of 256 units, 12 +
// 512 + 512 = 1036 bytes.
struct TextsRecord {
    uint32_t id, a, b;
    char16_t first[256];
    char16_t second[256];
};
#pragma pack(pop)

uint32_t OnDone(const void* record, void*) {
    DoneRecord r;
    std::memcpy(&r, record, sizeof r);
    GcCmdReplyDone(r.sequence, r.code);
    return 1;
}

uint32_t OnRefuse(const void* record, void*) {
    WordRecord r;
    std::memcpy(&r, record, sizeof r);
    SetStatus(r.value);
    LogPrintfA(2, "Game server refused the connection (%u)", r.value);
    return 0;  // the connection fails
}

// Answers in whole frames per second: a frame time of 16 ms gives 1000 / 16 = 62. A missing hook
// or a time of 0 gives GcGameDefaultFps, which also avoids dividing by zero.
uint32_t OnFpsQuery(const void*, void*) {
    if (!g_game.conn) return 1;
    const uint32_t frameMs = g_hooks->frameMs ? g_hooks->frameMs() : 0;
    const WordRecord answer{10, frameMs ? 1000 / frameMs : GcGameDefaultFps};
    MsgSendPacked(g_game.conn, sizeof answer, &answer);
    return 1;
}

uint32_t OnRoundTrip(const void* record, void*) {
    WordRecord r;
    std::memcpy(&r, record, sizeof r);
    if (g_hooks->roundTrip) g_hooks->roundTrip(r.value);
    GcPostEvent(GcEvtRoundTrip, 0, nullptr, 0);
    return 1;
}

uint32_t OnTexts(const void* record, void*) {
    TextsRecord r;
    std::memcpy(&r, record, sizeof r);
    // Zeroed first, because each text fills only 256 of its field's 512 units and the whole
    // payload is posted.
    GcTextsPayload payload{};
    payload.a = r.a;
    payload.b = r.b;
    // The unpacker ends every text within its field.
    std::memcpy(payload.first, r.first, sizeof r.first);
    std::memcpy(payload.second, r.second, sizeof r.second);
    payload.first[255] = payload.second[255] = 0;
    GcPostEvent(GcEvtTexts, 0, &payload, sizeof payload);
    return 1;
}

template <size_t N>
constexpr uint32_t Words(const uint32_t (&)[N]) {
    return N;
}

// The flag is cleared before closing so that OnReleased does not try to remove a timer that has
// already fired.
void CloseTimer(const EvtDispatchInfo*, const void*) {
    g_game.closeArmed = false;
    GcConnCloseKind(GcServerGame);
}

// Answers the waiting connect command with the result of the key exchange. Only when
// GcCmdReplyDone accepts the answer does the connection count as running, owe a leave message and
// become known to the hooks.
void OnHandshake(void*, uint32_t code) {
    // Only a finished exchange counts as success, whatever code a refusal carried.
    if (code == 0 && (!g_game.conn || MsgConnState(g_game.conn) != MsgConnStateEncrypted)) code = GcResultConnectionLost;
    if (!GcCmdReplyDone(g_game.pending, code)) return;
    MsgConnSetSendLimit(g_game.conn, kSendWindowMs, kSendFlushes);
    if (g_hooks->attachFlushList) g_hooks->attachFlushList(g_game.conn);
    g_game.running = true;
    g_game.leaveOwed = true;
    if (g_hooks->setConnection) g_hooks->setConnection(g_game.conn);
}

// Builds the message connection on a new socket, with the record's random bytes feeding the key
// exchange. Answering 0 makes the dispatcher shut the socket down; the slot then stays null, which
// marks the connection as refused in later events.
uint32_t OnConnected(ExeSocket* socket, uint32_t count, const void* data, void** slot) {
    // A disconnect or failure came first, or another connection holds the state.
    if (g_game.status || g_game.conn || count != sizeof(GcConnRecord)) return 0;
    GcConnRecord record;
    std::memcpy(&record, data, sizeof record);
    uint32_t paramsLength = 0;
    const uint8_t* params = MsgDhParams(&paramsLength);
    // Playback supplies no socket, so the message connection gets an empty transport.
    const MsgSocket transport = socket ? MsgSocketFromExe(socket) : MsgSocket{};
    MsgConn* conn = MsgConnCreate(transport, GcGameChannel, &OnHandshake, paramsLength, params,
                                  sizeof record.random, record.random);
    if (!conn) return 0;
    g_game.conn = conn;
    g_game.connectionId = record.connectionId;
    *slot = conn;  // this record owns the state
    return 1;
}

// Only the connection that owns the state may tear it down. If a refused one is released while
// another is active, pending is left alone, since it belongs to the active one.
void OnReleased(void** slot) {
    if (*slot != g_game.conn || !g_game.conn) {
        // A refused connection: the pending connect still ends with it.
        if (!g_game.conn) g_game.pending = 0;
        return;
    }
    MsgConnDestroy(g_game.conn, false);
    if (g_game.closeArmed) EvtTimerRemove(&CloseTimer, 0);
    // Resets everything except the status. This must come before the hook below, so that code
    // called from there already sees no game connection.
    g_game = Game{0, 0, 0, g_game.status, false, false, false};
    *slot = nullptr;
    if (g_hooks->setConnection) g_hooks->setConnection(nullptr);
}

}  // namespace

// The sequence must not be 0, because 0 in pending means that no connect is under way.
void GcGameConnect(uint32_t sequence, const ExeNetAddr* address, uint32_t openingSize, const void* opening) {
    ED_ASSERT_MSG(g_game.pending == 0, "Game connect while one is pending");
    ED_ASSERT(sequence != 0);
    g_game.pending = sequence;
    // OnConnected refuses any socket while a status is set, so a code left from the previous
    // connection would block this one.
    g_game.status = 0;
    GcConnectGame(GcServerGame, address, opening, openingSize);
}

uint32_t GcGameConnectPending() { return g_game.pending ? 1 : 0; }
MsgConn* GcGetGameConn() { return g_game.conn; }
uint32_t GcGameStatus() { return g_game.status; }

// With a live connection the first call sends the leave message and starts the close timer; a
// second call within the delay does neither and still answers 1. The status set here also makes
// OnConnected refuse a socket whose connected event is still queued.
uint32_t GcGameDisconnect() {
    SetStatus(GcGameStatusDisconnect);
    if (g_game.leaveOwed) {
        g_game.leaveOwed = false;
        const uint32_t leave = 8;
        MsgSendPacked(g_game.conn, sizeof leave, &leave);
        // Flushed at once so that the leave message does not wait for a later flush while the
        // close delay runs.
        MsgConnFlush(g_game.conn);
    }
    if (!g_game.conn) {
        // An attempt closed on purpose ends without a failure event, so nothing else
        // would clear the pending connect and the next one would wait for it forever.
        g_game.pending = 0;
        GcConnCloseKind(GcServerGame);
        return 0;
    }
    if (!g_game.closeArmed) {
        EvtTimerAdd(&CloseTimer, 0, GcGameCloseDelaySeconds);
        g_game.closeArmed = true;
    }
    return 1;
}

uint32_t GameSrvDispatch(uint32_t event, ExeSocket* socket, uint32_t count, const void* data, void** slot) {
    switch (event) {
        case GcSrvFailed:
            SetStatus(GcGameStatusConnectFailed);
            g_game.pending = 0;
            return 1;
        case GcSrvConnected:
            return OnConnected(socket, count, data, slot);
        case GcSrvClosed:
            // A refused connection has a null slot, and conn is null when there is none; the
            // second test keeps two nulls from passing as a match.
            if (*slot != g_game.conn || !g_game.conn) return 1;
            MsgConnOnClosed(g_game.conn, "GameSrvDispatch");
            SetStatus(GcGameStatusLost);
            // A connection lost before its handshake completed posts no lost event.
            if (g_game.running) {
                const uint32_t status = g_game.status;
                GcPostEvent(GcEvtGameLost, 0, &status, sizeof status);
            }
            return 1;
        case GcSrvReleased:
            OnReleased(slot);
            return 1;
        case GcSrvData:
            if (*slot != g_game.conn || !g_game.conn) return 0;
            // The result goes back to the dispatcher, where 0 shuts the socket down.
            return MsgConnOnReceive(g_game.conn, data, count, g_receiveParams);
        default:
            return 1;
    }
}

void GcGameTablesRegister() {
    const MsgOutEntry out[] = {{OutLeave, Words(OutLeave)}, {OutFps, Words(OutFps)}};
    const MsgInEntry in[] = {{InDone, Words(InDone), &OnDone},
                             {InRefuse, Words(InRefuse), &OnRefuse},
                             {InFpsQuery, Words(InFpsQuery), &OnFpsQuery},
                             {InRoundTrip, Words(InRoundTrip), &OnRoundTrip},
                             {InTexts, Words(InTexts), &OnTexts}};
    // The literals 2 and 5 are the row counts of out and in and must change along with those
    // tables.
    MsgChannelRegister(GcGameChannel, 0, out, 2, in, 5);
    // Every topic's messages share the channel.
    CatGameTablesRegister();
}

void GcGameTablesRelease() { MsgChannelRelease(GcGameChannel, 0); }

// Keeps the pointer, not a copy, so the caller's struct must outlive its use here.
void GcGameSetHooks(const GcGameHooks* hooks) { g_hooks = hooks ? hooks : &g_noHooks; }
