// Lengths, searches, comparisons, bounded copies, hashing, UTF-8 and single characters.
#include "base/core/str.h"

#include <cstring>

#include "base/core/mem.h"
#include "base/core/str_internal.h"

using str_internal::CharValue;
using str_internal::FoldLower;
using str_internal::FoldUpper;

namespace {

template <class C>
uint32_t Len(const C* s) {
    const C* p = s;
    while (*p) ++p;
    return uint32_t(p - s);
}

// The match is tested before the terminator, so searching for 0 returns the terminator's address.
// With count 0 nothing is read and the result is null.
template <class C>
const C* FindCharN(const C* s, C c, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (s[i] == c) return s + i;
        if (!s[i]) break;
    }
    return nullptr;
}

// Remembers the latest hit in one forward walk; the terminator ends the loop before it is
// compared, so c == 0 gives null.
template <class C>
const C* FindCharRev(const C* s, C c) {
    const C* found = nullptr;
    for (; *s; ++s)
        if (*s == c) found = s;
    return found;
}

// Folding is chosen at compile time. A string that ends early is ordered by its own 0: "ab"
// against "abc" compares 0 with 'c' at index 2 and gives -1, while a count of 2 gives 0.
template <bool Fold, class C>
int CmpN(const C* a, const C* b, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        C ca = a[i], cb = b[i];
        if constexpr (Fold) {
            ca = FoldLower(ca);
            cb = FoldLower(cb);
        }
        if (ca != cb) return CharValue(ca) < CharValue(cb) ? -1 : 1;
        if (!ca) break;
    }
    return 0;
}

template <bool Fold, class C>
const C* StrStrT(const C* s, const C* pattern) {
    if (!*pattern) return s;
    // The pattern's first character is folded once and filters the start positions; only a hit
    // runs the inner comparison, from the second character on.
    const C first = Fold ? FoldLower(*pattern) : *pattern;
    for (; *s; ++s) {
        if ((Fold ? FoldLower(*s) : *s) != first) continue;
        const C* a = s + 1;
        const C* b = pattern + 1;
        while (*b && (Fold ? FoldLower(*a) == FoldLower(*b) : *a == *b)) ++a, ++b;
        if (!*b) return s;
        if (!*a) break;  // the rest of s is shorter than the pattern
    }
    return nullptr;
}

// Length of s, looking at no more than max characters.
template <class C>
uint32_t BoundedLen(const C* s, uint32_t max) {
    if constexpr (sizeof(C) == 1) {
        return uint32_t(strnlen(s, max));
    } else {
        uint32_t n = 0;
        while (n < max && s[n]) ++n;
        return n;
    }
}

template <class C>
uint32_t CopyCount(C* dst, const C* src, uint32_t size) {
    // Must come first: size - 1 would wrap to 0xFFFFFFFF for size 0 and lift the bound.
    if (size == 0) return 0;
    // One place is kept for the terminator: size 4 and "hello" copy "hel" and return 3.
    const uint32_t n = BoundedLen(src, size - 1);
    // The length is taken before anything is written, and memmove allows src and dst to overlap.
    memmove(dst, src, n * sizeof(C));
    dst[n] = 0;
    return n;
}

template <class C>
C* Append(C* dst, const C* src, uint32_t size) {
    if (size == 0) return dst;
    // A destination without a terminator in its first size - 1 characters is cut there.
    const uint32_t end = BoundedLen(dst, size - 1);
    // What is left after the existing text and the terminator: size 8, "abc" and "defgh" give end
    // 3, n 4 and the text "abcdefg".
    const uint32_t n = BoundedLen(src, size - 1 - end);
    memmove(dst + end, src, n * sizeof(C));
    dst[end + n] = 0;
    return dst + end + n;
}

// Takes the line from the public wrapper, since __LINE__ here would label narrow and wide copies
// alike. An exhausted heap is fatal inside MemAlloc, so the result needs no test.
template <class C>
C* Dup(const C* s, int line) {
    ED_ASSERT(s);
    const uint32_t bytes = (Len(s) + 1) * uint32_t(sizeof(C));
    C* copy = static_cast<C*>(MemAlloc(bytes, 0, ED_FILE, line));
    MemCopy(copy, s, bytes);
    return copy;
}

// The characters enter the hash as 32-bit values: narrow sign-extended, wide zero-extended.
template <bool Fold, class C>
uint32_t Hash(const C* s, uint32_t count) {
    uint32_t result = StrHashInitResult;
    uint32_t h = StrHashInitState;
    uint32_t a = StrHashInitAccum;
    for (uint32_t i = 0; i < count && s[i]; ++i) {
        C ch = s[i];
        if constexpr (Fold) ch = FoldUpper(ch);
        // Each character shifts the state, picks a table word by the state's low four bits and
        // mixes both into the result, all modulo 2^32. For "A" h becomes 0x160AE4A9, entry 9 makes
        // a 0x53544368, and the hash is 0x5B0236BF.
        h = (h << 3) ^ uint32_t(CharValue(ch));
        a += StrHashTable[h & 15];
        result ^= a + h;
    }
    return result;
}

}  // namespace

