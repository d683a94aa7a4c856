// Character summaries: the version-6 bytes, round trips, upgrades from versions 3,
// 4 and 5, refusals of bad records, and a mutation loop that never reaches a fatal
// check or reads past a record.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "support/fatal.h"
#include "support/loglines.h"
#include "text/chardata/charsummary.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds character records byte by byte and checks how they are encoded, decoded and upgraded. The
// helpers write little-endian fields, so the test records do not depend on the encoder they are
// meant to check. Decoding unpacks a record into a flat array of words, in which the per-entry
// values sit in separate runs although the record interleaves them. Version 3 records also report
// a conversion, while 4 and 5 are read without that report. The later tests cut, corrupt and
// randomise records to show that bad input is refused by return value and not by a fatal check.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Lowest byte first: 0x12345678 is stored as 78 56 34 12.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Decodes from a block of exactly the record's size, so any overread is caught.
int Decode(const Bytes& record, uint32_t words[CharSummaryWords], bool* converted) {
    // An empty record still gets a one-byte block, while the size handed to the decoder stays 0.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[record.size() ? record.size() : 1]);
    std::copy(record.begin(), record.end(), exact.get());
    return CharSummaryDecode(uint32_t(record.size()), exact.get(), words, converted);
}

// Bits 20 to 23 are where field 3 of the appearance word is packed.
constexpr uint32_t kProfession7 = 7u << 20;  // appearance word with profession 7

// The header is 33 bytes with the entry count in its last byte, at offset 32, followed by 4 bytes
// per entry. Both values of an entry are written side by side.
Bytes Version3(uint32_t appearance, uint32_t entries) {
    Bytes b;
    Put16(b, 3);
    Put16(b, 0xA1A2);       // value A
    Put32(b, 0xB1B2B3B4);   // value B
    Put32(b, appearance);
    Put32(b, 0xDDDDDDDD);   // dropped by the upgrade
    for (uint32_t v : {11u, 22u, 33u, 44u}) Put32(b, v);
    b.push_back(uint8_t(entries));
    for (uint32_t i = 0; i < entries; ++i) {
        Put16(b, 100 + i);
        Put16(b, 200 + i);
    }
    return b;
}

// The header is 37 bytes: the packed word takes offsets 28 to 31, the count stays at offset 32 as
// in version 3, and four reserved bytes follow it. Entries are 4 bytes, without the third value
// that version 6 adds.
Bytes Version45(uint32_t version, uint32_t packed, uint32_t entries) {
    Bytes b;
    Put16(b, version);
    Put16(b, 7);
    Put32(b, 8);
    Put32(b, kProfession7 | 0x1F);
    for (uint32_t v : {1u, 2u, 3u, 4u}) Put32(b, v);
    Put32(b, packed);
    b.push_back(uint8_t(entries));
    Put32(b, 0x12345678);  // reserved
    for (uint32_t i = 0; i < entries; ++i) {
        Put16(b, 10 + i);
        Put16(b, 20 + i);
    }
    return b;
}

