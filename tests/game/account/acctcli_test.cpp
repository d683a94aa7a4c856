// Account client: features, promotions on the simulated clock, the notice, the
// unlock sets with their upgrade data, and mutated account messages.
#include <gtest/gtest.h>

#include "accttest.h"
#include "support/loglines.h"
#include "client/catalog/catmutate.h"
#include "text/item/constitempvp.h"

namespace accttest {
namespace {

using Wire = CatWire;
// Expected end times are absolute: arriving at kNow with 5000 seconds to its hard end, a promotion
// posts kNow + 5000.
constexpr uint32_t kNow = 100000;

CatWire Feature(uint32_t id, uint32_t total, uint32_t used) { return Wire(16).U16(id).U16(total).U16(used); }
CatWire Promotion(uint32_t id, uint32_t duration, uint32_t hard) { return Wire(21).U8(id).U32(duration).U32(hard); }
// Messages 26 and 27 share this layout except for the quiet byte, which only 26 carries. It
// defaults to 1, so a test that expects a notice must pass 0. The word count travels in one byte,
// which limits a list to 255 words.
CatWire Upgrade(uint32_t msg, uint32_t id, std::vector<uint32_t> words, uint32_t quiet = 1) {
    Wire w(msg);
    w.U16(id);
    if (msg == 26) w.U8(quiet);
    w.U8(static_cast<uint32_t>(words.size()));
    for (uint32_t v : words) w.U32(v);
    return w;
}
// A null answer becomes an empty vector, so this alone can't tell an upgrade that isn't held from
// one held without words.
std::vector<uint32_t> Words(uint32_t upgrade) {
    uint32_t count = 0;
    const uint32_t* words = AcctCliGetUpgradeWords(upgrade, &count);
    return words ? std::vector<uint32_t>(words, words + count) : std::vector<uint32_t>{};
}
// A bit past the end reads as clear, which matters because the sets drop trailing words. Bit 40,
// for example, is bit 8 of word 1 and needs a count of at least 2.
bool Bit(const BitArray& set, uint32_t bit) { return bit / 32 < set.Count() && (set[bit / 32] >> (bit % 32) & 1); }

TEST_F(AcctTest, FeaturesStaySortedAndAnswerTheirCounts) {
    Send(Feature(10, 5, 2));
    Send(Feature(30, 1, 1));
    Send(Feature(20, 4, 0));  // between two known ids
    Send(Feature(10, 6, 2));  // replaces
    EXPECT_EQ(Take(), (std::vector<Posted>{{AcctNotifyFeature, {10, 5, 2}},
                                           {AcctNotifyFeature, {30, 1, 1}},
                                           {AcctNotifyFeature, {20, 4, 0}},
                                           {AcctNotifyFeature, {10, 6, 2}}}));
    // Available is total minus used, taken from the replacing message: 6 - 2 = 4, where the first
    // one would have given 3.
    EXPECT_EQ(AcctCliGetFeatureAvailable(10), 4u);
    EXPECT_EQ(AcctCliGetFeatureAvailable(20), 4u);
    EXPECT_EQ(AcctCliGetFeatureAvailable(30), 0u);  // used equals total
    EXPECT_EQ(AcctCliGetFeatureTotal(30), 1u);
    EXPECT_EQ(AcctCliGetFeatureAvailable(99) + AcctCliGetFeatureTotal(99), 0u);
    AcctCliLeaveGame();
    EXPECT_EQ(AcctCliGetFeatureTotal(10), 0u);
}

TEST_F(AcctTest, PromotionsRunQueueWarnAndMoveUp) {
    EXPECT_EQ(AcctCliGetActivePromotion(), AcctNoPromotion);
    Send(Promotion(3, 40, 5000));   // 40 s left: thresholds 2700..60 passed silently
    Send(Promotion(7, 600, 9000));  // queued: no notice, counts its whole duration
    EXPECT_EQ(Take(), (std::vector<Posted>{{AcctNotifyPromotionRunning, {3, 40, 5000, kNow + 5000}}}));
    // Bit 0 stands for the largest threshold. With 40 seconds left five are already behind, giving
    // 0x1F; with 600 left only two are, giving 0x3. Marking them on arrival keeps a short
    // promotion from warning about marks it never ran through.
    EXPECT_EQ(AcctCliGetPromotionWarned(3), 0x1Fu);
    EXPECT_EQ(AcctCliGetPromotionWarned(7), 0x3u);
    EXPECT_EQ(AcctCliGetActivePromotion(), 3u);

    // 40 - 15 leaves 25 seconds, so the 100 sent next is refused as longer than what remains.
    Advance(15);
    Send(Wire(22).U8(3).U32(100));  // would lengthen the run: unchanged, but 25 s passes 30
    EXPECT_EQ(Take(), (std::vector<Posted>{{AcctNotifyPromotionWarning, {3, 25, 0}}}));

    Send(Wire(20).U8(3));
    // Promotion 7 still has its full 600 seconds because waiting in the queue doesn't use up its
    // duration. Its hard end did keep counting, from 9000 down to 8985, so the absolute end stays
    // kNow + 9000.
    EXPECT_EQ(Take(), (std::vector<Posted>{{AcctNotifyPromotionRemoved, {3}},
                                           {AcctNotifyPromotionRunning, {7, 600, 9000 - 15, kNow + 9000}}}));
    EXPECT_EQ(AcctCliGetActivePromotion(), 7u);
    Send(Wire(20).U8(9));  // unknown: nothing
    Send(Wire(20).U8(7));
    EXPECT_EQ(Take(), (std::vector<Posted>{{AcctNotifyPromotionRemoved, {7}}}));
    EXPECT_EQ(AcctCliGetActivePromotion(), AcctNoPromotion);
}

TEST_F(AcctTest, ShorteningPastSeveralThresholdsWarnsForEach) {
    // 4000 seconds is above the largest threshold, so no bit is set yet. The Take below discards
    // the running notice, leaving just the warnings for the next comparison.
    Send(Promotion(5, 4000, 4000));
    EXPECT_EQ(AcctCliGetPromotionWarned(5), 0u);
    Take();
    Send(Wire(22).U8(5).U32(500));
    // One cut from 4000 to 500 crosses three thresholds. Each gets its own notice, but they carry
    // the same remaining time, 500, and not the threshold crossed.
    EXPECT_EQ(Take(), (std::vector<Posted>(3, Posted{AcctNotifyPromotionWarning, {5, 500, 0}})));
    EXPECT_EQ(AcctCliGetPromotionWarned(5), 0x7u);
    AcctCliLeaveGame();
    EXPECT_EQ(AcctCliGetActivePromotion(), AcctNoPromotion);
}

TEST_F(AcctTest, NoticeCarriesItsText) {
    Send(Wire(23).Str(u"Servers restart soon"));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], u"Servers restart soon");
}