uint32_t StrLenA(const char* s) { return uint32_t(strlen(s)); }
uint32_t StrLen(const char16_t* s) { return Len(s); }
uint32_t StrBytesA(const char* s) { return StrLenA(s) + 1; }
uint32_t StrBytes(const char16_t* s) { return 2 * Len(s) + 2; }

const char* StrFindCharNA(const char* s, char c, uint32_t count) { return FindCharN(s, c, count); }
const char16_t* StrFindCharN(const char16_t* s, char16_t c, uint32_t count) { return FindCharN(s, c, count); }
// strrchr would find the terminator for 0; the test keeps the result equal to the wide version's
// null.
const char* StrFindCharRevA(const char* s, char c) { return c ? strrchr(s, c) : nullptr; }
const char16_t* StrFindCharRev(const char16_t* s, char16_t c) { return FindCharRev(s, c); }

const char* StrStrA(const char* s, const char* pattern) { return strstr(s, pattern); }
const char16_t* StrStr(const char16_t* s, const char16_t* pattern) { return StrStrT<false>(s, pattern); }
const char* StrStrIA(const char* s, const char* pattern) { return StrStrT<true>(s, pattern); }
const char16_t* StrStrI(const char16_t* s, const char16_t* pattern) { return StrStrT<true>(s, pattern); }

int StrCmpNA(const char* a, const char* b, uint32_t count) { return CmpN<false>(a, b, count); }
int StrCmpN(const char16_t* a, const char16_t* b, uint32_t count) { return CmpN<false>(a, b, count); }
int StrCmpINA(const char* a, const char* b, uint32_t count) { return CmpN<true>(a, b, count); }
int StrCmpIN(const char16_t* a, const char16_t* b, uint32_t count) { return CmpN<true>(a, b, count); }

char* StrCopyA(char* dst, const char* src, uint32_t size) {
    CopyCount(dst, src, size);
    return dst;
}
char16_t* StrCopy(char16_t* dst, const char16_t* src, uint32_t size) {
    CopyCount(dst, src, size);
    return dst;
}
uint32_t StrCopyCount(char16_t* dst, const char16_t* src, uint32_t size) { return CopyCount(dst, src, size); }

char16_t* StrCopyLower(char16_t* dst, const char16_t* src, uint32_t size) {
    if (size == 0) return dst;
    uint32_t n = 0;
    for (; n < size - 1 && src[n]; ++n) dst[n] = FoldLower(src[n]);
    dst[n] = 0;
    return dst;
}

char16_t* StrToLowerN(char16_t* s, uint32_t count) {
    // Written as i + 1 < count because count - 1 would wrap for a count of 0.
    for (uint32_t i = 0; i + 1 < count && s[i]; ++i) s[i] = FoldLower(s[i]);
    return s;
}

char* StrAppendA(char* dst, const char* src, uint32_t size) { return Append(dst, src, size); }
char16_t* StrAppend(char16_t* dst, const char16_t* src, uint32_t size) { return Append(dst, src, size); }

char* StrDupA(const char* s) { return Dup(s, __LINE__); }
char16_t* StrDup(const char16_t* s) { return Dup(s, __LINE__); }

uint32_t StrHashA(const char* s, uint32_t count) { return Hash<false>(s, count); }
uint32_t StrHash(const char16_t* s, uint32_t count) { return Hash<false>(s, count); }
uint32_t StrHashI(const char16_t* s, uint32_t count) { return Hash<true>(s, count); }

uint32_t StrToUtf8(char* dst, const char16_t* src, uint32_t size) {
    if (size == 0) return 0;
    uint32_t written = 0;
    char seq[4];
    while (*src) {
        uint32_t units;
        // Returns the bytes put in seq and sets units to the source characters used, so src steps
        // over a surrogate pair as one.
        const uint32_t n = str_internal::EncodeUtf8(src, seq, &units);
        // Only whole sequences, and always room for the terminating zero byte.
        if (written + n > size - 1) break;
        memcpy(dst + written, seq, n);
        written += n;
        src += units;
    }
    dst[written] = 0;
    return written;
}

// A single UTF-16 unit needs at most three bytes, and a surrogate pair needs four for its two
// units; the 1 is the terminator.
uint32_t StrUtf8Size(const char16_t* s) { return 3 * Len(s) + 1; }

char HexDigit(uint32_t value) { return "0123456789ABCDEF"[value & 15]; }

char16_t CharToLowerLatin1(char16_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDD && c != 0xD7 && c != 0xD8)) return char16_t(c + 32);
    return c;
}