TEST(CharSummary, EncodeWritesTheVersion6Bytes) {
    // Starts from zeros because all words are compared at the end, including the slots of unused
    // entries.
    uint32_t words[CharSummaryWords] = {};
    words[CharSumAppearance] = 0x01020304;
    words[CharSumChapter] = 3;
    words[CharSumValues + 0] = 0x11;
    words[CharSumValues + 1] = 0x22;
    words[CharSumValues + 2] = 0x33;
    words[CharSumValues + 3] = 0x44;
    words[CharSumCount] = 2;
    words[CharSumFirst] = 0xBEEF;
    words[CharSumFirst + 1] = 0x0102;
    words[CharSumSecond] = 0x0A0B;
    words[CharSumSecond + 1] = 0x0C0D;
    words[CharSumThird] = 0x7E;
    words[CharSumThird + 1] = 0x1FF;  // masked to a byte
    words[CharSumLevel] = 20;
    words[CharSumValueA] = 0x5566;
    words[CharSumValueB] = 0x778899AA;
    words[CharSumFlag9] = 1;
    words[CharSumValue10] = 0xA;
    words[CharSumFlag14] = 1;
    const Bytes expected = {
        0x06, 0x00, 0x66, 0x55, 0xAA, 0x99, 0x88, 0x77, 0x04, 0x03, 0x02, 0x01,  // version, A, B, appearance
        0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x33, 0, 0, 0, 0x44, 0, 0, 0,              // four values
        0x43, 0x6B, 0x00, 0x00,  // 3 | 20 << 4 | 1 << 9 | 0xA << 10 | 1 << 14
        0x02, 0, 0, 0, 0,        // count, reserved
        0xEF, 0xBE, 0x0B, 0x0A, 0x7E, 0x02, 0x01, 0x0D, 0x0C, 0xFF,
    };
    TArray<uint8_t> out;
    out.Add(0xEE);  // encoding appends
    CharSummaryEncode(words, &out);
    // One byte was there before, then the 37-byte header and 5 bytes for each of the two entries.
    ASSERT_EQ(out.Count(), 1 + 37 + 5 * 2u);
    EXPECT_EQ(Bytes(out.Data() + 1, out.Data() + out.Count()), expected);

    uint32_t decoded[CharSummaryWords];
    // Starts as true, so the check below passes only if the decoder writes false.
    bool converted = true;
    ASSERT_EQ(Decode(expected, decoded, &converted), 1);
    EXPECT_FALSE(converted);
    // The third value of an entry has one byte in the record, so 0x1FF comes back as 0xFF.
    words[CharSumThird + 1] = 0xFF;
    for (uint32_t i = 0; i < CharSummaryWords; ++i) EXPECT_EQ(decoded[i], words[i]) << "word " << i;
}

TEST(CharSummary, RoundTripsEveryCount) {
    std::mt19937 rng(37);
    for (uint32_t n = 0; n <= CharSummaryMaxEntries; ++n) {
        uint32_t words[CharSummaryWords] = {};
        words[CharSumAppearance] = rng();
        // Each value is masked to the width it has in the record, here 4 bits; wider values would
        // lose their upper bits and fail the comparison.
        words[CharSumChapter] = rng() & 0xF;
        for (uint32_t i = 0; i < 4; ++i) words[CharSumValues + i] = rng();
        words[CharSumCount] = n;
        for (uint32_t i = 0; i < n; ++i) {
            words[CharSumFirst + i] = rng() & 0xFFFF;
            words[CharSumSecond + i] = rng() & 0xFFFF;
            words[CharSumThird + i] = rng() & 0xFF;
        }
        words[CharSumLevel] = rng() & 0x1F;
        words[CharSumValueA] = rng() & 0xFFFF;
        words[CharSumValueB] = rng();
        words[CharSumFlag9] = rng() & 1;
        words[CharSumValue10] = rng() & 0xF;
        words[CharSumFlag14] = rng() & 1;
        // Encoding appends, so each round needs an empty array.
        TArray<uint8_t> out;
        CharSummaryEncode(words, &out);
        uint32_t decoded[CharSummaryWords];
        // The conversion flag is optional and may be null.
        ASSERT_EQ(CharSummaryDecode(out.Count(), out.Data(), decoded, nullptr), 1);
        // The decoded array is not initialised here, so this also shows that the decoder clears
        // the slots past the count.
        for (uint32_t i = 0; i < CharSummaryWords; ++i) EXPECT_EQ(decoded[i], words[i]) << "n " << n << " word " << i;
    }
    uint32_t words[CharSummaryWords] = {};
    // One more than the largest count; the encoder treats it as a caller's mistake and is fatal,
    // while the decoder merely refuses such a record.
    words[CharSumCount] = 6;
    TArray<uint8_t> out;
    EXPECT_FATAL(CharSummaryEncode(words, &out), "");
}

