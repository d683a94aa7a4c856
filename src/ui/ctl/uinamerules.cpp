/*
 * Turns a purpose and a script into the rule lines to show and their text ids, and checks a typed
 * name for marks and a message. Bit masks decide which rules apply and the row table decides their
 * order, while the shared name rules supply length limits, validators and script lists. Nothing is
 * kept between calls, and a purpose above UiNameGuildTag stops at an assertion before a table is
 * read.
 */
#include "ui/ctl/uinamerules.h"

#include "base/core/edassert.h"
#include "text/rules/namerules.h"

namespace {

// Indexed by script. Script 2 carries 0x08 instead of 0x04, which is why rule 3 has no text for
// it; script 4 has only 0x10 out of the pair 0x30.
constexpr uint32_t kNameScriptBits[GmNameScriptCount] = {0x77, 0x77, 0x3B, 0x77, 0x17};
constexpr uint32_t kNameTagBits = 0x73;
// Rule-bit rows in search order.
constexpr UiNameRuleLine kNameRows[] = {{0, 0x01}, {1, 0x02}, {3, 0x04}, {4, 0x08}, {5, 0x40}, {2, 0x30}};
constexpr uint32_t kNameTagMin = 2, kNameTagMax = 4;

void NameCheckPurpose(uint32_t purpose) { ED_ASSERT_MSG(purpose <= UiNameGuildTag, "UiNameCreator: bad purpose"); }

// For a guild tag an unknown script gives 0 and 0 rather than the tag limits.
void NameLimits(uint32_t purpose, uint32_t script, uint32_t* minimum, uint32_t* maximum) {
    if (purpose == UiNameCharacter) {
        GmNameLengthLimits(script, minimum, maximum);
    } else if (purpose == UiNameSecond) {
        GmNameLengthLimits2(script, minimum, maximum);
    } else {
        *minimum = script < GmNameScriptCount ? kNameTagMin : 0;
        *maximum = script < GmNameScriptCount ? kNameTagMax : 0;
    }
}

}  // namespace

uint32_t UiNameRuleBits(uint32_t purpose, uint32_t script) {
    NameCheckPurpose(purpose);
    if (purpose == UiNameGuildTag) return kNameTagBits;
    return script < GmNameScriptCount ? kNameScriptBits[script] : 0;
}

std::vector<UiNameRuleLine> UiNameRuleLines(uint32_t purpose, uint32_t script) {
    std::vector<UiNameRuleLine> lines;
    uint32_t bits = UiNameRuleBits(purpose, script);
    // Each pass takes the first row sharing a bit with the mask, then clears that row's bits, so
    // 0x77 gives rules 0, 1, 3, 5, 2. One shared bit is enough: 0x17 still reaches rule 2 through
    // 0x10, and that line then carries the full 0x30.
    while (bits) {
        const UiNameRuleLine* row = nullptr;
        for (const UiNameRuleLine& r : kNameRows) {
            if (r.bits & bits) {
                row = &r;
                break;
            }
        }
        // A bit that no row covers would never be cleared, and the loop would not end.
        ED_ASSERT_MSG(row, "UiNameCreator: a rule bit without a rule line");
        lines.push_back(*row);
        bits &= ~row->bits;
    }
    return lines;
}

UiNameRuleText UiNameRuleLineText(uint32_t purpose, uint32_t rule, uint32_t script, bool satisfied) {
    NameCheckPurpose(purpose);
    ED_ASSERT_MSG(rule <= 5, "UiNameRule: rule number out of range");
    // Without a script the text is the same for every rule, met or not.
    if (script == UiNameNoScript) return {3, -1};
    const uint32_t plus = satisfied ? 1 : 0;
    uint32_t minimum = 0, maximum = 0;
    switch (rule) {
    case 0:
        NameLimits(purpose, script, &minimum, &maximum);
        return {1179 + plus, int32_t(maximum)};
    case 1:
        NameLimits(purpose, script, &minimum, &maximum);
        return {1181 + plus, int32_t(minimum)};
    case 2: {
        ED_ASSERT_MSG(script < GmNameScriptCount, "UiNameRule: script out of range");
        // Unmet and met texts are neighbours, two ids per script: script 4 gives 1201, or 1202
        // when met. The tag has its own pair, 1203 and 1204.
        const uint32_t id = purpose == UiNameGuildTag ? 1203 : 1193 + 2 * script;
        return {id + plus, -1};
    }
    case 3: {
        static constexpr uint32_t kScriptTexts[GmNameScriptCount] = {18430, 1185, 0, 1187, 1189};
        ED_ASSERT_MSG(script < GmNameScriptCount && script != 2, "UiNameRule: no script rule for the script");
        return {kScriptTexts[script] + plus, -1};
    }
    case 4:
        return {1191 + plus, -1};
    default:
        return {1205 + plus, -1};
    }
}

UiNameCheck UiNameCheckText(uint32_t purpose, uint32_t script, const std::u16string& text) {
    NameCheckPurpose(purpose);
    char16_t name[UiNameBufferUnits] = {};
    char16_t copy[UiNameBufferUnits] = {};
    // At most 32 units are copied, so the zero-filled buffer keeps its terminator.
    const size_t n = text.size() < UiNameBufferUnits - 1 ? text.size() : UiNameBufferUnits - 1;
    text.copy(name, n);
    UiNameCheck check;
    auto validate = purpose == UiNameCharacter ? &GmNameValidate
                    : purpose == UiNameSecond  ? &GmNameValidate2
                                               : &GmNameValidate3;
    validate(copy, name, UiNameBufferUnits, script, &check.flags, &check.count);
    size_t copyLength = 0;
    while (copyLength < UiNameBufferUnits && copy[copyLength]) ++copyLength;
    check.charStyles.resize(text.size());
    // A character is marked where the validator's copy holds '#' or has already ended, so typed
    // text beyond the buffer is marked too.
    for (size_t i = 0; i < text.size(); ++i) check.charStyles[i] = i >= copyLength || copy[i] == u'#' ? 1 : 0;
    // Too long takes precedence over the count of offending characters.
    if (check.flags & GmNameTooLong) {
        check.messageText = 1173;
    } else if (check.count != 0) {
        check.messageText = 1171;
    } else {
        check.messageText = 1172;
    }
    return check;
}

std::vector<uint32_t> UiNameAllowedScripts(uint32_t purpose, int32_t territory) {
    NameCheckPurpose(purpose);
    uint32_t count = 0;
    const uint32_t* list =
        purpose == UiNameGuildTag ? GmNameScripts3(territory, &count) : GmNameScripts(territory, &count);
    ED_ASSERT_MSG(list && count, "UiNameCreator: no script allowed");
    return std::vector<uint32_t>(list, list + count);
}
