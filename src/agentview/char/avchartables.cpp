/*
 * Holds the constant tables behind a character's animation and hands out their rows through
 * range-checked getters. A direction octant goes through CharMoveState to a state number, and that
 * number goes to CharAnimStateGet for the sequence, priority and flag words to play with. Rows are
 * found by position alone, so their order is part of the contract: the movement table, the
 * CharMoveRow and CharTrigger enums and constants such as CharStateTransforming name rows by
 * number. Nothing here changes at run time, so a returned reference stays valid for the whole
 * program.
 */
#include "agentview/char/avchartables.h"

#include "base/core/edassert.h"

namespace {

// Fills the second column of states that have a single sequence. In the table below, a row
// inserted in the middle would shift the numbers used by kCharMoveRows and the literal 16 in
// CharViewEnterStancePose. CharAnimStateCount fixes the size: one row too many fails to compile,
// but one too few silently leaves a zeroed row at the end.
constexpr uint32_t kCharNo = CharSeqNone;

// {sequence, second, priority, flags, setBits, setBits2, keepBits, playFlags}
constexpr CharAnimStateRow kCharAnimStates[CharAnimStateCount] = {
    {0x33E48DF5, kCharNo, 0, 0, 0, 0, 0, 0x0},                           // 0 idle, posture 0x4000
    {0x33E48D3C, kCharNo, 0, 0, 0, 0, 0, 0x0},                           // 1 idle, posture 0x2000
    {0x33E46F23, kCharNo, 0, 0, 0, 0, 0, 0x0},                           // 2 idle
    {0x3712868A, kCharNo, 1, 0, 0, 0, 0x20, 0x0},                        // 3 combat-stance idle
    {0x372F7BDC, kCharNo, 16, 0, 0, 0, 0, 0x4},                          // 4 fidget from 0
    {0x370D234D, 0x33E3FEA7, 16, 0, 0, 0, 0, 0x4},                 // 5 fidget from 1
    {0x33E46E31, kCharNo, 16, 0, 0, 0, 0, 0x4},                          // 6 fidget from 2
    {0x37128598, kCharNo, 17, 0, 0, 0, 0x20, 0x4},                       // 7 combat-stance variant
    {0x31B7057B, kCharNo, 24, 0, 0, 0, 0, 0x4},                          // 8 posture 0x4000 begins
    {0x372F7CCE, kCharNo, 24, 0, 0, 0, 0, 0x4},                          // 9 posture 0x4000 ends
    {0x300025FB, kCharNo, 24, 0, 0, 0, 0, 0x4},                          // 10 posture 0x2000 begins
    {0x370D243F, kCharNo, 24, 0, 0, 0, 0, 0x4},                          // 11 posture 0x2000 ends
    {CharSeqCallerNamed, kCharNo, 32, 0, 0x2, 0, 0, 0x4},                // 12 named, once
    {CharSeqCallerNamed, kCharNo, 32, 0, 0x2, 0, 0, 0x0},                // 13 named, held
    {0x3001CE8E, kCharNo, 48, 0, 0, 0, 0, 0x4},                          // 14 posture 0x1000 begins
    {0x30022D0D, kCharNo, 48, 0, 0, 0, 0, 0x4},                          // 15 transformation begins
    {0x33BBD495, kCharNo, 48, 0, 0, 0, 0, 0x4},                          // 16 stance pose
    {0x365BE353, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 17 walk
    {0x337428C9, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 18 backward
    {0x3712C1C2, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 19 backward diagonal
    {0x372C6088, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 20 backward diagonal
    {0x365BD0E4, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 21 combat run
    {0x37136D6F, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 22 combat run diagonal
    {0x372D0C35, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 23 combat run diagonal
    {0x365BEA51, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 24 run
    {0x304ED229, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 25 side step
    {0x304FEF53, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 26 side step
    {0x371386DC, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 27 run diagonal
    {0x372D25A2, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 28 run diagonal
    {0x35A3BF31, 0, 64, 0, 0x8, 0, 0, 0x0},                        // 29 movement, state flag 0x8
    {0x365BF223, 0x37316AC3, 64, 0, 0x8, 0, 0, 0x0},               // 30 sprint
    {0x36FF1A97, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 31 turn in place
    {0x304FEF10, kCharNo, 64, 0, 0x8, 0, 0, 0x0},                        // 32 turn in place
    {0x35B1C59C, kCharNo, 80, 0, 0, 0, 0, 0x4},                          // 33 pick up
    {0x33D7112B, 0x300F0B66, 80, 0, 0x400, 0, 0, 0x4},             // 34 rise
    {0x3712868A, kCharNo, 272, 0, 0, 0x20, 0, 0x0},                      // 35 wind-up hold
    {0x30321B82, kCharNo, 272, 0, 0x1, 0, 0, 0x0},                       // 36 casting, self
    {0x3158BD67, kCharNo, 272, 0, 0x1, 0, 0, 0x0},                       // 37 casting, target
    {0x36557AF2, kCharNo, 272, 0, 0x1, 0, 0, 0x0},                       // 38 casting, 0x100 type 22
    {0x3719E6E0, kCharNo, 272, 0, 0x1, 0, 0, 0x0},                       // 39 casting, 0x100
    {0x305EA15B, kCharNo, 272, 0, 0, 0, 0, 0x0},                         // 40
    {0x337C96C1, kCharNo, 288, 0, 0, 0x20, 0, 0x4},                      // 41 attack
    {0x3001DCFE, kCharNo, 288, 0, 0, 0x20, 0, 0x4},                      // 42 attack, second kind
    {0x3011E7B1, kCharNo, 288, 0, 0, 0x20, 0, 0x4},                      // 43 attack, third kind
    {0x34D2901F, kCharNo, 288, CharAnimOwnLetterOnly, 0, 0x20, 0, 0x4},  // 44 attack while 0x20
    {CharSeqNoTable, kCharNo, 288, 0, 0, 0, 0, 0x4},                     // 45 skill attack
    {0x34249693, kCharNo, 288, 0, 0x1, 0, 0, 0x4},                       // 46 skill end
    {0x35621277, kCharNo, 288, 0, 0x1, 0, 0, 0x4},                       // 47
    {0x30398267, kCharNo, 288, 0, 0x1, 0, 0, 0x4},                       // 48
    {0x3160244C, kCharNo, 288, 0, 0x1, 0, 0, 0x4},                       // 49
    {0x305009BE, kCharNo, 288, 0, 0x1, 0, 0, 0x4},                       // 50
    {0x3176ABA3, kCharNo, 288, 0, 0x1, 0, 0, 0x4},                       // 51
    {0x37306E37, 0x30500FF1, 288, 0, 0x1, 0, 0, 0x4},              // 52 skill end, short
    {0x338019B5, kCharNo, 384, 0, 0, 0, 0, 0x4},                         // 53 flinch layer
    {0x36738A6D, kCharNo, 384, 0, 0, 0, 0, 0x4},                         // 54 flinch, posture 0x4000
    {0x338019B5, 0x36D2D133, 512, 0, 0x410, 0, 0, 0x4},            // 55 knock-down group
    {0x3001EFF5, kCharNo, 513, 0, 0x410, 0, 0, 0x4},                     // 56 knocked down
    {0x33E47BF0, kCharNo, 512, 0, 0x410, 0, 0, 0x0},                     // 57 lying
    {0x33D7112B, 0x300F0B66, 513, 0, 0x410, 0, 0, 0x4},            // 58 getting up
    {CharSeqCallerHeld, kCharNo, 768, 0, 0, 0, 0, 0x4},                  // 59 caller, once
    {CharSeqCallerHeld, kCharNo, 768, 0, 0, 0, 0, 0x0},                  // 60 caller, held
    {0x30213BC4, kCharNo, 1280, 0, 0, 0, 0, 0x7},                        // 61 dead
    {0x30213BC4, kCharNo, 1280, 0, 0x400, 0, 0, 0x4},                    // 62 dying
};

// Each row's index repeats its position, and the fallbacks are positions in this same table, so
// reordering rows means renumbering both. No row lists itself or repeats a fallback. For example
// set 2, letter 'w', names sets 1, 9, 5, 0, 3, 4 and 7, which are 's', 'd', 't', 'u', 'h', 'b' and
// 'r'.
constexpr WeaponAnimSet kCharWeaponSets[CharWeaponSetCount] = {
    {'u', 0, {1, 9, 5, 3, 4, 8, 7}},  {'s', 1, {9, 5, 0, 3, 4, 8, 7}},  {'w', 2, {1, 9, 5, 0, 3, 4, 7}},
    {'h', 3, {4, 2, 1, 9, 0, 8, 7}},  {'b', 4, {1, 2, 9, 0, 3, 8, 7}},  {'t', 5, {1, 7, 8, 0, 4, 3, 9}},
    {'p', 6, {3, 4, 0, 1, 8, 7, 9}},  {'r', 7, {1, 2, 8, 9, 0, 4, 3}},  {'c', 8, {7, 1, 2, 9, 0, 3, 4}},
    {'d', 9, {1, 2, 5, 0, 3, 8, 4}},  {'y', 10, {3, 8, 2, 1, 0, 7, 9}}, {'a', 11, {5, 1, 8, 2, 7, 3, 9}},
};

// The row is a CharMoveRow, the column an octant and the value an animation state. Octants 3, 4
// and 5 give 20, 18 and 19 in each row, so moving backward looks the same at any gait. A run in
// octant 1 gives state 28, the same octant in combat stance gives 23. All the states named here
// have priority 64, which lets CharView::Update switch between them freely when the direction
// changes.
constexpr uint8_t kCharMoveRows[CharMoveRowCount][8] = {
    {29, 29, 29, 20, 18, 19, 29, 29},  // shown state flag 0x8
    {30, 30, 26, 20, 18, 19, 25, 30},  // player sprint
    {24, 28, 26, 20, 18, 19, 25, 27},  // run
    {21, 23, 26, 20, 18, 19, 25, 22},  // run in combat stance
    {17, 17, 17, 20, 18, 19, 17, 17},  // walk
};

// Entry 0 is a filler for "no pose" and not a sequence to look up; CharViewEnterStancePose
// searches the model only for poses above 0.
constexpr uint32_t kCharStancePoses[CharStancePoseCount] = {
    0, 0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B, 0x3D020821,
};

// Indexed by CharTrigger value. An event of 22 is CharTriggerNoEvent, so CharTrigSequenceEnd (3)
// has no event but carries pending bit 0x40, while CharTrigRelease (7) has event 21 and no bit.
// The pending bits in use, 0x40, 0x80, 0x100 and 0x200, are distinct, so they can be combined in
// one word.
constexpr CharTriggerKindRow kCharTriggerKinds[CharTriggerKindCount] = {
    {1, 0, 0},      {22, 0, 1}, {19, 0, 1}, {22, 0x40, 1}, {22, 0x100, 1}, {22, 0x200, 1},
    {1, 0, 1},      {21, 0, 1}, {22, 0, 1}, {22, 0, 0},    {22, 0x80, 0},  {22, 0, 0},
    {22, 0, 0},     {22, 0, 1}, {22, 0, 1}, {1, 0, 1},     {1, 0, 1},      {22, 0, 0},
    {18, 0, 1},     {22, 0, 1}, {22, 0, 0}, {22, 0, 1},
};

}  // namespace

const CharAnimStateRow& CharAnimStateGet(uint32_t state) {
    // CharAnimStateNone equals the row count and therefore fails this check: a caller whose view
    // may have no state has to test for it first, as CharView::Update does before comparing
    // priorities.
    ED_ASSERT_MSG(state < CharAnimStateCount, "CharAnimStateGet: state out of range");
    return kCharAnimStates[state];
}

const WeaponAnimSet& CharWeaponSetGet(uint32_t set) {
    ED_ASSERT_MSG(set < CharWeaponSetCount, "CharWeaponSetGet: weapon set out of range");
    return kCharWeaponSets[set];
}

// Yields a state from 17 to 30 for valid input and never CharAnimStateNone; standing still has to
// be decided before coming here.
uint32_t CharMoveState(CharMoveRow row, uint32_t octant) {
    ED_ASSERT_MSG(row < CharMoveRowCount && octant < 8, "CharMoveState: out of range");
    return kCharMoveRows[row][octant];
}

// Poses that come from server data must be limited before this call, since the range is only
// asserted here.
uint32_t CharStancePoseSequence(uint32_t pose) {
    ED_ASSERT_MSG(pose < CharStancePoseCount, "CharStancePoseSequence: pose out of range");
    return kCharStancePoses[pose];
}

const CharTriggerKindRow& CharTriggerKindGet(uint32_t kind) {
    ED_ASSERT_MSG(kind < CharTriggerKindCount, "CharTriggerKindGet: kind out of range");
    return kCharTriggerKinds[kind];
}
