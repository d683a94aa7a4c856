// Identity, group and equipment messages, played through the game connection.
#include "chtest.h"

#include <map>
#include <string>
#include <vector>
#include <utility>

#include "base/file/fileid.h"
#include "game/char/chidentity.h"
#include "game/host/modelops.h"
#include "text/costume/constcostume.h"
#include "text/effect/consteffect.h"

namespace {

using namespace chtest;

// The item double: item -> {model file, type}.
std::map<uint32_t, std::pair<uint32_t, uint32_t>> g_items;
// An item that is not listed yields false and leaves both outputs untouched.
bool ItemInfo(uint32_t item, uint32_t* model, uint32_t* type) {
    const auto it = g_items.find(item);
    if (it == g_items.end()) return false;
    *model = it->second.first;
    *type = it->second.second;
    return true;
}

class CharIdentity : public CharWire {
protected:
    // The base set-up runs first, then the item double goes into the peer table. The item list is
    // global and would otherwise carry over from the previous test.
    void SetUp() override {
        CharWire::SetUp();
        g_items.clear();
        peers_.itemInfo = &ItemInfo;
        ChCliSetPeerOps(&peers_);
    }
    void Equip(AgentId agent, uint32_t slot, uint32_t item) { Send(Wire(111).U32(agent).U32(slot).U32(item)); }
    // Narrows the shared call log to notifications, so view and peer calls don't disturb the
    // comparison.
    std::vector<Call> Notes() { return CallsNamed("notify"); }
};

TEST_F(CharIdentity, APlayerWhoLeavesLosesItsAgentButKeepsItsNames) {
    Send(Wire(89).U32(3).U32(40).U32(0x1234).U8(7).U32(0x800).U32(99).Str(u"Ada"));
    const ChCliPlayerRecord& p = C()->players[3];
    EXPECT_EQ(p.agent, 40u);
    EXPECT_EQ(p.appearance.words[3], 0x1234u);
    // The message carried 0x800 and the record reads 0x808, so bit 0x8 is set on top of what the
    // server sent.
    EXPECT_EQ(p.appearance.words[4], 0x808u);
    EXPECT_EQ(p.appearance.words[6], 7u);
    EXPECT_EQ(std::u16string(ChCliGetPlayerName(3)), u"Ada");
    ASSERT_NE(ChCliGetPlayerEncodedName(3), nullptr);
    EXPECT_EQ(CallsNamed("setCharacterInfo"), (std::vector<Call>{{"setCharacterInfo", {40, p.appearance.words[5], 7}}}));
    // The next three lines give agent 40 a key entry, a scale and a place in the flagged list, so
    // the departure has per-agent state to clear.
    Send(Wire(171).U32(40).U32(5).U32(ChCliNpcKeyBase + 1));
    Send(Wire(155).U32(40).U32(0x64000000));
    C()->flaggedAgents.Add(40);
    Calls().clear();

    Send(Wire(90).U32(3));
    // Only the link to the agent is cut; the record and both forms of the name outlive the
    // departure.
    EXPECT_EQ(C()->players[3].agent, 0u);
    EXPECT_EQ(std::u16string(ChCliGetPlayerName(3)), u"Ada");
    EXPECT_NE(ChCliGetPlayerEncodedName(3), nullptr);
    EXPECT_EQ(ChCliIsCharacterKnown(40), 0u);
    // The scale set by message 155 must not pass to a later agent with the same id.
    EXPECT_EQ(C()->overrides[40].scale, 0u);
    EXPECT_EQ(Notes(), (std::vector<Call>{{"notify", {0x10000037, 40}}}));
    EXPECT_EQ(CallsNamed("forgetAgent"), (std::vector<Call>{{"forgetAgent", {40}}}));
}

TEST_F(CharIdentity, ANameIsAnnouncedOnlyWhenItChangesForAKnownCharacter) {
    Send(Wire(156).U32(50).Str(u"Bren"));
    EXPECT_TRUE(Notes().empty());  // not in the character-agent table
    Send(Wire(171).U32(50).U32(1).U32(ChCliNpcKeyBase + 2));
    // Silent although the character is now known: the name was stored by the first message, before
    // the key arrived, so nothing changes here.
    Send(Wire(156).U32(50).Str(u"Bren"));
    EXPECT_TRUE(Notes().empty());  // the same name
    Send(Wire(156).U32(50).Str(u"Brenna"));
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].words, (std::vector<uint32_t>{0x1000001E, 50}));
    EXPECT_EQ(std::u16string(ChCliTextGet(C()->overrides[50].displayName)), u"Brenna");
}

