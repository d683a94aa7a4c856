// The reconnect record: archive file 11, written while the game server asks for it
// (message 397, then every 60 s) and read back to return to the same instance
// within ten minutes of a lost connection.
//
// Layout (73 bytes, packed, little-endian):
//   0 u8 version 1 | 1 u32 build | 5 u32 connect value | 9 u32 map | 13 u32 flag
//   17 24 bytes server address | 41 u32 connect word | 45 u32 extra word
//   49 16 bytes character key | 65 u32 minutes since 2001 | 69 u32 CRC-32 of bytes 0..68
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "base/geom/crc.h"
#include "base/time/time.h"
#include "client/conn/gcconn.h"
#include "game/mission/mscli_internal.h"
#include "game/mission/msflow.h"
#include "platform/event/evt.h"
#include "platform/file/file.h"

namespace {

constexpr uint8_t kVersion = 1;
constexpr float kRefreshSeconds = 60.0f;

HArchive g_archive = nullptr;  // null: the default archive

HFile OpenRecord(uint32_t flags, uint32_t* error) {
    return g_archive ? FileOpenInArchive(g_archive, MsReconnectFileId, 0, flags, error)
                     : FileOpenId(MsReconnectFileId, flags, error);
}

void PutWord(uint8_t* at, uint32_t w) {
    for (int b = 0; b < 4; ++b) at[b] = uint8_t(w >> (8 * b));
}
uint32_t GetWord(const uint8_t* at) { return at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24; }

// Saving stops with its flag: a reset or a detach must not bring a deleted record back.
void OnRefreshTimer(const EvtDispatchInfo*, const void*) {
    if (!(MsCliGet()->gameFlags & MsGameReconnectSaving)) return;
    MsCliSaveReconnectRecord();
    EvtTimerAdd(&OnRefreshTimer, 0, kRefreshSeconds);
}

}  // namespace

void MsReconnectEncode(const MsReconnectRecord& r, uint8_t out[MsReconnectRecordSize]) {
    out[0] = kVersion;
    PutWord(out + 1, GcBuildNumber);
    PutWord(out + 5, r.value);
    PutWord(out + 9, r.map);
    PutWord(out + 13, r.flag);
    std::memcpy(out + 17, &r.address, 24);
    PutWord(out + 41, r.word);
    PutWord(out + 45, r.extra);
    std::memcpy(out + 49, r.characterKey, 16);
    PutWord(out + 65, r.minutes);
    PutWord(out + 69, CrcCalc(0, out, 69));
}

bool MsReconnectDecode(const uint8_t* bytes, uint32_t size, uint32_t nowMinutes, MsReconnectRecord* out) {
    ED_ASSERT(out);
    *out = {};
    if (!bytes || size != MsReconnectRecordSize || bytes[0] != kVersion) return false;
    if (GetWord(bytes + 1) != GcBuildNumber || GetWord(bytes + 69) != CrcCalc(0, bytes, 69)) return false;
    const uint32_t written = GetWord(bytes + 65);
    if (nowMinutes < written || nowMinutes - written > MsReconnectValidMinutes) return false;
    // Our own file, but the map id still goes to the map table.
    if (GetWord(bytes + 9) >= MsCliMapNone) return false;
    out->value = GetWord(bytes + 5);
    out->map = GetWord(bytes + 9);
    out->flag = GetWord(bytes + 13);
    std::memcpy(&out->address, bytes + 17, 24);
    out->word = GetWord(bytes + 41);
    out->extra = GetWord(bytes + 45);
    std::memcpy(out->characterKey, bytes + 49, 16);
    out->minutes = written;
    return true;
}

bool MsCliLoadReconnectRecord(MsReconnectRecord* out) {
    ED_ASSERT(out);
    *out = {};
    uint32_t error = 0;
    HFile file = OpenRecord(FileFlagRead, &error);
    if (!file) return false;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    const bool valid = MsReconnectDecode(static_cast<const uint8_t*>(data), data ? size : 0, TimeGetMinutes2001(), out);
    if (data) FileFreeBuffer(file, data);
    HandleClose(file);
    return valid;
}

void MsCliSaveReconnectRecord() {
    MsCliContext* c = MsCliGet();
    if (c->connect.flag == 0 || (c->gameFlags & MsGameActive)) {
        MsCliDeleteReconnectRecord();
        return;
    }
    MsReconnectRecord r{};
    r.value = c->connect.value;
    r.map = c->connect.map;
    r.flag = c->connect.flag;
    r.address = c->connect.address;
    r.word = c->connect.word;
    r.extra = c->connect.extra;
    std::memcpy(r.characterKey, c->characterKey, 16);
    r.minutes = TimeGetMinutes2001();
    uint8_t bytes[MsReconnectRecordSize];
    MsReconnectEncode(r, bytes);
    uint32_t error = 0;
    HFile file = OpenRecord(FileFlagWrite, &error);
    if (!file) {
        LogPrintfA(2, "MsCliSaveReconnectRecord: archive file %u not opened (error %u)", MsReconnectFileId, error);
        return;
    }
    FileWrite(file, bytes, sizeof bytes);
    HandleClose(file);
}

void MsCliSetArchive(HArchive archive) { g_archive = archive; }

void MsCliDeleteReconnectRecord() {
    if (g_archive) {
        FileArchiveDeleteId(g_archive, MsReconnectFileId);
        return;
    }
    char16_t name[3];
    FileIdToName(MsReconnectFileId, name);
    uint32_t error = 0;
    FileDelete(name, &error);  // an absent record is the usual case
}

bool MsCliHasReconnectRecord(const uint8_t key[16]) {
    ED_ASSERT(key);
    MsReconnectRecord r;
    return MsCliLoadReconnectRecord(&r) && std::memcmp(r.characterKey, key, 16) == 0;
}

void MsCliGetSavedServerAddress(ExeNetAddr* out) {
    ED_ASSERT(out);
    MsReconnectRecord r;
    MsCliLoadReconnectRecord(&r);
    *out = r.address;
}

void MsCliStartReconnectSaving() {
    MsCliGet()->gameFlags |= MsGameReconnectSaving;
    MsCliSaveReconnectRecord();
    EvtTimerRemove(&OnRefreshTimer, 0);
    EvtTimerAdd(&OnRefreshTimer, 0, kRefreshSeconds);
}

void MsFlowStopReconnectTimer() { EvtTimerRemove(&OnRefreshTimer, 0); }
