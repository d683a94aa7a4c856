/*
 * Converts character summaries between an array of words and a compact little-endian byte record.
 * CharSummaryEncode writes the newest version. CharSummaryDecode reads the version first, passes
 * older records to DataUpgrade, which works from the table of steps, and then checks and unpacks
 * the newest layout. Each upgrade step reads exactly one version and writes the next, so a
 * version-3 record passes through versions 4 and 5 before it is unpacked. The offsets and
 * packed-word masks are shared by all of these functions, so a change to them affects stored
 * records of several versions.
 */
#include "text/chardata/charsummary.h"

#include "base/data/dataupgrade.h"
#include "base/diag/log.h"
#include "text/chardata/chardata.h"

namespace {

// Field offsets of the version 4..6 layout.
constexpr uint32_t kOffValueA = 2;
constexpr uint32_t kOffValueB = 4;
constexpr uint32_t kOffAppearance = 8;
constexpr uint32_t kOffValues = 12;  // four u32
constexpr uint32_t kOffPacked = 28;
constexpr uint32_t kOffCount = 32;
// This field starts at an odd offset, one reason why the records are read and written byte by
// byte.
constexpr uint32_t kOffReserved = 33;
// Version 3.
constexpr uint32_t kV3OffValues = 16;

// The packed word holds the chapter in bits 0 to 3, the level in 4 to 8, a flag in 9, a value in
// 10 to 13 and a flag in 14. Chapter 2, level 20, value 3 and flag 14 give 2 + 320 + 3072 + 16384
// = 0x4D42.
constexpr uint32_t kPackedChapter = 0xF;
constexpr uint32_t kPackedLevelShift = 4, kPackedLevelMask = 0x1F;
constexpr uint32_t kPackedFlag9 = 1u << 9;
constexpr uint32_t kPackedValueShift = 10, kPackedValueMask = 0xF;
constexpr uint32_t kPackedFlag14 = 1u << 14;
constexpr uint32_t kPackedKeep13 = 0x3FFF;  // bits 0..13
constexpr uint32_t kPackedKeep14 = 0x7FFF;  // bits 0..14

uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Load32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Store16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Clears the new space so that a byte the caller does not set is 0. The callers here reserve a
// whole record with one call, because growing the array again could move it and leave the pointer
// stale.
uint8_t* Append(TArray<uint8_t>* out, uint32_t size) {
    uint8_t* p = out->AddSpace(size);
    for (uint32_t i = 0; i < size; ++i) p[i] = 0;
    return p;
}

// A version-4 or -5 record (4-byte entries) whose header, count and entries are all
// present; the entries end at the returned size.
bool ShortEntryRecord(uint32_t size, const uint8_t* in, uint32_t version, uint32_t* used) {
    // The size is tested first, since the version and the count are read from inside the header.
    if (size < CharSummaryHeaderSize || Load16(in) != version) return false;
    const uint32_t n = in[kOffCount];
    // Bytes after the last entry are accepted but not counted in the returned size, so the upgrade
    // steps leave them behind.
    if (n > CharSummaryMaxEntries || size < CharSummaryHeaderSize + 4 * n) return false;
    *used = CharSummaryHeaderSize + 4 * n;
    return true;
}

// The index is the version a step reads; versions 0 to 2 have no step.
constexpr DataUpgradeStep kSteps[] = {nullptr, nullptr, nullptr,
                                      &CharSummaryUpgrade3, &CharSummaryUpgrade4, &CharSummaryUpgrade5};

}  // namespace