TEST_F(AcctTest, FlagAndSkillSetsGrowAndShrink) {
    // Flag 255 lives in word 255 / 32 = 7, so the set grows to 8 words. Clearing it leaves only
    // zero words, which are trimmed until the count is 0.
    Send(Wire(24).U8(255).U8(1).U32(2).U32(3).U8(0));
    EXPECT_EQ(AcctCliGetUnlockFlags().Count(), 8u);
    Send(Wire(17).U8(255));
    EXPECT_EQ(AcctCliGetUnlockFlags().Count(), 0u);
    EXPECT_EQ(Take(), (std::vector<Posted>{{AcctNotifyFlagSet, {255, 1, 2, 3}}, {AcctNotifyFlagCleared, {255}}}));

    Send(Wire(24).U8(3).U8(0).U32(0).U32(0).U8(1));  // quiet
    Send(Wire(24).U8(40).U8(0).U32(0).U32(0).U8(1));
    // Flag 40 keeps word 1 in use, so emptying word 0 can't shorten the set.
    Send(Wire(17).U8(3));  // not the last word: the length stays
    EXPECT_EQ(AcctCliGetUnlockFlags().Count(), 2u);
    Send(Wire(17).U8(9));  // not set: still posted
    EXPECT_EQ(Take(), (std::vector<Posted>{{AcctNotifyFlagCleared, {3}}, {AcctNotifyFlagCleared, {9}}}));

    // The bulk message replaces the set instead of merging into it. 0x11 sets bits 0 and 4, the
    // top bit of word 1 is 32 + 31 = 63, and flag 40 from before is gone.
    Send(Wire(25).U16(2).U32(0x11).U32(0x80000000));
    EXPECT_TRUE(Bit(AcctCliGetUnlockFlags(), 4));
    EXPECT_TRUE(Bit(AcctCliGetUnlockFlags(), 63));
    EXPECT_FALSE(Bit(AcctCliGetUnlockFlags(), 40));

    Send(Wire(29).U16(4000).U8(0));  // beyond the bulk range: the set grows
    // 4000 / 32 = 125 is the index of the word needed, hence 126 words. As that is the only skill
    // set, clearing it trims the whole array.
    EXPECT_EQ(AcctCliGetSkillUnlockBits().Count(), 4000u / 32 + 1);
    Send(Wire(19).U16(4000));
    EXPECT_EQ(AcctCliGetSkillUnlockBits().Count(), 0u);
    Send(Wire(30).U16(1).U32(0x6));
    EXPECT_TRUE(Bit(AcctCliGetSkillUnlockBits(), 1));
    EXPECT_TRUE(Bit(AcctCliGetSkillUnlockBits(), 2));
    EXPECT_EQ(Take(), (std::vector<Posted>{{AcctNotifyFlagsReplaced, {}},
                                           {AcctNotifySkillSet, {4000, 0}},
                                           {AcctNotifySkillCleared, {4000}},
                                           {AcctNotifySkillsReplaced, {}}}));
}