TEST_F(CharIdentity, TheFirstAgentKeyStays) {
    Send(Wire(171).U32(60).U32(1).U32(ChCliNpcKeyBase + 2));
    // Agent 20 arrives after 60 but is expected at index 0, because the table is ordered by agent
    // id and not by arrival.
    Send(Wire(171).U32(20).U32(3).U32(ChCliNpcKeyBase + 4));
    // A second key for agent 60 is ignored as a whole: neither side 9 nor the other appearance key
    // replaces the first values.
    Send(Wire(171).U32(60).U32(9).U32(ChCliNpcKeyBase + 9));
    ASSERT_EQ(C()->agentKeys.Count(), 2u);
    EXPECT_EQ(C()->agentKeys[0].agent, 20u);
    EXPECT_EQ(C()->agentKeys[1].sideKey, 1u);
    EXPECT_EQ(C()->agentKeys[1].appearanceKey, ChCliNpcKeyBase + 2);
}

TEST_F(CharIdentity, InAMissionKnownCharactersJoinAndLeaveThePartiesOfTheirSide) {
    // The instance type has to be set before the key messages, since joining the parties happens
    // while they are handled.
    TestInstance() = ChCliInstanceExplorable;
    // Side 7 has parties 100 and 101; the 0 for n = 2 ends the search. Other sides get 0 at once
    // and so have no party.
    peers_.findPartyBySide = [](uint32_t side, uint32_t n) -> uint32_t { return side == 7 && n < 2 ? 100 + n : 0; };
    peers_.partyAddEntry = [](uint32_t party, AgentId a) { Log("partyAdd", {party, a}); };
    peers_.partyRemoveEntry = [](uint32_t party, AgentId a) { Log("partyRemove", {party, a}); };
    ChCliSetPeerOps(&peers_);
    Send(Wire(171).U32(60).U32(7).U32(ChCliNpcKeyBase + 2));
    Send(Wire(171).U32(61).U32(8).U32(ChCliNpcKeyBase + 2));
    Send(Wire(62).U32(60));
    // Agent 60 joins both parties and leaves both before its view is forgotten. Agent 61 is on
    // side 8 and leaves no trace in the log.
    EXPECT_EQ(Calls(), (std::vector<Call>{{"partyAdd", {100, 60}}, {"partyAdd", {101, 60}}, {"partyRemove", {100, 60}},
                                          {"partyRemove", {101, 60}}, {"forgetAgent", {60}}}));
    EXPECT_EQ(ChCliIsCharacterKnown(60), 0u);
    EXPECT_EQ(ChCliIsCharacterKnown(61), 1u);
}

TEST_F(CharIdentity, GroupLeadersMoveMembersAndAnnounceThem) {
    Send(Wire(178).U16(0).U16(0));  // grows the table: record 0 collects players without group
    // Message 178 names a player and then its leader. A leader of 0 means no group, so this only
    // makes player 4 available to lead 5 and 6.
    Send(Wire(178).U16(4).U16(0));
    Send(Wire(178).U16(5).U16(4));
    Send(Wire(178).U16(6).U16(4));
    EXPECT_EQ(C()->players[4].group.members.Count(), 2u);
    Calls().clear();
    Send(Wire(178).U16(5).U16(4));  // the current leader: nothing
    EXPECT_TRUE(Notes().empty());
    // Changing the group's value announces each member, here 5 and 6, and not the leader whose
    // record holds the group.
    Send(Wire(177).U16(4).U8(9));
    EXPECT_EQ(Notes(), (std::vector<Call>{{"notify", {0x10000048, 5}}, {"notify", {0x10000048, 6}}}));
    EXPECT_EQ(C()->players[4].group.number, 4u);
    EXPECT_EQ(C()->players[4].group.value, 9u);
    // Asking with a member finds the group stored in its leader's record, so members hold no copy
    // that could differ.
    EXPECT_EQ(ChCliGetGroupMembers(5), &C()->players[4].group);
    Calls().clear();
    // Going back to leader 0 takes player 5 out of the list and announces that player alone; 6
    // stays without a notice.
    Send(Wire(178).U16(5).U16(0));
    ASSERT_EQ(C()->players[4].group.members.Count(), 1u);
    EXPECT_EQ(C()->players[4].group.members[0], 6u);
    EXPECT_EQ(Notes(), (std::vector<Call>{{"notify", {0x10000048, 5}}}));
    // A leader the table does not hold is dropped.
    Send(Wire(178).U16(6).U16(900));
    // Player 6 keeps its old leader, so an index past the table neither grows it nor detaches the
    // player.
    EXPECT_EQ(C()->players[6].leader, 4u);
}

