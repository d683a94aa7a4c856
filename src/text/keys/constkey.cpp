/*
 * Turns key codes and action ids into encoded display texts and supplies the default bindings. A
 * name request tries the character of the user's layout first, then the generated key table; codes
 * past the keys go to the generated action table. Numbered ranges such as the function keys store
 * one text, and the group tables supply the number that tells their codes apart. Compile-time
 * checks hold the generated tables, the groups and the default map to the same rules, so a bad
 * edit stops the build.
 */
#include "text/keys/constkey.h"

#include <iterator>

#include "base/core/edassert.h"
#include "platform/input/osinput.h"
#include "text/const/consttable.h"

namespace {

#include "constgen/actiontext.inc"
#include "constgen/keytext.inc"

// Every entry is given: the bound keys with their actions, the keys that keep their
// own code, and the keys that produce no action (116).
constexpr uint32_t kDefaultKeyMap[ConstKeyCount] = {
    137, 148, 208, 160, 147, 5,   6,   7,   8,   175,  // 0..9
    158, 11,  12,  149, 195, 192, 174, 161, 190, 19,   // 10..19
    136, 128, 149, 23,  24,  25,  26,  27,  172, 162,  // 20..29
    163, 173, 129, 130, 131, 132, 178, 179, 180, 181,  // 30..39
    184, 228, 141, 135, 116, 116, 116, 116, 48,  164,  // 40..49
    165, 166, 167, 168, 169, 170, 171, 57,  116, 116,  // 50..59
    116, 116, 116, 116, 116, 162, 194, 147, 163, 146,  // 60..69
    160, 186, 138, 139, 218, 143, 142, 140, 185, 189,  // 70..79
    191, 145, 183, 172, 159, 182, 188, 173, 177, 253,  // 80..89
    144, 91,  92,  93,  94,  95,  96,  97,  98,  99,   // 90..99
    100, 101, 102, 103, 104, 136, 106, 116, 116, 116,  // 100..109
    110, 111, 116, 187, 116, 187, 116,                 // 110..116
};

// Codes that share one text and differ by the numbers they pass: number 1 is
// code - base1, number 2 (0 for none) is fixed per group.
struct NumberedGroup {
    // Both ends are inclusive. Code 43 in the first key group passes 43 - 31 = 12, and code 95 in
    // the second passes 0.
    uint32_t first, last;
    uint32_t base1;
    uint32_t number2;
};
constexpr NumberedGroup kKeyGroups[] = {
    {32, 43, 31, 0},     // function keys 1..12
    {95, 104, 95, 0},    // keypad digits 0..9
    {107, 111, 106, 0},  // mouse buttons 1..5
};
// A group whose number2 is not 0 passes two numbers: action 239 lies in 237..244 and passes 239 -
// 236 = 3 and then 2.
constexpr NumberedGroup kActionGroups[] = {
    {129, 132, 128, 0}, {150, 157, 149, 0}, {164, 171, 163, 0}, {180, 181, 179, 0},
    {198, 201, 189, 0},  // continues 150..157 with 9..12
    {229, 236, 228, 1}, {237, 244, 236, 2}, {245, 252, 244, 3},
};

// Returns the first group that holds the code, so groups must not overlap. Null is a normal result
// and means the text takes no numbers.
constexpr const NumberedGroup* FindGroup(const NumberedGroup* begin, const NumberedGroup* end, uint32_t code) {
    for (const NumberedGroup* g = begin; g != end; ++g) {
        if (code >= g->first && code <= g->last) return g;
    }
    return nullptr;
}

// The codes of a group name themselves with one text (pair); 198..201 with 150..157's.
constexpr bool GroupsShareTexts() {
    for (const NumberedGroup& g : kKeyGroups) {
        for (uint32_t c = g.first; c <= g.last; ++c) {
            if (kKeyTextRows[c].text != kKeyTextRows[g.first].text) return false;
        }
    }
    for (const NumberedGroup& g : kActionGroups) {
        // Group 198..201 is compared with code 150, and the three groups from 229 on with code
        // 229. Those 24 codes therefore need one pair of texts and differ only by their two
        // numbers.
        const uint32_t lead = g.first == 198 ? 150 : g.first >= 229 ? 229 : g.first;
        for (uint32_t c = g.first; c <= g.last; ++c) {
            const ActionTextRow& a = kActionTextRows[c - ConstActionFirst];
            const ActionTextRow& b = kActionTextRows[lead - ConstActionFirst];
            if (a.name != b.name || a.description != b.description) return false;
        }
    }
    return true;
}
static_assert(GroupsShareTexts(), "keytext.csv/actiontext.csv: a numbered group shares one text");

// Rejects targets in the gap 117..127 and above 261. A trailing entry left out of the map would
// become 0, a valid key code, and pass here, so keep all 117 entries written out.
constexpr bool DefaultMapValid() {
    for (uint32_t code = 0; code < ConstKeyCount; ++code) {
        const uint32_t to = kDefaultKeyMap[code];
        if (to >= ConstKeyCount && (to < ConstActionFirst || to > ConstActionLast)) return false;
    }
    return true;
}
static_assert(DefaultMapValid(), "a default binding is a key code or an action id");

// Picks the call by how many numbers the text takes; a null group encodes the text alone.
const char16_t* EncodeWithGroup(TextStringId id, const NumberedGroup* g, uint32_t code) {
    if (!g) return TextEncodeString(id);
    if (g->number2) return TextEncodeStringArgs(id, TextParamNum1, code - g->base1, TextParamNum2, g->number2);
    return TextEncodeStringArgs(id, TextParamNum1, code - g->base1);
}

bool IsAction(uint32_t code) { return code >= ConstActionFirst && code <= ConstActionLast; }

}  // namespace

const uint32_t* ConstGetDefaultKeyMap() { return kDefaultKeyMap; }

const char16_t* ConstGetKeyName(uint32_t code) {
    // Codes 91..106 skip the layout lookup, so the keypad digits 95..104 keep their numbered text:
    // code 97 is named with the number 2.
    if (code < ConstKeyCount && (code < 91 || code > 106)) {
        // The layout's character; a dead key's flag (bit 31) does not change the character.
        const uint32_t ch = OsInputKeyToChar(code) & 0x7FFFFFFFu;
        // Control codes, the space (32) and delete (127) have no visible character, and a value
        // above 0xFFFF does not fit one char16_t. Such keys fall through to their table text.
        if (ch > 32 && ch != 127 && ch <= 0xFFFF) {
            const char16_t literal[2] = {static_cast<char16_t>(ch), 0};
            return TextEncodeStringArgs(ConstKeyCharText, TextParamStr1, literal);
        }
    }
    if (code < ConstKeyCount) {
        return EncodeWithGroup(CONST_ROW(kKeyTextRows, code).text,
                               FindGroup(std::begin(kKeyGroups), std::end(kKeyGroups), code), code);
    }
    // Must come before the subtraction below: for a code in 117..127 the unsigned difference would
    // wrap to a huge row index.
    if (!IsAction(code)) EdAssert("", ED_FILE, __LINE__);
    return EncodeWithGroup(CONST_ROW(kActionTextRows, code - ConstActionFirst).name,
                           FindGroup(std::begin(kActionGroups), std::end(kActionGroups), code), code);
}

const char16_t* ConstGetActionDescription(uint32_t code) {
    if (!IsAction(code)) EdAssert("", ED_FILE, __LINE__);
    return EncodeWithGroup(CONST_ROW(kActionTextRows, code - ConstActionFirst).description,
                           FindGroup(std::begin(kActionGroups), std::end(kActionGroups), code), code);
}