TEST_F(AcctTest, ResentUpgradesReplaceTheirWords) {
    Send(Upgrade(26, 5, {1, 2}, 0));
    EXPECT_EQ(Take(), (std::vector<Posted>{{AcctNotifyUpgradeSet, {5, ConstGetPvpUpgrade(5)->file}}}));
    Send(Upgrade(26, 5, {7, 8}));  // same count: in place
    EXPECT_EQ(Words(5), (std::vector<uint32_t>{7, 8}));
    // A second upgrade shares the storage, so the resizing below also has to leave its word
    // intact.
    Send(Upgrade(26, 2, {9}));
    // Each pass changes the length of upgrade 5 twice. If replaced words stayed in storage, the
    // total would climb with the rounds instead of ending at 4 + 1 = 5.
    for (uint32_t round = 0; round < 50; ++round) {
        Send(Upgrade(26, 5, {3, 4, 5, 6}));  // longer
        Send(Upgrade(26, 5, {1}));           // shorter
    }
    Send(Upgrade(26, 5, {3, 4, 5, 6}));
    EXPECT_EQ(Words(5), (std::vector<uint32_t>{3, 4, 5, 6}));
    EXPECT_EQ(Words(2), (std::vector<uint32_t>{9}));
    EXPECT_EQ(AcctCliUpgradeDataWords(), 5u);  // nothing left behind
    EXPECT_TRUE(Take().empty());               // quiet

    // Unlike clearing a flag that isn't set, removing an upgrade that isn't held posts nothing.
    Send(Wire(18).U16(7));  // not set: nothing
    EXPECT_TRUE(Take().empty());
    Send(Wire(18).U16(2));
    EXPECT_EQ(Take(), (std::vector<Posted>{{AcctNotifyUpgradeRemoved, {2}}}));
    // Taking out the word of upgrade 2 must leave upgrade 5 pointing at its own four words, and
    // the total drops from 5 to 4.
    EXPECT_EQ(Words(5), (std::vector<uint32_t>{3, 4, 5, 6}));
    EXPECT_EQ(AcctCliUpgradeDataWords(), 4u);
    EXPECT_FALSE(Bit(AcctCliGetUpgradeUnlockBits(), 2));
}

TEST_F(AcctTest, UpgradeNoticeDescribesTheUnlockedWords) {
    // An upgrade may be unlocked without words, and its text must still be found.
    Send(Upgrade(26, 12, {}, 0));
    EXPECT_EQ(Take(), (std::vector<Posted>{{AcctNotifyUpgradeSet, {12, ConstGetPvpUpgrade(12)->file}}}));
    const char16_t *text = nullptr, *description = nullptr;
    AcctCliGetUnlockData(12, 1, &text, &description);
    EXPECT_NE(text, nullptr);
    AcctCliGetUnlockData(13, 1, &text, &description);  // locked: the row's defaults
    EXPECT_NE(text, nullptr);
}

