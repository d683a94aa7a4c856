// The mission context: instance state from messages 408, 418 and 430, privileges,
// chapter masks, the mission parties, the peer clients' resets and the server data
// the context refuses.
#include "client/login/gclogin.h"
#include "client/notify/uinotify.h"
#include "game/host/mapops.h"
#include "mstest.h"
#include "support/loglines.h"
#include "text/msnteam/msnteam.h"
#include "text/text/text.h"

using namespace mstest;

namespace {

// Feeds the mission context server messages and events, then checks its getters, posted notices
// and log lines. Instance announces a map and type, 418 does so with a name and spawn point, and
// 427 announces a party that 426 or 428 may then fill in. State builds up within a test, so the
// order of messages matters: details sent for a party not yet announced are dropped. Getters are
// called inside OnGame. Log capture starts after the valid messages, so the counts cover just the
// refused ones.
class MsContextTest : public MsTest {};

TEST_F(MsContextTest, BeforeAnyInstanceTheContextSaysNone) {
    OnGame([] {
        EXPECT_EQ(MsCliGetInstanceType(), uint32_t(InstanceNone));
        EXPECT_EQ(MsCliGetMapId(), MsCliMapNone);
        EXPECT_EQ(MsCliGetOwnMapId(), MsCliMapNone);
        // Zero is a real value for districts and languages, so absence has its own: -1 here, and
        // language 18, which lies past the table's last index, 17.
        EXPECT_EQ(MsCliGetCurrentDistrict(), -1);
        EXPECT_EQ(MsCliGetCurrentLanguage(), 18u);
        EXPECT_EQ(MsCliIsInGame(), 0u);
        EXPECT_EQ(MsCliIsGameActive(), 0u);
    });
}

TEST_F(MsContextTest, AnOnlookerInstanceLeavesTheOwnMapAndTypeAsTheyWere) {
    Instance(10, 0);
    OnGame([] {
        EXPECT_EQ(MsCliGetMapId(), 10u);
        EXPECT_EQ(MsCliGetOwnMapId(), 10u);
        EXPECT_EQ(MsCliGetOwnInstanceType(), 0u);
        // District, language and player number are not passed by this test; they are the values
        // the Instance helper fills in.
        EXPECT_EQ(MsCliGetCurrentDistrict(), 3);
        EXPECT_EQ(MsCliGetCurrentLanguage(), 2u);
        EXPECT_EQ(MsCliGetPlayerNumber(), 5u);
        EXPECT_EQ(MsCliIsInstanceFlagSet(), 0u);
    });
    // The third argument marks an onlooker: the current map and type move to 20 and 1, while the
    // own pair stays at 10 and 0.
    Instance(20, 1, 1);
    OnGame([] {
        EXPECT_EQ(MsCliGetMapId(), 20u);
        EXPECT_EQ(MsCliGetInstanceType(), 1u);
        EXPECT_EQ(MsCliGetOwnMapId(), 10u) << "an onlooker keeps the own map";
        EXPECT_EQ(MsCliGetOwnInstanceType(), 0u);
        EXPECT_EQ(MsCliIsInstanceFlagSet(), 1u);
    });
    // Without the onlooker mark the own map and type follow again.
    Instance(30, 1);
    OnGame([] {
        EXPECT_EQ(MsCliGetOwnMapId(), 30u);
        EXPECT_EQ(MsCliGetOwnInstanceType(), 1u);
    });
    // A reset forgets the instance but keeps the own map.
    OnGame([] {
        MsCliContextReset();
        EXPECT_EQ(MsCliGetMapId(), MsCliMapNone);
        EXPECT_EQ(MsCliGetInstanceType(), uint32_t(InstanceNone));
        EXPECT_EQ(MsCliGetOwnMapId(), 30u);
        EXPECT_EQ(MsCliIsInstanceFlagSet(), 0u);
    });
}

TEST_F(MsContextTest, MapIdsOutsideTheTableAndBadInstanceTypesAreRefusedWithALine) {
    // A valid instance first, so that a refused one can be seen to leave map 10 in place.
    Instance(10, 0);
    LogLines log(2);
    struct Case {
        uint32_t map, type;
    };
    // The first two cases fail on the map id; the last has an acceptable map but fails on type 3.
    for (const Case& c : {Case{877, 0}, Case{0xFFFF, 1}, Case{12, 3}}) {
        Instance(c.map, c.type);
        OnGame([] { EXPECT_EQ(MsCliGetMapId(), 10u); });
    }
    EXPECT_EQ(log.Count("MsCliOnInstanceInfo"), 3);
    // The entry message carries its map id as the second field and checks it separately, logging
    // under its own handler's name.
    Send(418, {1u, 900u, 1u, 2u, 0u, 0u, 77u, W(1.0f), W(2.0f), 0u, 0u, 0u, std::u16string(u"Hero")});
    EXPECT_EQ(log.Count("MsCliOnInstanceEntry: map id 900"), 1);
    OnGame([] { EXPECT_EQ(MsCliGetMapId(), 10u); });
}

TEST_F(MsContextTest, InstanceEntryCopiesTheNameAndLoadsTheMap) {
    // Counts the notices, because the checks inside the hook would pass unnoticed if it never ran.
    uint32_t loads = 0;
    OnNote() = [&](uint32_t code, const void* payload) {
        if (code != UiNotifyMapLoad) return;
        ++loads;
        const auto* n = static_cast<const MsMapLoadNotice*>(payload);
        EXPECT_EQ(n->map, 44u);
        EXPECT_EQ(n->instanceType, 1u);
        EXPECT_EQ(n->x, 1.5f);
        EXPECT_EQ(n->y, -2.0f);
        EXPECT_EQ(n->spawnValue, 9u);
        // The message sends heading 128. Dividing by that power of two changes just the exponent,
        // so the exact bits of the single-precision step come back and can be compared.
        const float step = n->heading / 128.0f;
        uint32_t bits;
        // Copying the bytes reads the float's bits without breaking the aliasing rules.
        std::memcpy(&bits, &step, 4);
        EXPECT_EQ(bits, 0x3C49D9B5u) << "heading = byte x the single-precision step";
        EXPECT_EQ(n->spawn->x, 1.5f);
        EXPECT_EQ(n->spawn->plane, 3u);
        EXPECT_EQ(n->spawn->word, 0u);
        // The file name ends by its third character at the latest.
        EXPECT_EQ(n->fileName[2], 0);
    };
    // After the first field come map 44, type 1 and district 6. Later, x and y are followed by
    // plane 3, heading 128 and spawn value 9, with the name last.
    Send(418, {2u, 44u, 1u, 6u, 3u, 0u, 0x1234u, W(1.5f), W(-2.0f), 3u, 128u, 9u, std::u16string(u"Hero Name")});
    EXPECT_EQ(loads, 1u);
    OnGame([] {
        EXPECT_EQ(std::u16string(MsCliGetCharacterName()), u"Hero Name");
        EXPECT_EQ(MsCliGetMapId(), 44u);
        // An entry that is not an onlooker's sets the own map along with the current one.
        EXPECT_EQ(MsCliGetOwnMapId(), 44u);
        EXPECT_EQ(MsCliGetCurrentDistrict(), 6);
    });
    EXPECT_TRUE(SentIds().empty()) << "a new instance's map load sends nothing";
}

TEST_F(MsContextTest, DistrictChangesWithoutTouchingTheMap) {
    Instance(10, 0);
    // Removes the notices of entering the instance, so the one counted below belongs to the
    // district change.
    Notes().clear();
    Send(430, {8u});
    OnGame([] {
        EXPECT_EQ(MsCliGetCurrentDistrict(), 8);
        EXPECT_EQ(MsCliGetMapId(), 10u);
    });
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].code, UiNotifyDistrict);
    // The pointer-sized payload holds the number 8, so a receiver must not follow it as an
    // address.
    EXPECT_EQ(Notes()[0].payload, 8u) << "the district itself, not a record";
}

