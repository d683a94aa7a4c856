// The quest log: what each server message keeps and posts, the done set, the
// getters and requests, and quests the server names before giving them.
#include <gtest/gtest.h>

#include "client/notify/uinotify.h"
#include "game/chmsg/chmsg.h"
#include "game/char/chmove.h"
#include "game/chquest/chquest.h"
#include "game/chmsg/topictest.h"
#include "support/loglines.h"

namespace {

using namespace chtopic;

// Messages go in through feed_, whose handler applies them to s_; tests then check the state
// through the getters and the posted notices through notices_. Take and Codes both drain the
// notices, so a call after the setup leaves later checks with just the step under test.
class ChQuest : public ::testing::Test {
protected:
    ChQuest() : feed_({73, 74, 75, 76, 77, 78, 80, 81, 82, 83, 84}, [this](const void* r) { ChCliQuestApply(s_, r); }) {
        notices_.Keep(UiNotifyQuestAdded, sizeof(ChCliQuestNotice));
        notices_.Keep(UiNotifyQuestTexts, sizeof(ChCliQuestNotice));
        notices_.Keep(UiNotifyQuestMoved, sizeof(ChCliQuestNotice));
        notices_.Keep(UiNotifyQuestActive, sizeof(ChCliQuestNotice));
        notices_.Keep(UiNotifyQuestMarker, sizeof(ChCliQuestNotice));
        notices_.Keep(UiNotifyQuestRemoved, 4);
    }
    // Message 73: quest id at (x, y) on plane 2 of map m with flags.
    void Add(uint32_t id, float x, float y, uint32_t map, uint32_t flags, std::u16string name = u"n") {
        feed_.Send(73, {id, W(x), W(y), 2u, map, flags, name, std::u16string(u"d"), std::u16string(u"t"), 9u});
    }
    void New(uint32_t id, uint32_t flags) {
        feed_.Send(80, {id, flags, std::u16string(u"n2"), std::u16string(u"d2"), std::u16string(u""), 7u});
    }
    ChCliQuestState s_;
    Notices notices_;
    Feed feed_;
};

// Flags start as 0x30 and the texts add bit 0x1, giving 0x31. The second Add sends 0x4, which must
// neither replace them (0x4) nor be merged in (0x35), while name, marker and map do change.
TEST_F(ChQuest, AddOnAnExistingQuestKeepsItsFlagsReplacesTextsAndMarkerAndMakesItActive) {
    Add(5, 10.0f, 20.0f, 100, 0x30);
    feed_.Send(76, {5u, std::u16string(u"one"), std::u16string(u"two")});
    ChCliQuestInfo info{};
    ChCliGetQuestInfo(s_, 5, &info);
    EXPECT_EQ(info.flags, 0x31u);
    notices_.Take();

    Add(5, 30.0f, 40.0f, 200, 0x4, u"renamed");
    ChCliGetQuestInfo(s_, 5, &info);
    EXPECT_EQ(info.flags, 0x31u);
    EXPECT_EQ(std::u16string(info.name), u"renamed");
    uint32_t id = 0, map = 0;
    PathPosition p{};
    EXPECT_EQ(ChCliGetActiveQuest(s_, &id, &p, &map), 1u);
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(map, 200u);
    EXPECT_EQ(p.x, 30.0f);
    EXPECT_EQ(p.plane, 2u);
    const std::vector<Notice> n = notices_.Take();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].code, UiNotifyQuestAdded);
    const auto q = n[0].As<ChCliQuestNotice>();
    EXPECT_EQ(q.id, 5u);
    EXPECT_EQ(q.map, 200u);
    EXPECT_EQ(q.flags, 0x31u);
    EXPECT_EQ(q.y, 40.0f);
}

