// The account e-mail name check and the name normaliser of namerules.h.
#include "base/charclass/charclass.h"
#include "base/core/edassert.h"
#include "text/rules/namerules.h"

uint32_t GmNameCharAllowed(char16_t ch, uint32_t flags) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) return 1;
    switch (ch) {
        case u'+':
        case u'-':
        case u'.':
        case u'@':
        case u'_':
            return 1;
        case u';':
        case u'\\':
            return (flags & GmNamePatternBackslash) ? 1 : 0;
        default:
            return 0;
    }
}

uint32_t GmNameValidatePattern(char16_t* output, const char16_t* name, uint32_t n, uint32_t flags) {
    ED_ASSERT(output && name && n);
    // The literals that follow each '*' of "*@*.*" (or "*@*"), in order.
    const char16_t literals[2] = {u'@', u'.'};
    const uint32_t literalCount = (flags & GmNamePatternNoDot) ? 1 : 2;
    uint32_t next = 0;  // the literal after the current '*'
    uint32_t result = 0;
    char16_t previous = 0;
    bool afterAt = false;

    for (uint32_t i = 0; i < n; ++i) {
        const char16_t ch = name[i];
        output[i] = ch;  // name[i] is read first, so the two may be one buffer
        if (ch == 0) return next < literalCount ? GmNameBadShape : result;
        const char16_t as = (ch == u'\\' && (flags & GmNamePatternBackslash)) ? u'@' : ch;
        bool expected = false;
        if (next < literalCount && as == literals[next]) {
            if (i == 0) result = GmNameBadShape;
            expected = true;
            ++next;
        }
        const bool isLast = i + 1 >= n || name[i + 1] == 0;
        bool refused = !GmNameCharAllowed(ch, flags);
        if (isLast && !StrIsLetter(ch) && !(ch >= '0' && ch <= '9')) refused = true;
        if (ch == u'+' && afterAt) refused = true;
        if (as == u'@' && !(expected && literals[next - 1] == u'@')) refused = true;
        if ((as == u'.' || as == u'@') && (previous == u'.' || previous == u'@')) refused = true;
        if (as == u'@') afterAt = true;
        previous = as;
        if (refused) {
            result = GmNameBadCharacter;
            output[i] = u'#';
        }
    }
    output[n - 1] = 0;
    return GmNameOverlong;
}

uint32_t GmNameNormalize(char16_t* name, uint32_t capacity) {
    ED_ASSERT(name && capacity);
    const auto blank = [](char16_t ch) { return ch == u' ' || (ch >= u'\t' && ch <= u'\r'); };
    uint32_t read = 0, written = 0;
    // Writing never overtakes reading: each word is preceded by at least the one blank it replaces.
    while (read < capacity && name[read] != 0) {
        while (read < capacity && blank(name[read])) ++read;
        if (read >= capacity || name[read] == 0) break;
        if (written) name[written++] = u' ';
        bool first = true;
        while (read < capacity && name[read] != 0 && !blank(name[read])) {
            const char16_t ch = name[read++];
            name[written++] = first ? CharToUpperAscii(ch) : CharToLowerAscii(ch);
            first = false;
        }
    }
    if (written >= capacity) written = capacity - 1;  // an unterminated name is cut to fit
    name[written] = 0;
    return written < 2 ? GmNameBadShape : 0;
}