TEST_F(MsContextTest, PrivilegesSetTheInstanceBitsAndStaleMapPathsAreLogged) {
    // 0x6 has both bits set and 0x1 has neither. The second message therefore clears them, which
    // shows that the new mask replaces the old one instead of being merged into it.
    Send(369, {0x6u});
    OnGame([] {
        EXPECT_EQ(MsCliGetInstanceBit2(), 1u);
        EXPECT_EQ(MsCliGetInstanceBit3(), 1u);
    });
    Send(369, {0x1u});
    OnGame([] {
        EXPECT_EQ(MsCliGetInstanceBit2(), 0u);
        EXPECT_EQ(MsCliGetInstanceBit3(), 0u);
    });
    // Clearing the bits is announced just as setting them is.
    EXPECT_EQ(NoteCodes(), (std::vector<uint32_t>{UiNotifyInstanceEntered, UiNotifyInstanceEntered}));
    // Static because the client is handed a pointer to this table. The hook captures nothing, so
    // it converts to a plain function pointer.
    static GameMapOps stale{};
    stale.pathDataOutOfDate = [] { return true; };
    GameSetMapOps(&stale);
    LogLines log(2);
    Send(369, {0u});
    // Taken out again so that later tests don't run with a hook that reports stale path data.
    GameSetMapOps(nullptr);
    EXPECT_EQ(log.Count("Client pathing data out of sync with server.  You may observe your character 'warping' "
                        "during movement."),
              1);
}