// Here the flags are replaced, unlike in a repeated Add. Quest 6 was added last and is therefore
// active, which lets the test see that message 80 for quest 5 does not take over.
TEST_F(ChQuest, NewResetsTheMarkerAndMapAndLeavesTheActiveQuest) {
    Add(5, 10.0f, 20.0f, 100, 0);
    Add(6, 1.0f, 2.0f, 101, 0);
    New(5, 0x8);
    const ChCliQuestRecord* q = ChCliQuestFind(s_, 5);
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(PathPositionIsSet(q->marker));
    EXPECT_EQ(q->map, 877u);
    EXPECT_EQ(q->flags, 0x8u);
    uint32_t id = 0;
    ChCliGetActiveQuest(s_, &id, nullptr, nullptr);
    EXPECT_EQ(id, 6u);
}

TEST_F(ChQuest, RemovingTheActiveQuestLeavesNoneAndPostsEvenForAnAbsentQuest) {
    Add(5, 10.0f, 20.0f, 100, 0);
    notices_.Take();
    feed_.Send(82, {5u});
    feed_.Send(82, {99u});
    const std::vector<Notice> n = notices_.Take();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].code, UiNotifyQuestRemoved);
    EXPECT_EQ(n[0].Word(0), 5u);
    EXPECT_EQ(n[1].Word(0), 99u);
    uint32_t id = 7, map = 0;
    PathPosition p{};
    EXPECT_EQ(ChCliGetActiveQuest(s_, &id, &p, &map), 0u);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(map, 877u);
    EXPECT_FALSE(PathPositionIsSet(p));
}

// Message 84 replaces just the second of the two texts that message 76 brings. Without that pair
// there is nothing to replace: the notice still goes out, but the details getter returns 0 and
// detail2 stays unset.
TEST_F(ChQuest, DetailBeforeTextsPostsButChangesNothing) {
    Add(5, 10.0f, 20.0f, 100, 0);
    notices_.Take();
    feed_.Send(84, {5u, std::u16string(u"early")});
    EXPECT_EQ(notices_.Codes(), std::vector<uint32_t>{UiNotifyQuestTexts});
    ChCliQuestDetails d{};
    EXPECT_EQ(ChCliGetQuestDetails(s_, 5, &d), 0u);
    EXPECT_FALSE(ChCliQuestFind(s_, 5)->detail2.IsSet());

    feed_.Send(76, {5u, std::u16string(u"a"), std::u16string(u"b")});
    feed_.Send(84, {5u, std::u16string(u"late")});
    ASSERT_EQ(ChCliGetQuestDetails(s_, 5, &d), 1u);
    EXPECT_EQ(std::u16string(d.detail1), u"a");
    EXPECT_EQ(std::u16string(d.detail2), u"late");
    EXPECT_EQ(std::u16string(d.third), u"t");
    EXPECT_EQ(d.value, 9u);
}

// Done quests are bits in 32-bit words: 70 / 32 = 2 and 70 % 32 = 6, so the set must grow to three
// words. Finishing a quest also takes it out of the log and posts the removal code.
TEST_F(ChQuest, DoneQuestSeventyGivesThreeWordsWithBitSixOfTheThird) {
    Add(70, 1.0f, 1.0f, 3, 0);
    notices_.Take();
    feed_.Send(74, {70u});
    const TArray<uint32_t>* done = ChCliGetQuestDoneSet(s_);
    ASSERT_EQ(done->Count(), 3u);
    EXPECT_EQ((*done)[0], 0u);
    EXPECT_EQ((*done)[1], 0u);
    EXPECT_EQ((*done)[2], 1u << 6);
    EXPECT_EQ(ChCliQuestFind(s_, 70), nullptr);
    EXPECT_EQ(notices_.Codes(), std::vector<uint32_t>{UiNotifyQuestRemoved});

    // Message 75 replaces the whole set instead of adding to it, so three words shrink to one.
    // done was fetched before this message and must still show the current set.
    feed_.Send(75, {std::vector<uint32_t>{0xF}});
    ASSERT_EQ(done->Count(), 1u);
    EXPECT_EQ((*done)[0], 0xFu);
}

