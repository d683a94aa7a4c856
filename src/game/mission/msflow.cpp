// The game flow: enter, travel and redirects through the authentication queue, the
// game-server connect with one deferred connect, the connection events, the ready
// message and map loads.
#include "game/mission/msflow.h"

#include <cstring>
#include <iterator>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "client/acctcmd/gcacctcmd.h"
#include "client/catalog/catalog.h"
#include "client/conn/gccmd.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcevent.h"
#include "client/conn/gcgame.h"
#include "client/login/gclogin.h"
#include "client/msg/msgpack.h"
#include "client/notify/uinotify.h"
#include "client/pref/pref.h"
#include "game/host/frameops.h"
#include "game/host/mapops.h"
#include "game/lang/lang.h"
#include "game/mission/mscli_internal.h"
#include "game/mission/msmanifest.h"
#include "platform/event/evt.h"
#include "text/skill/constskill.h"

namespace {

// Moves the client between servers as a chain of asynchronous steps. A request fills the redirect
// record, raises MsGameRedirecting and issues a travel command; its completion event brings an
// address, with which MsCliConnectGameServer starts the game connect, whose own completion leads
// to the ready message. Progress is held in the mission context's gameFlags: requests raise a flag
// and the matching completion handler lowers it. Server messages join the same chain through the
// error-redirect and deferred-connect handlers. MsCliAttach registers the handler that receives
// the completion events.
constexpr uint32_t kKindTravel = 15;
constexpr uint32_t kKindGameConnect = 16;
constexpr uint32_t kResultRedirect = 20;
constexpr uint32_t kReasonLost = 7;

MsgConn* g_conn = nullptr;

#pragma pack(push, 1)
// Payload of event 29 (travel completed).
struct EvtTravel {
    uint32_t result, value, map, error;
    int32_t region;
    uint32_t reply;
    uint8_t characterKey[16], placeKey[16];
    ExeNetAddr address;
    uint32_t word;
};
// Payload of event 30 (game connect completed): result, two words, the 24-byte block.
struct EvtConnect {
    uint32_t result, a, b;
    uint8_t block[24];
};
// 0x1000010F.
struct FailedNotice {
    uint32_t result;
    uint8_t block[24];
    uint32_t error;
};
// 0x1000010E.
struct ConnectNotice {
    uint32_t map, samePlace, broadcast;
};
// Messages 400 and 404, 419 as the catalogue unpacks them.
struct MsgErrorRedirect {
    uint32_t msg, map;
};
struct MsgMapLoad {
    uint32_t msg, fileId;
    float x, y;
    uint32_t plane, heading, value;
};
struct MsgDeferred {
    uint32_t msg;
    ExeNetAddr address;
    uint32_t value, region, map, flag, word;
};
#pragma pack(pop)
// These sizes fix ExeNetAddr at 24 bytes: 16 + 4 + 4 + 32 + 24 + 4 = 84 for EvtTravel.
// OnTravelDone relies on that when it copies the address into the 24-byte block of a notice.
static_assert(sizeof(EvtTravel) == 84 && sizeof(EvtConnect) == 36 && sizeof(FailedNotice) == 32);
static_assert(sizeof(MsgMapLoad) == 28 && sizeof(MsgDeferred) == 48);

// Copies no more than T holds; a payload shorter than T leaves the remaining fields zero.
template <class T>
T Read(const void* record, size_t bytes = sizeof(T)) {
    T value{};
    std::memcpy(&value, record, bytes < sizeof(T) ? bytes : sizeof(T));
    return value;
}

void Notify(uint32_t code, const void* payload = nullptr) { GameFrame().notify(code, payload); }

// The record must begin with its 32-bit message id, which the log line reads back. Without a
// connection the record is dropped, not queued.
void Send(const void* record, uint32_t size) {
    MsgConn* conn = g_conn ? g_conn : GcGetGameConn();
    if (conn) MsgSendPacked(conn, size, record);
    else LogPrintfA(3, "MsCliSend: message %u not sent, no game connection", Read<uint32_t>(record));
}

void SendId(uint32_t id) { Send(&id, sizeof id); }

void BeginInGame(MsCliContext* c) {
    if (c->instanceFlags & MsInstInGame) {
        LogPrintfA(2, "MsCliOnConnEvent: game connect completed while already in game");
        return;
    }
    c->instanceFlags |= MsInstInGame;
    if (const auto clear = MsCliPeerOpsOf(MsCliPeerGuild).clearPending) clear();
    // Filled once: a nonzero count left by an earlier connect skips the loop over the skill table.
    if (c->skillIds.count == 0) {
        // Skill icon files, so the manifests can pick the skills' downloads out of a list.
        IdCacheInit(&c->skillIds, ConstSkillCount);
        for (uint32_t skill = 0; skill < ConstSkillCount; ++skill) {
            const SkillRow* row = ConstGetSkill(skill);
            const uint32_t ids[2] = {row->icon, row->icon2};
            IdCacheAddList(&c->skillIds, 2, ids);
        }
    }
}

void ConnectDeferred(MsCliContext* c) {
    // Works on a copy, so the address passed by pointer does not refer into the context that the
    // connect call changes.
    const MsConnectRecord d = c->deferred;
    MsCliConnectGameServer(d.value, d.map, d.flag, &d.address, d.word, d.extra, 1);
}

void OnTravelDone(MsCliContext* c, const GcEventView& e) {
    // Lowered before the result is examined, because the retry below goes through MsCliRedirect,
    // which raises MsGameRedirecting again for the new attempt.
    c->gameFlags &= ~(MsGameRedirectCancel | MsGameRedirecting);
    const auto p = Read<EvtTravel>(e.data, e.size);
    if (p.result == 0) {
        if (!MsCliCheckMap(p.map, "MsCliOnTravel")) return;
        MsCliConnectGameServer(p.value, p.map, MsCliKindGroupFlag(p.map), &p.address, p.word, c->redirect.enterFlag,
                               1);
    } else if (p.result == kResultRedirect && (c->redirect.kind == MsRedirectByKey || c->redirect.map != 0)) {
        // Result 20 after a travel by key or to a given map is retried with code 1 and no map. The
        // retry is stored as kind MsRedirectMap with map 0, so a second 20 fails the condition
        // above and ends in the failure notice instead of a loop.
        MsCliRedirect(1, 0, -3, 0, 0xFFFFFFFFu);
    } else if (p.result != 1) {
        // Result 1 is the one outcome besides success and the retry that produces no notice.
        FailedNotice n{p.result, {}, p.error};
        std::memcpy(n.block, &p.address, sizeof n.block);
        Notify(UiNotifyGameConnectFailed, &n);
    }
}

void OnConnectDone(MsCliContext* c, const GcEventView& e) {
    c->gameFlags &= ~(MsGameConnectCancel | MsGameConnecting);
    const auto p = Read<EvtConnect>(e.data, e.size);
    if (p.result == 0) BeginInGame(c);
    // The notice goes out for result 0 as well, so a listener has to read the result and must not
    // take the notice itself as a failure.
    FailedNotice n{p.result, {}, 0};
    std::memcpy(n.block, p.block, sizeof n.block);
    Notify(UiNotifyGameConnectFailed, &n);
    // A parked connect takes the place of the ready step, since this connection is about to be
    // replaced. Its flag is lowered first; left up, the completion of the parked connect would
    // start the same connect again.
    if (c->gameFlags & MsGameDeferred) {
        c->gameFlags &= ~MsGameDeferred;
        ConnectDeferred(c);
    } else {
        c->gameFlags |= MsGameConnReady;
        MsFlowSendReady();
    }
}

void OnClosed(MsCliContext* c, const GcEventView& e) {
    const uint32_t reason = Read<uint32_t>(e.data, e.size);
    c->gameFlags |= MsGameConnReady;
    // Reason 7 while saving is on writes the record that MsCliReconnect can use later; other
    // closes delete it. The choice reads MsGameReconnectSaving, so it has to come before the flag
    // is lowered below.
    if (reason == kReasonLost && (c->gameFlags & MsGameReconnectSaving)) MsCliSaveReconnectRecord();
    else MsCliDeleteReconnectRecord();
    if (c->gameFlags & MsGameReconnectSaving) {
        c->gameFlags &= ~MsGameReconnectSaving;
        MsFlowStopReconnectTimer();
    }
    Notify(UiNotifyConnectionClosed, &reason);
    MsCliLeaveGame();
}

// ---- messages ----

uint32_t OnGameActive(const void*, void*) {
    MsCliGet()->gameFlags |= MsGameActive | MsGameInstanceInfo;
    MsFlowSendReady();
    return 1;
}

uint32_t On393(const void*, void*) {
    Notify(UiNotifyMission393);
    SendId(141);
    return 1;
}

uint32_t OnReconnectSaving(const void*, void*) {
    const MsCliContext* c = MsCliGet();
    if (c->instanceType == InstanceOutpost && !(c->instanceFlags & MsInstOnlooker)) MsCliResumeManifests();
    MsCliStartReconnectSaving();
    return 1;
}

uint32_t OnErrorRedirect(const void* record, void*) {
    const uint32_t map = Read<MsgErrorRedirect>(record).map;
    if (!MsCliCheckMap(map, "OnErrorRedirect")) return 1;
    const uint32_t flag = MsCliKindGroupFlag(map);
    const uint32_t code = MsCliGetRedirectCode(map, flag);
    // MsRedirectCodeNone is 17 and has to stop here, because MsCliRedirect treats a code whose low
    // five bits exceed 16 as fatal.
    if (code == MsRedirectCodeNone) {
        LogPrintfA(2, "OnErrorRedirect: ms%d mp%d", map, flag);
        return 1;
    }
    MsCliRedirect(code, map, -3, 0, 0xFFFFFFFFu);
    return 1;
}

uint32_t OnMapLoadInInstance(const void* record, void*) {
    const auto m = Read<MsgMapLoad>(record);
    MsFlowStartMapLoad(m.fileId, m.x, m.y, m.plane, m.heading, m.value, true);
    return 1;
}

uint32_t OnDeferredConnect(const void* record, void*) {
    const auto m = Read<MsgDeferred>(record);
    if (!MsCliCheckMap(m.map, "MsCliOnDeferredConnect")) return 1;
    // The low byte is taken as a signed number: 0xFE becomes region -2, where a plain conversion
    // would give 254.
    GcSetRegion(int32_t(int8_t(uint8_t(m.region))));
    MsCliContext* c = MsCliGet();
    // There is one slot. While a connect is running the new target waits there for OnConnectDone,
    // and a further 419 overwrites the one already waiting.
    if (c->gameFlags & MsGameConnecting) {
        const auto word = MsCliPeerOpsOf(MsCliPeerGuild).connectWord;
        c->deferred = {m.value, m.map, m.flag, m.address, m.word, word ? word() : 0, 0};
        c->gameFlags |= MsGameDeferred;
    } else {
        MsCliConnectGameServer(m.value, m.map, m.flag, &m.address, m.word, 0, 1);
    }
    return 1;
}

const CatRoute kRoutes[] = {
    {392, &OnGameActive},    {393, &On393},          {397, &OnReconnectSaving},
    {400, &OnErrorRedirect}, {404, &OnMapLoadInInstance}, {419, &OnDeferredConnect},
};

}  // namespace

