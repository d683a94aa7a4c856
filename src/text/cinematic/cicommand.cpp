/*
 * Maps cinematic command codes to the list of arguments that follow them in the script. Each
 * distinct argument list is one constant array, kSlots assigns the lists to codes, and BuildTable
 * spreads them at compile time into an array indexed by code, where unassigned codes stay null. A
 * caller fetches a list with CiCommandGet, checks it for null, and can then walk it to its end
 * entry or pass it to CiSyntaxFixedBytes for its size.
 */
#include "text/cinematic/cicommand.h"

#include "base/core/edassert.h"

namespace {

// The common head most syntaxes begin with.
#define HEAD {0, 0}, {23, 0}, {1, 0}, {2, 2}
#define END {CiTargetEnd, 0}

// The number in a name is the lowest code that uses the syntax; codes with equal arguments share
// one array. HEAD takes 1 + 1 + 1 + 4 = 7 bytes, so k1 has 11 fixed bytes.
constexpr CiArg k1[] = {HEAD, {16, 2}, END};
constexpr CiArg k8[] = {{0, 0}, {19, 0}, {20, 2}, {21, 2}, {22, 2}, END};
constexpr CiArg k9[] = {{0, 0}, {19, 0}, {20, 2}, {21, 2}, END};
constexpr CiArg k10[] = {HEAD, {16, 1}, END};
constexpr CiArg k12[] = {HEAD, {16, 1}, {17, 0}, END};
constexpr CiArg k13[] = {HEAD, {16, 0}, {17, 0}, {18, 1}, END};
constexpr CiArg k14[] = {HEAD, {16, 4}, {17, 0}, END};
constexpr CiArg k15[] = {HEAD, {16, 2}, {17, 4}, {18, 0}, END};
constexpr CiArg k20[] = {HEAD, {16, 1}, {17, 1}, {18, 1}, END};
constexpr CiArg k21[] = {HEAD, {16, 0}, {17, 2}, END};
constexpr CiArg k22[] = {HEAD, {16, 0}, {17, 0}, {18, 2}, END};
constexpr CiArg k23[] = {HEAD, {7, 1}, {8, 1}, {9, 0}, {10, 0}, END};
constexpr CiArg k24[] = {HEAD, {10, 0}, END};
constexpr CiArg k25[] = {HEAD, {11, 0}, {12, 0}, END};
constexpr CiArg k26[] = {HEAD, {12, 0}, END};
constexpr CiArg k28[] = {HEAD, END};
// Entries stand in the order of the script, not of the targets: here field 14 comes before field
// 13.
constexpr CiArg k29[] = {HEAD, {14, 0}, {13, 0}, END};
constexpr CiArg k31[] = {HEAD, {14, 0}, {13, 0}, {15, 0}, END};
constexpr CiArg k32[] = {HEAD, {13, 0}, END};
constexpr CiArg k33[] = {HEAD, {14, 0}, END};
constexpr CiArg k34[] = {HEAD, {16, 3}, {17, 0}, END};
constexpr CiArg k37[] = {HEAD, {16, 2}, {17, 0}, {18, 1}, END};
constexpr CiArg k40[] = {HEAD, {16, 2}, {17, 3}, END};
constexpr CiArg k41[] = {HEAD, {16, 2}, {17, 3}, {18, 3}, END};
constexpr CiArg k44[] = {HEAD, {16, 2}, {17, 0}, END};
constexpr CiArg k50[] = {HEAD, {16, 2}, {17, 2}, END};
constexpr CiArg k52[] = {HEAD, {16, 2}, {17, 2}, {18, 2}, END};
constexpr CiArg k57[] = {HEAD, {16, 2}, {17, 2}, {18, 0}, END};
constexpr CiArg k76[] = {HEAD, {16, 3}, {17, 3}, {18, 1}, END};
constexpr CiArg k83[] = {HEAD, {16, 0}, END};
constexpr CiArg k84[] = {HEAD, {16, 0}, {17, 0}, END};
constexpr CiArg k86[] = {HEAD, {16, 0}, {17, 0}, {18, 0}, END};

#undef HEAD
#undef END

struct Slot {
    uint32_t code;
    const CiArg* syntax;
};

// The order of the entries does not matter, but each code may appear only once.
constexpr Slot kSlots[] = {
    {1, k1},   {27, k1},  {54, k1},  {8, k8},   {9, k9},   {10, k10}, {11, k10}, {82, k10},
    {85, k10}, {12, k12}, {13, k13}, {14, k14}, {16, k14}, {18, k14}, {15, k15}, {17, k15},
    {19, k15}, {20, k20}, {21, k21}, {22, k22}, {23, k23}, {24, k24}, {25, k25}, {26, k26},
    {28, k28}, {29, k29}, {30, k29}, {31, k31}, {32, k32}, {33, k33}, {34, k34}, {37, k37},
    {40, k40}, {41, k41}, {44, k44}, {50, k50}, {51, k50}, {55, k50}, {56, k50}, {58, k50},
    {52, k52}, {53, k52}, {57, k57}, {76, k76}, {83, k83}, {89, k83}, {90, k83}, {84, k84},
    {86, k86},
};
static_assert(sizeof(kSlots) / sizeof(kSlots[0]) == 49);

struct Table {
    const CiArg* slots[CiCommandCount] = {};
};

constexpr Table BuildTable() {
    Table t;
    // A code of CiCommandCount or more would index outside the array, which a constant expression
    // rejects at compile time.
    for (const Slot& s : kSlots) t.slots[s.code] = s.syntax;
    return t;
}
constexpr Table kTable = BuildTable();

// A code listed twice would overwrite its first syntax and leave fewer than 49 slots filled, so
// this catches duplicates that the size check on kSlots misses. Adding a command means raising
// both numbers.
constexpr bool EverySlotOnce() {
    uint32_t filled = 0;
    for (const CiArg* s : kTable.slots) filled += s ? 1 : 0;
    return filled == 49;
}
static_assert(EverySlotOnce());

}  // namespace

const CiArg* CiCommandGet(uint32_t code) {
    ED_ASSERT(code < CiCommandCount);
    return kTable.slots[code];
}

// The command's code byte is not counted, while skipped arguments are. The sum also covers
// arguments behind a text: k76 gives 7 + 2 = 9, with its last word following two texts, so the
// result is no offset to the text.
uint32_t CiSyntaxFixedBytes(const CiArg* syntax, bool* hasText) {
    ED_ASSERT(syntax);
    uint32_t bytes = 0;
    bool text = false;
    // The target is tested first, so the type of the end entry is never looked at.
    for (; syntax->target != CiTargetEnd; ++syntax) {
        switch (syntax->type) {
            case CiWireByte: bytes += 1; break;
            case CiWireWord: bytes += 2; break;
            case CiWireDword:
            case CiWireDword2: bytes += 4; break;
            case CiWireText: text = true; break;
            default: ED_ASSERT(false);
        }
    }
    if (hasText) *hasText = text;
    return bytes;
}