TEST_F(ChQuest, MovePostsOnlyForTheActiveQuestAndActiveAndMarkerPostTheirCodes) {
    Add(5, 1.0f, 1.0f, 3, 0);
    Add(6, 1.0f, 1.0f, 3, 0);
    notices_.Take();
    feed_.Send(81, {5u, W(7.0f), W(8.0f), 1u, 44u});
    EXPECT_TRUE(notices_.Take().empty());
    EXPECT_EQ(ChCliQuestFind(s_, 5)->map, 44u);
    feed_.Send(81, {6u, W(7.0f), W(8.0f), 1u, 45u});
    EXPECT_EQ(notices_.Codes(), std::vector<uint32_t>{UiNotifyQuestMoved});
    // Message 83 makes quest 5 active; message 77 then sets marker and flag on quest 6 without
    // activating it, so 5 is still the id at the end.
    feed_.Send(83, {5u, W(3.0f), W(4.0f), 1u, 46u});
    feed_.Send(77, {6u, W(3.0f), W(4.0f), 1u, 47u});
    EXPECT_EQ(notices_.Codes(), (std::vector<uint32_t>{UiNotifyQuestActive, UiNotifyQuestMarker}));
    EXPECT_EQ(ChCliQuestFind(s_, 6)->flags & ChCliQuestFlagMarker, ChCliQuestFlagMarker);
    uint32_t id = 0;
    ChCliGetActiveQuest(s_, &id, nullptr, nullptr);
    EXPECT_EQ(id, 5u);
}

// All six cases name quest 9, which was never added. Message 80 could create it, but it is refused
// because bit 0x1 belongs to the log, which sets it when the texts arrive.
TEST_F(ChQuest, QuestsTheServerNeverGaveAreLoggedAndDropped) {
    struct Case {
        uint32_t msg;
        std::vector<Field> fields;
    };
    const std::vector<Case> cases = {
        {76, {9u, std::u16string(u"a"), std::u16string(u"b")}},
        {77, {9u, W(1.0f), W(1.0f), 0u, 1u}},
        {81, {9u, W(1.0f), W(1.0f), 0u, 1u}},
        {83, {9u, W(1.0f), W(1.0f), 0u, 1u}},
        {84, {9u, std::u16string(u"a")}},
        {80, {9u, 1u, std::u16string(u""), std::u16string(u""), std::u16string(u""), 0u}},  // flag 0x1 is ours
    };
    for (const Case& c : cases) {
        LogLines log(2);
        feed_.Send(c.msg, c.fields);
        EXPECT_EQ(log.Take().size(), 1u) << c.msg;
        EXPECT_TRUE(notices_.Take().empty()) << c.msg;
        EXPECT_EQ(s_.log.Count(), 0u) << c.msg;
        EXPECT_EQ(s_.active, 0u) << c.msg;
    }
}

TEST_F(ChQuest, NoticeSeventyEightCarriesOneEntryOrNone) {
    ChCliEntry entry{};
    uint32_t count = 99;
    // The entry is copied while the notice is being posted, so the test does not rely on its
    // pointer afterwards. entries may be null when the list is empty.
    notices_.during = [&](uint32_t, const void* p) {
        const auto* n = static_cast<const ChCliEntryListNotice*>(p);
        count = n->count;
        if (n->entries) entry = n->entries[0];
    };
    // Message words 1, 2, 3 land in entry words 1, 3 and 2, behind a leading 4 that the message
    // does not carry.
    feed_.Send(78, {1u, 2u, 3u});
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(entry.words[0], 4u);
    EXPECT_EQ(entry.words[1], 1u);
    EXPECT_EQ(entry.words[2], 3u);
    EXPECT_EQ(entry.words[3], 2u);
    feed_.Send(78, {0u, 0u, 0u});
    EXPECT_EQ(count, 0u);
}

