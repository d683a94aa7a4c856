/*
 * Reads the composite data file into one shared set of tables and answers lookups from it.
 * CpsDataRead parses into a local table, zeroes file ids that are out of range and only then
 * installs the result; CpsDataLoad adds the recovery that deletes a bad file and ends the run.
 * Lookups hand out pointers and references into the shared tables, so these last only until the
 * tables are loaded, installed or cleared again.
 */
#include "agentview/composite/cpsdata.h"

#include <cstring>
#include <utility>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/diag/tell.h"
#include "base/file/fileid.h"
#include "client/main/main.h"
#include "platform/event/evt.h"
#include "platform/file/file.h"
#include "text/char/constchar.h"

namespace {

CpsDataTables g_tables;
void (*g_quit)() = nullptr;

struct CpsCursor {
    const uint8_t* p;
    uint32_t left;
    // Copies n bytes and moves on, or changes nothing and returns false when fewer are left, so no
    // read passes the end.
    bool Take(void* out, uint32_t n) {
        if (left < n) return false;
        std::memcpy(out, p, n);
        p += n, left -= n;
        return true;
    }
};

constexpr uint32_t kListsPerGroup = CpsProfessions * CpsListKinds;
// The lists name composites by 16-bit ids and keep 16-bit offsets into the pool: a
// file beyond either holds what no list can reach, and reads as corrupt.
constexpr uint32_t kCpsMaxRecords = 0x10000, kCpsMaxPool = 0xFFFF;

void CpsDataQuit() {
    // The failed status is set before either way of quitting is called.
    MainSetFailed();
    (g_quit ? g_quit : EvtQuit)();
}

void CpsDataFail(uint32_t fileId, const char* why, bool unopened = false) {
    // The archive keeps the bad copy otherwise, and every start would fail the same way.
    if (FileArchiveHasDefault()) {
        FileArchiveDeleteId(nullptr, fileId);
        FileArchiveSetAutoFlush(nullptr, true);
    }
    LogPrintfA(2, "CpsDataLoad(): %s", why);
    // The player at the terminal learns why the run ends, and the exit status says so.
    // A file the start-up download could not bring is on no server: asking again at the
    // next start helps only once a server holds it.
    if (!unopened ||
        !MainTellMissingStartFile(fileId, "composite data file", "characters cannot be built and the game ends"))
        TellPrintfA("The composite data file (archive file %u) cannot be used: %s. It is fetched again at the next "
                    "start.",
                    fileId, why);
    CpsDataQuit();
}

}  // namespace

// The layout is one byte with the number of groups, then 220 lists per group (11 professions by 20
// kinds), each a 16-bit count and that many 16-bit ids, then records up to the end. After a false
// return, out may be partly filled.
bool CpsDataParse(const void* bytes, uint32_t size, CpsDataTables* out) {
    *out = {};
    CpsCursor c{static_cast<const uint8_t*>(bytes), bytes ? size : 0};
    uint8_t n = 0;
    if (!c.Take(&n, 1)) return false;
    out->groups = n;
    out->counts.assign(n * kListsPerGroup, 0);
    out->offsets.assign(n * kListsPerGroup, 0);
    for (uint32_t list = 0; list < n * kListsPerGroup; ++list) {
        uint16_t count = 0;
        // Checks the whole list against the bytes left, which is why the Take in the loop below
        // needs no test.
        if (!c.Take(&count, 2) || c.left < count * 2u) return false;
        if (out->pool.size() + count > kCpsMaxPool) return false;
        out->counts[list] = count;
        out->offsets[list] = static_cast<uint32_t>(out->pool.size());
        for (uint32_t k = 0; k < count; ++k) {
            uint16_t id = 0;
            c.Take(&id, 2);
            out->pool.push_back(id);
        }
    }
    while (c.left >= 4) {
        if (out->records.size() >= kCpsMaxRecords) return false;
        CompositeRecord rec{};
        c.Take(&rec.header, 4);
        // Header bits 0 to 10 say which fields follow, and the rest stay 0. A header of 0x5 is
        // followed by 8 bytes, for fields 0 and 2.
        for (uint32_t field = 0; field < CpsRecordFields; ++field)
            if ((rec.header >> field & 1) && !c.Take(&rec.fields[field], 4)) return false;
        // A record's position in this vector is its composite id.
        out->records.push_back(rec);
    }
    return true;
}

