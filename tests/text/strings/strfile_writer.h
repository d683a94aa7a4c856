// String files for the tests, through the project's writer (text/textwriter.h):
// records as byte strings, hand-made headers for damaged records, and blocks of
// records in id order.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "text/strings/textwriter.h"

namespace strfile {

using Bytes = std::string;

inline Bytes BytesOf(const TArray<uint8_t>& a) { return Bytes(reinterpret_cast<const char*>(a.Data()), a.Count()); }

// A header alone, with any field values (for damaged records).
inline Bytes Header(uint32_t length, uint16_t base, uint8_t bits) {
    return Bytes{char(length & 0xFF), char(length >> 8 & 0xFF), char(base & 0xFF), char(base >> 8), char(bits), 0};
}

inline Bytes Record(uint16_t base, uint8_t bits, const Bytes& payload) {
    TArray<uint8_t> out;
    TextWriteRecord(&out, base, bits, reinterpret_cast<const uint8_t*>(payload.data()), uint32_t(payload.size()));
    return BytesOf(out);
}

inline Bytes PackedRecord(uint16_t base, uint8_t bits, const std::vector<uint32_t>& codes) {
    TArray<uint8_t> out;
    EXPECT_TRUE(TextWritePacked(&out, base, bits, codes.data(), uint32_t(codes.size())));
    return BytesOf(out);
}

inline Bytes PackedText(std::u16string_view text, uint16_t base, uint8_t bits) {
    TArray<uint8_t> out;
    EXPECT_TRUE(TextWritePackedText(&out, text.data(), uint32_t(text.size()), base, bits));
    return BytesOf(out);
}

inline Bytes Utf16Text(std::u16string_view text) {
    TArray<uint8_t> out;
    TextWriteUtf16(&out, text.data(), uint32_t(text.size()));
    return BytesOf(out);
}

inline Bytes Enciphered(Bytes record, uint64_t key) {
    TextEncipherRecord(reinterpret_cast<uint8_t*>(record.data()), key);
    return record;
}

// A block of `count` strings: the given records first (no bytes: an empty string),
// empty strings after.
inline Bytes Block(const std::vector<Bytes>& records, uint32_t count) {
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) {
        out += i < records.size() && !records[i].empty() ? records[i] : Header(6, 0, 16);
    }
    return out;
}

}  // namespace strfile
