// The composite data file: lists and records read from bytes written by hand and by
// the writer, the recovery from a bad file, the fallback group of an empty list and
// ids the file does not hold.
#include <gtest/gtest.h>

#include "agentview/composite/cpsplayer.h"
#include "agentview/composite/cpssample.h"
#include "agentview/composite/cpstest.h"
#include "base/file/fileid.h"
#include "model/modeltest.h"
#include "platform/file/file.h"
#include "support/loglines.h"

namespace {

using namespace cpstest;

void CpsdPut(std::vector<uint8_t>* out, uint32_t v, uint32_t bytes) {
    for (uint32_t k = 0; k < bytes; ++k) out->push_back(uint8_t(v >> (8 * k)));
}

// N groups of empty lists but for one list of ids, then the given words.
std::vector<uint8_t> CpsdFile(uint32_t groups, const std::vector<uint16_t>& list, uint32_t listIndex,
                              const std::vector<uint32_t>& words, uint32_t trailing) {
    std::vector<uint8_t> out;
    CpsdPut(&out, groups, 1);
    for (uint32_t l = 0; l < groups * 220; ++l) {
        const bool ours = l == listIndex;
        CpsdPut(&out, ours ? uint32_t(list.size()) : 0, 2);
        if (ours)
            for (uint16_t id : list) CpsdPut(&out, id, 2);
    }
    for (uint32_t w : words) CpsdPut(&out, w, 4);
    for (uint32_t k = 0; k < trailing; ++k) out.push_back(0xEE);
    return out;
}

struct CpsdCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    uint32_t groups, records;
    uint32_t record, field, value;  // one field to check
};

using CompositeDataTest = CpsTest;