void MsCliSetConnection(MsgConn* conn) { g_conn = conn; }

void MsCliSendRecord(const void* record, uint32_t size) { Send(record, size); }

void MsFlowInstallRoutes() { CatGameRoutesInstall(kRoutes, uint32_t(std::size(kRoutes))); }

void MsFlowOnConnEvent(const EvtDispatchInfo* info, const void* payload) {
    GcEventView e;
    if (!GcEventRead(info, payload, &e)) return;
    MsCliContext* c = MsCliGet();
    switch (e.code) {
        case GcEvtTravel: OnTravelDone(c, e); break;
        case GcEvtGameConnect: OnConnectDone(c, e); break;
        case GcEvtGameLost: OnClosed(c, e); break;
        default: break;
    }
}

void MsCliAttach() {
    MsCliContext* c = MsCliGet();
    // The flag keeps a second attach from registering the handler twice, and lets MsCliDetach run
    // without a matching attach.
    if (c->attached) return;
    EvtRegisterHandler(EvtTypePost, &MsFlowOnConnEvent, 0);
    c->attached = true;
}

void MsCliDetach() {
    MsCliContext* c = MsCliGet();
    if (c->attached) {
        EvtUnregisterHandler(EvtTypePost, &MsFlowOnConnEvent);
        c->attached = false;
    }
    // Saving ends before the game is left, and the record is deleted as the last step, so a
    // deliberate detach leaves nothing for MsCliReconnect to load.
    c->gameFlags &= ~MsGameReconnectSaving;
    MsFlowStopReconnectTimer();
    MsCliLeaveGame();
    MsCliDeleteReconnectRecord();
}