// Fields narrower than a word keep only their low bits: 16 for value A and the first two parts of
// an entry, 8 for the third part, 5 for the level. A level above 31 would therefore not come back
// from CharSummaryDecode.
void CharSummaryEncode(const uint32_t words[CharSummaryWords], TArray<uint8_t>* out) {
    const uint32_t n = words[CharSumCount];
    // Bounds the count before it sizes the record and indexes the three entry arrays.
    ED_ASSERT(n <= CharSummaryMaxEntries);
    uint8_t* p = Append(out, CharSummaryHeaderSize + 5 * n);
    Store16(p, CharSummaryVersion);
    Store16(p + kOffValueA, words[CharSumValueA]);
    Store32(p + kOffValueB, words[CharSumValueB]);
    Store32(p + kOffAppearance, words[CharSumAppearance]);
    for (uint32_t i = 0; i < 4; ++i) Store32(p + kOffValues + 4 * i, words[CharSumValues + i]);
    const uint32_t packed = (words[CharSumChapter] & kPackedChapter) |
                            (words[CharSumLevel] & kPackedLevelMask) << kPackedLevelShift |
                            (words[CharSumFlag9] & 1) << 9 |
                            (words[CharSumValue10] & kPackedValueMask) << kPackedValueShift |
                            (words[CharSumFlag14] & 1) << 14;
    Store32(p + kOffPacked, packed);
    p[kOffCount] = static_cast<uint8_t>(n);
    Store32(p + kOffReserved, 0);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* entry = p + CharSummaryHeaderSize + 5 * i;
        Store16(entry, words[CharSumFirst + i]);
        Store16(entry + 2, words[CharSumSecond + i]);
        entry[4] = static_cast<uint8_t>(words[CharSumThird + i]);
    }
}

// Returns 1 on success and 0 on failure. The words are written only after the last check has
// passed, so a failed call leaves them as they were. The converted pointer may be null.
int CharSummaryDecode(uint32_t size, const void* record, uint32_t words[CharSummaryWords], bool* converted) {
    ED_ASSERT(words && (record || !size));
    if (converted) *converted = false;
    bool convertedFlag = false;
    const uint8_t* in = static_cast<const uint8_t*>(record);
    // The version takes two bytes, so anything shorter can't be identified.
    if (size <= 1) {
        LogPrintfA(2, "CharSummaryDecode: record of %u bytes", size);
        return 0;
    }
    const uint32_t version = Load16(in);
    if (version > CharSummaryVersion) {
        LogPrintfA(2, "CharSummaryDecode: unknown version %u", version);
        return 0;
    }
    // Declared outside the branch because the input pointer refers to its bytes until the end of
    // the function.
    TArray<uint8_t> upgraded;
    if (version < CharSummaryVersion) {
        const uint32_t reached = DataUpgrade(size, in, version, CharSummaryVersion, kSteps,
                                             sizeof(kSteps) / sizeof(kSteps[0]), &convertedFlag, &upgraded);
        // Copied before the result is tested, so the caller gets the flag even when the upgrade
        // stops early. Of the steps here only CharSummaryUpgrade3 sets it.
        if (converted) *converted = convertedFlag;
        if (reached != CharSummaryVersion) {
            LogPrintfA(2, "CharSummaryDecode: version %u record not upgraded (stopped at %u)", version, reached);
            return 0;
        }
        in = upgraded.Data();
        size = upgraded.Count();
    }
    // The count lies inside the header, so the header is checked before it is read.
    if (size < CharSummaryHeaderSize) {
        LogPrintfA(2, "CharSummaryDecode: record of %u bytes", size);
        return 0;
    }
    const uint32_t n = in[kOffCount];
    // The entry count is limited before it is multiplied, and the record may be longer than its
    // entries need; extra bytes are ignored.
    if (n > CharSummaryMaxEntries || size < CharSummaryHeaderSize + 5 * n) {
        LogPrintfA(2, "CharSummaryDecode: %u entries in %u bytes", n, size);
        return 0;
    }
    // Clearing all words first makes the entry places from n upward read as 0.
    for (uint32_t i = 0; i < CharSummaryWords; ++i) words[i] = 0;
    const uint32_t packed = Load32(in + kOffPacked);
    words[CharSumAppearance] = Load32(in + kOffAppearance);
    words[CharSumChapter] = packed & kPackedChapter;
    for (uint32_t i = 0; i < 4; ++i) words[CharSumValues + i] = Load32(in + kOffValues + 4 * i);
    words[CharSumCount] = n;
    // The record keeps the three parts of an entry together in 5 bytes, while the words keep them
    // in three separate arrays.
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* entry = in + CharSummaryHeaderSize + 5 * i;
        words[CharSumFirst + i] = Load16(entry);
        words[CharSumSecond + i] = Load16(entry + 2);
        words[CharSumThird + i] = entry[4];
    }
    words[CharSumLevel] = (packed >> kPackedLevelShift) & kPackedLevelMask;
    words[CharSumValueA] = Load16(in + kOffValueA);
    words[CharSumValueB] = Load32(in + kOffValueB);
    words[CharSumFlag9] = (packed & kPackedFlag9) ? 1 : 0;
    words[CharSumValue10] = (packed >> kPackedValueShift) & kPackedValueMask;
    words[CharSumFlag14] = (packed & kPackedFlag14) ? 1 : 0;
    return 1;
}

