// Heroes: the pool and the activated heroes, their notices and the exact log texts.
#include "game/chhero/chhero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "game/chstate/chstatetest.h"
#include "support/loglines.h"

using namespace chstatetest;

namespace {

// Message 116: the 115 fields, look present, 5 look and 5 dye words, the name.
std::vector<uint32_t> WithLook(uint32_t hero, uint32_t lookPresent, const std::u16string& name) {
    // Words 10 to 14 are the look, 15 to 19 the dyes, and the name starts at word 20.
    std::vector<uint32_t> record = {116, hero, 15, 1, 2, 3, 4, 5, 0, lookPresent, 11, 12, 13, 14, 15,
                                    21, 22, 23, 24, 25};
    // 16 words hold 32 UTF-16 units. The copy below has no length check, so a name may have at
    // most 31 units if a zero is to end it.
    std::vector<uint32_t> text(16, 0);
    std::memcpy(text.data(), name.data(), name.size() * 2);
    record.insert(record.end(), text.begin(), text.end());
    return record;
}

class ChHeroTest : public ChStateTest {
protected:
    // The handler must answer 1 even for messages it refuses and logs, so passing here does not
    // show that a message took effect.
    void Send(std::vector<uint32_t> record) { EXPECT_EQ(ChCliHeroOnMessage(&state_, record.data()), 1u); }
    ChCliHeroState state_;
};

// Heroes arrive as 3, 2, 6, yet enumeration from 0 starts at hero 2, while the first 0x10000039
// notice carries hero 3: the notices follow arrival, the enumeration does not.
TEST_F(ChHeroTest, PoolRecordsWithAndWithoutLook) {
    Send(Msg({115, 3, 10, 1, 2, 3, 4, 5, 1}));
    Send(WithLook(2, 1, u"Twentyone characters"));
    Send(WithLook(6, 0, u"Hidden"));
    ASSERT_EQ(ChCliHeroDataCount(&state_), 3u);
    const ChCliHeroData* plain = ChCliHeroFindData(&state_, 3);
    EXPECT_EQ(plain->level, 10u);
    EXPECT_EQ(plain->value4, 4u);
    EXPECT_EQ(plain->flags, 1u);
    EXPECT_EQ(plain->lookPresent, 0u);
    EXPECT_EQ(ChCliHeroIsDisabled(&state_, 3), 1u);
    const ChCliHeroData* looked = ChCliHeroFindData(&state_, 2);
    EXPECT_EQ(looked->look[4], 15u);
    EXPECT_EQ(looked->dye[0], 21u);
    EXPECT_EQ(std::u16string(looked->name), u"Twentyone character");  // 19 characters kept
    EXPECT_EQ(ChCliHeroFindData(&state_, 6)->name[0], 0);              // no look: no name
    uint32_t it = 0;
    EXPECT_EQ(ChCliHeroEnumData(&state_, &it)->hero, 2u);
    EXPECT_EQ(Of(0x10000039).size(), 3u);
    EXPECT_EQ(Of(0x10000039)[0][0], 3u);
}

TEST_F(ChHeroTest, ActivationAndDeactivation) {
    Send(Msg({115, 3, 10, 0, 0, 0, 0, 0, 0}));
    Send(Msg({114, 3, 40, 77, 1}));
    // This pointer is read again after message 102, so a move must update the entry in place.
    const ChCliHeroActive* active = ChCliHeroFindActive(&state_, 40);
    ASSERT_NE(active, nullptr);
    // Infinity in both coordinates stands for a hero that has no point yet; message 102 replaces
    // it.
    EXPECT_TRUE(std::isinf(active->point.x) && std::isinf(active->point.y));
    EXPECT_EQ(ChCliHeroFindData(&state_, 3)->agent, 40u);
    EXPECT_EQ(ChCliHeroActiveCount(&state_), 1u);
    // The level is set by agent: 40 resolves to hero 3, whose pool record goes from 10 to 17.
    ChCliHeroSetLevel(&state_, 40, 17);
    EXPECT_EQ(ChCliHeroFindData(&state_, 3)->level, 17u);

    Send(Msg({102, 40, F(1.5f), F(-2.0f), 3}));
    EXPECT_EQ(active->point.x, 1.5f);
    EXPECT_EQ(active->point.plane, 3u);
    EXPECT_EQ(Of(0x1000009D), (std::vector<std::vector<uint32_t>>{{40, F(1.5f), F(-2.0f), 3, 0}}));

    // Deactivation drops the active entry but keeps the pool record, whose agent returns to 0.
    // `active` must not be read from here on.
    Send(Msg({117, 40}));
    EXPECT_EQ(ChCliHeroFindActive(&state_, 40), nullptr);
    EXPECT_EQ(ChCliHeroFindData(&state_, 3)->agent, 0u);
    ASSERT_EQ(Of(0x1000003B).size(), 1u);
    EXPECT_EQ(Of(0x1000003B)[0][1], 40u);
    // 249 for an agent that is no activated hero says nothing.
    LogLines log(2);
    ChCliHeroRemoveAgent(&state_, 40);
    EXPECT_TRUE(log.Take().empty());
    Send(Msg({114, 3, 41, 77, 1}));
    ChCliHeroRemoveAgent(&state_, 41);
    EXPECT_EQ(ChCliHeroActiveCount(&state_), 0u);
    ChCliHeroClear(&state_);
    EXPECT_EQ(ChCliHeroDataCount(&state_), 0u);
}

TEST_F(ChHeroTest, AnomaliesLogTheirTextsAndChangeNothing) {
    LogLines log(2);
    Send(Msg({115, 3, 10, 0, 0, 0, 0, 0, 0}));
    Send(Msg({114, 3, 40, 77, 1}));
    // Drops the notices of the two valid messages, so the empty check after the loop covers the
    // refused ones alone. The log is not emptied: a line from the set-up would make the first case
    // count two.
    Notices().clear();
    const struct {
        std::vector<uint32_t> record;
        const char* text;
    } cases[] = {
        {Msg({114, 3, 40, 78, 2}), "HeroActivate (hero 3, agent 40, inventoryId 78, aiMode 2): Hero already activated"},
        {Msg({114, 9, 42, 78, 2}), "HeroActivate (hero 9, agent 42, inventoryId 78, aiMode 2): Hero not in hero pool"},
        {Msg({115, 3, 11, 0, 0, 0, 0, 0, 0}), "HeroDataAdd (hero 3, level 11): Hero already added"},
        {WithLook(3, 1, u"Again"), "HeroDataAdd (hero 3, level 15): Hero already added"},
        {Msg({117, 41}), "HeroDeactivate (agent 41): Hero not activated"},
        {Msg({118, 9}), "HeroDisable (hero 9): Hero not in hero pool"},
        {Msg({119, 9}), "HeroEnable (hero 9): Hero not in hero pool"},
        {Msg({121, 9, 5}), "HeroEnable (hero 9): Hero not in hero pool"},
        {Msg({102, 41, F(1.5f), F(2.25f), 0}), "CommandMoveToPoint (agent 41, point 1.500000, 2.250000): Hero not activated"},
    };
    for (const auto& c : cases) {
        Send(c.record);
        const std::vector<std::string> lines = log.Take();
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_NE(lines[0].find(c.text), std::string::npos) << lines[0];
    }
    EXPECT_TRUE(Notices().empty());
    // The duplicates carried levels 11 and 15, the repeated activation inventory 78; the first
    // values, 10 and 77, must survive.
    EXPECT_EQ(ChCliHeroFindData(&state_, 3)->level, 10u);
    EXPECT_EQ(ChCliHeroFindActive(&state_, 40)->inventory, 77u);
    // 118, 119, 121 on a pool record.
    Send(Msg({118, 3}));
    EXPECT_EQ(ChCliHeroIsDisabled(&state_, 3), 1u);
    Send(Msg({119, 3}));
    EXPECT_EQ(ChCliHeroIsDisabled(&state_, 3), 0u);
    Send(Msg({121, 3, 99}));
    EXPECT_EQ(ChCliHeroFindData(&state_, 3)->value4, 99u);
    EXPECT_EQ(Of(0x1000003C).size() + Of(0x1000003D).size() + Of(0x1000003E).size(), 3u);
}

TEST_F(ChHeroTest, ReleaseAndLookRequests) {
    Send(WithLook(2, 1, u"Ada"));
    LogLines log(2);
    ChCliHeroDisable(&state_, 2);
    EXPECT_EQ(ChCliHeroIsDisabled(&state_, 2), 1u);
    EXPECT_EQ(Of(0x1000003C).size(), 1u);
    // Clearing the look zeroes the look and dye words.
    ChCliHeroSetAppearance(&state_, 2, 0);
    const ChCliHeroData* data = ChCliHeroFindData(&state_, 2);
    EXPECT_EQ(data->lookPresent, 0u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(data->look[i] | data->dye[i], 0u);
    // Without an inventory owner only the look-present word is set.
    ChCliHeroSetAppearance(&state_, 2, 0x30000004);
    // The argument is stored as given, not reduced to 1.
    EXPECT_EQ(data->lookPresent, 0x30000004u);
    EXPECT_EQ(data->look[0], 0u);
    EXPECT_TRUE(log.Take().empty());
    ChCliHeroSetAppearance(&state_, 8, 1);
    // An unknown hero is logged here with the HeroEnable text, the same one message 121 gives.
    EXPECT_EQ(log.Count("HeroEnable (hero 8): Hero not in hero pool"), 1);
}

TEST_F(ChHeroTest, MutatedMessagesNeverReachAFatalCheck) {
    LogLines log;
    std::mt19937 random(143);
    const std::vector<std::vector<uint32_t>> seeds = {
        Msg({114, 3, 40, 77, 1}), Msg({115, 3, 10, 1, 2, 3, 4, 5, 1}), WithLook(4, 1, u"Name"), Msg({117, 40}),
        Msg({118, 3}), Msg({119, 3}), Msg({121, 3, 5}), Msg({98, 40, 1}), Msg({99, 40, 1}),
        Msg({102, 40, F(1), F(2), 0})};
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint32_t> record = seeds[random() % seeds.size()];
        // Starts at 1 so the message number stays intact and the handler still reads the record as
        // its own type.
        const size_t at = 1 + random() % (record.size() - 1);
        // About half the values are small, 0 to 5 or 38 to 43, so they often hit hero 3 or agent
        // 40 and get past the lookups; the others are full random words.
        record[at] = random() % 2 ? random() % 6 + (random() % 2 ? 38 : 0) : random();
        Send(record);
        if (round % 300 == 0) ChCliHeroRemoveAgent(&state_, 40);
    }
    // An active entry must still have its pool record after all rounds; accepting an activation
    // for a hero outside the pool would break this.
    for (const ChCliHeroActive& a : state_.active) EXPECT_NE(ChCliHeroFindData(&state_, a.hero), nullptr);
}

}  // namespace