TEST_F(ChQuest, RequestsChangeTheActiveQuestAndPost) {
    Add(5, 1.0f, 1.0f, 3, 0);
    New(6, 0);
    notices_.Take();
    ChCliSetActiveQuest(s_, 6);  // no marker: nothing posted
    EXPECT_TRUE(notices_.Take().empty());
    // A local change to a quest with a marker posts the moved code, not the active code that
    // message 83 posts.
    ChCliSetActiveQuest(s_, 5);
    EXPECT_EQ(notices_.Codes(), std::vector<uint32_t>{UiNotifyQuestMoved});
    ChCliClearActiveQuest(s_);
    EXPECT_EQ(notices_.Codes(), std::vector<uint32_t>{UiNotifyQuestActiveCleared});
    EXPECT_EQ(ChCliGetActiveQuest(s_, nullptr, nullptr, nullptr), 0u);
    // Asking for a quest that is not in the log is a caller's error and fatal, whereas a server
    // message naming one is logged and dropped.
    EXPECT_FATAL(ChCliRequestQuest18(s_, 77), "ChCliRequestQuest18: quest not in the log");
}

TEST_F(ChQuest, EnumerationIsInIdOrderAndResetEmptiesTheLog) {
    // The iterator starts at 0 and 0xFFFFFFFF marks the end, which an empty log gives at once.
    for (uint32_t id : {9u, 3u, 6u}) Add(id, 1.0f, 1.0f, 3, 0);
    uint32_t it = 0;
    EXPECT_EQ(ChCliEnumQuests(s_, &it), 3u);
    EXPECT_EQ(ChCliEnumQuests(s_, &it), 6u);
    EXPECT_EQ(ChCliEnumQuests(s_, &it), 9u);
    EXPECT_EQ(ChCliEnumQuests(s_, &it), 0xFFFFFFFFu);
    ChCliQuestReset(s_);
    it = 0;
    EXPECT_EQ(ChCliEnumQuests(s_, &it), 0xFFFFFFFFu);
    EXPECT_EQ(s_.active, 0u);
}

// The requests go out on the character client's connection as the catalogue packs them.
TEST_F(ChQuest, RequestsSendTheirMessages) {
    Add(5, 1.0f, 1.0f, 3, 0);
    New(6, 0);
    ChCliSetConnection(feed_.Conn());
    feed_.Sent();
    ChCliSetActiveQuest(s_, 6);
    ChCliSetActiveQuest(s_, 5);
    ChCliRequestQuest18(s_, 5);
    ChCliRequestQuest19(s_, 6);
    ChCliClearActiveQuest(s_);
    ChCliSetConnection(nullptr);
    // A message is a 16-bit number, low byte first, then a 32-bit quest id: 22, 0 and 6, 0, 0, 0.
    // Message 22 adds one byte, 1 for a quest without a marker and 0 for one with it; message 20
    // has no fields.
    const std::vector<uint8_t> want = {22, 0, 6, 0, 0, 0, 1,  // no marker
                                       22, 0, 5, 0, 0, 0, 0,  //
                                       18, 0, 5, 0, 0, 0,     //
                                       19, 0, 6, 0, 0, 0,     //
                                       20, 0};
    EXPECT_EQ(feed_.Sent(), want);
}

TEST(ChQuestMutation, MutatedMessagesNeverReachAFatalCheck) {
    Notices notices;
    ChCliQuestState s;
    // The state is kept across the whole loop, so records meet what earlier ones left. Two draws
    // in three are below 12, which makes ids repeat and hit known quests; the rest come from
    // HostileNumber.
    MutationLoop({73, 74, 75, 76, 77, 78, 80, 81, 82, 83, 84}, 43, 4000,
                 [&](const void* r) { ChCliQuestApply(s, r); },
                 [](std::mt19937& rng) { return rng() % 3 ? rng() % 12 : HostileNumber(rng); });
    EXPECT_LE(s.log.Count(), ChCliQuestMax);
}

}  // namespace
