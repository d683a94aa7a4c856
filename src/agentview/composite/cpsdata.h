// The composite data file: lists of composite ids by group, profession and list kind
// (skeletons, faces, hair, base parts, emblems) and one record per composite id
// naming its geometry and texture files for each sex. Loaded once at start-up; the
// reader is bounded and a corrupt file is deleted so the next start fetches it again.
// Lookups are read-only. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint32_t CpsListKinds = 20;
constexpr uint32_t CpsProfessions = 11;
constexpr uint32_t CpsRecordFields = 11;

// Header bits of a record.
constexpr uint32_t CpsHeaderTintBlit0 = 0x800;
constexpr uint32_t CpsHeaderKeepBase = 0x4000;
constexpr uint32_t CpsHeaderDev = 0x20000;
constexpr uint32_t CpsClassItemFirst = 14;
constexpr uint32_t CpsClassNone = 20;

// List kinds the builder uses.
constexpr uint32_t CpsListSkeleton = 1, CpsListSkeletonAlt = 2, CpsListEmblem = 9;
constexpr uint32_t CpsListFace1 = 10, CpsListFace0 = 11, CpsListHair1 = 12, CpsListHair0 = 13;

struct CompositeRecord {
    uint32_t header;
    uint32_t fields[CpsRecordFields];  // 0 where the header's bit is clear
    uint32_t Class() const { return header >> 22; }
    uint32_t Profession() const { return (header >> 18) & 0xF; }
    bool IsItem() const { return Class() >= CpsClassItemFirst; }
};

// The parsed file.
struct CpsDataTables {
    uint32_t groups = 0;
    std::vector<uint32_t> counts, offsets;  // per group: profession * 20 + kind
    std::vector<uint16_t> pool;
    std::vector<CompositeRecord> records;
};

// Parses a whole file; false for a list table that ends early, a field read past the
// end, or more ids or records than 16-bit ids and offsets reach (65535 list ids,
// 65536 records); fewer than 4 bytes after the last record are ignored.
bool CpsDataParse(const void* bytes, uint32_t size, CpsDataTables* out);

// Reads the file of the archive and installs it. A missing or corrupt file is
// removed from the archive, logged, named on the terminal and ends the program in
// order with a failed exit status (the quit hook instead, when one is set); false then.
bool CpsDataLoad(uint32_t fileId);
// A file that read but cannot serve (no assets): emptied, then the recovery above.
void CpsDataRefuse(uint32_t fileId, const char* why);
// The same without the recovery: false when the file is missing or does not read
// (for views that can do without composites).
bool CpsDataLoadQuiet(uint32_t fileId);
// Installs parsed tables directly (tools and tests).
void CpsDataInstall(CpsDataTables tables);
// Empties the tables.
void CpsDataClear();
// What ends the program after a bad data file (null: the event system's quit).
void CpsDataSetQuitHook(void (*quit)());

// Null with count 0 when the group is beyond the table or the list and its
// profession's fallback group are both empty.
const uint16_t* CpsGetCompositeList(uint32_t listKind, uint32_t group, uint32_t profession, uint32_t* count);
// Fatal for id 0 or beyond the records.
const CompositeRecord& CpsGetRecord(uint32_t compositeId);
// Null (no assertion) for id 0 or beyond the records: ids from servers.
const CompositeRecord* CpsFindRecord(uint32_t compositeId);
const CompositeRecord* CpsGetRecords(uint32_t* count);
bool CpsIsTextureField(uint32_t field);
// The archive name of a file id.
void CpsFileIdName(uint32_t fileId, char16_t* name, uint32_t capacity);
