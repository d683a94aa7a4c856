// The printf family. One formatter serves narrow and wide text so that both follow the
// same conversions, including the "%s"/"%S" swap between narrow and wide formats; the
// runtime's own printf is used only to render floating-point bodies.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/core/str.h"
#include "base/core/str_internal.h"

namespace {

// Writes at most cap characters but counts all of them, so the caller learns the
// full length whatever the room.
template <class C>
struct Sink {
    C* buf;
    size_t cap;
    size_t len = 0;

    void Put(C c) {
        if (len < cap) buf[len] = c;
        ++len;
    }
    void Fill(C c, size_t n) {
        // room is 0 once len has passed cap, where the subtraction would wrap. Only k characters
        // are stored, so a huge width costs no more than the buffer.
        const size_t room = len < cap ? cap - len : 0;
        for (size_t i = 0, k = std::min(n, room); i < k; ++i) buf[len + i] = c;
        len += n;
    }
    void PutAscii(const char* s, size_t n) {
        for (size_t i = 0; i < n; ++i) Put(C(static_cast<unsigned char>(s[i])));
    }
};

// None, I32 and w have no case of their own in the integer readers and take a plain int; L means
// long double for floats and long long for integers.
enum class Length { None, hh, h, l, ll, L, j, z, t, I, I32, I64, w };

struct Spec {
    bool minus = false, plus = false, space = false, hash = false, zero = false;
    int width = 0;       // 0 when none
    int precision = -1;  // -1 when none
    Length length = Length::None;
    char conv = 0;
};

// The clamp after each digit keeps n * 10 within 64 bits however long the number is. Without
// digits the result is 0, so "%.s" means precision 0.
template <class C>
int ReadNumber(const C*& p) {
    int64_t n = 0;
    while (*p >= C('0') && *p <= C('9')) {
        n = std::min<int64_t>(n * 10 + (*p - C('0')), INT_MAX);
        ++p;
    }
    return int(n);
}

// Parses flags, width, precision and length after the '%'. Returns false when the
// format ends inside the conversion.
template <class C>
bool ParseSpec(const C*& p, Spec* spec, va_list* ap) {
    // Takes flags in any order and repeated. A leading 0 ends up here, so "%08d" sets zero and
    // then reads width 8.
    for (;; ++p) {
        if (*p == C('-')) spec->minus = true;
        else if (*p == C('+')) spec->plus = true;
        else if (*p == C(' ')) spec->space = true;
        else if (*p == C('#')) spec->hash = true;
        else if (*p == C('0')) spec->zero = true;
        else break;
    }
    if (*p == C('*')) {
        ++p;
        int w = va_arg(*ap, int);
        // A negative width argument means left alignment with its absolute value; INT_MIN has no
        // positive counterpart and becomes INT_MAX.
        if (w < 0) {
            spec->minus = true;
            w = w == INT_MIN ? INT_MAX : -w;
        }
        spec->width = w;
    } else {
        spec->width = ReadNumber(p);
    }
    if (*p == C('.')) {
        ++p;
        if (*p == C('*')) {
            ++p;
            const int prec = va_arg(*ap, int);
            spec->precision = prec < 0 ? -1 : prec;
        } else {
            spec->precision = ReadNumber(p);
        }
    }
    switch (uint32_t(*p)) {
    case 'h':
        ++p;
        spec->length = Length::h;
        if (*p == C('h')) ++p, spec->length = Length::hh;
        break;
    case 'l':
        ++p;
        spec->length = Length::l;
        if (*p == C('l')) ++p, spec->length = Length::ll;
        break;
    case 'L': case 'q': ++p, spec->length = Length::L; break;
    case 'j': ++p, spec->length = Length::j; break;
    case 'z': ++p, spec->length = Length::z; break;
    case 't': ++p, spec->length = Length::t; break;
    case 'w': ++p, spec->length = Length::w; break;
    case 'I':
        ++p;
        if (p[0] == C('6') && p[1] == C('4')) p += 2, spec->length = Length::I64;
        else if (p[0] == C('3') && p[1] == C('2')) p += 2, spec->length = Length::I32;
        else spec->length = Length::I;
        break;
    default: break;
    }
    if (!*p) return false;
    const uint32_t conv = uint32_t(*p);
    // Anything outside ASCII becomes '?', which no conversion uses. A plain cast would turn U+0164
    // into 0x64, the letter d.
    spec->conv = conv < 0x80 ? char(conv) : '?';
    return true;
}

// Variadic arguments narrower than int arrive as int and are cut back here: "%hhd" with 300 gives
// 44. Taking the list by pointer lets each read advance it for the next conversion.
int64_t ReadSigned(const Spec& s, va_list* ap) {
    switch (s.length) {
    case Length::hh: return static_cast<signed char>(va_arg(*ap, int));
    case Length::h: return static_cast<short>(va_arg(*ap, int));
    case Length::l: return va_arg(*ap, long);
    case Length::ll: case Length::L: case Length::I64: return va_arg(*ap, long long);
    case Length::j: return va_arg(*ap, intmax_t);
    case Length::z: case Length::t: case Length::I: return va_arg(*ap, ptrdiff_t);
    default: return va_arg(*ap, int);
    }
}

uint64_t ReadUnsigned(const Spec& s, va_list* ap) {
    switch (s.length) {
    case Length::hh: return static_cast<unsigned char>(va_arg(*ap, unsigned));
    case Length::h: return static_cast<unsigned short>(va_arg(*ap, unsigned));
    case Length::l: return va_arg(*ap, unsigned long);
    case Length::ll: case Length::L: case Length::I64: return va_arg(*ap, unsigned long long);
    case Length::j: return va_arg(*ap, uintmax_t);
    case Length::z: case Length::t: case Length::I: return va_arg(*ap, size_t);
    default: return va_arg(*ap, unsigned);
    }
}

template <class C>
void PadLeft(Sink<C>& out, const Spec& s, size_t bodyLen) {
    if (!s.minus && size_t(s.width) > bodyLen) out.Fill(C(' '), s.width - bodyLen);
}
template <class C>
void PadRight(Sink<C>& out, const Spec& s, size_t bodyLen) {
    if (s.minus && size_t(s.width) > bodyLen) out.Fill(C(' '), s.width - bodyLen);
}

// value is the magnitude and negative carries the sign. The output order is spaces, prefix, zeros,
// digits, spaces.
template <class C>
void EmitInteger(Sink<C>& out, const Spec& s, uint64_t value, bool negative, bool isSigned) {
    unsigned base = 10;
    const char* digitSet = "0123456789abcdef";
    if (s.conv == 'o') base = 8;
    if (s.conv == 'x') base = 16;
    if (s.conv == 'X' || s.conv == 'p') base = 16, digitSet = "0123456789ABCDEF";

    // Enough for 64 bits in octal, the longest case at 22 digits.
    char digits[24];
    size_t n = 0;
    // Digits come out lowest first and are written backwards at the end. Zero yields no digit at
    // all; the zeros count below supplies it.
    for (uint64_t v = value; v; v /= base) digits[n++] = digitSet[v % base];

    int precision = s.precision;
    if (s.conv == 'p') precision = std::max(precision, int(2 * sizeof(void*)));
    // "%.5d" of 42 has n 2 and gets 3 zeros, 00042. A value of 0 prints one zero without a
    // precision and nothing with precision 0.
    size_t zeros = precision >= 0 ? (size_t(precision) > n ? precision - n : 0) : (n == 0 ? 1 : 0);
    // The alternate octal form needs one leading 0, so 8 prints as 010; zeros already added by the
    // precision serve for it.
    if (s.conv == 'o' && s.hash && zeros == 0 && (n == 0 || digits[n - 1] != '0')) zeros = 1;

    char prefix[2];
    size_t prefixLen = 0;
    if (isSigned) {
        if (negative) prefix[prefixLen++] = '-';
        else if (s.plus) prefix[prefixLen++] = '+';
        else if (s.space) prefix[prefixLen++] = ' ';
    } else if (s.hash && value != 0 && (s.conv == 'x' || s.conv == 'X')) {
        prefix[prefixLen++] = '0';
        prefix[prefixLen++] = s.conv;
    }
    size_t body = prefixLen + zeros + n;
    // Zero padding counts as digits so that it lands behind the sign: "%06d" of -42 has body 3,
    // gets 3 zeros and prints -00042. Left alignment or a given precision turns it off.
    if (s.zero && !s.minus && s.precision < 0 && size_t(s.width) > body) {
        zeros += s.width - body;
        body = s.width;
    }
    PadLeft(out, s, body);
    out.PutAscii(prefix, prefixLen);
    out.Fill(C('0'), zeros);
    while (n) out.Put(C(digits[--n]));
    PadRight(out, s, body);
}

template <class C>
void EmitFloat(Sink<C>& out, const Spec& s, va_list* ap) {
    // The runtime renders the body (flags and precision); width and padding stay ours
    // so that a wide field never needs a buffer of its size.
    char fmt[16];
    size_t f = 0;
    fmt[f++] = '%';
    if (s.plus) fmt[f++] = '+';
    if (s.space) fmt[f++] = ' ';
    if (s.hash) fmt[f++] = '#';
    fmt[f++] = '.';
    fmt[f++] = '*';
    const bool isLong = s.length == Length::L;
    if (isLong) fmt[f++] = 'L';
    fmt[f++] = s.conv;
    fmt[f] = 0;

    long double lv = 0;
    double dv = 0;
    if (isLong) lv = va_arg(*ap, long double);
    else dv = va_arg(*ap, double);
    char local[128];
    std::vector<char> heap;
    char* body = local;
    // A precision of -1 passed through '*' counts as omitted, giving the C default. n is the full
    // length even when local was too small.
    int n = isLong ? snprintf(local, sizeof local, fmt, s.precision, lv) : snprintf(local, sizeof local, fmt, s.precision, dv);
    if (n < 0) return;
    // The argument was already taken from the list, so the second pass reuses lv or dv. "%f" of
    // 2e200 needs 208 characters and comes this way.
    if (size_t(n) >= sizeof local) {
        heap.resize(size_t(n) + 1);
        body = heap.data();
        isLong ? snprintf(body, heap.size(), fmt, s.precision, lv) : snprintf(body, heap.size(), fmt, s.precision, dv);
    }
    const size_t len = size_t(n);
    // Infinity and NaN contain no digit and are padded with spaces, even under the zero flag.
    const bool finite = std::any_of(body, body + len, [](char c) { return c >= '0' && c <= '9'; });
    if (s.zero && !s.minus && finite && size_t(s.width) > len) {
        // Zeros go between the sign (and "0x" of hexadecimal floats) and the digits.
        size_t lead = (body[0] == '-' || body[0] == '+' || body[0] == ' ') ? 1 : 0;
        if ((s.conv == 'a' || s.conv == 'A') && len >= lead + 2) lead += 2;
        // "%08.2f" of -3.14159 has the body -3.14, so lead is 1, three zeros follow and the result
        // is -0003.14.
        out.PutAscii(body, lead);
        out.Fill(C('0'), s.width - len);
        out.PutAscii(body + lead, len - lead);
        return;
    }
    PadLeft(out, s, len);
    out.PutAscii(body, len);
    PadRight(out, s, len);
}

// Text of another width is converted on the fly: wide into narrow output as UTF-8,
// narrow into wide output as UTF-8 with stray bytes taken as Latin-1. A precision
// limits the characters written and never splits a sequence or a surrogate pair.
template <class C, class S>
size_t RenderString(Sink<C>* out, const S* s, size_t limit) {
    // With out null nothing is written and only the length is counted; EmitString uses that to
    // measure before padding.
    size_t written = 0;
    if constexpr (sizeof(C) == sizeof(S)) {
        for (; written < limit && s[written]; ++written) {
            if constexpr (sizeof(C) == 2) {
                if (written + 1 == limit && str_internal::IsHighSurrogate(s[written]) &&
                    str_internal::IsLowSurrogate(s[written + 1]))
                    break;
            }
            if (out) out->Put(C(s[written]));
        }
    } else if constexpr (sizeof(C) == 1) {
        char seq[4];
        for (uint32_t units; *s; s += units) {
            const uint32_t n = str_internal::EncodeUtf8(s, seq, &units);
            // The limit counts output bytes: a three-byte character under a limit of 2 writes
            // nothing and ends the text.
            if (written + n > limit) break;
            if (out) for (uint32_t i = 0; i < n; ++i) out->Put(seq[i]);
            written += n;
        }
    } else {
        char16_t seq[2];
        for (uint32_t bytes; *s; s += bytes) {
            const uint32_t n = str_internal::DecodeUtf8(s, seq, &bytes);
            if (written + n > limit) break;
            if (out) for (uint32_t i = 0; i < n; ++i) out->Put(seq[i]);
            written += n;
        }
    }
    return written;
}

template <class C, class S>
void EmitString(Sink<C>& out, const Spec& spec, const S* s) {
    static constexpr S kNull[] = {S('('), S('n'), S('u'), S('l'), S('l'), S(')'), S(0)};
    // A null argument prints as (null), still cut by the precision: "%.3s" gives (nu.
    if (!s) s = kNull;
    const size_t limit = spec.precision >= 0 ? size_t(spec.precision) : SIZE_MAX;
    // Measuring costs an extra pass over the text, so it is done only with a width; otherwise len
    // 0 is enough because width 0 never pads.
    const size_t len = spec.width > 0 ? RenderString<C, S>(nullptr, s, limit) : 0;
    PadLeft(out, spec, len);
    RenderString(&out, s, limit);
    PadRight(out, spec, len);
}

// A zero character is written as such (and counted), as the C library does.
template <class C, class S>
void EmitChar(Sink<C>& out, Spec s, S ch) {
    // A one-character string holding 0 would be empty, so this case bypasses EmitString.
    if (!ch) {
        PadLeft(out, s, 1);
        out.Put(0);
        PadRight(out, s, 1);
        return;
    }
    // Going through EmitString converts between widths, so the field width counts the converted
    // text: "%3lc" of U+00E9 in a narrow format gives one space and two bytes. The precision is
    // dropped so that it cannot remove the character.
    const S one[2] = {ch, 0};
    s.precision = -1;
    EmitString(out, s, one);
}

// Whether a "s"/"c" conversion takes narrow text: the length modifier decides, else
// lower case means the format's own width and upper case the other one.
template <class C>
bool TakesNarrow(const Spec& s) {
    if (s.length == Length::h || s.length == Length::hh) return true;
    if (s.length == Length::l || s.length == Length::w) return false;
    const bool own = s.conv == 's' || s.conv == 'c';
    return own == (sizeof(C) == 1);
}

// Returns the full length, which may exceed cap, and writes no terminator; the callers add it.
template <class C>
size_t Format(C* buf, size_t cap, const C* p, va_list* ap) {
    Sink<C> out{buf, cap};
    while (*p) {
        if (*p != C('%')) {
            out.Put(*p++);
            continue;
        }
        const C* start = p++;
        Spec s;
        if (!ParseSpec(p, &s, ap)) {
            while (start < p) out.Put(*start++);
            break;
        }
        switch (s.conv) {
        case 'd': case 'i': {
            const int64_t v = ReadSigned(s, ap);
            // Negating as unsigned gives the right magnitude even for the lowest int64_t, whose
            // signed negation overflows.
            EmitInteger(out, s, v < 0 ? 0 - uint64_t(v) : uint64_t(v), v < 0, true);
            break;
        }
        case 'u': case 'o': case 'x': case 'X':
            EmitInteger(out, s, ReadUnsigned(s, ap), false, false);
            break;
        case 'p':
            EmitInteger(out, s, reinterpret_cast<uintptr_t>(va_arg(*ap, void*)), false, false);
            break;
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            EmitFloat(out, s, ap);
            break;
        case 's': case 'S':
            if (TakesNarrow<C>(s)) EmitString(out, s, va_arg(*ap, const char*));
            else EmitString(out, s, va_arg(*ap, const char16_t*));
            break;
        case 'c': case 'C': {
            const int v = va_arg(*ap, int);
            if (TakesNarrow<C>(s)) EmitChar(out, s, char(v));
            else EmitChar(out, s, char16_t(v));
            break;
        }
        case 'n':
            // Writing through an argument is never done: the pointer is only skipped.
            (void)va_arg(*ap, void*);
            break;
        case '%':
            out.Put(C('%'));
            break;
        default:
            // Unknown conversions are shown as written, so the fault is visible.
            while (start <= p) out.Put(*start++);
            break;
        }
        ++p;
    }
    return out.len;
}

template <class C>
uint32_t PrintFixed(C* buffer, uint32_t size, const C* format, va_list args) {
    if (size == 0) return 0;
    va_list ap;
    // A va_list parameter may have decayed from an array type, so its address is not always a
    // va_list*; the copy gives Format a proper one and leaves args unread.
    va_copy(ap, args);
    const size_t len = Format(buffer, size, format, &ap);
    va_end(ap);
    if (len < size) {
        buffer[len] = 0;
        return uint32_t(len);
    }
    // Here the last place may already hold text: with size 4, "hello" first stores hell, then
    // becomes hel and returns 3.
    buffer[size - 1] = 0;
    return size - 1;
}

// The text goes into a window behind the current end, 128 characters at first and
// doubling until the text fits; the array grows by its own rule at each step.
template <class C>
uint32_t AppendGrowable(TArray<C>* text, const C* format, va_list args) {
    // Removes the terminator of earlier text so the new characters join it directly; an empty
    // array has none to look at.
    if (text->Count() && *text->Last() == 0) text->Truncate(text->Count() - 1);
    const uint32_t end = text->Count();
    uint32_t window = 128;
    size_t len = 0;
    // For 300 characters the pass with 128 only measures, 256 is skipped and 512 holds the text,
    // so formatting runs twice.
    for (bool formatted = false;; window *= 2) {
        ED_ASSERT_MSG(window <= 0x40000000 && end + uint64_t(window) <= UINT32_MAX, "String too long");
        text->Resize(end + window, end + window);
        // After one pass the length is known, so only the window that fits is formatted.
        if (formatted && len >= window) continue;
        va_list ap;
        // Format consumes its list, so each pass needs a fresh copy.
        va_copy(ap, args);
        len = Format(text->Data() + end, window, format, &ap);
        va_end(ap);
        formatted = true;
        if (len < window) break;
    }
    text->Data()[end + len] = 0;
    // Cuts the unused window and keeps the terminator in the count, which the next append drops
    // again.
    text->Truncate(end + uint32_t(len) + 1);
    ED_ASSERT(*text->Last() == 0);
    return uint32_t(len);
}

}  // namespace

uint32_t StrAppendVPrintfA(TArray<char>* text, const char* format, va_list args) {
    return AppendGrowable(text, format, args);
}

// AppendGrowable reads only copies, so args is still whole at va_end, which must be called in the
// function that called va_start.
uint32_t StrAppendPrintfA(TArray<char>* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const uint32_t n = AppendGrowable(text, format, args);
    va_end(args);
    return n;
}

uint32_t StrAppendPrintf(TArray<char16_t>* text, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const uint32_t n = AppendGrowable(text, format, args);
    va_end(args);
    return n;
}

uint32_t StrVPrintfA(char* buffer, uint32_t size, const char* format, va_list args) {
    return PrintFixed(buffer, size, format, args);
}

uint32_t StrVPrintf(char16_t* buffer, uint32_t size, const char16_t* format, va_list args) {
    return PrintFixed(buffer, size, format, args);
}

uint32_t StrPrintfA(char* buffer, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const uint32_t n = PrintFixed(buffer, size, format, args);
    va_end(args);
    return n;
}

uint32_t StrPrintf(char16_t* buffer, uint32_t size, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const uint32_t n = PrintFixed(buffer, size, format, args);
    va_end(args);
    return n;
}
