// Other character notices: the kept lists and values, the notices built from the
// message's values, what is handed to the views, sounds that fade on reset, and the
// server's breaches of what these messages promise.
#include <gtest/gtest.h>

#include "client/download/dnapi.h"
#include "client/notify/uinotify.h"
#include "game/agent/agent.h"
#include "game/chmsg/topictest.h"
#include "game/chnotice/chnotice.h"
#include "game/host/soundops.h"
#include "game/host/viewops.h"
#include "support/loglines.h"

namespace {

using namespace chtopic;

std::vector<std::vector<uint32_t>>& Calls() {
    static std::vector<std::vector<uint32_t>> calls;
    return calls;
}

// The feed and the mutation loop both take this list, so an id added here is covered by both.
const std::vector<uint32_t> kIds = {53,  54,  69,  70,  71,  72,  91,  92,  103, 106, 107, 108, 112,
                                    113, 120, 122, 123, 124, 125, 126, 130, 131, 135, 136, 137, 146,
                                    147, 148, 151, 152, 153, 159, 162, 165, 166, 167, 168, 169, 170,
                                    172, 182, 185, 186, 187, 188, 189, 190, 251, 252, 253, 254};

class ChNotice : public ContextTest {
protected:
    ChNotice() : feed_(kIds, [this](const void* r) { ChCliNoticeApply(s_, r); }) {
        Calls().clear();
        DnEnable(false);  // no download front end here: requests are only counted by the list
        sound_.create3d = [](uint32_t file, uint32_t flags, float x, float y, float z) -> GameSoundId {
            // The floats are stored as words through W, so a row can be compared with expectations
            // written with the same W.
            Calls().push_back({1, file, flags, W(x), W(y), W(z)});
            // The file number doubles as the handle, so a later stop row names the file whose
            // sound it ends.
            return file;
        };
        sound_.stop = [](GameSoundId h, uint32_t ms) { Calls().push_back({2, h, ms}); };
        GameSetSoundOps(&sound_);
        // The height depends on the radius alone, so a sound expected at height 7 also proves that
        // a radius of 1 was asked for.
        map_.altitudeAt = [](const PathPosition&, float radius) { return radius * 7.0f; };
        GameSetMapOps(&map_);
        views_.charUpdate = [](uint32_t op, AgentId agent, const uint32_t* words, uint32_t count) {
            std::vector<uint32_t> call{3, op, agent};
            call.insert(call.end(), words, words + count);
            Calls().push_back(call);
        };
        // Agent 5 is the one agent with a view; a message that needs a view and names another
        // agent has to be dropped.
        views_.isAgentValid = [](AgentId agent) { return agent == 5; };
        GameSetViewOps(&views_);
    }
    // The tables are members of the fixture, so their addresses must be withdrawn before it is
    // gone. The download switch is turned back on for the tests that follow.
    ~ChNotice() override {
        DnEnable(true);
        GameSetSoundOps(nullptr);
        GameSetMapOps(nullptr);
        GameSetViewOps(nullptr);
    }