TEST_F(CompositeDataTest, ReaderTable) {
    const std::vector<CpsdCase> cases = {
        {"one group, two records", CpsdFile(1, {7, 8}, 25, {0, 0x00000009, 111, 333}, 0), true, 1, 2, 1, 3, 333},
        {"three groups", CpsdFile(3, {}, 0, {0, 0x400, 55}, 0), true, 3, 2, 1, 10, 55},
        {"no records", CpsdFile(2, {1}, 439, {}, 0), true, 2, 0, 0, 0, 0},
        {"header without fields", CpsdFile(1, {}, 0, {0, 0x03C00000, 0x1, 5}, 0), true, 1, 3, 2, 0, 5},
        {"trailing three bytes", CpsdFile(1, {}, 0, {0, 0x2, 42}, 3), true, 1, 2, 1, 1, 42},
        {"list cut short", [] {
             std::vector<uint8_t> b = CpsdFile(1, {1, 2, 3}, 219, {}, 0);
             b.resize(b.size() - 1);
             return b;
         }(), false, 0, 0, 0, 0, 0},
        {"field past the end", CpsdFile(1, {}, 0, {0, 0x3, 1}, 2), false, 0, 0, 0, 0, 0},
        {"empty file", {}, false, 0, 0, 0, 0, 0},
        // 16-bit composite ids reach 65536 records, 16-bit offsets 65535 list ids.
        {"65536 records", CpsdFile(1, {}, 0, std::vector<uint32_t>(65536, 0), 0), true, 1, 65536, 65535, 0, 0},
        {"65537 records", CpsdFile(1, {}, 0, std::vector<uint32_t>(65537, 0), 0), false, 0, 0, 0, 0, 0},
        {"65535 list ids", CpsdFile(1, std::vector<uint16_t>(65535, 1), 3, {}, 0), true, 1, 0, 0, 0, 0},
        {"65536 list ids", [] {
             std::vector<uint8_t> b = CpsdFile(1, std::vector<uint16_t>(65535, 1), 3, {}, 0);
             // One more id in the next list (4): count 1, id 1, in place of its count 0.
             const size_t at = 1 + 3 * 2 + 2 + 65535 * 2;
             b[at] = 1;
             b.insert(b.begin() + at + 2, {1, 0});
             return b;
         }(), false, 0, 0, 0, 0, 0},
    };
    for (const CpsdCase& c : cases) {
        SCOPED_TRACE(c.name);
        CpsDataTables t;
        ASSERT_EQ(CpsDataParse(c.bytes.data(), uint32_t(c.bytes.size()), &t), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(t.groups, c.groups);
        EXPECT_EQ(t.counts.size(), c.groups * 11u * 20u);
        EXPECT_EQ(t.records.size(), c.records);
        if (c.records) {
            EXPECT_EQ(t.records[c.record].fields[c.field], c.value);
        }
    }
    // The list's ids, where its position puts them: group 0, profession 1, kind 5.
    const std::vector<uint8_t> b = CpsdFile(1, {7, 8}, 25, {0, 0x00000009, 111, 333}, 0);
    CpsDataTables t;
    ASSERT_TRUE(CpsDataParse(b.data(), uint32_t(b.size()), &t));
    CpsDataInstall(t);
    uint32_t count = 0;
    const uint16_t* ids = CpsGetCompositeList(5, 0, 1, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(ids[0], 7);
    EXPECT_EQ(ids[1], 8);
    EXPECT_EQ(CpsGetRecord(1).fields[0], 111u);
    EXPECT_EQ(CpsGetRecord(1).fields[3], 333u);
    EXPECT_EQ(CpsGetCompositeList(5, 1, 1, &count), nullptr);  // group beyond the table
    EXPECT_EQ(count, 0u);
}

TEST_F(CompositeDataTest, TheWriterRoundTripsAndTheTextFormNamesItsFaults) {
    CpsDataTables t;
    std::string error;
    ASSERT_TRUE(CpsDataFromText("groups 2\nlist 1 3 11 5 6 # faces\nrecord 6 15 3 0x4000 1 2 0 0 0 0 0 0 0 0 9\n",
                                &t, &error))
        << error;
    const std::vector<uint8_t> bytes = CpsDataWrite(t);
    CpsDataTables back;
    ASSERT_TRUE(CpsDataParse(bytes.data(), uint32_t(bytes.size()), &back));
    ASSERT_EQ(back.records.size(), 7u);
    EXPECT_EQ(back.records[6].header, (15u << 22) | (3u << 18) | 0x4000u | 0x403u);
    EXPECT_EQ(back.records[6].fields[10], 9u);
    EXPECT_EQ(back.records[3].header, 0u);
    EXPECT_EQ(back.counts[220 + 3 * 20 + 11], 2u);
    // The sample set the tool writes.
    ASSERT_TRUE(CpsDataFromText(CpsSampleText, &t, &error)) << error;
    EXPECT_EQ(t.groups, 2u);
    EXPECT_EQ(t.records.size(), 2802u);
    EXPECT_EQ(t.records[2801].Class(), 14u);
    EXPECT_FALSE(CpsDataFromText("groups 1\nlist 1 0 0 5\n", &t, &error));
    EXPECT_EQ(error, "line 2: list takes a group, a profession 0..10, a kind 0..19 and ids");
    EXPECT_FALSE(CpsDataFromText("groups 1\nrecrod 1\n", &t, &error));
    EXPECT_EQ(error, "line 2: unknown \"recrod\"");
}

TEST_F(CompositeDataTest, ABadFileIsDeletedLoggedAndEndsTheRunInOrder) {
    LogLines log(2);
    std::vector<uint8_t> bytes = CpsdFile(1, {}, 0, {}, 0);
    bytes.resize(100);
    mdltest::WriteStream(CpsDataFileId, 0, bytes);
    EXPECT_FALSE(CpsDataLoad(CpsDataFileId));
    EXPECT_EQ(quits, 1u);
    EXPECT_EQ(log.Count("Failed to parse composite data file (corrupt)"), 1);
    uint32_t first = 0, last = 0;
    EXPECT_FALSE(FileArchiveGetInfo(nullptr, CpsDataFileId, &first, &last));
    // Missing now: the same order, with its own line.
    EXPECT_FALSE(CpsDataLoad(CpsDataFileId));
    EXPECT_EQ(quits, 2u);
    EXPECT_EQ(log.Count("Failed to open composite data file"), 1);
    // A sound file loads.
    const CpsDataTables t = CpsDataNew(1);
    mdltest::WriteStream(CpsDataFileId, 0, CpsDataWrite(t));
    EXPECT_TRUE(CpsDataLoad(CpsDataFileId));
    EXPECT_EQ(quits, 2u);
}

// A file that reads but holds no player's assets would end the first player's build:
// the start-up refuses it as it refuses a corrupt one.
TEST_F(CompositeDataTest, AFileWithoutAssetsIsRefusedAtStartLikeACorruptOne) {
    LogLines log(2);
    LogLines told(1);  // the terminal's lines
    mdltest::WriteStream(CpsDataFileId, 0, CpsDataWrite(CpsDataNew(1)));
    CpsStartup();
    EXPECT_EQ(quits, 1u);
    EXPECT_EQ(log.Count("Failed to find any composite assets"), 1);
    EXPECT_EQ(told.Count("The composite data file (archive file 13290) cannot be used"), 1);
    uint32_t first = 0, last = 0;
    EXPECT_FALSE(FileArchiveGetInfo(nullptr, CpsDataFileId, &first, &last));
    uint32_t count = 0;
    CpsGetRecords(&count);
    EXPECT_EQ(count, 0u);
    // The sample set starts.
    InstallSample();
    CpsDataTables t;
    std::string error;
    ASSERT_TRUE(CpsDataFromText(CpsSampleText, &t, &error)) << error;
    mdltest::WriteStream(CpsDataFileId, 0, CpsDataWrite(t));
    CpsStartup();
    EXPECT_EQ(quits, 1u);
    EXPECT_TRUE(CpsPlayerAssetsHeld());
}

// A field naming no archive file would end the run where the file is opened: the
// loaded table reads it as none, with a line; the file's other values stay.
TEST_F(CompositeDataTest, FieldsBeyondTheArchivesIdsReadAsNone) {
    LogLines log(2);
    CpsDataTables t = CpsDataNew(1);
    uint32_t fields[CpsRecordFields] = {};
    fields[0] = 0xFFFFFFFF, fields[1] = FileIdMax, fields[6] = FileIdMax + 1, fields[10] = 5;
    CpsDataSetRecord(&t, 1, CpsRecordHeader(3, 1, 0), fields);
    mdltest::WriteStream(CpsDataFileId, 0, CpsDataWrite(t));
    ASSERT_TRUE(CpsDataLoad(CpsDataFileId));
    EXPECT_EQ(quits, 0u);
    const CompositeRecord* r = CpsFindRecord(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fields[0], 0u);
    EXPECT_EQ(r->fields[1], FileIdMax);
    EXPECT_EQ(r->fields[6], 0u);
    EXPECT_EQ(r->fields[10], 5u);
    EXPECT_EQ(log.Count("names file id"), 2);
}

TEST_F(CompositeDataTest, AnEmptyListFallsBackToTheProfessionsChapterGroup) {
    CpsDataTables t = CpsDataNew(3);
    CpsDataSetList(&t, 0, 3, 11, {40});  // profession 3: chapter 0, group 0
    CpsDataSetList(&t, 1, 7, 11, {41});  // profession 7: chapter 2, group 1
    CpsDataSetList(&t, 2, 7, 11, {42});
    CpsDataInstall(t);
    uint32_t count = 0;
    EXPECT_EQ(*CpsGetCompositeList(11, 2, 3, &count), 40);
    EXPECT_EQ(*CpsGetCompositeList(11, 0, 7, &count), 41);
    EXPECT_EQ(*CpsGetCompositeList(11, 2, 7, &count), 42);
    EXPECT_EQ(CpsGetCompositeList(12, 0, 7, &count), nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(CompositeDataTest, IdsTheFileDoesNotHoldAreRefusedNotFatal) {
    const Sample& s = InstallSample();
    LogLines log(2);
    EXPECT_EQ(CpsValidateComposite(1, 60000), 0u);
    EXPECT_EQ(log.Count("Composite id 60000 is not in the composite data file"), 1);
    EXPECT_EQ(CpsGetCompositeClass(60000), 20u);
    EXPECT_EQ(CpsGetCompositeClass(0), 20u);
    EXPECT_EQ(CpsIsItemComposite(60000), 0u);
    EXPECT_EQ(CpsValidateComposite(2, s.chest), 0u);
    EXPECT_EQ(log.Count("Composite item " + std::to_string(s.chest) + " is not compatible with character profession 2"), 1);
    EXPECT_EQ(CpsValidateComposite(1, s.devItem), 0u);
    EXPECT_EQ(log.Count("marked with DEV flag used in LIVE build"), 1);
    EXPECT_EQ(CpsValidateComposite(1, s.chest), 1u);
    EXPECT_EQ(CpsCompositeMatches(s.chest, 1, 15), 1u);
    EXPECT_EQ(CpsCompositeMatches(s.chest, 2, 15), 0u);
}

}  // namespace
