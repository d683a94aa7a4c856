// The mission game flow: entering the game, travel and server redirects through the
// authentication queue, the game-server connect (with one deferred connect), the
// ready message, the reconnect record (archive file 11), map loads, the mission
// clock and up to 32 progress bars. Game thread only; the state is the mission
// context's (mscli.h).
#pragma once
#include <cstdint>

#include "platform/exec/exenet.h"

constexpr uint32_t MsReconnectFileId = 11;
constexpr uint32_t MsReconnectRecordSize = 73;
constexpr uint32_t MsReconnectValidMinutes = 10;
constexpr uint32_t MsRedirectCodeNone = 17;

struct MsgConn;
struct PathPosition;
// The connection the mission messages go out on; null (the default): the game
// connection (GcGetGameConn). Nothing is sent without one.
void MsCliSetConnection(MsgConn* conn);

// The payload of the map-load notification (0x10000095), alive for the broadcast.
struct MsMapLoadNotice {
    const char16_t* fileName;  // the map file id as an archive name
    uint32_t map;
    uint32_t instanceType;
    float x, y;
    float heading;  // radians
    uint32_t spawnValue;
    const PathPosition* spawn;  // {x, y, plane, 0}
};

// ---- requests ----
void MsCliEnterGame(uint32_t flag);
void MsCliTravelByKey(uint32_t code, const uint8_t key[16]);
// RedirectMission: code & 0x1F must be at most 16 (fatal otherwise).
void MsCliRedirect(uint32_t code, uint32_t map, int32_t region, uint32_t district, uint32_t selector);
void MsCliRetryTransfer();
// Connects with a valid reconnect record: 1, else 0.
uint32_t MsCliReconnect();
void MsCliCancelConnect();
void MsCliCancelTransfer();
bool MsCliIsTransferPending();
void MsCliConnectGameServer(uint32_t value, uint32_t map, uint32_t flag, const ExeNetAddr* address, uint32_t word,
                            uint32_t extra, uint32_t broadcast);

// ---- reconnect record ----
struct HandleRec;
// The archive holding the record; null (the default): the default archive.
void MsCliSetArchive(HandleRec* archive);
bool MsCliHasReconnectRecord(const uint8_t key[16]);
void MsCliDeleteReconnectRecord();
void MsCliSaveReconnectRecord();
void MsCliStartReconnectSaving();
void MsCliGetServerAddress(ExeNetAddr* out);
void MsCliGetSavedServerAddress(ExeNetAddr* out);

// The record's fields; a refused file reads as all zeros.
struct MsReconnectRecord {
    uint32_t value, map, flag;
    ExeNetAddr address;
    uint32_t word, extra;
    uint8_t characterKey[16];
    uint32_t minutes;
};
bool MsCliLoadReconnectRecord(MsReconnectRecord* out);
// The 73 bytes of a record as written; false for a file the load refuses.
void MsReconnectEncode(const MsReconnectRecord& record, uint8_t out[MsReconnectRecordSize]);
bool MsReconnectDecode(const uint8_t* bytes, uint32_t size, uint32_t nowMinutes, MsReconnectRecord* out);

// ---- redirect codes ----
// The redirect code of a map kind with the kind-group flag, or 17 when none.
uint32_t MsCliGetRedirectCodeOfKind(uint32_t kind, uint32_t flag);
uint32_t MsCliGetRedirectCode(uint32_t map, uint32_t flag);

// ---- clock and progress bars ----
// 0 without a clock; else 1 and the shown time in ms.
uint32_t MsCliGetClockTime(uint32_t* out);
void MsCliProgressAdvance(float seconds);
struct MsProgressBarInfo {
    uint32_t index;
    const char16_t* text1;  // null for none
    const char16_t* text2;
    int32_t value;
    float rate;
    float fraction;
    uint32_t wordA, wordB;
};
uint32_t MsCliGetProgressBar(uint32_t index, MsProgressBarInfo* out);

// The heading of a map load: byte x 2 pi / 255 as one single-precision constant.
float MsHeadingFromByte(uint32_t byte);
