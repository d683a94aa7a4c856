// Sequence merging, event gathering and sound events.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/bloat/mdlmerge.h"
#include "support/loglines.h"

namespace {

// Builds small animation tables and sound blocks by hand and checks how they are merged into
// packed output. Tables makes input whose times, codes and data words reveal the file and sequence
// they came from, and the sequence tests trace these through 23-byte records. SoundBlock does the
// same for sound events in both index widths, and FieldAt reads the packed results back. The last
// test feeds damaged sound blocks to the same parser and checks only its sizes and cursor.
MdlAnimTables Tables(uint32_t fileIndex, std::vector<uint32_t> ids, uint32_t eventsEach = 1) {
    // The four members are the file index, then sequences, event times and event codes, which
    // start empty.
    MdlAnimTables t{fileIndex, {}, {}, {}};
    for (uint32_t id : ids) {
        // Event positions are kept in one byte, so a table may hold at most 255 events before this
        // wraps. The largest table built here has 200.
        const uint8_t first = uint8_t(t.eventTimes.size());
        for (uint32_t e = 0; e < eventsEach; ++e) {
            // Id 5 in file 1 gets time 500 and code 10, while the same id in file 0 gets time 500
            // and code 0. Only the code tells the two apart.
            t.eventTimes.push_back(id * 100 + e);
            t.eventCodes.push_back(uint8_t(fileIndex * 10 + e));
        }
        // The data word carries the file index, so the test can see where a record came from.
        t.sequences.push_back({id, int32_t(id), int32_t(id + 50), first, uint8_t(t.eventTimes.size()), fileIndex,
                               -1, 0});
    }
    return t;
}

template <typename T>
T FieldAt(const std::vector<uint8_t>& b, size_t at) {
    // Packed fields sit at odd offsets such as 15 and 19, so the bytes are copied out rather than
    // read through a cast pointer.
    T v;
    std::memcpy(&v, b.data() + at, sizeof(T));
    return v;
}

TEST(ModelMergeTest, FirstFileNamingAnIdWins) {
    // Id 5 is in both files, so the merged list is 5 and 9 from file 0 and 7 from file 1, in
    // rising id order.
    const MdlAnimTables files[] = {Tables(0, {5, 9}), Tables(1, {5, 7})};
    std::vector<uint8_t> records, codes;
    std::vector<uint32_t> times, ids;
    uint32_t count = 0;
    ASSERT_TRUE(MdlBuildSequenceTables(files, 2, &records, &count, &times, &codes, &ids));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(ids, (std::vector<uint32_t>{5, 7, 9}));
    ASSERT_EQ(records.size(), 3u * 23);
    const uint8_t fileIndices[] = {0, 1, 0};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(records[23 * k], fileIndices[k]);
        // Each kept sequence has one event, so the ranges are 0 to 1, 1 to 2 and 2 to 3, with the
        // end exclusive. The positions count through the merged event list, not the source file's.
        EXPECT_EQ(records[23 * k + 13], k);      // first event: running total
        EXPECT_EQ(records[23 * k + 14], k + 1);  // end event
        EXPECT_EQ(FieldAt<int32_t>(records, 23 * k + 15), -1);
        EXPECT_EQ(FieldAt<uint32_t>(records, 23 * k + 19), fileIndices[k]);  // data word
    }
    EXPECT_EQ(times, (std::vector<uint32_t>{500, 700, 900}));
    // Code 10 belongs to id 7 of file 1. A second 10 would mean that the losing copy of id 5 had
    // brought its event along.
    EXPECT_EQ(codes, (std::vector<uint8_t>{0, 10, 0}));
}

TEST(ModelMergeTest, ModelAloneKeepsSourceOrder) {
    // The ids are given in falling order on purpose: a single table must come through unsorted,
    // unlike the merge of two files.
    MdlAnimTables model = Tables(0, {9, 5}, 2);
    std::vector<uint8_t> records, codes;
    std::vector<uint32_t> times, ids;
    uint32_t count = 0;
    ASSERT_TRUE(MdlBuildSequenceTables(&model, 1, &records, &count, &times, &codes, &ids));
    EXPECT_EQ(ids, (std::vector<uint32_t>{9, 5}));
    EXPECT_EQ(times, model.eventTimes);
    // The data word and loop offset change places in the rebuilt record.
    EXPECT_EQ(FieldAt<int32_t>(records, 15), -1);
    EXPECT_EQ(FieldAt<uint32_t>(records, 19), 0u);
    // Sequence 9 owns events 0 and 1, so the second record's first event is 2.
    EXPECT_EQ(records[23 + 13], 2);
}

TEST(ModelMergeTest, TooManyEventsFailTheChunk) {
    // Neither table is over the limit alone, with 200 and 100 events, but together they make 300,
    // which the one-byte event positions of a record cannot express.
    const MdlAnimTables files[] = {Tables(0, {1, 2}, 100), Tables(1, {3}, 100)};
    LogLines log(2);
    std::vector<uint8_t> records, codes;
    std::vector<uint32_t> times, ids;
    uint32_t count = 0;
    EXPECT_FALSE(MdlBuildSequenceTables(files, 2, &records, &count, &times, &codes, &ids));
    EXPECT_EQ(log.Count("MdlBloat: merged sequence events exceed 255"), 1);
}

