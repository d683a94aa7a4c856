#include "platform/os/osstr.h"

#include "base/core/edassert.h"
#include "base/core/str.h"

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as the
// system's own conversion does, so every byte survives a round trip.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

char ToCp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (uint32_t i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c) return char(0x80 + i);
    }
    return '?';
}

uint32_t ResolveCodePage(uint32_t codePage) {
    return codePage == OsCodePageAnsi ? OsGetAnsiCodePage() : codePage;
}

void CheckOutput(const void* out, uint32_t size) {
    ED_ASSERT(out != nullptr);
    ED_ASSERT(size != 0 && size != 0xFFFFFFFF);
}

}  // namespace

uint32_t OsGetAnsiCodePage() { return OsCodePage1252; }

uint32_t OsWideToCodePage(char* out, const char16_t* text, uint32_t size, uint32_t codePage) {
    CheckOutput(out, size);
    ED_ASSERT(text != nullptr);
    switch (ResolveCodePage(codePage)) {
    case OsCodePageUtf8:
        return StrToUtf8(out, text, size);
    case OsCodePage1252: {
        uint32_t n = 0;
        for (const char16_t* p = text; *p && n < size - 1; ++p) {
            // A surrogate pair is one character the code page lacks.
            if (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ++p;
            out[n++] = ToCp1252(*p);
        }
        out[n] = 0;
        return n;
    }
    default:
        out[0] = 0;
        return 0;
    }
}

uint32_t OsToNarrow(char* out, const char16_t* text, uint32_t size) {
    return OsWideToCodePage(out, text, size, OsCodePageAnsi);
}

uint32_t OsCodePageToWide(char16_t* out, const char* text, uint32_t size, uint32_t codePage) {
    CheckOutput(out, size);
    ED_ASSERT(text != nullptr);
    switch (ResolveCodePage(codePage)) {
    case OsCodePageUtf8:
        return StrPrintf(out, size, u"%S", text);
    case OsCodePage1252: {
        uint32_t n = 0;
        for (auto* p = reinterpret_cast<const unsigned char*>(text); *p && n < size - 1; ++p) {
            out[n++] = (*p >= 0x80 && *p <= 0x9F) ? kCp1252High[*p - 0x80] : char16_t(*p);
        }
        out[n] = 0;
        return n;
    }
    default:
        out[0] = 0;
        return 0;
    }
}

uint32_t OsToWide(char16_t* out, const char* text, uint32_t size) {
    return OsCodePageToWide(out, text, size, OsCodePageAnsi);
}