// Every record field names an archive file; one beyond the archive's ids would end the
// run where the file is opened, so it reads as none.
static void CpsDataDropBadFileIds(CpsDataTables* tables) {
    for (uint32_t id = 0; id < tables->records.size(); ++id)
        for (uint32_t field = 0; field < CpsRecordFields; ++field)
            if (uint32_t& v = tables->records[id].fields[field]; v > FileIdMax) {
                LogPrintfA(2, "CpsDataLoad(): record %u field %u names file id %u; read as none", id, field, v);
                v = 0;
            }
}

// 0 loaded, 1 missing, 2 does not read.
static uint32_t CpsDataRead(uint32_t fileId) {
    // Cleared before the file is opened, so a failed read leaves empty tables and not the previous
    // ones.
    CpsDataClear();
    uint32_t error = 0;
    HFile file = FileOpenId(fileId, FileFlagRead, &error);
    if (!file) return 1;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    CpsDataTables tables;
    const bool ok = data && CpsDataParse(data, size, &tables);
    // The tables hold copies by now, so the buffer can go; it is given back while the file handle
    // it needs is still open.
    if (data) FileFreeBuffer(file, data);
    HandleClose(file);
    if (!ok) return 2;
    CpsDataDropBadFileIds(&tables);
    g_tables = std::move(tables);
    return 0;
}

bool CpsDataLoad(uint32_t fileId) {
    const uint32_t result = CpsDataRead(fileId);
    if (result == 1) CpsDataFail(fileId, "Failed to open composite data file", true);
    if (result == 2) CpsDataFail(fileId, "Failed to parse composite data file (corrupt)");
    return result == 0;
}

void CpsDataRefuse(uint32_t fileId, const char* why) {
    CpsDataClear();
    CpsDataFail(fileId, why);
}

bool CpsDataLoadQuiet(uint32_t fileId) { return CpsDataRead(fileId) == 0; }

void CpsDataInstall(CpsDataTables tables) { g_tables = std::move(tables); }
void CpsDataClear() { g_tables = {}; }
void CpsDataSetQuitHook(void (*quit)()) { g_quit = quit; }

const uint16_t* CpsGetCompositeList(uint32_t listKind, uint32_t group, uint32_t profession, uint32_t* count) {
    ED_ASSERT(profession < CpsProfessions && listKind < CpsListKinds && count);
    *count = 0;
    const CpsDataTables& t = g_tables;
    if (group >= t.groups) return nullptr;
    // The order must match the one in which CpsDataParse reads the lists. Group 1, profession 2,
    // kind 10 is list 220 + 40 + 10 = 270.
    uint32_t list = group * kListsPerGroup + profession * CpsListKinds + listKind;
    if (!t.counts[list]) {
        // An empty list is replaced by the same profession and kind in the group one below the
        // profession's chapter number. Chapter 0, or a group beyond the table, leads to group 0.
        uint32_t chapter = ConstGetProfessionChapter(profession);
        uint32_t fallback = chapter ? chapter - 1 : 0;
        if (fallback >= t.groups) fallback = 0;
        list = fallback * kListsPerGroup + profession * CpsListKinds + listKind;
        if (!t.counts[list]) return nullptr;
    }
    *count = t.counts[list];
    return t.pool.data() + t.offsets[list];
}

const CompositeRecord& CpsGetRecord(uint32_t compositeId) {
    ED_ASSERT_MSG(compositeId && compositeId < g_tables.records.size(), "CpsGetRecord(): bad composite id");
    return g_tables.records[compositeId];
}

const CompositeRecord* CpsFindRecord(uint32_t compositeId) {
    // Record 0 is parsed like the others but cannot be looked up, because id 0 stands for no
    // composite.
    if (!compositeId || compositeId >= g_tables.records.size()) return nullptr;
    return &g_tables.records[compositeId];
}

const CompositeRecord* CpsGetRecords(uint32_t* count) {
    *count = static_cast<uint32_t>(g_tables.records.size());
    return g_tables.records.data();
}

bool CpsIsTextureField(uint32_t field) {
    // Matches the offsets used by CompositeComponent::Set: fields 0 and 5 are the geometry of the
    // two sexes, and the four after each are its textures.
    static constexpr bool kTexture[CpsRecordFields] = {false, true, true, true, true, false,
                                                       true, true, true, true, false};
    ED_ASSERT(field < CpsRecordFields);
    return kTexture[field];
}

void CpsFileIdName(uint32_t fileId, char16_t* name, uint32_t capacity) {
    ED_ASSERT(fileId && static_cast<int32_t>(fileId) > 0 && name && capacity >= 4);
    FileIdToName(fileId, name);
}