int CharSummaryUpgrade3(uint32_t size, const void* data, void* context, TArray<uint8_t>* out) {
    // The context is the flag that CharSummaryDecode reports as converted. It is set before the
    // checks, so a rejected record sets it too.
    if (context) *static_cast<bool*>(context) = true;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // A version-3 record needs its 33-byte header and its entries; one without
    // entries is 33 bytes long and valid.
    if (size < CharSummaryV3HeaderSize || Load16(in) != 3) return 0;
    const uint32_t n = in[kOffCount];
    if (n > CharSummaryMaxEntries || size < CharSummaryV3HeaderSize + 4 * n) return 0;
    // Entries take 4 bytes in versions 3 and 4 alike; only the header grows, so they are copied
    // below as one block.
    uint8_t* p = Append(out, CharSummaryHeaderSize + 4 * n);
    Store16(p, 4);
    Store16(p + kOffValueA, Load16(in + kOffValueA));
    Store32(p + kOffValueB, Load32(in + kOffValueB));
    const uint32_t appearance = Load32(in + kOffAppearance);
    Store32(p + kOffAppearance, appearance);
    // The values move from byte 16 to byte 12, which frees bytes 28 to 31 for the packed word. The
    // word at byte 12 of the old record is not carried over.
    for (uint32_t i = 0; i < 4; ++i) Store32(p + kOffValues + 4 * i, Load32(in + kV3OffValues + 4 * i));
    // Records of this age predate the chapter field: the professions of chapter 2
    // (7 and 8) started there, every other character in chapter 1.
    const uint32_t profession = CharDataUnpack(CharFieldProfession, appearance);
    // Only the chapter is set here, so the level, flag 9 and value 10 of such a record decode as
    // 0. Flag 14 is added by CharSummaryUpgrade4.
    Store32(p + kOffPacked, profession == 7 || profession == 8 ? 2 : 1);
    p[kOffCount] = static_cast<uint8_t>(n);
    Store32(p + kOffReserved, 0);
    for (uint32_t i = 0; i < 4 * n; ++i) p[CharSummaryHeaderSize + i] = in[CharSummaryV3HeaderSize + i];
    return 1;
}

// Versions 4 and 5 have the same layout, so the record is copied whole and then the version and
// the packed word are overwritten.
int CharSummaryUpgrade4(uint32_t size, const void* data, void* context, TArray<uint8_t>* out) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint32_t used = 0;
    if (!ShortEntryRecord(size, in, 4, &used)) return 0;
    uint8_t* p = Append(out, used);
    for (uint32_t i = 0; i < used; ++i) p[i] = in[i];
    Store16(p, 5);
    // Bits 14 and up of the old word are discarded and flag 14 is set, so every record that passes
    // through this step has it on.
    Store32(p + kOffPacked, (Load32(in + kOffPacked) & kPackedKeep13) | kPackedFlag14);
    return 1;
}

// Widens the entries from 4 to 5 bytes. The header is copied as it stands, apart from the new
// version and the packed word.
int CharSummaryUpgrade5(uint32_t size, const void* data, void* context, TArray<uint8_t>* out) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint32_t used = 0;
    if (!ShortEntryRecord(size, in, 5, &used)) return 0;
    const uint32_t n = in[kOffCount];
    uint8_t* p = Append(out, CharSummaryHeaderSize + 5 * n);
    for (uint32_t i = 0; i < CharSummaryHeaderSize; ++i) p[i] = in[i];
    Store16(p, 6);
    // Keeps flag 14, which CharSummaryUpgrade4 may just have set, and clears the bits above it.
    Store32(p + kOffPacked, Load32(in + kOffPacked) & kPackedKeep14);
    // Source and target advance at different strides, so entries are copied one by one: entry 2
    // moves from offset 8 after the header to offset 10. The added byte is 0 and becomes the third
    // part in CharSummaryDecode.
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* from = in + CharSummaryHeaderSize + 4 * i;
        uint8_t* to = p + CharSummaryHeaderSize + 5 * i;
        for (uint32_t b = 0; b < 4; ++b) to[b] = from[b];
        to[4] = 0;
    }
    return 1;
}
