// The project's writer of string files for tests and local content: records in the
// string-file format (u16 length with the header, u16 base character, u8 bits per
// character, u8 unused, payload), packed or UTF-16, optionally enciphered with a
// reference key, and blocks of records in id order.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypt.h"

namespace strfile {

using Bytes = std::string;

inline Bytes Header(uint32_t length, uint16_t base, uint8_t bits) {
    Bytes h(6, '\0');
    h[0] = char(length & 0xFF);
    h[1] = char(length >> 8);
    h[2] = char(base & 0xFF);
    h[3] = char(base >> 8);
    h[4] = char(bits);
    return h;
}

inline Bytes Record(uint16_t base, uint8_t bits, const Bytes& payload) {
    return Header(uint32_t(6 + payload.size()), base, bits) + payload;
}

// Codes of `bits` bits each, least significant bit first, padded with zero bits.
inline Bytes PackCodes(const std::vector<uint32_t>& codes, uint8_t bits) {
    Bytes out;
    uint64_t held = 0;
    uint32_t count = 0;
    for (uint32_t code : codes) {
        held |= uint64_t(code) << count;
        count += bits;
        while (count >= 8) {
            out += char(held & 0xFF);
            held >>= 8;
            count -= 8;
        }
    }
    if (count) out += char(held & 0xFF);
    return out;
}

inline Bytes PackedRecord(uint16_t base, uint8_t bits, const std::vector<uint32_t>& codes) {
    return Record(base, bits, PackCodes(codes, bits));
}

// The code of a character: one of the 31 fixed characters, else base + code - 32.
inline uint32_t CodeOf(char16_t c, uint16_t base) {
    static const char16_t kOrder[] = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u's', u't', u'r', u'n',
                                      u'u', u'm', u'(', u')', u'[', u']', u'<', u'>', u'%', u'#', u'/',
                                      u':', u'-', u'\'', u'"', u' ', u',', u'.', u'!', u'\n'};
    for (uint32_t i = 0; i < 31; ++i) {
        if (kOrder[i] == c) return i + 1;
    }
    return uint32_t(char16_t(c - base)) + 32;
}

// Text packed with the given base and width (every character must fit the width).
inline Bytes PackedText(std::u16string_view text, uint16_t base, uint8_t bits) {
    std::vector<uint32_t> codes;
    for (char16_t c : text) codes.push_back(CodeOf(c, base));
    return PackedRecord(base, bits, codes);
}

inline Bytes Utf16Text(std::u16string_view text) {
    Bytes payload;
    for (char16_t c : text) payload += {char(c & 0xFF), char(c >> 8)};
    return Record(0, 16, payload);
}

// The record with its payload run through the RC4 key that a reference's 64-bit
// key stands for.
inline Bytes Enciphered(const Bytes& record, uint64_t key) {
    uint8_t keyBytes[8];
    for (int i = 0; i < 8; ++i) keyBytes[i] = uint8_t(key >> (8 * i));
    TArray<uint8_t> cipherKey, out;
    CptDeriveKey(CptAlgRc4, 8, keyBytes, &cipherKey);
    const HCryptKey handle = CptKeyCreate(CptAlgRc4, cipherKey.Count(), cipherKey.Data());
    CptKeyCrypt(handle, &out, uint32_t(record.size() - 6),
                reinterpret_cast<const uint8_t*>(record.data() + 6));
    HandleClose(handle);
    return record.substr(0, 6) + Bytes(reinterpret_cast<const char*>(out.Data()), out.Count());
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