std::vector<uint8_t> SoundBlock(bool wide, std::vector<std::pair<uint32_t, uint32_t>> records, uint32_t keyed) {
    std::vector<uint8_t> b;
    auto put = [&](const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    // The low 16 bits carry the record count and bit 16 says that sequence indices take two bytes
    // instead of one.
    const uint32_t word = uint32_t(records.size()) | (wide ? 0x10000 : 0);
    put(&word, 4);
    put(&keyed, 4);
    int32_t time = 40;
    for (const auto& r : records) {
        put(&time, 4);
        put(&r.first, 4);
        // Copying only the low one or two bytes of the index relies on little-endian order. A
        // record is thus 20 bytes narrow or 21 wide.
        put(&r.second, wide ? 2 : 1);
        const uint8_t name = 3;
        const uint32_t value = 0x11223344;
        const int16_t xyz[3] = {1, -2, 3};
        put(&name, 1);
        put(&value, 4);
        put(xyz, 6);
        // Times fall from 40 in steps of 10, so output left in input order or sorted by time would
        // show up in the test.
        time -= 10;
    }
    // Keyed entries are 12 bytes each, filled with a running count so that a lost or shifted byte
    // is visible.
    for (uint32_t k = 0; k < 12 * keyed; ++k) b.push_back(uint8_t(k));
    return b;
}

TEST(ModelMergeTest, SoundEvents) {
    const std::vector<uint32_t> ids = {5, 7, 7, 9};
    for (bool wide : {false, true}) {
        // {7, 1} is the second sequence of id 7; {7, 2} points past it; {8, 0} has none.
        const std::vector<uint8_t> block =
            SoundBlock(wide, {{9, 0}, {MdlSoundOfModel, 0}, {7, 1}, {7, 2}, {8, 0}, {5, 0}}, 1);
        LogLines log(2);
        std::vector<uint8_t> out;
        uint32_t entries = 0, keyed = 0;
        const uint8_t* p = block.data();
        ASSERT_TRUE(MdlBloatSoundEvents(u"m.mdl", &p, p + block.size(), ids, &out, &entries, &keyed));
        EXPECT_EQ(p, block.data() + block.size());
        EXPECT_EQ(log.Take(), (std::vector<std::string>{"Model (m.mdl): Sound effect missing sequence 7:2",
                                                        "Model (m.mdl): Sound effect missing sequence 8:0"}));
        ASSERT_EQ(entries, 4u);
        EXPECT_EQ(keyed, 1u);
        // The output holds one 4-byte sequence word per entry, then an 18-byte body per entry,
        // then the keyed bytes. Two of the six records were dropped, which leaves four.
        ASSERT_EQ(out.size(), 4u * 4 + 4u * 18 + 12);
        // Values are positions in ids, not the ids: {7, 1} becomes 2, the second 7. The sound of
        // the whole model becomes 0x10000 and sorts last.
        const uint32_t sequences[] = {0, 2, 3, 0x10000};
        // Record k was written with time 40 - 10k, so id 5, the sixth, has -10. The model's own
        // sound was written with 30 but comes out as 0.
        const int32_t times[] = {-10, 20, 40, 0};
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(FieldAt<uint32_t>(out, 4 * k), sequences[k]);
            EXPECT_EQ(FieldAt<int32_t>(out, 16 + 18 * k), times[k]);
            // The name takes one byte in the block but four in the output, which puts the value at
            // offset 8 and the three shorts at 12.
            EXPECT_EQ(FieldAt<uint32_t>(out, 16 + 18 * k + 4), 3u);
            EXPECT_EQ(FieldAt<uint32_t>(out, 16 + 18 * k + 8), 0x11223344u);
            EXPECT_EQ(FieldAt<int16_t>(out, 16 + 18 * k + 14), -2);
        }
        EXPECT_EQ(out.back(), 11);
    }
    // A block claiming more than it holds is refused without moving the cursor.
    const std::vector<uint8_t> block = SoundBlock(false, {{5, 0}}, 2);
    const uint8_t* p = block.data();
    std::vector<uint8_t> out;
    uint32_t entries = 0, keyed = 0;
    // The end is one byte short of the second keyed entry, so the header's counts ask for more
    // than is there.
    EXPECT_FALSE(MdlBloatSoundEvents(u"m", &p, p + block.size() - 1, ids, &out, &entries, &keyed));
    EXPECT_EQ(p, block.data());
}

TEST(ModelMergeTest, SoundEventMutationLoop) {
    const std::vector<uint32_t> ids = {5, 7, 7, 9};
    const std::vector<uint8_t> seeds[] = {SoundBlock(false, {{9, 0}, {7, 1}, {MdlSoundOfModel, 3}}, 2),
                                          SoundBlock(true, {{5, 0}, {7, 0}}, 0)};
    // The fixed seed gives the same sequence of mutations on each run, so a failure can be
    // repeated.
    std::mt19937 random(113);
    for (int32_t round = 0; round < 2000; ++round) {
        std::vector<uint8_t> block = seeds[round % 2];
        // The limit is drawn again at each test of the loop, so a block gets one to three edits,
        // with fewer being likelier.
        for (int32_t e = 0; e < 1 + int32_t(random() % 3); ++e) {
            // A cut at position 0 leaves nothing, and the modulo below would then divide by zero.
            if (block.empty()) break;
            const size_t at = random() % block.size();
            if (random() % 5 == 0)
                block.resize(at);
            else
                block[at] = uint8_t(random());
        }
        LogLines quiet;
        std::vector<uint8_t> out;
        uint32_t entries = 0, keyed = 0;
        const uint8_t* p = block.data();
        if (MdlBloatSoundEvents(u"m", &p, p + block.size(), ids, &out, &entries, &keyed)) {
            // An accepted block must agree with its own counts: 4 bytes of sequence word plus 18
            // of body per entry, and 12 per keyed entry.
            EXPECT_EQ(out.size(), 22u * entries + 12u * keyed);
        }
        // This holds for refused blocks too: whatever the counts claim, the cursor may not pass
        // the end.
        EXPECT_LE(p, block.data() + block.size());
    }
}

}  // namespace
