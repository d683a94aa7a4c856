/*
 * Checks a typed name character by character against one of three rule sets and reports problems
 * as flags. Validate sorts each character into a class through Classify, which also returns the
 * set of classes it may follow, so the order rules come down to a mask test against the previous
 * class. The scan gathers the classes seen, and once the terminator is found these and the length
 * decide the flags. The public functions pick a rule set or script list and hand it on; the tables
 * are constant.
 */
#include "text/rules/namerules.h"

#include "base/charclass/charclass.h"
#include "base/core/edassert.h"

namespace {

struct RuleSet {
    uint32_t scriptFlags[GmNameScriptCount];
    uint32_t minimum[GmNameScriptCount];
    uint32_t maximum[GmNameScriptCount];
    uint32_t callerFlags;
};

// Sets 0 and 1 differ only in the maximum of scripts 2 and 4, 19 against 31. Set 2 takes 2 to 4
// characters, bars spaces and digits, and does not ask for the script's own characters; its 6
// joins kStartsAfterLetter and kWideCountsOnce.
constexpr RuleSet kRuleSets[3] = {
    {{0x77, 0x77, 0x3B, 0x77, 0x17}, {4, 3, 3, 4, 3}, {16, 16, 19, 16, 19}, 0},
    {{0x77, 0x77, 0x3B, 0x77, 0x17}, {4, 3, 3, 4, 3}, {16, 16, 31, 16, 31}, 0},
    {{0x73, 0x73, 0x73, 0x73, 0x73}, {2, 2, 2, 2, 2}, {4, 4, 4, 4, 4}, 6},
};

// Caller flags.
constexpr uint32_t kLatinNeedsNoSpace = 0x01;
// The name begins as if after a refused character instead of a space, so a lower-case letter may
// come first; capitals may also stand inside a word.
constexpr uint32_t kStartsAfterLetter = 0x02;
// Wide characters take one place of the maximum instead of two.
constexpr uint32_t kWideCountsOnce = 0x04;

// Character classes; the masks below are sets of previous classes.
constexpr uint32_t kRefused = 1, kSpace = 2, kLower = 4, kCapital = 8, kDigit = 16;
constexpr uint32_t kHangul = 32, kIdeograph = 64, kKana = 128, kMiddleDot = 256, kLongVowel = 512;
constexpr uint32_t kOrder = 0x400;  // a character refused because of what precedes it
constexpr uint32_t kAny = 0xFFFF;

constexpr char16_t kMiddleDotChar = 0x30FB;
constexpr char16_t kLongVowelChar = 0x30FC;

// The ideograph set bit each ideograph script accepts.
constexpr uint8_t kIdeographBit[GmNameScriptCount] = {0x40, 0x10, 0, 0x04, 0};

struct Verdict {
    uint32_t cls;
    uint32_t mask;  // previous classes after which it is allowed; 0 never
    bool wide;
};

Verdict Classify(uint32_t script, char16_t ch, bool startsAfterLetter) {
    const bool ideograph = ch >= CharIdeographFirst && ch <= CharIdeographLast;
    if (ch >= 'A' && ch <= 'Z') {
        static constexpr uint32_t kPlain = 3;
        // Bits are the classes above: 15 for script 2 is refused, space, lower and capital, so
        // "McD" passes, whereas kPlain refuses its D.
        static constexpr uint32_t kLoose[GmNameScriptCount] = {79, 79, 15, 207, 47};
        return {kCapital, startsAfterLetter ? kLoose[script] : kPlain, false};
    }
    if (ch >= 'a' && ch <= 'z') {
        // No mask here holds kSpace, so a lower-case letter cannot follow a space: 13 for script 2
        // is refused, lower and capital.
        static constexpr uint32_t kMask[GmNameScriptCount] = {77, 77, 13, 205, 61};
        return {kLower, kMask[script], false};
    }
    // 253 is the low eight classes without kSpace, which bars double spaces and, as sets 0 and 1
    // start from kSpace, a leading one.
    if (ch == ' ') return {kSpace, script == 2 || script == 4 ? 253u : 0u, false};
    // Digits keep their own class even where mask 0 refuses them, so Validate can report them as
    // digits rather than as bad characters.
    if (ch >= '0' && ch <= '9') return {kDigit, script == 4 ? 255u : 0u, false};
    switch (script) {
        case 0:
        case 1:
            if (ideograph && (CharIdeographFlags(ch) & kIdeographBit[script])) return {kIdeograph, 255, true};
            break;
        case 3:
            // kAny rather than 255, since here the previous class may be kMiddleDot (256) or
            // kLongVowel (512).
            if (ideograph && (CharIdeographFlags(ch) & kIdeographBit[3])) return {kIdeograph, kAny, true};
            if ((ch >= 0x3041 && ch <= 0x3094) || (ch >= 0x30A1 && ch < kMiddleDotChar))
                return {kKana, kAny, true};
            if (ch == kMiddleDotChar) return {kMiddleDot, 0x30FC, true};
            // Needs an ideograph or kana before it, so it can neither open a name nor follow
            // itself.
            if (ch == kLongVowelChar) return {kLongVowel, kIdeograph | kKana, true};
            break;
        case 4:
            if (ch >= 0xAC00 && ch <= 0xD7A3) return {kHangul, 255, false};
            break;
        default:
            break;
    }
    return {kRefused, 0, false};
}

void Validate(const RuleSet& rules, char16_t* output, const char16_t* name, uint32_t n,
              uint32_t script, uint32_t* flagsOut, uint32_t* remainingOut) {
    ED_ASSERT(output && name && n && flagsOut && remainingOut);
    ED_ASSERT(script < GmNameScriptCount);
    const uint32_t scriptFlags = rules.scriptFlags[script];
    const uint32_t maximum = rules.maximum[script];
    const uint32_t caller = rules.callerFlags;
    const bool wideOnce = caller & kWideCountsOnce;

    uint32_t remaining = maximum;
    uint32_t seen = 0;
    uint32_t previous = (caller & kStartsAfterLetter) ? kRefused : kSpace;
    uint32_t wide = 0;
    uint32_t flags = 0;
    uint32_t length = 0;
    bool ended = false;

    for (; length < n; ++length) {
        const char16_t ch = name[length];
        output[length] = ch;
        if (ch == 0) {
            ended = true;
            break;
        }
        const Verdict v = Classify(script, ch, caller & kStartsAfterLetter);
        // Script 2 refuses digits, and treating the digit as refused lets "A1b" report it without
        // also refusing the b for its order.
        const uint32_t after = (script == 2 && previous == kDigit) ? kRefused : previous;
        bool refused = v.cls == kRefused || v.mask == 0;
        if (!refused && !(v.mask & after)) {
            refused = true;
            seen |= kOrder;
        }
        if (refused || (v.cls == kSpace && (scriptFlags & GmNameNoSpaces)) ||
            (v.cls == kDigit && script == 4 && (scriptFlags & GmNameNoDigits)))
            output[length] = u'#';
        // Stops at 0 instead of wrapping. Unless wide characters count once, each takes a second
        // place: three ideographs leave 16 - 6 = 10.
        if (remaining) --remaining;
        if (v.wide) {
            ++wide;
            if (remaining && !wideOnce) --remaining;
        }
        // Recorded even when refused, so the checks after the loop still see a barred space or
        // digit.
        seen |= v.cls;
        previous = v.cls;
    }

    if (ended) {
        if (wideOnce) wide = 0;
        // In set 0, script 0 needs 4: one ideograph counts 1 + 1 = 2 and is too short, two reach
        // 4.
        if (length + wide < rules.minimum[script]) flags |= GmNameTooShort;
        if (length == 0) {
            flags |= script == 2 ? GmNameNoSpace : GmNameMissingScript;
        } else {
            if (length + wide > maximum) flags |= GmNameTooLong;
            if (seen & (kRefused | kOrder)) flags |= GmNameBadChar;
            if ((seen & kDigit) && (script != 4 || (scriptFlags & GmNameNoDigits))) flags |= GmNameDigits;
            // A '#' in the output may hide the original character, so the name itself is asked.
            const char16_t last = output[length - 1] == u'#' ? name[length - 1] : output[length - 1];
            const bool spaces = seen & kSpace;
            switch (script) {
                case 2:
                case 4:
                    if (scriptFlags & GmNameNoSpaces) {
                        if (spaces) flags |= GmNameSpaces;
                    } else {
                        // The loop judges a character by what precedes it, so a space at the end
                        // is caught here.
                        if (last == u' ') {
                            output[length - 1] = u'#';
                            flags |= GmNameBadChar;
                        }
                        // Sets 0 and 1 want a space in script 2: "Anna" gets GmNameNoSpace, "Anna
                        // Lee" passes.
                        if (script == 2 && !spaces && !(caller & kLatinNeedsNoSpace)) flags |= GmNameNoSpace;
                    }
                    if (script == 4 && (scriptFlags & GmNameNeedsOwnScript) && !(seen & kHangul))
                        flags |= GmNameMissingScript;
                    break;
                case 0:
                case 1:
                    if (spaces) flags |= GmNameSpaces;
                    if ((scriptFlags & GmNameNeedsOwnScript) && !(seen & kIdeograph)) flags |= GmNameMissingScript;
                    break;
                case 3:
                    if (last == u' ' || last == kMiddleDotChar) {
                        output[length - 1] = u'#';
                        flags |= GmNameBadChar;
                    }
                    if ((scriptFlags & GmNameNeedsOwnScript) && !(seen & (kIdeograph | kKana)))
                        flags |= GmNameMissingScript;
                    if (spaces) flags |= GmNameSpaces;
                    break;
                default:
                    break;
            }
        }
    } else {
        // No terminator within n characters: the true length is unknown, so the other checks are
        // left out.
        flags |= GmNameTooLong;
    }

    if (flags & GmNameTooLong) {
        // Cut, then mark from the end every character that lies beyond the maximum.
        const uint32_t cut = length < n - 1 ? length : n - 1;
        output[cut] = 0;
        // used counts places and fits counts characters: ten ideographs against a maximum of 16
        // fit 8, and the last two become '#'.
        uint32_t fits = 0, used = 0;
        while (fits < cut) {
            // The false passed to Classify does not matter, as that argument has no effect on
            // wide.
            const uint32_t width = (!wideOnce && Classify(script, name[fits], false).wide) ? 2 : 1;
            if (used + width > maximum) break;
            used += width;
            ++fits;
        }
        for (uint32_t i = fits; i < cut; ++i) output[i] = u'#';
    }
    *flagsOut = flags;
    *remainingOut = remaining;
}

uint32_t KindFlags(const RuleSet& rules, uint32_t script) {
    return script < GmNameScriptCount ? rules.scriptFlags[script] : 0;
}

void Limits(const RuleSet& rules, uint32_t script, uint32_t* minimum, uint32_t* maximum) {
    ED_ASSERT(minimum && maximum);
    // Validate asserts on an unknown script, but the table queries answer with zeros.
    const bool known = script < GmNameScriptCount;
    *minimum = known ? rules.minimum[script] : 0;
    *maximum = known ? rules.maximum[script] : 0;
}

struct ScriptList {
    uint32_t scripts[2];
    // Must be honoured: a one-script list has 0 in its second place, and 0 is itself a script.
    uint32_t count;
};

// Where a territory has another script, that one comes first and script 2 second. kScriptsB keeps
// just the first entry of each list.
constexpr ScriptList kScriptsA[7] = {{{2}, 1}, {{4, 2}, 2}, {{2}, 1}, {{1, 2}, 2},
                                     {{3, 2}, 2}, {{0, 2}, 2}, {{0, 2}, 2}};
constexpr ScriptList kScriptsB[7] = {{{2}, 1}, {{4}, 1}, {{2}, 1}, {{1}, 1},
                                     {{3}, 1}, {{0}, 1}, {{0}, 1}};

const uint32_t* Scripts(const ScriptList* lists, int32_t territory, uint32_t* count) {
    ED_ASSERT(count);
    const ScriptList& list = lists[territory >= 0 && territory < 7 ? territory : 0];
    *count = list.count;
    // Points into a constant table, so it stays valid and is not the caller's to free.
    return list.scripts;
}

}  // namespace