    ChCliNoticeState s_;
    Feed feed_;
    GameSoundOps sound_{};
    GameMapOps map_{};
    GameViewOps views_{};
};

TEST_F(ChNotice, APreloadIsAskedForOnce) {
    feed_.Send(106, {900u});
    feed_.Send(106, {900u});
    feed_.Send(106, {12u});
    ASSERT_EQ(s_.preload.Count(), 2u);
    // 12 was sent last yet stands first: the list is in ascending order, not in order of arrival.
    EXPECT_EQ(s_.preload[0], 12u);
    EXPECT_EQ(s_.preload[1], 900u);
}

TEST_F(ChNotice, KeyValuesAreReplacedByKey) {
    feed_.Send(148, {7u, 1u});
    feed_.Send(148, {7u, 2u});
    feed_.Send(148, {8u, 3u});
    ASSERT_EQ(C()->keyValues.Count(), 2u);
    EXPECT_EQ(ChCliGetKeyValue(7), 2u);
    // Replacing the value of key 7 posts just as adding it did, so three messages give three
    // notices but two entries.
    EXPECT_EQ(notices_.Codes(), (std::vector<uint32_t>{UiNotifyKeyValue, UiNotifyKeyValue, UiNotifyKeyValue}));
}

TEST_F(ChNotice, KindSixOfMessage131PostsNothing) {
    // Twelve bytes hold the three words read below. Nothing is kept for kind 5, so only its code
    // is checked.
    notices_.Keep(UiNotifyAgentKind0, 12);
    feed_.Send(131, {4u, 6u, 3u});
    EXPECT_TRUE(notices_.Take().empty());
    feed_.Send(131, {4u, 0u, 3u});
    feed_.Send(131, {4u, 5u, 3u});
    const std::vector<Notice> n = notices_.Take();
    ASSERT_EQ(n.size(), 2u);
    // The message's value 3 arrives split into its two low bits, 1 in one word and 2 in the next.
    EXPECT_EQ(n[0].Word(1), 1u);
    EXPECT_EQ(n[0].Word(2), 2u);
    EXPECT_EQ(n[1].code, UiNotifyAgentKind5);
}

TEST_F(ChNotice, FlagEntriesAreAddedOnceAndChangedOnlyWhenPresent) {
    feed_.Send(188, {5u, 1u, std::u16string(u"a")});
    feed_.Send(188, {5u, 8u, std::u16string(u"b")});
    feed_.Send(188, {2u, 0u, std::u16string(u"c")});
    feed_.Send(189, {5u});
    feed_.Send(189, {6u});
    feed_.Send(190, {2u, std::u16string(u"d")});
    EXPECT_EQ(notices_.Codes(), (std::vector<uint32_t>{UiNotifyFlagEntryAdded, UiNotifyFlagEntryAdded,
                                                       UiNotifyFlagEntryMarked, UiNotifyFlagEntryText}));
    uint32_t it = 0;
    EXPECT_EQ(ChCliEnumFlags(s_, &it), 2u);
    EXPECT_EQ(ChCliEnumFlags(s_, &it), 5u);
    EXPECT_EQ(ChCliEnumFlags(s_, &it), 0xFFFFFFFFu);
    // Entry 5 began with flags 1 and message 189 adds 2, which gives 3. The repeated 188 with
    // flags 8 and text b left no trace, and 189 for the unknown id 6 neither made an entry nor
    // posted.
    EXPECT_EQ(ChCliFindFlagEntry(s_, 5)->flags, 3u);
    EXPECT_EQ(std::u16string(ChCliFindFlagEntry(s_, 5)->text.Get()), u"a");
    EXPECT_EQ(std::u16string(ChCliFindFlagEntry(s_, 2)->text.Get()), u"d");
    feed_.Send(172, {});
    EXPECT_EQ(s_.flags.Count(), 0u);
}

TEST_F(ChNotice, EntryListsCarryTheirEntriesOrNone) {
    struct Seen {
        // Starts at 99 so that a count of 0 can only have come from a notice.
        uint32_t count = 99;
        std::vector<uint32_t> entry;
        uint32_t bits1 = 0, bits2 = 0;
    } seen;
    // The payload is copied while the notice is being delivered, because the checks run after Send
    // has returned.
    notices_.during = [&](uint32_t code, const void* p) {
        if (code == UiNotifyEntryList151) {
            const auto* n = static_cast<const ChCliEntryList151Notice*>(p);
            seen = {n->count, n->entries ? std::vector<uint32_t>(n->entries->words, n->entries->words + 4)
                                         : std::vector<uint32_t>{},
                    n->bits1, n->bits2};
        }
        if (code == UiNotifyEntryListDone) {
            const auto* n = static_cast<const ChCliEntryListDoneNotice*>(p);
            seen = {n->count, {}, 0, 0};
            for (uint32_t k = 0; k < n->count; ++k) seen.entry.insert(seen.entry.end(), n->entries[k].words, n->entries[k].words + 4);
        }
    };
    // With 0 in the third field the notice carries no entry and a null pointer. The first two
    // fields, 7 and 6, come out as 3 and 2, which is what their low two bits hold.
    feed_.Send(151, {7u, 6u, 0u, 9u, 0u});
    EXPECT_EQ(seen.count, 0u);
    EXPECT_TRUE(seen.entry.empty());
    EXPECT_EQ(seen.bits1, 3u);
    EXPECT_EQ(seen.bits2, 2u);
    feed_.Send(151, {0u, 0u, 1u, 2u, 3u});
    // The entry is not in message order: fields 1, 2, 3 become words 1, 3, 2 behind a leading 4
    // that the message does not carry.
    EXPECT_EQ(seen.entry, (std::vector<uint32_t>{4, 1, 3, 2}));

    feed_.Send(153, {1u, 2u, 3u, 4u});
    feed_.Send(153, {5u, 6u, 7u, 8u});
    // Each 153 only stores four words. Message 152 sends all stored entries out in one notice, in
    // order of arrival, and leaves the list empty for the next round.
    feed_.Send(152, {9u, std::u16string(u"done")});
    EXPECT_EQ(seen.entry, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(s_.entries.Count(), 0u);
}

TEST_F(ChNotice, SoundsPlayAtTheGroundAndFadeOutOnReset) {
    feed_.Send(169, {W(10.0f), W(20.0f), 1u, 555u});
    EXPECT_EQ(Calls(), (std::vector<std::vector<uint32_t>>{{1, 555, 1, W(10.0f), W(20.0f), W(7.0f)}}));
    Calls().clear();
    ChCliNoticeReset(s_);
    // The handle 555 is stopped with a fade of 500 ms, and the state forgets it.
    EXPECT_EQ(Calls(), (std::vector<std::vector<uint32_t>>{{2, 555, 500}}));
    EXPECT_EQ(s_.sounds.Count(), 0u);
}

TEST_F(ChNotice, AStayOfThreeHundredSoundsPlaysEveryOneAndFadesOutTheOldest) {
    for (uint32_t file = 1000; file < 1300; ++file) feed_.Send(169, {W(1.0f), W(2.0f), 0u, file});
    uint32_t played = 0;
    std::vector<uint32_t> faded;
    for (const std::vector<uint32_t>& call : Calls()) {
        if (call[0] == 1) ++played;
        if (call[0] == 2) {
            EXPECT_EQ(call[2], ChCliSoundFadeMs);
            faded.push_back(call[1]);
        }
    }
    EXPECT_EQ(played, 300u);
    // Each sound beyond ChCliSoundMax pushes out the oldest, so 300 less that limit are faded,
    // from 1000 upwards. The subtraction is unsigned: a limit raised above 300 would wrap it, and
    // the loop's 300 would have to grow too.
    std::vector<uint32_t> oldest(300 - ChCliSoundMax);
    for (uint32_t k = 0; k < oldest.size(); ++k) oldest[k] = 1000 + k;
    EXPECT_EQ(faded, oldest);
    ASSERT_EQ(s_.sounds.Count(), ChCliSoundMax);
    EXPECT_EQ(s_.sounds[0], 1000u + 300 - ChCliSoundMax);
    EXPECT_EQ(s_.sounds[ChCliSoundMax - 1], 1299u);
}

TEST_F(ChNotice, BreachesOfTheServersPromisesAreLoggedAndDropped) {
    LogLines log(2);
    feed_.Send(122, {0x10000001u, std::u16string(u"t"), 1u, 2u, 3u});
    feed_.Send(165, {77u, W(1.0f), W(1.0f), 0u, 1u, 2u, 3u, 4u});  // no such agent
    feed_.Send(54, {6u, 1u, 2u});                                  // an agent without a view
    // One line for each of the three messages, so none is dropped silently and none is reported
    // twice.
    EXPECT_EQ(log.Take().size(), 3u);
    EXPECT_TRUE(notices_.Take().empty());
    EXPECT_TRUE(Calls().empty());

    ChCliTimedNotice timed{};
    notices_.during = [&](uint32_t code, const void* p) {
        if (code == UiNotifyTimedNotice) timed = *static_cast<const ChCliTimedNotice*>(p);
    };
    // The same message with an acceptable first value gets through, which shows that the value
    // caused the drop above. The field 3 is expected as 3500 ms, and 4 passes unchanged.
    feed_.Send(122, {0x1u, std::u16string(u"t"), 3u, 4u, 5u});
    EXPECT_EQ(timed.ms, 3500u);
    EXPECT_EQ(timed.b, 4u);
    feed_.Send(54, {5u, 1u, 2u});
    EXPECT_EQ(Calls(), (std::vector<std::vector<uint32_t>>{{3, AvCharOpMessage + 54, 5, 1, 2}}));
}

TEST_F(ChNotice, SmallValuesAreSignExtendedIntoPairs) {
    std::vector<int32_t> pairs;
    notices_.during = [&](uint32_t code, const void* p) {
        if (code != UiNotifyPairs146) return;
        const auto* n = static_cast<const ChCliPairsNotice*>(p);
        // The count is in pairs, so twice as many integers are copied.
        pairs.assign(n->pairs, n->pairs + 2 * n->count);
    };
    feed_.Send(146, {1u, 2u, std::vector<uint32_t>{0xFFFF0001u, 0x7FFF8000u}});
    // Each word gives its low half first: 0xFFFF0001 becomes 1 and -1, and 0x7FFF8000 becomes
    // -32768 and 32767.
    EXPECT_EQ(pairs, (std::vector<int32_t>{1, -1, -32768, 32767}));
    notices_.Keep(UiNotifyPair147, 12);
    // Drops the notice of message 146, so the next Take holds only that of 147.
    notices_.Take();
    feed_.Send(147, {0x8000FFFEu, 9u});
    const std::vector<Notice> n = notices_.Take();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(int32_t(n[0].Word(0)), -2);
    EXPECT_EQ(int32_t(n[0].Word(1)), -32768);
    EXPECT_EQ(n[0].Word(2), 9u);
}

TEST_F(ChNotice, TheSet251SurvivesAResetAndMessage252GrowsIt) {
    feed_.Send(251, {std::vector<uint32_t>{1, 2}});
    feed_.Send(252, {100u, 3u, 4u});
    ASSERT_EQ(s_.bits251.Count(), 4u);
    // Bit 100 lies in word 3, since 100 / 32 is 3, at bit 4, since 100 - 96 is 4. The set
    // therefore grew from two words to four.
    EXPECT_EQ(s_.bits251[3], 1u << 4);
    feed_.Send(113, {9u});
    feed_.Send(113, {9u});
    EXPECT_EQ(C()->flaggedAgents.Count(), 1u);
    feed_.Send(103, {W(1.0f), W(2.0f), 3u});
    ChCliNoticeReset(s_);
    EXPECT_EQ(s_.bits251.Count(), 4u);
    PathPosition origin{};
    ChCliGetWorldOrigin(s_, &origin);
    EXPECT_FALSE(PathPositionIsSet(origin));
}

TEST_F(ChNotice, HeroGroupsBecomePoolRecordsAndNoGroupsAnEmptyList) {
    std::vector<std::vector<uint32_t>> records;
    uint32_t value = 0;
    notices_.during = [&](uint32_t code, const void* p) {
        if (code != UiNotifyHeroList) return;
        const auto* n = static_cast<const ChCliHeroListNotice*>(p);
        value = n->value;
        records.clear();
        for (uint32_t k = 0; k < n->count; ++k)
            records.emplace_back(n->records + k * ChCliHeroRecordWords, n->records + (k + 1) * ChCliHeroRecordWords);
    };
    // After the value 3 and the group count 2 come five fields a group: 11, 1, 30, 40, 1 and then
    // 12, 2, 31, 41, 0.
    feed_.Send(120, {3u, 2u, 11u, 1u, 30u, 40u, 1u, 12u, 2u, 31u, 41u, 0u});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(value, 3u);
    std::vector<uint32_t> first(ChCliHeroRecordWords, 0);
    // The last field, 1, becomes 2 in word 8, while the 0 of the second group stays 0. The 20 in
    // word 2 is not in the message.
    first[0] = 11, first[2] = 20, first[3] = 1, first[5] = 30, first[6] = 40, first[8] = 2;
    EXPECT_EQ(records[0], first);
    EXPECT_EQ(records[1][8], 0u);
    feed_.Send(120, {4u, 0u});
    EXPECT_TRUE(records.empty());
    // The new value proves that a notice was posted for the empty list and that the records were
    // not merely left cleared.
    EXPECT_EQ(value, 4u);
}

TEST(ChNoticeMutation, MutatedMessagesNeverReachAFatalCheck) {
    // TestBody is pure virtual in gtest, so the empty override is what lets the context be set up
    // as a local object.
    struct Env : ContextTest {
        void TestBody() override {}
    } env;
    Prefs prefs;  // message 182 applies a preference block
    DnEnable(false);
    ChCliNoticeState s;
    // Two draws in three are below 12, so that ids and counts often match something already
    // stored; the rest are hostile numbers.
    MutationLoop(kIds, 133, 5000, [&](const void* r) { ChCliNoticeApply(s, r); },
                 [](std::mt19937& rng) -> uint32_t { return rng() % 3 ? rng() % 12 : HostileNumber(rng); });
    EXPECT_LE(s.preload.Count(), ChCliPreloadMax);
    DnEnable(true);
}

// Chapter 3, profession 1: skills 15, 262 and 415 of that pair are no template skills
// (byte 51 is 2, 3 and 0), so five of the checked-in rows are named.
TEST(ChNoticeSkills, SkillsOfAChapterAndProfessionAreNamedInOrder) {
    struct Case {
        uint32_t chapter, profession, start;
        std::vector<uint32_t> skills;
    };
    const Case cases[] = {
        {3, 1, 0, {167, 509, 1247, 1586, 2809}},
        {3, 1, 1586, {2809}},
        {0, 1, 0, {1, 32, 99, 134, 493}},  // the first five; skill 1 is a given row
        {0, 0, 0, {14, 177, 650, 2069, 2458}},
        {3, 1, 2809, {}},
        {9, 1, 0, {}},     // no such chapter
        {3, 1, 3409, {}},  // the last id: nothing above it
        {3, 1, 0xFFFFFFFF, {}},
    };
    for (const Case& c : cases) {
        uint32_t iterator = c.start, skill = 77;
        std::vector<uint32_t> got;
        // Stops after as many skills as the case lists, so a case may give only the start of a
        // longer run.
        while (got.size() < c.skills.size() &&
               ChCliEnumSkillsOf(c.chapter, c.profession, &iterator, &skill)) {
            // The iterator is the last skill returned and the next call looks above it, which is
            // why a start at 1586 gives 2809 and not 1586 again.
            EXPECT_EQ(iterator, skill);
            got.push_back(skill);
        }
        EXPECT_EQ(got, c.skills) << c.chapter << "/" << c.profession << " from " << c.start;
        if (c.skills.empty()) {
            EXPECT_EQ(iterator, c.start);
            EXPECT_EQ(skill, 77u);
        }
    }
    uint32_t iterator = 2809, skill = 0;
    EXPECT_EQ(ChCliEnumSkillsOf(3, 1, &iterator, &skill), 0u);
    EXPECT_EQ(iterator, 2809u);
}

}  // namespace
