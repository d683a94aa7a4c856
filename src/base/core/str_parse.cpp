// Number parsing and the tokenizer. Both read text that may come from files or
// servers, so they stop at the terminator and never write past the given size.
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "base/core/str.h"

namespace {

template <class C>
bool IsBlank(C c) {
    return c == C(' ') || (c >= C('\t') && c <= C('\r'));
}

template <class C>
uint32_t DigitValue(C c) {
    if (c >= C('0') && c <= C('9')) return uint32_t(c - C('0'));
    if (c >= C('a') && c <= C('z')) return uint32_t(c - C('a')) + 10;
    if (c >= C('A') && c <= C('Z')) return uint32_t(c - C('A')) + 10;
    return 99;
}

// Reads [blanks][sign][prefix]digits. The magnitude saturates at limit, which callers
// set one above their range. Returns the position after the last digit, or s when
// none was read.
template <class C>
const C* ParseMagnitude(const C* s, uint32_t base, uint64_t limit, bool* negative, uint64_t* value) {
    const C* p = s;
    *negative = false;
    *value = 0;
    if (base == 1 || base > 36) return s;
    while (IsBlank(*p)) ++p;
    if (*p == C('-') || *p == C('+')) *negative = *p++ == C('-');
    // "0x" only counts as a prefix when a hexadecimal digit follows it; otherwise the
    // number is the lone 0.
    if ((base == 0 || base == 16) && p[0] == C('0') && (p[1] == C('x') || p[1] == C('X')) && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == C('0') ? 8 : 10;
    }
    const C* digits = p;
    uint64_t v = 0;
    for (uint32_t d; (d = DigitValue(*p)) < base; ++p) {
        v = std::min(v * base + d, limit);
    }
    if (p == digits) return s;
    *value = v;
    return p;
}

template <class C>
int32_t ToInt(const C* s, const C** end) {
    bool negative;
    uint64_t v;
    const C* p = ParseMagnitude(s, 0, uint64_t(INT32_MAX) + 1, &negative, &v);
    if (end) *end = p;
    if (negative) return v > uint64_t(INT32_MAX) ? INT32_MIN : -int32_t(v);
    return v > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(v);
}

template <class C>
uint32_t ToUInt(const C* s, const C** end, uint32_t base) {
    bool negative;
    uint64_t v;
    const C* p = ParseMagnitude(s, base, uint64_t(UINT32_MAX) + 1, &negative, &v);
    if (end) *end = p;
    if (v > UINT32_MAX) return UINT32_MAX;
    // As the C library does, a minus sign negates the unsigned value.
    return negative ? uint32_t(0 - uint32_t(v)) : uint32_t(v);
}

// The runtime's parser in the "C" locale, so a decimal comma never creeps in.
locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

bool InSet(char16_t c, const char16_t* set) {
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}

}  // namespace

int32_t StrToIntA(const char* s, const char** end) { return ToInt(s, end); }
int32_t StrToInt(const char16_t* s, const char16_t** end) { return ToInt(s, end); }
uint32_t StrToUIntA(const char* s, const char** end, uint32_t base) { return ToUInt(s, end, base); }
uint32_t StrToUInt(const char16_t* s, const char16_t** end, uint32_t base) { return ToUInt(s, end, base); }

double StrToFloat(const char16_t* s, const char16_t** end) {
    // Only ASCII can belong to a number, so the candidate run is narrowed byte for byte:
    // blanks, then the characters of digits, signs, exponents, "inf", "nan(...)" and hex.
    std::string narrow;
    const char16_t* p = s;
    while (IsBlank(*p)) narrow.push_back(char(*p++));
    for (; *p; ++p) {
        const char16_t c = *p;
        const bool allowed = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                             c == u'+' || c == u'-' || c == u'.' || c == u'(' || c == u')' || c == u'_';
        if (!allowed) break;
        narrow.push_back(char(c));
    }
    char* stop = nullptr;
    const double v = strtod_l(narrow.c_str(), &stop, CLocale());
    if (end) *end = s + (stop - narrow.c_str());
    return v;
}

namespace {

// Shared by both tokenizers; put(index, c) stores the index-th character of the token.
template <class Put>
bool Tokenize(const char16_t** cursor, const char16_t* separators, Put put) {
    const char16_t* p = *cursor;
    bool quoted = false;
    while (*p && InSet(*p, separators)) {
        if (*p++ == u'"') {
            quoted = true;
            break;
        }
    }
    uint32_t taken = 0;
    for (; *p; ++p) {
        // Inside quotes only the closing quote ends the token.
        if (quoted ? *p == u'"' : InSet(*p, separators)) break;
        put(taken++, *p);
    }
    if (quoted && *p == u'"') ++p;
    *cursor = p;
    return taken > 0 || quoted;
}

}  // namespace

bool StrTokenize(const char16_t** cursor, char16_t* out, uint32_t size, const char16_t* separators) {
    uint32_t written = 0;
    const bool found = Tokenize(cursor, separators, [&](uint32_t i, char16_t c) {
        if (i + 1 < size) out[written++] = c;
    });
    if (size) out[written] = 0;
    return found;
}

bool StrTokenizeArray(const char16_t** cursor, TArray<char16_t>* out, const char16_t* separators) {
    ED_ASSERT(out->Count() == 0);
    const bool found = Tokenize(cursor, separators, [&](uint32_t, char16_t c) { out->Add(c); });
    out->Add(0);
    return found;
}