TEST_F(AcctTest, FullListReplacesTheLiveSetOnItsEnd) {
    Send(Upgrade(26, 5, {1, 2}));
    // Message 27 collects entries in a pending list beside the live set, and message 28 swaps that
    // list in. Until then lookups answer from the old set, so upgrade 5 remains visible. After the
    // swap it is gone, since the list didn't name it.
    Send(Upgrade(27, 2, {10}));
    Send(Upgrade(27, 9, {11, 12}));
    EXPECT_TRUE(Bit(AcctCliGetUpgradeUnlockBits(), 5));  // not yet committed
    EXPECT_EQ(AcctCliUpgradeUnlocksLoaded(), 0u);
    Send(Wire(28));
    EXPECT_EQ(AcctCliUpgradeUnlocksLoaded(), 1u);
    EXPECT_FALSE(Bit(AcctCliGetUpgradeUnlockBits(), 5));
    EXPECT_EQ(Words(2), (std::vector<uint32_t>{10}));
    EXPECT_EQ(Words(9), (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(Take().back(), (Posted{AcctNotifyUpgradesCommitted, {}}));

    // Leaving the game discards pending entry 4, so the following end commits an empty list. It
    // still counts as a load, and the loaded flag stays 1.
    Send(Upgrade(27, 4, {1}));
    AcctCliLeaveGame();  // drops the pending list only
    Send(Wire(28));      // an end without entries empties the live set
    EXPECT_EQ(AcctCliGetUpgradeUnlockBits().Count(), 0u);
    EXPECT_EQ(AcctCliUpgradeDataWords(), 0u);
    EXPECT_EQ(AcctCliUpgradeUnlocksLoaded(), 1u);
}

TEST_F(AcctTest, UpgradesBeyondTheTableOrOutOfOrderAreLoggedAndDropped) {
    LogLines log(2);
    // Valid ids run from 0 to ConstPvpUpgradeCount - 1, so the count itself is the first one
    // refused.
    Send(Upgrade(26, ConstPvpUpgradeCount, {1}, 0));
    Send(Upgrade(27, 9, {1}));
    // List ids must rise strictly: a repeated 9 and a lower 4 are both refused, and the first 9
    // keeps its word. With the bad set message that makes three log lines, while the good entry
    // still commits.
    Send(Upgrade(27, 9, {2}));  // not ascending
    Send(Upgrade(27, 4, {3}));
    Send(Wire(28));
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("AcctCliOnUpgradeSet"), std::string::npos);
    EXPECT_NE(lines[1].find("AcctCliOnUpgradeListEntry"), std::string::npos);
    EXPECT_EQ(Words(9), (std::vector<uint32_t>{1}));
    EXPECT_FALSE(Bit(AcctCliGetUpgradeUnlockBits(), 4));
    EXPECT_FALSE(Bit(AcctCliGetUpgradeUnlockBits(), ConstPvpUpgradeCount));
}

TEST_F(AcctTest, MutatedMessagesNeverReachAFatalCheck) {
    const CatModule* account = CatMutator::Module("account");
    ASSERT_NE(account, nullptr);
    // The fixed seed makes a failing round repeatable.
    CatMutator mutator(0x1600);
    for (uint32_t round = 0; round < 150; ++round) {
        const std::vector<uint8_t> stream = mutator.Stream(*account, 40, round % 2 ? 4 : 0);
        CatFeed feed;
        // The stream must stay sound however delivery is split, so a bad message may not throw off
        // the reading of those after it.
        EXPECT_TRUE(feed.DeliverSplit(stream.data(), stream.size(), mutator.Seed()).sound);
        // Lookups run on whatever state the round left, whether or not these ids are unlocked.
        for (uint32_t id = 0; id < 12; ++id) {
            const char16_t *text = nullptr, *description = nullptr;
            AcctCliGetUnlockData(id, 1, &text, &description);
        }
        // Leaving only every fifth round lets state build up between departures and can interrupt
        // a list that is still pending.
        if (round % 5 == 4) AcctCliLeaveGame();
        Advance(7);
    }
    // The live upgrade set survives leaving the game, so words that were never released would add
    // up over the 150 rounds. This bound catches such growth.
    EXPECT_LE(AcctCliUpgradeDataWords(), 2u * ConstPvpUpgradeCount * 64);
}

}  // namespace
}  // namespace accttest