TEST_F(MsContextTest, ChapterMasksComeFromTheServerUntilResetThenFromTheAccount) {
    // The combined mask joins the first and third words: 0x3 | 0x9 = 0xB. The second word is
    // answered on its own and is not part of it.
    Send(383, {0x3u, 0x5u, 0x9u, 0x11u});
    OnGame([] {
        EXPECT_EQ(MsCliGetChapterMask1(), 0x3u);
        EXPECT_EQ(MsCliGetChapterMask2(), 0x5u);
        EXPECT_EQ(MsCliGetChapterMask(), 0x3u | 0x9u);
        // After a reset the masks come from the account's content masks again.
        MsCliResetChapterMasks();
        // The expectation is computed from the same account content the client uses, so it holds
        // whatever that content is.
        const MsnContentMasks want = MsnTeamMasks(GcGetAccountContent(1), GcGetAccountContent2(1));
        EXPECT_EQ(MsCliGetChapterMask1(), want.a);
        EXPECT_EQ(MsCliGetChapterMask2(), want.b);
        EXPECT_EQ(MsCliGetChapterMask(), want.a | want.c);
    });
    // One code for both steps: the server's message posts a notice and the local reset does not.
    EXPECT_EQ(NoteCodes(), std::vector<uint32_t>{UiNotifyChapterMasks});
}

TEST_F(MsContextTest, PartiesAnswerBySideAndByIdWithNeutralValuesForAbsentOnes) {
    Instance(10, 1);
    // Fields are id, side, flags, colour, style and name. Flag bit 0 lets a party take a leader
    // from 426 and bit 1 a guild from 428; party 9 has neither.
    Send(427, {4u, 0xAAu, 0x1u, 6u, 2u, std::u16string(u"Red")});
    Send(427, {7u, 0xBBu, 0x6u, 9u, 3u, std::u16string(u"Blue")});
    Send(427, {9u, 0xAAu, 0x0u, 1u, 7u, std::u16string(u"Plain")});
    Send(426, {4u, 11u, 12u, std::u16string(u"Leader")});
    // Seven cape words follow the id, then the two party values, the guild name and its tag.
    Send(428, {7u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 21u, 22u, std::u16string(u"Guild"), std::u16string(u"LONG")});
    OnGame([] {
        EXPECT_EQ(MsCliGetPartyCount(), 3u);
        // The sum 4 + 9 = 13 accepts either order of the two parties. Position 2 is past the last
        // and answers 0.
        EXPECT_EQ(MsCliFindPartyBySide(0xAA, 0) + MsCliFindPartyBySide(0xAA, 1), 13u) << "both parties of the side";
        EXPECT_EQ(MsCliFindPartyBySide(0xAA, 2), 0u);
        EXPECT_TRUE(MsCliIsSideInMission(0xBB));
        EXPECT_FALSE(MsCliIsSideInMission(0xCC));
        // Messages 426 and 428 fill the same pair of values, so a party that received neither
        // reads as 0.
        EXPECT_EQ(MsCliGetPartyValue1(4), 11u);
        EXPECT_EQ(MsCliGetPartyValue2(7), 22u);
        EXPECT_EQ(MsCliGetPartyValue1(9), 0u);
        EXPECT_EQ(MsCliGetPartyColor(7), 9u);
        EXPECT_EQ(MsCliGetPartyStyle(9), 7u);
        // An absent party answers style 7, the same as party 9 really has, so the style alone
        // can't show whether a party exists.
        EXPECT_EQ(MsCliGetPartyStyle(5), 7u) << "absent";
        EXPECT_EQ(MsCliGetPartyColor(5), 0u);
        ASSERT_NE(MsCliGetPartyCape(7), nullptr);
        EXPECT_EQ(MsCliGetPartyCape(7)[6], 7u);
        EXPECT_EQ(MsCliGetPartyCape(4), nullptr);
        // The name depends on what is known: text 3 for an absent party, 8 with the leader, 2654
        // with guild and tag, and 2656 with the party's own name when nothing more arrived.
        EXPECT_EQ(std::u16string(MsCliGetPartyDisplayName(5)), std::u16string(TextEncodeString(3)));
        EXPECT_EQ(std::u16string(MsCliGetPartyDisplayName(4)),
                  std::u16string(TextEncodeStringArgs(8, TextParamStr1, u"Leader")));
        EXPECT_EQ(std::u16string(MsCliGetPartyDisplayName(7)),
                  std::u16string(TextEncodeStringArgs(2654, TextParamStr1, u"Guild", TextParamStr2, u"LONG")));
        EXPECT_EQ(std::u16string(MsCliGetPartyDisplayName(9)),
                  std::u16string(TextEncodeStringArgs(2656, TextParamStr1, u"Plain")));
        TArray<uint32_t> sides;
        MsCliListSides(&sides);
        // One entry for each party, not for each distinct side: 0xAA appears twice.
        EXPECT_EQ(sides.Count(), 3u);
        // The same parties as entries by side key: colour and emblem of one entry.
        const MsnTeamMember* blue = MsCliFindAgent(0xBB, 0);
        ASSERT_NE(blue, nullptr);
        EXPECT_EQ(MsCliGetAgentTeamColor(blue), 9u);
        ASSERT_NE(MsCliGetAgentComposite(blue), nullptr);
        EXPECT_EQ(MsCliGetAgentComposite(blue)[0], 1u);
        EXPECT_EQ(MsCliGetAgentComposite(blue)[6], 7u);
        EXPECT_EQ(MsCliFindAgent(0xBB, 1), nullptr);
        EXPECT_EQ(MsCliFindAgent(0xCC, 0), nullptr);
        EXPECT_NE(MsCliFindAgent(0xAA, 1), nullptr);
        EXPECT_EQ(MsCliGetAgentComposite(MsCliFindAgent(0xAA, 0)), nullptr);  // no emblem announced
        // A null entry is accepted and gets neutral answers, so a failed MsCliFindAgent can be
        // passed straight on.
        EXPECT_EQ(MsCliGetAgentTeamColor(nullptr), 0u);
        EXPECT_EQ(MsCliGetAgentComposite(nullptr), nullptr);
    });
}

