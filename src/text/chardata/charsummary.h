// The character summary: the compact versioned record (little-endian, current
// version 6) that the account's character list carries for each character, and its
// decoded form of 28 words. Records of versions 3, 4 and 5 are upgraded on reading.
// Summaries come from the server: a bad record is refused and logged, never fatal.
// Pure functions; any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

constexpr uint32_t CharSummaryVersion = 6;
constexpr uint32_t CharSummaryWords = 28;
constexpr uint32_t CharSummaryMaxEntries = 5;

// Version 6 record (37 + 5 n bytes, n <= 5):
//   0 u16 version | 2 u16 value A | 4 u32 value B | 8 u32 appearance word
//   12 u32 x 4 further values
//   28 u32 packed: bits 0..3 chapter, 4..8 level, 9 flag, 10..13 value, 14 flag
//   32 u8 n | 33 u32 reserved | 37 n x {u16 first, u16 second, u8 third}
// Versions 4 and 5: the same with 4-byte entries {u16, u16}. Version 3:
//   0 u16 version | 2 u16 A | 4 u32 B | 8 u32 appearance | 12 u32 dropped
//   16 u32 x 4 further values | 32 u8 n | 33 n x {u16, u16}
constexpr uint32_t CharSummaryHeaderSize = 37;
constexpr uint32_t CharSummaryV3HeaderSize = 33;

// Decoded words.
enum CharSummaryWord : uint32_t {
    CharSumAppearance = 0,
    CharSumChapter = 1,
    CharSumValues = 2,        // 2..5: the values at offsets 12, 16, 20 and 24
    CharSumCount = 6,
    CharSumFirst = 7,         // 7..11
    CharSumSecond = 12,       // 12..16
    CharSumThird = 17,        // 17..21
    CharSumLevel = 22,
    CharSumValueA = 23,
    CharSumValueB = 24,
    CharSumFlag9 = 25,
    CharSumValue10 = 26,
    CharSumFlag14 = 27,
};

// Appends the version-6 record of the words (each field masked to its width; the
// count, word 6, must be at most 5).
void CharSummaryEncode(const uint32_t words[CharSummaryWords], TArray<uint8_t>* out);
// 1 and the words for a valid record, else 0. *converted is cleared first and set
// once the step from version 3 runs (also when it then fails).
int CharSummaryDecode(uint32_t size, const void* record, uint32_t words[CharSummaryWords], bool* converted);

// The upgrade steps of the DataUpgrade chain (context: the bool converted flag).
int CharSummaryUpgrade3(uint32_t size, const void* data, void* context, TArray<uint8_t>* out);
int CharSummaryUpgrade4(uint32_t size, const void* data, void* context, TArray<uint8_t>* out);
int CharSummaryUpgrade5(uint32_t size, const void* data, void* context, TArray<uint8_t>* out);