void MsFlowSendReady() {
    MsCliContext* c = MsCliGet();
    // The connect completion and message 392 may come in either order. Both handlers call here;
    // the earlier call returns at this test and the later one, with both flags up, sends.
    if ((c->gameFlags & (MsGameConnReady | MsGameInstanceInfo)) != (MsGameConnReady | MsGameInstanceInfo)) return;
    if (c->gameFlags & MsGameActive) {
        SendId(140);
        return;
    }
    uint32_t channel = PrefGetValue(PrefValueLanguage);
    uint32_t language = PrefGetValue(PrefValueLanguageAudio);
    // The preferences are brought into range before they are sent: 7 or 11 as the first one goes
    // out as 0, and the second must also pass LangIsValid.
    if (channel > 10 || channel == 7) channel = 0;
    if (language > 10 || !LangIsValid(language)) language = 0;
    const uint32_t record[3] = {149, channel, language};
    Send(record, sizeof record);
}

void MsCliConnectGameServer(uint32_t value, uint32_t map, uint32_t flag, const ExeNetAddr* address, uint32_t word,
                            uint32_t extra, uint32_t broadcast) {
    ED_ASSERT(address);
    MsCliContext* c = MsCliGet();
    // Same place needs four things together: a loaded map, the same map id, a current instance of
    // type outpost, and flag 1. With flag 0 even the same map counts as a new place.
    const bool samePlace = GameMap().isLoaded() && map == c->mapId && c->instanceType == InstanceOutpost && flag == 1;
    const ConnectNotice notice{map, samePlace ? 1u : 0u, broadcast};
    Notify(UiNotifyGameConnect, &notice);
    const auto guildWord = MsCliPeerOpsOf(MsCliPeerGuild).connectWord;
    // The address is stored by value because the caller's may be a local, as in MsCliReconnect.
    // MsCliGetServerAddress reads it from here.
    c->connect = {value, map, flag, *address, word, guildWord ? guildWord() : 0, extra};
    c->gameFlags |= MsGameConnecting;
    EvtSetMapId(map);
    GcCmdGameConnect(value, map, address, word, c->connect.guildWord, extra);
}

