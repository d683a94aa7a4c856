/*
 * Converts between dotted text and the address record, working on a host-order integer and
 * swapping to network order only when a record field is read or written. Parsing fills a record,
 * printing takes it apart again, and both share the swap helpers. No state is kept between calls.
 */
#include "platform/exec/exenet.h"

#include <bit>
#include <cstring>

#include "base/core/edassert.h"
#include "base/core/str.h"

namespace {

constexpr uint16_t ToNet16(uint16_t v) {
    return std::endian::native == std::endian::little ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
}
// Swapping twice restores the value, so the same helper serves both directions.
constexpr uint32_t ToNet32(uint32_t v) {
    return std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
}

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A number of automatic base that must begin with a digit; false when there is none.
bool ReadNumber(const char16_t** cursor, uint32_t* value) {
    if (!IsDigit(**cursor)) return false;
    *value = StrToUInt(*cursor, cursor, 0);
    return true;
}

}  // namespace

uint32_t ExeAddrParse(ExeNetAddr* out, const char16_t* text, uint32_t defaultPort) {
    ED_ASSERT(out && text);
    // Cleared first, so each failing return below leaves a zeroed record.
    std::memset(out, 0, sizeof *out);
    const char16_t* p = text;
    while (IsSpace(*p)) ++p;

    uint32_t host = 0;
    for (uint32_t part = 0;; ++part) {
        uint32_t value;
        if (!ReadNumber(&p, &value) || value > 255) return 0;
        // Parts fill from the top byte and missing ones stay 0: "10.1" gives 0x0A010000, which is
        // 10.1.0.0. The check on part 3 below keeps the shift from going negative.
        host |= value << (24 - 8 * part);
        if (*p == 0 || IsSpace(*p) || *p == u':') break;
        if (part == 3 || *p != u'.') return 0;
        ++p;
    }
    if (host == 0) return 0;

    uint32_t port = defaultPort;
    if (*p == u':') {
        ++p;
        if (!ReadNumber(&p, &port)) return 0;
    }
    // Checked before the cast to 16 bits, which would turn 65616 into 80.
    if (port == 0 || port > 0xFFFF) return 0;

    out->family = ExeAddrFamilyInet;
    out->port = ToNet16(static_cast<uint16_t>(port));
    out->address = ToNet32(host);
    return 1;
}

void ExeAddrToString(const ExeNetAddr* addr, char16_t* out, uint32_t capacity, uint32_t style) {
    ED_ASSERT(addr);
    ED_ASSERT_MSG(out, "ExeAddrToString without a buffer");
    ED_ASSERT_MSG(style <= ExeAddrStylePort, "ExeAddrToString style");
    const uint32_t host = ToNet32(addr->address);
    char dotted[16];
    StrPrintfA(dotted, sizeof dotted, "%u.%u.%u.%u", host >> 24, (host >> 16) & 0xFF, (host >> 8) & 0xFF,
               host & 0xFF);
    if (style == ExeAddrStyleAddress) StrPrintf(out, capacity, u"%S", dotted);
    else StrPrintf(out, capacity, u"%S:%u", dotted, ExeAddrGetPort(addr));
}

uint32_t ExeAddrGetPort(const ExeNetAddr* addr) {
    ED_ASSERT(addr);
    return ToNet16(addr->port);
}

void ExeAddrSetPort(uint32_t port, ExeNetAddr* addr) {
    ED_ASSERT(addr && port <= 0xFFFF);
    addr->port = ToNet16(static_cast<uint16_t>(port));
}

bool ExeAddrEqual(const ExeNetAddr* a, const ExeNetAddr* b) {
    ED_ASSERT(a && b);
    // The zero bytes count too, so records built by hand must clear them.
    return std::memcmp(a, b, sizeof *a) == 0;
}