TEST_F(CharIdentity, WeaponsOfTypeSixAreAnnouncedAndTheirRemoval) {
    // Each entry is item, model file and type: 100 is of type 6, 101 of type 3 and 102 of type 4.
    g_items = {{100, {1, 6}}, {101, {2, 3}}, {102, {3, 4}}};
    AddAgent(70, ChCliNpcKeyBase + 1);
    Calls().clear();
    Equip(70, 0, 100);
    // Equipping type 6 in slot 0 is announced together with the item number.
    EXPECT_EQ(Notes(), (std::vector<Call>{{"notify", {0x10000031, 70, 100}}}));
    Calls().clear();
    Equip(70, 0, 101);
    // Type 3 replaces type 6, so the loss is announced, with the agent but without the new item.
    EXPECT_EQ(Notes(), (std::vector<Call>{{"notify", {0x10000032, 70}}}));
    Calls().clear();
    Equip(70, 0, 102);
    // From type 3 to type 4 no type 6 comes or goes, so there is no notice, but the view still
    // gets the new item.
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(CallsNamed("setEquipment"), (std::vector<Call>{{"setEquipment", {70, 0, 102}}}));
    // Message 110 sets all nine slots at once: the 33 is the fourth value after the agent and
    // lands in slot 3. The 0 in slot 0 takes the weapon away, which resets the weapon type below.
    Send(Wire(110).U32(70).U32(0).U32(0).U32(0).U32(33).U32(0).U32(0).U32(0).U32(0).U32(0));
    EXPECT_EQ(ChCliFindObject(70)->equip[3], 33u);
    EXPECT_EQ(ChCliGetAgentEquipSlot(70, 5), 33u);  // slot 3 shows in view slot 5
    EXPECT_EQ(ChCliFindObject(70)->weaponType, ChCliWeaponTypeNone);
}

TEST_F(CharIdentity, CostumeAurasFollowTheItemsAndAuraFortyFourDoesNothing) {
    uint32_t withAura = 0, withoutAura = 0;
    for (uint32_t head = 1; head <= ConstCostumeHeads; ++head) {
        const uint32_t aura = ConstCostumeHeadAura(head);
        // Skips heads whose item is found under another head, since looking it up would lead to
        // that head's aura instead.
        if (ConstCostumeFind(ConstCostumeHeadItem(head, 0), 0) != head) continue;
        // Indexes below ConstCostumeAuraNone are real auras, and the value itself stands for no
        // effect. The first usable head of each kind is kept, and 0 means that none was found.
        if (aura < ConstCostumeAuraNone && !withAura) withAura = head;
        if (aura == ConstCostumeAuraNone && !withoutAura) withoutAura = head;
    }
    ASSERT_NE(withAura, 0u);
    g_items = {{200, {ConstCostumeHeadItem(withAura, 0), 5}}};
    // The tables may hold no costume without an aura; the test then empties the slot instead of
    // swapping costumes.
    if (withoutAura) g_items[201] = {ConstCostumeHeadItem(withoutAura, 0), 5};
    AddAgent(71, ChCliNpcKeyBase + 1);
    Calls().clear();
    // The aura's model is preloaded by its archive file name before the aura shows.
    static std::vector<std::u16string> preloaded;
    // The list is static so that the captureless callback can reach it, and it would keep its
    // names if the test ran twice.
    preloaded.clear();
    static const GameModelOps models{[](const char16_t* name) { preloaded.emplace_back(name); }};
    GameSetModelOps(&models);
    Equip(71, 8, 200);
    GameSetModelOps(nullptr);
    const uint32_t aura = ConstCostumeHeadAura(withAura);
    char16_t name[3];
    // The name is read as a terminated string, so the buffer holds two units and the terminator.
    FileIdToName(ConstGetAura(aura)->model, name);
    EXPECT_EQ(preloaded, std::vector<std::u16string>{name});
    EXPECT_EQ(CallsNamed("setAura"), (std::vector<Call>{{"setAura", {71, aura, 1}}}));
    EXPECT_EQ(CallsNamed("setEquipment"), (std::vector<Call>{{"setEquipment", {71, 8, 200}}}));
    Calls().clear();
    // Whichever way the first costume goes, its aura has to be switched off, shown by the last
    // word 0.
    Equip(71, 8, withoutAura ? 201 : 0);
    EXPECT_EQ(CallsNamed("setAura"), (std::vector<Call>{{"setAura", {71, aura, 0}}}));
    if (withoutAura) {
        Calls().clear();
        // Taking off a costume without an aura must not touch the aura, and an emptied slot is
        // reported by clearEquipment, not by setEquipment with item 0.
        Equip(71, 8, 0);
        EXPECT_TRUE(CallsNamed("setAura").empty());
        EXPECT_EQ(CallsNamed("clearEquipment"), (std::vector<Call>{{"clearEquipment", {71, 8}}}));
    }
}