void MsCliEnterGame(uint32_t flag) {
    MsCliContext* c = MsCliGet();
    c->gameFlags |= MsGameRedirecting;
    c->redirect = {};
    c->redirect.kind = MsRedirectEnter;
    // Reduced to 0 or 1 and kept until the travel completes, when OnTravelDone passes it to the
    // connect as extra.
    c->redirect.enterFlag = flag ? 1 : 0;
    GcCmdTravelOut();
}

void MsCliTravelByKey(uint32_t code, const uint8_t key[16]) {
    ED_ASSERT(key);
    MsCliContext* c = MsCliGet();
    c->gameFlags |= MsGameRedirecting;
    c->redirect = {};
    c->redirect.kind = MsRedirectByKey;
    c->redirect.code = code;
    std::memcpy(c->redirect.placeKey, key, 16);
    GcCmdTravel(code, 0, 0, -3, c->characterName, c->characterKey, key, 0xFFFFFFFFu);
}

void MsCliRedirect(uint32_t code, uint32_t map, int32_t region, uint32_t district, uint32_t selector) {
    // Just the low five bits are tested, so 0x21 passes as 1 while 17 is refused. The travel
    // command still gets the whole code.
    if ((code & 0x1F) > 16) {
        LogPrintfA(2, "RedirectMission: %d %08x", map, code);
        ED_ASSERT_MSG(false, "RedirectMission: redirect code above 16");
    }
    MsCliContext* c = MsCliGet();
    c->gameFlags |= MsGameRedirecting;
    // Starting from an empty record keeps the enterFlag of an earlier MsCliEnterGame from reaching
    // the next connect as extra.
    c->redirect = {};
    c->redirect.kind = MsRedirectMap;
    c->redirect.code = code;
    c->redirect.map = map;
    c->redirect.region = region;
    c->redirect.district = district;
    c->redirect.selector = selector;
    static const uint8_t kNoPlace[16] = {};
    GcCmdTravel(code, map, district, region, c->characterName, c->characterKey, kNoPlace, selector);
}

void MsCliRetryTransfer() {
    // The copy is required: the functions called below reset the context's redirect record before
    // they store their arguments, so a placeKey pointing into it would be wiped before it is
    // copied.
    const MsRedirectRecord r = MsCliGet()->redirect;
    switch (r.kind) {
        case MsRedirectEnter: MsCliEnterGame(r.enterFlag); break;
        case MsRedirectByKey: MsCliTravelByKey(r.code, r.placeKey); break;
        case MsRedirectMap: MsCliRedirect(r.code, r.map, r.region, r.district, r.selector); break;
        default: break;
    }
}

uint32_t MsCliReconnect() {
    MsReconnectRecord r;
    if (!MsCliLoadReconnectRecord(&r)) return 0;
    if (const auto hook = MsCliPeerOpsOf(MsCliPeerGuild).reconnect) hook();
    // Passes broadcast 0 where the other connects in the flow pass 1; listeners see the difference
    // in ConnectNotice.
    MsCliConnectGameServer(r.value, r.map, r.flag, &r.address, r.word, r.extra, 0);
    return 1;
}

