// Pets: records, names, the exact log texts, and messages 98 and 99 shared with the
// activated heroes.
#include "game/chpet/chpet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "game/chhero/chhero.h"
#include "game/chstate/chstatetest.h"
#include "support/loglines.h"

using namespace chstatetest;

namespace {

// Message 179 or 181 with a name (record bound: the text's 32 units).
std::vector<uint32_t> Named(std::initializer_list<uint32_t> head, const std::u16string& name,
                            std::initializer_list<uint32_t> tail) {
    std::vector<uint32_t> record(head);
    // Sixteen words are the 32 units of the text field. The zero fill ends a shorter name, so Rex
    // copies 6 bytes and the rest stays 0; a name here must not exceed 32 units.
    std::vector<uint32_t> text(16, 0);
    std::memcpy(text.data(), name.data(), name.size() * 2);
    // The tail always follows the full field, whatever the name's length: with the head {179, 30,
    // 5} the text starts at word 3 and the tail at word 19.
    record.insert(record.end(), text.begin(), text.end());
    record.insert(record.end(), tail);
    return record;
}

class ChPetTest : public ChStateTest {
protected:
    // Expects 1 even for messages that change nothing, such as a second add or a rename of an
    // unknown pet: they still count as handled.
    void Send(std::vector<uint32_t> record) { EXPECT_EQ(ChCliPetOnMessage(&pets_, record.data()), 1u); }
    ChCliPetState pets_;
};

TEST_F(ChPetTest, AddRenameRemove) {
    LogLines log(2);
    Send(Named({179, 30, 5}, u"Rex", {1, 2, 3}));
    ChCliPetRecord r{};
    ASSERT_EQ(ChCliPetGet(&pets_, 30, &r), 1u);
    EXPECT_EQ(std::u16string(r.name), u"Rex");
    EXPECT_EQ(r.owner, 5u);
    // The last word of the tail is the mode; the second agent stays 0 until a message 99 sets it.
    EXPECT_EQ(r.aiMode, 3u);
    EXPECT_EQ(r.secondAgent, 0u);
    // A second add logs and keeps the first record.
    Send(Named({179, 30, 6}, u"Other", {1, 2, 9}));
    EXPECT_EQ(log.Count("PetAdd (agent 30, aiMode 9): Pet already added"), 1);
    // Read again from the state, since r is a copy and would show Rex whatever the second add had
    // done.
    ChCliPetGet(&pets_, 30, &r);
    EXPECT_EQ(std::u16string(r.name), u"Rex");
    // An empty name is stored as an empty string.
    Send(Named({181, 30}, u"", {}));
    ChCliPetGet(&pets_, 30, &r);
    EXPECT_EQ(std::u16string(r.name), u"");
    Send(Named({181, 31}, u"X", {}));
    EXPECT_EQ(log.Count("PetRename (agent 31): Pet data not reported"), 1);
    Send(Msg({180, 31}));
    EXPECT_EQ(log.Count("PetRemove (agent 31): Pet not added"), 1);
    Send(Msg({180, 30}));
    EXPECT_EQ(ChCliPetGet(&pets_, 30, &r), 0u);
    // One post for each change that took effect: the refused second add and the messages for the
    // unknown agent 31 posted nothing.
    EXPECT_EQ(Of(0x10000049), (std::vector<std::vector<uint32_t>>{{30, 3}}));
    EXPECT_EQ(Of(0x100000AA), (std::vector<std::vector<uint32_t>>{{30}}));
    EXPECT_EQ(Of(0x1000004A), (std::vector<std::vector<uint32_t>>{{30}}));
    // 249 without a record says nothing.
    ChCliPetRemoveAgent(&pets_, 30);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(ChPetTest, EnumerationFollowsAgentOrder) {
    for (uint32_t pet : {40u, 20u, 30u}) Send(Named({179, pet, 5}, u"P", {0, 0, 1}));
    std::vector<uint32_t> order;
    uint32_t it = 0;
    ChCliPetRecord r{};
    while (ChCliPetEnum(&pets_, &it, &r)) order.push_back(r.pet);
    // Added as 40, 20, 30, so the order comes from the agent ids and not from the messages.
    EXPECT_EQ(order, (std::vector<uint32_t>{20, 30, 40}));
    ChCliPetClear(&pets_);
    it = 0;
    EXPECT_EQ(ChCliPetEnum(&pets_, &it, &r), 0u);
}

TEST_F(ChPetTest, BehaviourReachesBothThePetAndTheActivatedHero) {
    ChCliHeroState heroes;
    Send(Named({179, 30, 5}, u"Rex", {0, 0, 1}));
    const std::vector<uint32_t> pool = Msg({115, 4, 20, 0, 0, 0, 0, 0, 0});
    // Hero 4 enters the pool with 115 and is then activated as agent 30, the pet's own agent, so
    // one message can reach both.
    const std::vector<uint32_t> activate = Msg({114, 4, 30, 77, 1});
    ChCliHeroOnMessage(&heroes, pool.data());
    ChCliHeroOnMessage(&heroes, activate.data());
    // Drops what the setup posted, leaving only the posts caused by 98 and 99.
    Notices().clear();
    // The context hands 98 and 99 to the heroes, then to the pets.
    for (const std::vector<uint32_t>& m : {Msg({98, 30, 2}), Msg({99, 30, 44}), Msg({98, 31, 2})}) {
        ChCliHeroOnMessage(&heroes, m.data());
        Send(m);
    }
    ChCliPetRecord r{};
    ChCliPetGet(&pets_, 30, &r);
    EXPECT_EQ(r.aiMode, 2u);
    EXPECT_EQ(r.secondAgent, 44u);
    EXPECT_EQ(ChCliHeroFindActive(&heroes, 30)->aiMode, 2u);
    EXPECT_EQ(ChCliHeroFindActive(&heroes, 30)->secondAgent, 44u);
    // The message for agent 31, which is neither pet nor hero, would show here as a second row.
    EXPECT_EQ(Of(0x1000004B), (std::vector<std::vector<uint32_t>>{{30, 2}}));
    EXPECT_EQ(Of(0x1000004C), (std::vector<std::vector<uint32_t>>{{30, 44}}));
    EXPECT_EQ(Of(0x1000003A).size(), 1u);
    EXPECT_EQ(Of(0x1000003F).size(), 1u);
}

TEST_F(ChPetTest, MutatedMessagesNeverReachAFatalCheck) {
    LogLines log;
    std::mt19937 random(142);
    const std::vector<std::vector<uint32_t>> seeds = {Named({179, 30, 5}, u"Rex", {1, 2, 3}), Msg({180, 30}),
                                                      Named({181, 30}, u"Max", {}), Msg({98, 30, 1}),
                                                      Msg({99, 30, 2})};
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint32_t> record = seeds[random() % seeds.size()];
        // Word 0 is never changed, so each record keeps an id the pets handle and Send may go on
        // expecting 1. The shortest seed has two words, which leaves word 1 as the only choice.
        const size_t at = 1 + random() % (record.size() - 1);
        // Half of the values are 28 to 31, so that agent 30 is hit often and adds, renames and
        // removals meet in the same state.
        record[at] = random() % 2 ? 28 + random() % 4 : random();
        Send(record);
    }
    // A changed text word can remove the zero that ended a name, so the surviving names are
    // checked against the field's 32 units.
    uint32_t it = 0;
    ChCliPetRecord r{};
    while (ChCliPetEnum(&pets_, &it, &r)) EXPECT_LE(std::u16string(r.name).size(), 32u);
}

}  // namespace