TEST_F(CharIdentity, ServerDataBreakingTheRulesIsDropped) {
    AddAgent(72, ChCliNpcKeyBase + 1);
    Calls().clear();
    Equip(72, 9, 5);  // no slot 9
    EXPECT_TRUE(Calls().empty());
    Send(Wire(175).U32(999).U32(3));  // not a known character
    EXPECT_TRUE(Calls().empty());
    Send(Wire(175).U32(72).U32(3));
    // The message carries the bare number 3, and the NPC key base is added before it is stored.
    EXPECT_EQ(ChCliFindObject(72)->overrideKey, ChCliNpcKeyBase + 3);
    // Zero ends the override; it does not select NPC record 0.
    Send(Wire(175).U32(72).U32(0));
    EXPECT_EQ(Calls(), (std::vector<Call>{{"setAppearanceOverride", {72, ChCliNpcKeyBase + 3}},
                                          {"clearAppearanceOverride", {72}}}));
    // ChCliPlayerLimit is the first index past the allowed range. Both counts below stay 0, so a
    // refused index does not even grow its table.
    Send(Wire(89).U32(ChCliPlayerLimit).U32(1).U32(0).U8(0).U32(0).U32(0).Str(u"Far"));
    Send(Wire(86).U32(0x7FFFFFFF).U32(1).U32(2).U32(3).U32(4).U32(5).U8(6).U8(7).Str(u""));
    EXPECT_EQ(C()->players.Count(), 0u);
    EXPECT_EQ(C()->npcs.Count(), 0u);
}

TEST_F(CharIdentity, NpcRecordsTakeTheirAppearanceAndModelFiles) {
    // The model files come first, so that message 86 has a list to empty.
    Send(Wire(87).U32(2).U16(3).U32(11).U32(12).U32(13));
    Send(Wire(86).U32(2).U32(1).U32(2).U32(0x64000000).U32(4).U32(0x10).U8(6).U8(7).Str(u""));
    const ChCliNpcRecord& n = C()->npcs[2];
    // The seven values after the index don't fill the words in a row: the 6 goes to word 5, word 6
    // stays 0 and the 7 goes to word 7.
    EXPECT_EQ(n.appearance.words[2], 0x64000000u);
    EXPECT_EQ(n.appearance.words[5], 6u);
    EXPECT_EQ(n.appearance.words[6], 0u);
    EXPECT_EQ(n.appearance.words[7], 7u);
    EXPECT_EQ(n.modelFiles.Count(), 0u);  // message 86 empties the list
    // The record already exists, so the table need not grow and the reference n is read again
    // below.
    Send(Wire(87).U32(2).U16(2).U32(21).U32(22));
    EXPECT_EQ(n.modelFiles.Count(), 2u);
    EXPECT_EQ(n.modelFiles[1], 22u);
}

TEST_F(CharIdentity, DespawnTellsTheViewAndAnnouncesTheControlledAgent) {
    Local(1, 80);
    Send(Wire(191).U32(81));
    Send(Wire(191).U32(80));
    // Both agents are despawned in the view, but only 80, the controlled one, is announced, and
    // after its view was told.
    EXPECT_EQ(Calls(), (std::vector<Call>{{"despawn", {81}}, {"despawn", {80}}, {"notify", {0x10000007, 80}}}));
}

}  // namespace