TEST(CharSummary, Version3OfAProfession7Character) {
    uint32_t words[CharSummaryWords];
    bool converted = false;
    ASSERT_EQ(Decode(Version3(kProfession7 | 0x3, 2), words, &converted), 1);
    EXPECT_TRUE(converted);
    // Version 3 has no chapter, so it is derived from the profession in the appearance word: 7 and
    // 8 give chapter 2.
    EXPECT_EQ(words[CharSumChapter], 2u);
    EXPECT_EQ(words[CharSumFlag14], 1u);
    EXPECT_EQ(words[CharSumAppearance], kProfession7 | 0x3);
    EXPECT_EQ(words[CharSumValueA], 0xA1A2u);
    EXPECT_EQ(words[CharSumValueB], 0xB1B2B3B4u);
    EXPECT_EQ((std::vector<uint32_t>(words + CharSumValues, words + CharSumValues + 4)),
              (std::vector<uint32_t>{11, 22, 33, 44}));
    EXPECT_EQ(words[CharSumCount], 2u);
    EXPECT_EQ(words[CharSumFirst], 100u);
    EXPECT_EQ(words[CharSumFirst + 1], 101u);
    EXPECT_EQ(words[CharSumSecond + 1], 201u);
    // The older entry format has no third value, so these words must be written as 0.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(words[CharSumThird + i], 0u);
    // The combined value is 0 only if all three words are.
    EXPECT_EQ(words[CharSumLevel] | words[CharSumFlag9] | words[CharSumValue10], 0u);

    // Professions other than 7 and 8 start in chapter 1; a record without entries is valid.
    ASSERT_EQ(Decode(Version3(3u << 20, 0), words, &converted), 1);
    EXPECT_EQ(words[CharSumChapter], 1u);
    ASSERT_EQ(Decode(Version3(8u << 20, 5), words, &converted), 1);
    EXPECT_EQ(words[CharSumChapter], 2u);
}

TEST(CharSummary, Versions4And5) {
    uint32_t words[CharSummaryWords];
    bool converted = true;
    // Version 4: bits 0..13 kept, bit 14 set, higher bits dropped.
    ASSERT_EQ(Decode(Version45(4, 0xFFFF3FFF, 3), words, &converted), 1);
    EXPECT_FALSE(converted);
    // The low 14 bits are all ones, so each packed value comes out at its full width: 4 bits here,
    // then 5, 1 and 4.
    EXPECT_EQ(words[CharSumChapter], 0xFu);
    EXPECT_EQ(words[CharSumLevel], 0x1Fu);
    EXPECT_EQ(words[CharSumFlag9], 1u);
    EXPECT_EQ(words[CharSumValue10], 0xFu);
    // Bit 14 is clear in the stored word, so the 1 comes from the upgrade.
    EXPECT_EQ(words[CharSumFlag14], 1u);
    EXPECT_EQ(words[CharSumFirst + 2], 12u);
    EXPECT_EQ(words[CharSumSecond + 2], 22u);
    EXPECT_EQ(words[CharSumThird + 2], 0u);
    // Version 5: bit 14 as stored.
    ASSERT_EQ(Decode(Version45(5, 0x0002, 1), words, &converted), 1);
    EXPECT_EQ(words[CharSumChapter], 2u);
    EXPECT_EQ(words[CharSumFlag14], 0u);
    EXPECT_EQ(words[CharSumValueA], 7u);
    EXPECT_EQ(words[CharSumValueB], 8u);
}