void MsCliCancelConnect() {
    MsCliContext* c = MsCliGet();
    // The cancel flag stops repeated calls from issuing a second GcCancel. MsGameConnecting stays
    // up until OnConnectDone lowers both, so a cancelled connect still counts as pending.
    if ((c->gameFlags & MsGameConnecting) && !(c->gameFlags & MsGameConnectCancel)) {
        c->gameFlags |= MsGameConnectCancel;
        GcCancel(kKindGameConnect);
    }
    // Runs whether or not a connect was in progress, so an established connection is asked to
    // close too. MsCliCancelTransfer leaves that out.
    GcGameDisconnect();
}

// Travel and connect are checked separately because they are separate steps with their own flags,
// and either or both may be under way.
void MsCliCancelTransfer() {
    MsCliContext* c = MsCliGet();
    if ((c->gameFlags & MsGameRedirecting) && !(c->gameFlags & MsGameRedirectCancel)) {
        c->gameFlags |= MsGameRedirectCancel;
        GcCancel(kKindTravel);
    }
    if ((c->gameFlags & MsGameConnecting) && !(c->gameFlags & MsGameConnectCancel)) {
        c->gameFlags |= MsGameConnectCancel;
        GcCancel(kKindGameConnect);
    }
}

bool MsCliIsTransferPending() { return (MsCliGet()->gameFlags & (MsGameConnecting | MsGameRedirecting)) != 0; }

void MsCliGetServerAddress(ExeNetAddr* out) {
    ED_ASSERT(out);
    *out = MsCliGet()->connect.address;
}

// The flag selects a different code for the same kind: kind 12 gives 7 with flag 0 and 8 with flag
// 1. A pair that is not listed, such as kind 13 with flag 1, gives 17, which callers must not pass
// to MsCliRedirect.
uint32_t MsCliGetRedirectCodeOfKind(uint32_t kind, uint32_t flag) {
    struct Row {
        uint32_t flag, kind, code;
    };
    // Top to bottom; the first match wins (kind 13 with flag 0 is listed twice).
    static constexpr Row kRows[] = {
        {0, 1, 5},   {0, 0, 5},  {0, 6, 5},  {0, 7, 5},  {0, 15, 5}, {0, 19, 15}, {0, 13, 0}, {0, 5, 3},
        {0, 8, 3},   {0, 9, 3},  {0, 10, 3}, {0, 11, 3}, {0, 13, 3}, {0, 4, 2},   {0, 12, 7},
        {1, 20, 16}, {1, 16, 6}, {1, 1, 6},  {1, 0, 6},  {1, 6, 6},  {1, 7, 6},   {1, 5, 4},  {1, 8, 4},
        {1, 9, 4},   {1, 11, 4}, {1, 2, 1},  {1, 14, 1}, {1, 18, 1}, {1, 3, 10},  {1, 12, 8},
    };
    for (const Row& row : kRows)
        if (row.flag == flag && row.kind == kind) return row.code;
    return MsRedirectCodeNone;
}

float MsHeadingFromByte(uint32_t byte) {
    uint32_t bits = 0x3C49D9B5u;  // 2 pi / 255 in single precision
    float step;
    std::memcpy(&step, &bits, sizeof step);
    return float(byte) * step;
}

void MsFlowStartMapLoad(uint32_t fileId, float x, float y, uint32_t plane, uint32_t headingByte, uint32_t value,
                        bool inInstance) {
    // A refused id ends the call before the notification and before record 148, so neither
    // listeners nor the server hear of this load.
    if (fileId == 0 || fileId > FileIdMax) {
        LogPrintfA(2, "MsCliStartMapLoad: map file id %u out of range, dropped", fileId);
        return;
    }
    MsCliContext* c = MsCliGet();
    char16_t name[3];
    FileIdToName(fileId, name);
    const PathPosition spawn{x, y, plane, 0};
    // The notice points at name and spawn on this stack frame, so a listener that needs them after
    // the call has to copy them.
    const MsMapLoadNotice notice{name, c->mapId, c->instanceType, x, y, MsHeadingFromByte(headingByte), value, &spawn};
    Notify(UiNotifyMapLoad, &notice);
    if (inInstance) {
        uint32_t record[5] = {148, 0, 0, 0, 0};
        Send(record, sizeof record);
    }
}
