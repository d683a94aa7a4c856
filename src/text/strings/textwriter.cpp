/*
 * Builds string records: a 6-byte header followed by characters packed at a fixed bit width, or by
 * plain UTF-16. TextWriteString scans the text for its character range, derives base and width
 * from it, and picks one of the two forms. Both end in TextWriteRecord, which appends to the
 * caller's array. Enciphering is a separate later step on a finished record.
 */
#include "text/strings/textwriter.h"

#include "base/crypto/crypt.h"
#include "base/core/edassert.h"

namespace {

constexpr char16_t kFixed[31] = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u's', u't', u'r', u'n',
                                 u'u', u'm', u'(', u')', u'[', u']', u'<', u'>', u'%', u'#', u'/',
                                 u':', u'-', u'\'', u'"', u' ', u',', u'.', u'!', u'\n'};

// Codes start at 1 so that 0 can mean "not a fixed character": u'0' gives 1 and the line feed 31.
uint32_t FixedCode(char16_t c) {
    for (uint32_t i = 0; i < 31; ++i) {
        if (kFixed[i] == c) return i + 1;
    }
    return 0;
}

// At least 1, even for 0; 31 gives 5 and 32 gives 6. The bound on bits stops a shift by the full
// 32.
uint8_t BitsFor(uint32_t value) {
    uint8_t bits = 1;
    while (bits < 32 && value >> bits) ++bits;
    return bits;
}

}  // namespace

void TextWriteRecord(TArray<uint8_t>* out, uint16_t base, uint8_t bits, const uint8_t* payload, uint32_t size) {
    ED_ASSERT_MSG(size <= 0xFFFF - 6, "string record too long");
    // The stored length counts the header too, so an empty payload gives 6.
    const uint32_t length = size + 6;
    const uint8_t header[6] = {uint8_t(length), uint8_t(length >> 8), uint8_t(base), uint8_t(base >> 8), bits, 0};
    for (uint8_t b : header) out->Add(b);
    for (uint32_t i = 0; i < size; ++i) out->Add(payload[i]);
}

bool TextWritePacked(TArray<uint8_t>* out, uint16_t base, uint8_t bits, const uint32_t* codes, uint32_t count) {
    ED_ASSERT_MSG(bits >= 1 && bits <= 16, "bits per character out of range");
    TArray<uint8_t> payload;
    uint64_t held = 0;
    uint32_t heldBits = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (codes[i] >> bits) return false;
        held |= uint64_t(codes[i]) << heldBits;
        // Fewer than 8 bits stay held after each code. With 5-bit codes 1 and 2, held becomes 1 |
        // 2 << 5 = 0x41, which goes out as one byte; the 2 bits left become a final 0x00.
        for (heldBits += bits; heldBits >= 8; heldBits -= 8, held >>= 8) payload.Add(uint8_t(held));
    }
    if (heldBits) payload.Add(uint8_t(held));
    if (payload.Count() > 0xFFFF - 6) return false;
    TextWriteRecord(out, base, bits, payload.Data(), payload.Count());
    return true;
}

uint32_t TextPackedCode(char16_t c, uint16_t base) {
    if (const uint32_t fixed = FixedCode(c)) return fixed;
    // A character below the base wraps to a large code, which TextWritePacked refuses if it
    // exceeds the width.
    return uint32_t(char16_t(c - base)) + 32;
}

bool TextWritePackedText(TArray<uint8_t>* out, const char16_t* text, uint32_t length, uint16_t base,
                         uint8_t bits) {
    TArray<uint32_t> codes;
    for (uint32_t i = 0; i < length; ++i) codes.Add(TextPackedCode(text[i], base));
    return TextWritePacked(out, base, bits, codes.Data(), codes.Count());
}

void TextWriteUtf16(TArray<uint8_t>* out, const char16_t* text, uint32_t length) {
    TArray<uint8_t> payload;
    for (uint32_t i = 0; i < length; ++i) {
        payload.Add(uint8_t(text[i]));
        payload.Add(uint8_t(text[i] >> 8));
    }
    TextWriteRecord(out, 0, 16, payload.Data(), payload.Count());
}

bool TextWriteString(TArray<uint8_t>* out, const char16_t* text, uint32_t length) {
    if (length > TextWriterMaxChars) return false;
    // The base is the lowest character outside the fixed ones; the width holds the
    // largest code.
    uint32_t base = 0xFFFF, top = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (!text[i]) return false;
        if (FixedCode(text[i])) continue;
        base = text[i] < base ? text[i] : base;
        top = text[i] > top ? text[i] : top;
    }
    if (base == 0xFFFF) base = 0x20;  // only fixed characters
    // For "ab" the base is 0x61 and the largest code 0x62 - 0x61 + 32 = 33, so 6 bits. Empty or
    // all-fixed text leaves top at 0 and takes 5 bits.
    const uint8_t bits = BitsFor(top >= base ? top - base + 32 : 31);
    // At 15 bits the longest text packs into 61433 bytes, so the record length still fits its
    // field.
    if (bits < 16 && TextWritePackedText(out, text, length, uint16_t(base), bits)) return true;
    TextWriteUtf16(out, text, length);
    return true;
}

void TextEncipherRecord(uint8_t* record, uint64_t key) {
    const uint32_t length = record[0] | record[1] << 8;
    ED_ASSERT_MSG(length >= 6, "string record shorter than its header");
    uint8_t keyBytes[8];
    for (int i = 0; i < 8; ++i) keyBytes[i] = uint8_t(key >> (8 * i));
    TArray<uint8_t> cipherKey, payload;
    CptDeriveKey(CptAlgRc4, sizeof keyBytes, keyBytes, &cipherKey);
    const HCryptKey handle = CptKeyCreate(CptAlgRc4, cipherKey.Count(), cipherKey.Data());
    CptKeyCrypt(handle, &payload, length - 6, record + 6);
    HandleClose(handle);
    // RC4 keeps the length, so the result fits over the plain bytes. The header stays readable.
    for (uint32_t i = 0; i < payload.Count(); ++i) record[6 + i] = payload[i];
}