void GmNameValidate(char16_t* output, const char16_t* name, uint32_t n, uint32_t script,
                    uint32_t* flags, uint32_t* remaining) {
    Validate(kRuleSets[0], output, name, n, script, flags, remaining);
}
void GmNameValidate2(char16_t* output, const char16_t* name, uint32_t n, uint32_t script,
                     uint32_t* flags, uint32_t* remaining) {
    Validate(kRuleSets[1], output, name, n, script, flags, remaining);
}
void GmNameValidate3(char16_t* output, const char16_t* name, uint32_t n, uint32_t script,
                     uint32_t* flags, uint32_t* remaining) {
    Validate(kRuleSets[2], output, name, n, script, flags, remaining);
}

uint32_t GmNameKindFlags(uint32_t script) { return KindFlags(kRuleSets[0], script); }
uint32_t GmNameKindFlags2(uint32_t script) { return KindFlags(kRuleSets[1], script); }
uint32_t GmNameKindFlags3(uint32_t script) { return KindFlags(kRuleSets[2], script); }
void GmNameLengthLimits(uint32_t script, uint32_t* minimum, uint32_t* maximum) {
    Limits(kRuleSets[0], script, minimum, maximum);
}
void GmNameLengthLimits2(uint32_t script, uint32_t* minimum, uint32_t* maximum) {
    Limits(kRuleSets[1], script, minimum, maximum);
}
void GmNameLengthLimits3(uint32_t script, uint32_t* minimum, uint32_t* maximum) {
    Limits(kRuleSets[2], script, minimum, maximum);
}
const uint32_t* GmNameScripts(int32_t territory, uint32_t* count) { return Scripts(kScriptsA, territory, count); }
// Gives the same lists as GmNameScripts; GmNameScripts3 is the one with single-script lists.
const uint32_t* GmNameScripts2(int32_t territory, uint32_t* count) { return Scripts(kScriptsA, territory, count); }
const uint32_t* GmNameScripts3(int32_t territory, uint32_t* count) { return Scripts(kScriptsB, territory, count); }
