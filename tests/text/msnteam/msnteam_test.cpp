// Mission teams: members by index and repeated key, details, the content masks and
// the mission rule; score timers on a driven millisecond clock.
#include <gtest/gtest.h>

#include "base/time/exetime_internal.h"
#include "support/fatal.h"
#include "text/msnteam/msnscore.h"
#include "text/msnteam/msnteam.h"

namespace {

// The members go in at indexes 2, 0 and 4, out of order and with gaps, and two of them share key
// 77. This keeps the count, the array size and the walking order apart.
TEST(MsnTeam, MembersByIndexAndRepeatedKey) {
    MsnTeam team;
    MsnTeamMember* a = MsnTeamAdd(&team, 2, 77, 0, 1, 7, u"Ayla");
    MsnTeamMember* b = MsnTeamAdd(&team, 0, 5, 0, 0, 7, nullptr);
    MsnTeamMember* c = MsnTeamAdd(&team, 4, 77, 0, 0, 7, u"Bren");
    EXPECT_EQ(team.count, 3u);
    // The array reaches up to the highest index, 4, so it has five places for three members; the
    // gaps at 1 and 3 read as null.
    EXPECT_EQ(team.members.size(), 5u);
    // The pointer from the first add must still be valid after later adds have made the array
    // grow.
    EXPECT_EQ(MsnTeamGetMember(&team, 2), a);
    EXPECT_EQ(MsnTeamGetMember(&team, 1), nullptr);
    EXPECT_EQ(MsnTeamGetMember(&team, 5), nullptr);
    EXPECT_EQ(MsnTeamFind(&team, 77, 0), a);
    // The last argument picks among members with the same key, counting from 0 in the order they
    // were added.
    EXPECT_EQ(MsnTeamFind(&team, 77, 1), c);
    EXPECT_EQ(MsnTeamFind(&team, 77, 2), nullptr);
    EXPECT_EQ(MsnTeamFind(&team, 6, 0), nullptr);
    // The walk follows the order of adding, not the index: 2, then 0, then 4. Null starts it, and
    // null comes back after the last member.
    EXPECT_EQ(MsnTeamNext(&team, nullptr), a);
    EXPECT_EQ(MsnTeamNext(&team, a), b);
    EXPECT_EQ(MsnTeamNext(&team, b), c);
    EXPECT_EQ(MsnTeamNext(&team, c), nullptr);
    EXPECT_EQ(std::u16string(a->name), u"Ayla");
    EXPECT_EQ(b->name[0], 0);
    EXPECT_EQ(b->value3, 7u);
    // Index 2 is still taken, and adding there must not replace its member.
    EXPECT_FATAL(MsnTeamAdd(&team, 2, 1, 0, 0, 7, u"x"), "");
    MsnTeamClear(&team);
    EXPECT_EQ(team.count, 0u);
    EXPECT_EQ(MsnTeamNext(&team, nullptr), nullptr);
    EXPECT_EQ(MsnTeamGetMember(&team, 0), nullptr);
    MsnTeamInit(&team);
    EXPECT_NE(MsnTeamAdd(&team, 0, 77, 0, 0, 7, u"again"), nullptr);
    // Only the new member answers to key 77, so clearing must also drop the old entries from the
    // key lookup.
    EXPECT_EQ(MsnTeamFind(&team, 77, 1), nullptr);
}

TEST(MsnTeam, ManyMembersStayFindable) {
    MsnTeam team;
    for (uint32_t i = 0; i < 3000; ++i) MsnTeamAdd(&team, i, i % 1000, 0, 0, 7, nullptr);
    for (uint32_t k = 0; k < 1000; k += 97) {
        // Key k was added at indexes k, k + 1000 and k + 2000. For k = 97 and n = 2 the member
        // found must have index 2097.
        for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(MsnTeamFind(&team, k, n)->index, k + 1000 * n);
        EXPECT_EQ(MsnTeamFind(&team, k, 3), nullptr);
    }
}

TEST(MsnTeam, DetailsNeedTheirFlag) {
    MsnTeam team;
    MsnTeamAdd(&team, 0, 1, MsnMemberHasPlayer, 0, 7, u"p");
    MsnTeamAdd(&team, 1, 2, MsnMemberHasGuild, 0, 7, u"g");
    const uint32_t block[7] = {1, 2, 3, 4, 5, 6, 7};
    MsnTeamSetPlayer(&team, 0, 10, 11, u"a name longer than nineteen characters");
    MsnTeamSetGuild(&team, 1, 20, 21, block, u"Guild", u"TAGTOOLONG");
    const MsnTeamMember* p = MsnTeamGetMember(&team, 0);
    ASSERT_TRUE(p->player);
    EXPECT_EQ(p->player->value2, 11u);
    // Text that is too long is cut, not refused: 19 characters of the player name remain, and four
    // of the guild tag below.
    EXPECT_EQ(std::u16string(p->player->name), u"a name longer than ");
    const MsnTeamMember* g = MsnTeamGetMember(&team, 1);
    ASSERT_TRUE(g->guild);
    EXPECT_EQ(g->guild->block[6], 7u);
    EXPECT_EQ(std::u16string(g->guild->tag), u"TAGT");
    // Member 0 was added with the player flag only and member 1 with the guild flag only, so each
    // refuses the other's details. Index 7 has no member.
    EXPECT_FATAL(MsnTeamSetGuild(&team, 0, 0, 0, block, u"", u""), "");
    EXPECT_FATAL(MsnTeamSetPlayer(&team, 1, 0, 0, u""), "");
    EXPECT_FATAL(MsnTeamSetPlayer(&team, 7, 0, 0, u""), "");
}

TEST(MsnTeam, ContentMasks) {
    struct Case {
        uint64_t c0, c1;
        MsnContentMasks want;
    };
    // Bits from both inputs feed the masks, and every nonzero mask has bit 0 set. Bits 2 and 5 of
    // c0 together give 0x9 in a and b, while bit 18 of c1 gives 0x11 in c and d. The last case
    // sets only bits that no mask uses, so all four must stay zero.
    const Case cases[] = {
        {0, 0, {0, 0, 0, 0}},
        {0x8, 0, {0, 0x3, 0, 0}},
        {0x1, 0, {0x3, 0x3, 0, 0}},
        {0x20 | 0x4, 0, {0x9, 0x9, 0, 0}},
        {0x700000, 0, {0, 0, 0xF, 0}},
        {0x0000070000000000ull, 0, {0, 0, 0, 0xF}},
        {0, 0x20000, {0x11, 0x11, 0, 0}},
        {0, 0x100000000ull, {0, 0x11, 0, 0}},
        {0, 0x200000000ull, {0x21, 0x21, 0, 0}},
        {0, 0x40000, {0, 0, 0x11, 0x11}},
        {0xFFFFFFFFFFFFFFC0ull & ~0x0000070000700000ull, 0xFFFFFFFCFFF9FFFFull, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const MsnContentMasks m = MsnTeamMasks(c.c0, c.c1);
        EXPECT_EQ(m.a, c.want.a) << std::hex << c.c0 << " " << c.c1;
        EXPECT_EQ(m.b, c.want.b) << std::hex << c.c0 << " " << c.c1;
        EXPECT_EQ(m.c, c.want.c) << std::hex << c.c0 << " " << c.c1;
        EXPECT_EQ(m.d, c.want.d) << std::hex << c.c0 << " " << c.c1;
    }
}

// With 1 as second argument, either a third argument of 6 or bit 18 of the last (0x40000) is
// enough. 0x3FFFF sets bits 0 to 17 and does not count. With 0 as second argument, 6 and bit 18
// together still fail.
TEST(MsnTeam, MissionRule) {
    EXPECT_TRUE(MsnTeamRule(0, 0, 4, 0));
    EXPECT_TRUE(MsnTeamRule(-2, 0, 0, 0));
    EXPECT_FALSE(MsnTeamRule(0, 0, 6, 0x40000));
    EXPECT_TRUE(MsnTeamRule(0, 1, 6, 0));
    EXPECT_TRUE(MsnTeamRule(0, 1, 0, 0x40000));
    EXPECT_FALSE(MsnTeamRule(0, 1, 5, 0x3FFFF));
    EXPECT_FALSE(MsnTeamRule(-1, 2, 5, 0x40000));
}

// Lives outside the fixture because the clock source is a lambda without captures, which can't
// reach a member.
uint32_t g_raw = 0;

class MsnScoreTest : public testing::Test {
protected:
    void SetUp() override {
        g_raw = 5000;
        ExeTimeSetRawSourceForTest([] { return g_raw; });
    }
    // The clock source is global, so it is taken out again; otherwise later tests would read a
    // clock that stands still.
    void TearDown() override { ExeTimeSetRawSourceForTest(nullptr); }
    MsnScore score;
};

TEST_F(MsnScoreTest, TimersAndCounters) {
    const uint32_t extra[4] = {1, 2, 3, 4};
    MsnScoreSet(&score, 3, MsnScoreFlagTimer, 60000, u"Time left", 0, nullptr, extra);
    MsnScoreSet(&score, 1, 0, 0, u"Kills", 12, u"of 20", nullptr);
    // Filled in the order 3, 1, 0, the entries reach size 4 and leave a gap at 2.
    MsnScoreSet(&score, 0, MsnScoreFlagTimer, 0, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(score.entries.size(), 4u);
    EXPECT_EQ(MsnScoreGet(&score, 2), nullptr);
    EXPECT_EQ(MsnScoreGet(&score, 3)->text1, u"Time left");
    EXPECT_EQ(MsnScoreGet(&score, 3)->extra[3], 4u);
    EXPECT_EQ(MsnScoreGet(&score, 1)->text2, u"of 20");
    g_raw += 10000;
    EXPECT_EQ(MsnScoreRemaining(&score, 3), 50000u);
    EXPECT_EQ(MsnScoreRemaining(&score, 0), 10000u);  // no limit: the elapsed time
    EXPECT_EQ(MsnScoreRemaining(&score, 1), 0u);      // a counter
    EXPECT_EQ(MsnScoreRemaining(&score, 2), 0u);
    EXPECT_EQ(MsnScoreRemaining(&score, 99), 0u);
    g_raw += 60000;  // 70000 ms against a 60000 ms limit
    // The remaining time stops at 0; a plain unsigned 60000 - 70000 would wrap to a huge number.
    EXPECT_EQ(MsnScoreRemaining(&score, 3), 0u);
    MsnScoreDeleteAt(&score, 3);
    EXPECT_EQ(MsnScoreGet(&score, 3), nullptr);
    // Deleting past the end is allowed and does nothing.
    MsnScoreDeleteAt(&score, 50);
    MsnScoreClear(&score);
    EXPECT_TRUE(score.entries.empty());
}

TEST_F(MsnScoreTest, StopAndResume) {
    MsnScoreSet(&score, 0, MsnScoreFlagTimer, 30000, u"", 0, u"", nullptr);
    g_raw += 4000;
    uint32_t elapsed = 0;
    // Also works on a timer that was never stopped, and reports the 4000 ms run so far.
    ASSERT_TRUE(MsnScoreResume(&score, 0, &elapsed));
    EXPECT_EQ(elapsed, 4000u);
    // The elapsed time given here replaces the measured 4000 ms, so 30000 - 4500 = 25500 ms remain
    // however long the timer stands.
    MsnScoreStop(&score, 0, 4500);
    EXPECT_FALSE(MsnScoreGet(&score, 0)->flags & MsnScoreFlagRunning);
    g_raw += 100000;  // stopped: time does not pass
    EXPECT_EQ(MsnScoreRemaining(&score, 0), 25500u);
    ASSERT_TRUE(MsnScoreResume(&score, 0, &elapsed));
    EXPECT_EQ(elapsed, 4500u);
    g_raw += 500;
    // Counting goes on from the stored 4500 ms: 500 more make 5000, which leaves 25000. The 100000
    // ms spent stopped are not charged.
    EXPECT_EQ(MsnScoreRemaining(&score, 0), 25000u);
    MsnScoreSet(&score, 1, 0, 0, u"", 0, u"", nullptr);
    // Entry 1 was set without the timer flag, so there is nothing to resume.
    EXPECT_FALSE(MsnScoreResume(&score, 1, &elapsed));
}

}  // namespace