TEST(CharSummary, BadRecordsAreRefusedAndLogged) {
    // An all-zero header with the version set is itself a valid record without entries, so each
    // variant below fails for the one thing changed in it.
    Bytes v6(37, 0);
    v6[0] = 6;
    Bytes count6 = v6;
    count6[32] = 6;
    // Leaves room for six 5-byte entries, so the record can be refused only for its count and not
    // for its size.
    count6.resize(37 + 30);
    Bytes shortEntries = v6;
    shortEntries[32] = 2;
    // Two entries need 10 bytes; this is one short.
    shortEntries.resize(37 + 9);
    Bytes v7 = v6;
    v7[0] = 7;
    Bytes v2 = v6;
    v2[0] = 2;
    Bytes v3Short = Version3(0, 2);
    v3Short.pop_back();
    Bytes v4Count = Version45(4, 0, 0);
    Bytes v5Cut = Version45(5, 0, 0);
    // One byte less than the 37-byte header.
    v5Cut.resize(36);
    v4Count[32] = 6;
    const struct {
        const char* what;
        Bytes record;
        bool converted;
    } cases[] = {
        {"empty", {}, false},
        {"one byte", {6}, false},
        {"version 6 header cut", Bytes(v6.begin(), v6.begin() + 20), false},
        {"version 7", v7, false},
        {"version 2", v2, false},
        {"count 6", count6, false},
        {"entries cut", shortEntries, false},
        {"version 3 entries cut", v3Short, true},
        {"version 4 count 6", v4Count, false},
        {"version 5 header cut", v5Cut, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogLines log(2);
        uint32_t words[CharSummaryWords];
        // Starts as the opposite of the expected flag, so the decoder has to write it even when it
        // refuses the record. A cut version 3 record still reports true.
        bool converted = !c.converted;
        EXPECT_EQ(Decode(c.record, words, &converted), 0);
        EXPECT_EQ(converted, c.converted);
        // The log is created anew for each case, so this asks for exactly one line per refusal.
        EXPECT_EQ(log.Count("CharSummaryDecode"), 1);
    }
    // Trailing bytes after the entries are allowed (the size is a lower bound).
    Bytes longer = v6;
    longer.push_back(0x55);
    uint32_t words[CharSummaryWords];
    EXPECT_EQ(Decode(longer, words, nullptr), 1);
}

TEST(CharSummary, MutatedRecordsNeverReachAFatalCheck) {
    ScopedFatalCatcher catcher;
    std::mt19937 rng(1337);
    // Starts from accepted records of versions 3 to 6, so that many mutations get past the first
    // checks.
    std::vector<Bytes> seeds = {Version3(kProfession7, 3), Version3(0, 0), Version45(4, 0x1234, 5),
                                Version45(5, 0x7FFF, 2)};
    uint32_t words[CharSummaryWords] = {5, 5, 5};
    TArray<uint8_t> v6;
    words[CharSumCount] = 4;
    CharSummaryEncode(words, &v6);
    seeds.emplace_back(v6.Data(), v6.Data() + v6.Count());
    uint32_t accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes record = seeds[rng() % seeds.size()];
        const uint32_t edits = 1 + rng() % 4;
        for (uint32_t e = 0; e < edits; ++e) {
            switch (rng() % 4) {
                case 0: if (!record.empty()) record[rng() % record.size()] = uint8_t(rng()); break;
                // Cuts to a length from 0 to the present size; the + 1 also keeps the modulus
                // above 0 for an empty record.
                case 1: record.resize(rng() % (record.size() + 1)); break;
                case 2: record.push_back(uint8_t(rng())); break;
                // Offset 32 holds the count in versions 3 to 6. Values from 0 to 7 fall on both
                // sides of the limit of 5.
                case 3: if (record.size() > 32) record[32] = uint8_t(rng() % 8); break;
            }
        }
        // Half of the rounds get a small version number, because random bytes would seldom give
        // one the decoder knows.
        if (record.size() >= 2 && rng() % 2) record[0] = uint8_t(rng() % 8), record[1] = 0;
        bool converted = false;
        uint32_t out[CharSummaryWords];
        if (Decode(record, out, &converted)) {
            ++accepted;
            // Callers use the count to index five slots, so an accepted record must never carry
            // more.
            ASSERT_LE(out[CharSumCount], 5u);
        }
    }
    // Without an accepted record the count check above would never have run.
    EXPECT_GT(accepted, 0u);
}

}  // namespace