TEST_F(MsContextTest, PartyDataTheServerDoesNotAnnounceIsDroppedWithALine) {
    Instance(10, 1);
    Send(427, {4u, 0xAAu, 0x0u, 6u, 2u, std::u16string(u"Red")});
    LogLines log(2);
    Send(426, {4u, 11u, 12u, std::u16string(u"Leader")});  // flag 0 not set
    // Party 5 was never announced, so there is nothing to attach the guild to.
    Send(428, {5u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 21u, 22u, std::u16string(u"G"), std::u16string(u"T")});
    // Id 4 is already taken. The first party stays and side 0xBB must not appear.
    Send(427, {4u, 0xBBu, 0x0u, 6u, 2u, std::u16string(u"Again")});
    EXPECT_EQ(log.Count("MsCliOnParty"), 3);
    OnGame([] {
        EXPECT_EQ(MsCliGetPartyValue1(4), 0u);
        EXPECT_EQ(MsCliGetPartyCount(), 1u);
        EXPECT_FALSE(MsCliIsSideInMission(0xBB));
    });
}

TEST_F(MsContextTest, ALongGuildTagIsCutToFourCharacters) {
    Instance(10, 1);
    // Flag 0x2 is what allows the guild message that follows.
    Send(427, {7u, 0xBBu, 0x2u, 9u, 3u, std::u16string(u"Blue")});
    Send(428, {7u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, std::u16string(u"Guild"), std::u16string(u"ABCDE")});
    OnGame([] {
        EXPECT_EQ(std::u16string(MsCliGetPartyDisplayName(7)),
                  std::u16string(TextEncodeStringArgs(2654, TextParamStr1, u"Guild", TextParamStr2, u"ABCD")));
    });
}

// The peer clients as the leave path calls them.
std::vector<int>& Resets() {
    // One list shared by the reset functions and the test, since plain function pointers can't
    // carry a capture.
    static std::vector<int> calls;
    return calls;
}
// A reset takes no argument, so the peer's number is built into the function: each table entry
// gets its own instance.
template <int N>
void ResetOf() {
    Resets().push_back(N);
}

