// Helpers shared by the string library's source files; not for other modules.
#pragma once
#include <cstdint>

namespace str_internal {

// ASCII folding only: other code pages and scripts are left alone on purpose, so a
// fold never depends on the locale.
template <class C>
constexpr C FoldLower(C c) {
    return (c >= C('A') && c <= C('Z')) ? C(c + 32) : c;
}
template <class C>
constexpr C FoldUpper(C c) {
    return (c >= C('a') && c <= C('z')) ? C(c - 32) : c;
}

// Comparison value of a character: narrow signed, wide unsigned.
constexpr int32_t CharValue(char c) { return static_cast<signed char>(c); }
constexpr int32_t CharValue(char16_t c) { return static_cast<uint16_t>(c); }

constexpr bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Encodes one UTF-16 position of src as UTF-8 into out (room for 4 bytes). A valid
// surrogate pair becomes one four-byte sequence; a lone surrogate is encoded by itself.
// Returns the bytes written and sets *units to the 16-bit units consumed (1 or 2).
inline uint32_t EncodeUtf8(const char16_t* src, char* out, uint32_t* units) {
    uint32_t u = src[0];
    *units = 1;
    if (u < 0x80) {
        out[0] = char(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = char(0xC0 | (u >> 6));
        out[1] = char(0x80 | (u & 0x3F));
        return 2;
    }
    if (IsHighSurrogate(u) && IsLowSurrogate(src[1])) {
        uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(src[1]) - 0xDC00);
        *units = 2;
        out[0] = char(0xF0 | (cp >> 18));
        out[1] = char(0x80 | ((cp >> 12) & 0x3F));
        out[2] = char(0x80 | ((cp >> 6) & 0x3F));
        out[3] = char(0x80 | (cp & 0x3F));
        return 4;
    }
    out[0] = char(0xE0 | (u >> 12));
    out[1] = char(0x80 | ((u >> 6) & 0x3F));
    out[2] = char(0x80 | (u & 0x3F));
    return 3;
}

// Decodes one UTF-8 sequence at s (zero-terminated) into one or two UTF-16 units.
// A byte that does not start a valid, shortest-form sequence is taken as Latin-1 by
// itself, so no input byte is lost. Returns the units written and sets *bytes.
inline uint32_t DecodeUtf8(const char* s, char16_t* out, uint32_t* bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    uint32_t b0 = p[0];
    *bytes = 1;
    if (b0 < 0x80) {
        out[0] = char16_t(b0);
        return 1;
    }
    uint32_t need = 0, cp = 0, min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    }
    bool ok = need > 0;
    for (uint32_t i = 1; ok && i <= need; ++i) {
        // A zero terminator fails this test, so the scan never passes the string's end.
        if ((p[i] & 0xC0) != 0x80) ok = false;
        else cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out[0] = char16_t(b0);
        return 1;
    }
    *bytes = need + 1;
    if (cp < 0x10000) {
        out[0] = char16_t(cp);
        return 1;
    }
    cp -= 0x10000;
    out[0] = char16_t(0xD800 + (cp >> 10));
    out[1] = char16_t(0xDC00 + (cp & 0x3FF));
    return 2;
}

}  // namespace str_internal
