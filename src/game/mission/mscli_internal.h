// Inside the mission client: the context of slot 17, the game flags, the records of
// the game flow, the clock and the progress bars; shared by this folder's files.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "base/containers/idcache.h"
#include "game/mission/mscli.h"
#include "game/mission/mslists_internal.h"
#include "game/mission/msmanifest_internal.h"
#include "platform/exec/exenet.h"
#include "text/msnteam/msnscore.h"
#include "text/msnteam/msnteam.h"

// Game flags.
constexpr uint32_t MsGameActive = 1u << 0;
constexpr uint32_t MsGameConnectCancel = 1u << 1;
constexpr uint32_t MsGameRedirectCancel = 1u << 2;
constexpr uint32_t MsGameReconnectSaving = 1u << 3;
constexpr uint32_t MsGameDeferred = 1u << 4;
constexpr uint32_t MsGameConnecting = 1u << 5;
constexpr uint32_t MsGameConnReady = 1u << 6;
constexpr uint32_t MsGameInstanceInfo = 1u << 7;
constexpr uint32_t MsGameRedirecting = 1u << 9;

// Instance flags.
constexpr uint32_t MsInstStored0 = 1u << 0;
constexpr uint32_t MsInstInGame = 1u << 1;
constexpr uint32_t MsInstPrivilege1 = 1u << 2;
constexpr uint32_t MsInstPrivilege2 = 1u << 3;
constexpr uint32_t MsInstOnlooker = 1u << 4;

constexpr uint32_t MsProgressSlots = 32;

struct MsConnectRecord {
    uint32_t value;
    uint32_t map;
    uint32_t flag;  // 1 when the map's kind is 2, 14 or 18
    ExeNetAddr address;
    uint32_t word;
    uint32_t guildWord;
    uint32_t extra;
};

enum MsRedirectKind : uint32_t { MsRedirectNone = 0, MsRedirectEnter = 1, MsRedirectByKey = 2, MsRedirectMap = 3 };

// 11 words, zeroed at the start of every redirect.
struct MsRedirectRecord {
    uint32_t kind;
    uint32_t code;
    uint32_t map;
    uint8_t placeKey[16];
    int32_t region;
    uint32_t district;
    uint32_t selector;
    uint32_t enterFlag;
};
static_assert(sizeof(MsRedirectRecord) == 11 * 4);

struct MsClock {
    uint32_t limit;  // ms; 0 counts up
    uint32_t start;  // running: the clock's start; stopped: the shown value
    uint32_t flags;  // bits 0 and 1 from the server, bit 2 running
    std::u16string text;
};
constexpr uint32_t MsClockRunning = 0x4;

struct MsProgressBar {
    int32_t value;
    uint32_t wordA, wordB;
    std::unique_ptr<std::u16string> text1, text2;  // null for an empty text
    uint32_t index;
    float rate;      // fraction per second
    float fraction;  // 0..1
};

struct MsCliContext {
    // Chapter masks 1..4 at [0..3]; -1 until computed.
    int32_t chapterMask[4];
    uint8_t characterKey[16];
    char16_t characterName[MsCliCharacterNameUnits];
    std::unique_ptr<MsClock> clock;
    uint32_t noticeNumber;
    uint32_t gameFlags;
    MsConnectRecord connect;
    MsConnectRecord deferred;
    MsRedirectRecord redirect;
    int32_t district;
    uint32_t language;
    uint32_t mapId;
    uint32_t ownMapId;
    uint32_t instanceType;
    uint32_t ownInstanceType;
    TArray<char16_t> textAccumulator{128};
    uint32_t instanceFlags;
    uint32_t playerNumber;
    std::unique_ptr<MsProgressBar> bars[MsProgressSlots];
    std::vector<MsProgressBar*> barOrder;  // creation order
    MsnScore scores;
    IdCache skillIds;
    uint32_t instanceTag;
    MsnTeam parties;
    char16_t accountEmail[MsCliAccountEmailUnits];
    bool attached;
    MsListsState lists;
    MsManifestState manifest;
};

// The calling thread's context, created on first use.
MsCliContext* MsCliGet();
const MsCliPeerOps& MsCliPeerOpsOf(MsCliPeer peer);

// Whether a map id from the server names a map of the table; logs the refusal.
bool MsCliCheckMap(uint32_t map, const char* operation);
// The kind-group flag: the map's kind is 2, 14 or 18 (a valid map id).
uint32_t MsCliKindGroupFlag(uint32_t map);

// The game flow's parts that the context calls.
void MsFlowOnConnEvent(const struct EvtDispatchInfo* info, const void* payload);
void MsFlowSendReady();
// A packed record on the mission client's connection (msflow.h).
void MsCliSendRecord(const void* record, uint32_t size);
void MsFlowStartMapLoad(uint32_t fileId, float x, float y, uint32_t plane, uint32_t headingByte, uint32_t value,
                        bool inInstance);
void MsFlowStopReconnectTimer();
void MsClockClear(MsCliContext* c);
void MsProgressClear(MsCliContext* c);
void MsFlowInstallRoutes();
void MsClockInstallRoutes();