TEST_F(MsContextTest, LeavingTheGameResetsEveryPeerInOrderOnlyWhileInGame) {
    static MsCliPeerOps ops[MsCliPeerCount] = {};
    void (*const resets[])() = {&ResetOf<0>, &ResetOf<1>, &ResetOf<2>, &ResetOf<3>,
                                &ResetOf<4>, &ResetOf<5>, &ResetOf<6>, &ResetOf<7>};
    // The array above supplies eight functions, so MsCliPeerCount must not grow without adding to
    // it.
    for (uint32_t p = 0; p < MsCliPeerCount; ++p) ops[p].reset = resets[p];
    Resets().clear();
    OnGame([] {
        // The tables are registered before attaching, so that even this first leave would reach
        // them if it were not held back by the in-game check.
        for (uint32_t p = 0; p < MsCliPeerCount; ++p) MsCliSetPeerOps(MsCliPeer(p), &ops[p]);
        MsCliAttach();
        MsCliLeaveGame();
    });
    EXPECT_TRUE(Resets().empty()) << "not in game";
    const uint32_t accepted[12] = {};  // event 30, result 0
    Post(GcEvtGameConnect, accepted, sizeof accepted);
    Instance(10, 0);
    OnGame([] {
        // The connect event and the instance must both have been taken in by now; otherwise the
        // leave below would do nothing and the order check would fail for the wrong reason.
        ASSERT_EQ(MsCliIsInGame(), 1u);
        MsCliLeaveGame();
        EXPECT_EQ(MsCliIsInGame(), 0u);
        EXPECT_EQ(MsCliGetMapId(), MsCliMapNone);
        // The first leave ended the game, so this one must not add a second round of resets.
        MsCliLeaveGame();
        MsCliDetach();
    });
    EXPECT_EQ(Resets(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7})) << "once, in the peers' order";
}

TEST_F(MsContextTest, TheInstanceTagAsksTheItemClientToWatchItsFiles) {
    // Static storage lets the hook reach the counter without a capture, and keeps the table alive
    // while the client points to it.
    static uint32_t watched = 0;
    static MsCliPeerOps item{};
    item.setFileWatch = [] { ++watched; };
    // A static keeps its value if the test is repeated in one process, so the count starts over
    // here.
    watched = 0;
    OnGame([] { MsCliSetPeerOps(MsCliPeerItem, &item); });
    Send(425, {0x77u});
    EXPECT_EQ(watched, 1u);
    OnGame([] { EXPECT_EQ(MsCliGetInstanceTag(), 0x77u); });
}

// Runs without the fixture, as packing and unpacking work on the caller's buffers alone.
TEST(MsCharacterSummary, PackedSummariesReadBack) {
    uint32_t words[28] = {};
    words[0] = 0x12345678;  // appearance
    // Word 6 counts the entries and word 7 begins the first. The count must match what is filled
    // in.
    words[6] = 1;           // one entry
    words[7] = 9;
    TArray<uint8_t> bytes;
    MsCliPackCharacterSummary(words, &bytes);
    uint32_t back[28] = {};
    // Starts as true so that the false checked below has to come from the unpacking.
    bool converted = true;
    ASSERT_EQ(MsCliUnpackCharacterSummary(bytes.Count(), &bytes[0], back, &converted), 1);
    EXPECT_FALSE(converted);
    EXPECT_EQ(back[0], 0x12345678u);
    EXPECT_EQ(back[7], 9u);
    EXPECT_EQ(MsCliUnpackCharacterSummary(3, &bytes[0], back, &converted), 0) << "a short record is refused";
}

TEST_F(MsContextTest, SettersCutTextsToTheirFields) {
    OnGame([] {
        // 28 characters go in and 19 remain; the address below shrinks from 80 to 63. Overlong
        // input is shortened, not refused.
        MsCliSetCharacterName(u"A name that is much too long");
        EXPECT_EQ(std::u16string(MsCliGetCharacterName()).size(), 19u);
        const std::u16string email(80, u'e');
        MsCliSetAccountEmail(email.c_str());
        EXPECT_EQ(std::u16string(MsCliGetAccountEmail()).size(), 63u);
        const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        MsCliSetCharacterKey(key);
        EXPECT_EQ(std::memcmp(MsCliGetCharacterKey(), key, 16), 0);
        MsCliContextReset();
        EXPECT_EQ(MsCliGetCharacterName()[0], 0);
        EXPECT_EQ(std::memcmp(MsCliGetCharacterKey(), key, 16), 0) << "the key survives a reset";
    });
    // The server's rename arrives after the reset emptied the name and is read through the same
    // getter.
    Send(384, {std::u16string(u"Renamed")});
    OnGame([] { EXPECT_EQ(std::u16string(MsCliGetCharacterName()), u"Renamed"); });
}

}  // namespace
