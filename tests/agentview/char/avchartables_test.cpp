// The character views' fixed tables against their published values, one table per
// test, and the links between them (trigger kinds agree with the shared flush rule).
#include <gtest/gtest.h>

#include "agentview/char/avchartables.h"
#include "agentview/trigger/avtrigger.h"

namespace {

// One expected row per animation state; the array index is the state number, so a row inserted or
// moved shifts every state after it.
struct CharStateWant {
    uint32_t first, second;
    int32_t priority;
    // The union alone doesn't tell which of the two fields carries a bit; the separate setBits2
    // check in the test settles that.
    uint32_t bits;  // setBits | setBits2
    uint32_t play;
};

// Fills the second column of many rows. State 29 has 0 there instead, and the comparison keeps the
// two values apart.
constexpr uint32_t X = 0xFFFFFFFFu;

// State: sequence ids, priority, bits set, play flags.
const CharStateWant kCharStatesWant[63] = {
    {0x33E48DF5, X, 0, 0, 0},          {0x33E48D3C, X, 0, 0, 0},          {0x33E46F23, X, 0, 0, 0},
    {0x3712868A, X, 1, 0, 0},          {0x372F7BDC, X, 16, 0, 4},         {0x370D234D, 0x33E3FEA7, 16, 0, 4},
    {0x33E46E31, X, 16, 0, 4},         {0x37128598, X, 17, 0, 4},         {0x31B7057B, X, 24, 0, 4},
    {0x372F7CCE, X, 24, 0, 4},         {0x300025FB, X, 24, 0, 4},         {0x370D243F, X, 24, 0, 4},
    {0xFFFFFFFD, X, 32, 2, 4},         {0xFFFFFFFD, X, 32, 2, 0},         {0x3001CE8E, X, 48, 0, 4},
    {0x30022D0D, X, 48, 0, 4},         {0x33BBD495, X, 48, 0, 4},         {0x365BE353, X, 64, 8, 0},
    {0x337428C9, X, 64, 8, 0},         {0x3712C1C2, X, 64, 8, 0},         {0x372C6088, X, 64, 8, 0},
    {0x365BD0E4, X, 64, 8, 0},         {0x37136D6F, X, 64, 8, 0},         {0x372D0C35, X, 64, 8, 0},
    {0x365BEA51, X, 64, 8, 0},         {0x304ED229, X, 64, 8, 0},         {0x304FEF53, X, 64, 8, 0},
    {0x371386DC, X, 64, 8, 0},         {0x372D25A2, X, 64, 8, 0},         {0x35A3BF31, 0, 64, 8, 0},
    {0x365BF223, 0x37316AC3, 64, 8, 0}, {0x36FF1A97, X, 64, 8, 0},        {0x304FEF10, X, 64, 8, 0},
    {0x35B1C59C, X, 80, 0, 4},         {0x33D7112B, 0x300F0B66, 80, 0x400, 4}, {0x3712868A, X, 272, 0x20, 0},
    {0x30321B82, X, 272, 1, 0},        {0x3158BD67, X, 272, 1, 0},        {0x36557AF2, X, 272, 1, 0},
    {0x3719E6E0, X, 272, 1, 0},        {0x305EA15B, X, 272, 0, 0},        {0x337C96C1, X, 288, 0x20, 4},
    {0x3001DCFE, X, 288, 0x20, 4},     {0x3011E7B1, X, 288, 0x20, 4},     {0x34D2901F, X, 288, 0x20, 4},
    {0xFFFFFFFC, X, 288, 0, 4},        {0x34249693, X, 288, 1, 4},        {0x35621277, X, 288, 1, 4},
    {0x30398267, X, 288, 1, 4},        {0x3160244C, X, 288, 1, 4},        {0x305009BE, X, 288, 1, 4},
    {0x3176ABA3, X, 288, 1, 4},        {0x37306E37, 0x30500FF1, 288, 1, 4}, {0x338019B5, X, 384, 0, 4},
    {0x36738A6D, X, 384, 0, 4},        {0x338019B5, 0x36D2D133, 512, 0x410, 4}, {0x3001EFF5, X, 513, 0x410, 4},
    {0x33E47BF0, X, 512, 0x410, 0},    {0x33D7112B, 0x300F0B66, 513, 0x410, 4}, {0xFFFFFFFE, X, 768, 0, 4},
    {0xFFFFFFFE, X, 768, 0, 0},        {0x30213BC4, X, 1280, 0, 7},       {0x30213BC4, X, 1280, 0x400, 4},
};

// Walks all states by number and compares each field with the row of the same index. The expected
// array has 63 rows, so a state added to the table needs its row here too, at the same position.
TEST(CharTablesTest, AnimationStates) {
    for (uint32_t s = 0; s < CharAnimStateCount; ++s) {
        SCOPED_TRACE(s);
        const CharAnimStateRow& row = CharAnimStateGet(s);
        const CharStateWant& want = kCharStatesWant[s];
        EXPECT_EQ(row.sequence, want.first);
        EXPECT_EQ(row.second, want.second);
        EXPECT_EQ(row.priority, want.priority);
        EXPECT_EQ(row.setBits | row.setBits2, want.bits);
        EXPECT_EQ(row.playFlags, want.play);
        // Only state 35 and states 41 to 44 carry 0x20 in setBits2; everywhere else that field
        // must be 0. State 34, for example, expects 0x400 in the union, and with setBits2 at 0
        // that bit has to come from setBits.
        const bool split = s == 35 || (s >= 41 && s <= 44);
        EXPECT_EQ(row.setBits2, split ? 0x20u : 0u);
        // States 3 and 35 share sequence 0x3712868A but treat bit 0x20 differently: 3 has it in
        // keepBits and sets nothing, 35 has it in setBits2.
        EXPECT_EQ(row.keepBits, (s == 3 || s == 7) ? 0x20u : 0u);
        EXPECT_EQ(row.flags, s == 44 ? CharAnimOwnLetterOnly : 0);
    }
}

TEST(CharTablesTest, WeaponSets) {
    const char* letters = "uswhbtprcdya";
    // Each row lists other sets by index, and their order is checked too. Row 0 (letter u) starts
    // 1, 9, 5, which are the letters s, d and t. Sets 6, 10 and 11 (p, y, a) have fallbacks of
    // their own but appear in no row.
    const uint8_t fallbacks[12][7] = {
        {1, 9, 5, 3, 4, 8, 7}, {9, 5, 0, 3, 4, 8, 7}, {1, 9, 5, 0, 3, 4, 7}, {4, 2, 1, 9, 0, 8, 7},
        {1, 2, 9, 0, 3, 8, 7}, {1, 7, 8, 0, 4, 3, 9}, {3, 4, 0, 1, 8, 7, 9}, {1, 2, 8, 9, 0, 4, 3},
        {7, 1, 2, 9, 0, 3, 4}, {1, 2, 5, 0, 3, 8, 4}, {3, 8, 2, 1, 0, 7, 9}, {5, 1, 8, 2, 7, 3, 9},
    };
    for (uint32_t i = 0; i < CharWeaponSetCount; ++i) {
        SCOPED_TRACE(i);
        const WeaponAnimSet& set = CharWeaponSetGet(i);
        EXPECT_EQ(set.letter, letters[i]);
        EXPECT_EQ(set.index, i);
        for (uint32_t k = 0; k < 7; ++k) {
            EXPECT_EQ(set.fallbacks[k], fallbacks[i][k]);
            // A set must not list itself as a fallback.
            EXPECT_NE(set.fallbacks[k], i);
        }
    }
}

TEST(CharTablesTest, MovementRows) {
    // Read as state numbers, these all fall in 17 to 30, the rows above with priority 64 and bit
    // 8. Columns 3 to 5 are 20, 18, 19 in every row; only the other columns depend on the row.
    const uint32_t want[5][8] = {
        {29, 29, 29, 20, 18, 19, 29, 29}, {30, 30, 26, 20, 18, 19, 25, 30}, {24, 28, 26, 20, 18, 19, 25, 27},
        {21, 23, 26, 20, 18, 19, 25, 22}, {17, 17, 17, 20, 18, 19, 17, 17},
    };
    for (uint32_t r = 0; r < CharMoveRowCount; ++r)
        for (uint32_t o = 0; o < 8; ++o) EXPECT_EQ(CharMoveState(CharMoveRow(r), o), want[r][o]) << r << "," << o;
}

TEST(CharTablesTest, StancePoses) {
    // Pose 0 gives sequence 0; the other six give nonzero ids.
    const uint32_t want[7] = {0, 0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B, 0x3D020821};
    for (uint32_t p = 0; p < CharStancePoseCount; ++p) EXPECT_EQ(CharStancePoseSequence(p), want[p]) << p;
}

TEST(CharTablesTest, TriggerKinds) {
    // {event (22 none), pending bit, fires on flush}
    const uint32_t want[22][3] = {
        {1, 0, 0},  {22, 0, 1}, {19, 0, 1}, {22, 0x40, 1}, {22, 0x100, 1}, {22, 0x200, 1}, {1, 0, 1},  {21, 0, 1},
        {22, 0, 1}, {22, 0, 0}, {22, 0x80, 0}, {22, 0, 0}, {22, 0, 0},     {22, 0, 1},     {22, 0, 1}, {1, 0, 1},
        {1, 0, 1},  {22, 0, 0}, {18, 0, 1}, {22, 0, 1},    {22, 0, 0},     {22, 0, 1},
    };
    // The pending bit and the flush column are independent: kinds 3, 4 and 5 have a bit and fire
    // on flush, while kind 10 has bit 0x80 and does not.
    for (uint32_t k = 0; k < CharTriggerKindCount; ++k) {
        SCOPED_TRACE(k);
        const CharTriggerKindRow& row = CharTriggerKindGet(k);
        EXPECT_EQ(row.event, want[k][0]);
        EXPECT_EQ(row.pendingBit, want[k][1]);
        EXPECT_EQ(row.flushFires, want[k][2]);
        // The queue's own flush rule is the same column.
        EXPECT_EQ(AvTriggerFiresOnFlush(k), row.flushFires != 0);
    }
}

}  // namespace
