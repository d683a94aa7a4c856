// Guild client: records, the own guild, requests through the loopback game server,
// the listing, alliance, invitations, event log and roster, and mutated messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/loglines.h"
#include "client/catalog/catmutate.h"
#include "client/catalog/catwire.h"
#include "game/comm/commcli.h"
#include "game/comm/gamepeer.h"
#include "game/guild/gucli.h"
#include "game/guild/gulists.h"
#include "game/host/socialops.h"
#include "game/mission/mscli.h"

namespace {

using namespace gamepeer;
using Wire = CatWire;

// Writes the 16-byte guild key as k followed by fifteen zeros, so one small number tells two
// guilds apart. It appends to the wire it is given and hands the same one back, which lets callers
// go on chaining fields after the key.
Wire& Key(Wire& w, uint32_t k) {
    for (uint32_t b = 0; b < 16; ++b) w.U8(b == 0 ? k : 0);
    return w;
}
// Message 289: a guild record with key byte `key` and the faction's values.
Wire Record(uint32_t index, uint32_t key, uint32_t status, const std::u16string& name = u"Guild",
            uint32_t faction = 1, uint32_t points = 10, uint32_t flagByte = 0) {
    // Index, key, name, tag and status lead, and the order of the calls is the order on the wire.
    // The defaults suit tests that care just about key and status; faction and points matter to
    // the alliance totals, flagByte to the flagged index.
    Wire w(289);
    Key(w.U16(index), key).Str(name).Str(u"TAG").U8(status);
    for (uint32_t k = 0; k < 5; ++k) w.U8(k + 1);
    return w.U16(600).U8(7).U8(faction).U32(points).U8(flagByte);
}
Wire Own(uint32_t index, uint32_t key, uint32_t rank) {
    Wire w(281);
    return Key(w.U16(index), key).U8(rank);
}
// The value comes back as the second word of the added notice and the rank as the third:
// Alliance(3, 2, 2, 11) is reported as {3, 11, 2}.
Wire Alliance(uint32_t index, uint32_t key, uint32_t rank, uint32_t value = 0) {
    Wire w(279);
    return Key(w.U16(index), key).U8(rank).U32(value);
}
Wire Invite(uint32_t key, uint32_t kind) {
    Wire w(292);
    return Key(w, key).Str(u"Other Guild").Str(u"OG").Str(u"Inviter").U32(1).U32(2).U8(kind);
}
Wire Member(const std::u16string& name, uint32_t rank, const std::u16string& second = u"") {
    // The chained calls work on a temporary. Returning by value copies it before it goes away, so
    // the return type must not become a reference.
    return Wire(296).Str(name).Str(second).Str(u"").Str(u"note").U32(9).U32(30).U32(0x00100020).U32(1).U8(rank);
}

class GuildTest : public GamePeerTest {
protected:
    // RecordWords sets how many words the recorder keeps of a notice. Codes left out here, such as
    // the listing and announcement ones, are compared by code alone, so a test that wants their
    // words has to add them first.
    void SetUp() override {
        GamePeerTest::SetUp();
        for (uint32_t code : {GuNotifyRank, GuNotifyFullRecord, GuNotifyRecord, GuNotifyValue287, GuNotifyHallMap,
                              GuNotifyValue294, GuNotifyValue305, GuNotifyAllianceRemoved, GuNotifyInviteRemoved,
                              GuNotifyMemberRemoved, GuNotifyEvent, CommNotifyShowText})
            RecordWords(code) = 1;
        for (uint32_t code : {GuNotifyFaction, GuNotifyStatus, GuNotifyResult}) RecordWords(code) = 2;
        RecordWords(GuNotifyAllianceAdded) = 3;
        Connect();
        game_.Run([] { GuCliGetMyGuildId(); });  // makes the context, which installs the routes
    }
    // Delivers on the game thread and expects the connection to take the message. That holds for
    // dropped messages too: a refusal by the guild code must not end the connection. The ASSERT
    // leaves just the lambda, so the test itself runs on after a failure.
    void Srv(const Wire& w) {
        game_.Run([&] { ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u); });
    }
    // Runs f on the game thread and carries its result back. The result type needs a default value
    // and assignment. Tests return numbers, comparisons or copied strings from f, so they hold no
    // pointer into the guild's state outside that thread.
    template <class F>
    auto Call(F f) {
        decltype(f()) result{};
        game_.Run([&] { result = f(); });
        return result;
    }
    void Do(const std::function<void()>& f) { game_.Run(f); }
    // Swaps the recorded notices out, so the next call sees just what came after this one. Tests
    // call it once after their set-up messages to drop those notices.
    std::vector<Notice> Take() {
        std::vector<Notice> n;
        game_.Run([&] { n.swap(Notices()); });
        return n;
    }
    static std::vector<uint32_t> Codes(const std::vector<Notice>& notices) {
        std::vector<uint32_t> codes;
        for (const Notice& n : notices) codes.push_back(n.code);
        return codes;
    }
    // The record words of the last message the client sent.
    std::vector<uint32_t> Last(uint32_t words) {
        // Reads the newest message, so sent_ must already count the request under test. The caller
        // makes sure that the record holds at least 4 * words bytes.
        const std::vector<PeerMessage> all = Sent(sent_);
        std::vector<uint32_t> out(words);
        std::memcpy(out.data(), all.back().record.data(), 4 * words);
        return out;
    }
    // Running count of the messages the client should have sent in this test. Raise it once for
    // each request that goes out and leave it alone for a refused one, or later reads look for the
    // wrong number of messages.
    size_t sent_ = 0;
};

TEST_F(GuildTest, RequestsCheckTheOwnRankFirst) {
    Srv(Record(2, 1, 50));
    Srv(Own(2, 1, 4));
    Take();
    struct Case {
        std::function<void()> request;
        // The lowest rank that may send the request; 0 lets any rank through.
        uint32_t rankNeeded;  // 6: exactly 5
        uint32_t id;
    };
    // The closing 77 is the caller's own number. It returns as the second word of the sent record
    // or as the first word of the refusal. Request 185 is listed twice because its middle argument
    // changes the rank needed: 5 for 0, 4 for 1.
    const Case cases[] = {
        {[] { GuCliSend183(u"Name", 77); }, 5, 183},    {[] { GuCliSend184(u"Name", 77); }, 6, 184},
        {[] { GuCliSend185(u"Name", 0, 77); }, 5, 185}, {[] { GuCliSend185(u"Name", 1, 77); }, 4, 185},
        {[] { GuCliSend188(u"Name", 77); }, 4, 188},    {[] { GuCliSend189(3, 77); }, 5, 189},
        {[] { GuCliSend191(77); }, 0, 191},            {[] { GuCliSend194(u"Hello all", 77); }, 4, 194},
        {[] { GuCliSend195(u"Name", 2, 77); }, 4, 195},
    };
    // Message 286 changes just the own rank, so the guild set up above stays. Rank 3 lets only 191
    // through, rank 4 five of the nine cases and rank 5 all nine, which brings sent_ to 15 after
    // the loop.
    for (uint32_t rank : {3u, 4u, 5u}) {
        Srv(Wire(286).U8(rank));
        Take();
        for (const Case& c : cases) {
            Do(c.request);
            const bool allowed = c.rankNeeded == 6 ? rank == 5 : rank >= c.rankNeeded;
            if (allowed) {
                ++sent_;
                EXPECT_EQ(Last(2), (std::vector<uint32_t>{c.id, 77})) << c.id << " at rank " << rank;
                EXPECT_TRUE(Take().empty());
            } else {
                const std::vector<Notice> n = Take();
                ASSERT_EQ(n.size(), 1u) << c.id << " at rank " << rank;
                EXPECT_EQ(n[0].code, GuNotifyResult);
                EXPECT_EQ(n[0].words, (std::vector<uint32_t>{77, GuResultRankTooLow}));
            }
        }
    }
    // The name travels as its 20 units.
    Do([] { GuCliSend183(u"Abc", 5); });
    ++sent_;
    const std::vector<PeerMessage> all = Sent(sent_);
    char16_t name[20];
    // The id and the caller's number fill the first 8 bytes. Building the string below relies on a
    // zero unit within the 20, which a short name leaves.
    std::memcpy(name, all.back().record.data() + 8, sizeof name);
    EXPECT_EQ(std::u16string(name), u"Abc");
}

TEST_F(GuildTest, InvitationRequestsNameALiveInvitation) {
    // No invitation exists yet, so id 1 names nothing and the request ends in a local result.
    // Nothing is sent, hence no step of sent_.
    Do([] { GuCliSend186(1, 9); });
    EXPECT_EQ(Take()[0].words, (std::vector<uint32_t>{9, GuResultNoInvitation}));
    Srv(Invite(6, 1));
    Take();
    Do([] { GuCliSend187(1, 9); });
    ++sent_;
    const std::vector<PeerMessage> all = Sent(sent_);
    const PeerBytes& r = all.back().record;
    // The low byte of the message id; 187 fits in it.
    EXPECT_EQ(r[0], 187);
    EXPECT_EQ(r[8], 6);        // the invitation's key
    EXPECT_EQ(r[8 + 16], 1);   // its kind
}

TEST_F(GuildTest, HallMapNeedsStatusFortyAndLargestValueResetsOnZero) {
    Do([] { MsCliSetCharacterName(u"Hero"); });
    EXPECT_EQ(Call([] { return GameSocial().guildMyName() == nullptr; }), true);
    Srv(Record(2, 1, 30));
    Srv(Own(2, 1, 5));  // copies the character's name
    EXPECT_EQ(Call([] { return std::u16string(GameSocial().guildMyName()); }), u"Hero");
    // The map number arrives while the status is 30, so the getter still answers GuNoMap. Raising
    // the status to 40 below is enough to show the stored 500; the map is not sent again.
    Srv(Wire(303).U16(500));
    EXPECT_EQ(Call([] { return GuCliGetGuildHallMap(); }), GuNoMap);
    Srv(Wire(295).U16(2).U8(40));
    EXPECT_EQ(Call([] { return GuCliGetGuildHallMap(); }), 500u);
    // The largest value goes 5, 5, 0, 2. Without the reset on zero the answer would stay 5.
    for (uint32_t v : {5u, 3u, 0u, 2u}) Srv(Wire(308).U32(v));
    EXPECT_EQ(Call([] { return GuCliGetLargestValue(); }), 2u);
    Srv(Wire(282));
    EXPECT_EQ(Call([] { return GuCliGetGuildHallMap(); }), GuNoMap);
    EXPECT_EQ(Call([] { return GuCliGetMyGuildId(); }), 0u);
}

TEST_F(GuildTest, AnotherKeyForAnIndexResetsItsValues) {
    Wire full(290);
    Key(full.U16(3), 1).Str(u"Full").Str(u"F").U8(45).U8(2);
    for (uint32_t k = 0; k < 5; ++k) full.U8(1);
    // The values 287, 305 and 294 equal the numbers in their getters' names, so a mix-up between
    // fields shows at once.
    full.U16(9).U8(1).U8(2).U32(50).U32(287).U32(305).U32(294).U8(0);
    Srv(full);
    EXPECT_EQ(Call([] { return GuCliGetGuildValue294(3); }), 294u);
    Srv(Record(3, 1, 45));  // same key: kept
    EXPECT_EQ(Call([] { return GuCliGetGuildValue305(3); }), 305u);
    EXPECT_EQ(Call([] { return GuCliGetGuildExtraFlags(3); }), 2u);
    // Value 287 reads 0 here although the full record carried 287, while value 305 and the extra
    // flags still stand after the same-key record.
    EXPECT_EQ(Call([] { return GuCliGetGuildValue287(3); }), 0u);
    Srv(Record(3, 2, 45));  // another key
    EXPECT_EQ(Call([] { return GuCliGetGuildValue294(3) + GuCliGetGuildValue305(3); }), 0u);
    EXPECT_EQ(Call([] { return GuCliGetGuildExtraFlags(3); }), GuDefaultExtraFlags);
    EXPECT_EQ(Call([] { return GuCliGetGuildExtraFlags(99); }), GuDefaultExtraFlags);
    EXPECT_EQ(Call([] { return GuCliGetGuildTabard(3) != nullptr; }), true);
    Srv(Record(4, 3, 10, u"Poor", 1, 10, 2));  // below status 20: no cape; flagged
    EXPECT_EQ(Call([] { return GuCliGetGuildTabard(4) == nullptr; }), true);
    EXPECT_EQ(Call([] { return GuCliGetFlaggedIndex(); }), 4u);
    // One notice for each of the four messages: a change of key adds no notice of its own.
    EXPECT_EQ(Codes(Take()), (std::vector<uint32_t>{GuNotifyFullRecord, GuNotifyRecord, GuNotifyRecord,
                                                   GuNotifyRecord}));
}

TEST_F(GuildTest, ValuesForUndescribedGuildsAreLoggedAndDropped) {
    LogLines log(2);
    Srv(Wire(287).U16(8).U32(1));
    // Category 5 in a listing entry; the listing test below uses 0 and 1. This message gives the
    // second of the three log lines.
    Srv(Wire(283).U16(1).U8(0).U8(5).U32(0).Str(u"G").Str(u"T").U8(0).U8(0).U8(0).U8(0).U8(0).U16(0).U8(0));
    Srv(Alliance(7, 1, 2));
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find("Guild: 7 Rank: 2"), std::string::npos);
    EXPECT_EQ(Call([] { return GuCliNextAllianceEntry(nullptr) == nullptr; }), true);
    EXPECT_TRUE(Take().empty());
}

TEST_F(GuildTest, ListingBatchesStartAfreshAndSortWhenComplete) {
    auto entry = [](uint32_t map, uint32_t category) {
        return Wire(283).U16(map).U8(1).U8(category).U32(2).Str(u"Holder").Str(u"H").U8(1).U8(2).U8(3).U8(4).U8(5)
            .U16(6).U8(7);
    };
    // Map 10 gets category 1 and the other two category 0, which makes the count for category 0
    // two.
    for (uint32_t map : {30u, 10u, 20u}) Srv(entry(map, map == 10 ? 1 : 0));
    EXPECT_EQ(Call([] { return GuCliGetListingEntry(10) == nullptr; }), true);  // not yet complete
    Srv(Wire(284).U32(4).U8(9));
    EXPECT_EQ(Call([] { return GuCliGetListingEntry(10)->category; }), 1u);
    // The five single bytes fill cape[0] to cape[4], so cape[5] is the 16-bit 6 that follows them.
    EXPECT_EQ(Call([] { return GuCliGetListingEntry(30)->cape[5]; }), 6u);
    EXPECT_EQ(Call([] { return GuCliGetListingCount(0); }), 2u);
    EXPECT_EQ(Call([] { return GuCliGetListingClosingValue(); }), 9u);
    // The first entry after a closing message belongs to a new batch, so maps 30, 10 and 20 do not
    // mix with map 40.
    Srv(entry(40, 0));
    Srv(Wire(284).U32(4).U8(9));
    EXPECT_EQ(Call([] { return GuCliGetListingEntry(30) == nullptr && GuCliGetListingEntry(40) != nullptr; }), true);
    EXPECT_EQ(Codes(Take()), (std::vector<uint32_t>{GuNotifyListing, GuNotifyListing}));
}

TEST_F(GuildTest, AllianceLeadersGoToTheHead) {
    Srv(Record(2, 1, 50, u"Own", 1, 10));
    Srv(Record(3, 2, 50, u"Ally", 1, 20));
    Srv(Record(4, 3, 50, u"Lead", 1, 40));
    Srv(Record(5, 4, 50, u"Small", 1, 80));
    Srv(Own(2, 1, 5));
    Take();
    // With no ally described yet, the own guild leads its own alliance.
    EXPECT_EQ(Call([] { return GuCliGetAllianceLeader(); }), 2u);
    EXPECT_EQ(Call([] { return GuCliIsAllianceLeader(); }), 1u);
    Srv(Alliance(3, 2, 2, 11));
    Srv(Alliance(5, 4, 1));  // rank 1: not counted in the faction total
    Srv(Alliance(4, 3, 3));
    EXPECT_EQ(Call([] { return GuCliGetAllianceLeader(); }), 4u);
    const std::vector<Notice> n = Take();
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[0].words, (std::vector<uint32_t>{3, 11, 2}));
    EXPECT_EQ(n[2].code, GuNotifyAllianceRemoved);  // the own entry no longer leads
    EXPECT_EQ(n[2].words, (std::vector<uint32_t>{2}));
    EXPECT_EQ(n[3].words, (std::vector<uint32_t>{4, 0, 3}));
    EXPECT_EQ(Call([] { return GuCliNextAllianceEntry(nullptr)->guild; }), 4u);
    uint32_t faction = 0, points = 0;
    Do([&] { GuCliGetAllianceFaction(&faction, &points); });
    // Guild 3 has rank 2 and adds 20, guild 4 has rank 3 and adds 40. Guild 5 would add 80 but has
    // rank 1, and the own guild's 10 left with its entry when guild 4 took the lead.
    EXPECT_EQ(points, 20u + 40u);
    EXPECT_EQ(Call([] { return GuCliIsGuildInAlliance(4); }), 1u);
    Do([] { GuCliSend192(1); });  // the own guild does not lead: sent
    ++sent_;
    EXPECT_EQ(Last(2), (std::vector<uint32_t>{192, 1}));

    Wire remove(280);
    // Message 280 names the guild by key, not by index: key 3 is guild 4.
    Srv(Key(remove, 3));  // the leader leaves: the own entry leads again
    const std::vector<Notice> m = Take();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].words, (std::vector<uint32_t>{4}));
    EXPECT_EQ(m[1].words, (std::vector<uint32_t>{2, 0, 3}));
    EXPECT_EQ(Call([] { return GuCliIsGuildInAlliance(4); }), 0u);
    Wire own(280);
    Srv(Key(own, 1));  // the own guild's key: the whole list goes
    EXPECT_EQ(Codes(Take()), (std::vector<uint32_t>{GuNotifyAllianceCleared, GuNotifyAllianceAdded}));
    EXPECT_EQ(Call([] { return GuCliNextAllianceEntry(nullptr)->guild; }), 2u);
}

TEST_F(GuildTest, InvitationsReuseIdsAndLeaveByKind) {
    Srv(Invite(1, 0));
    Srv(Invite(2, 2));
    Srv(Invite(3, 0));
    Srv(Invite(4, 3));  // no such kind: dropped
    EXPECT_EQ(Call([] { return GuCliGetInviteCount(0); }), 2u);
    Wire gone(293);
    // Frees id 1. Ids 2 and 3 stay with keys 2 and 3, so the next invitation fills the gap instead
    // of taking id 4.
    Srv(Key(gone, 1).U8(0));
    Srv(Invite(5, 1));
    EXPECT_EQ(Call([] { return GuCliGetInvite(1)->key[0]; }), 5);  // the freed id again
    Take();
    Srv(Record(2, 9, 50));
    Srv(Own(2, 9, 5));  // kind 2 goes silently
    EXPECT_EQ(Call([] { return GuCliGetInviteCount(2); }), 0u);
    EXPECT_EQ(Codes(Take()), (std::vector<uint32_t>{GuNotifyRecord, GuNotifyOwnGuild}));
    Srv(Record(3, 8, 50));
    Srv(Alliance(3, 8, 2));  // rank 2 clears kind 0 with notices
    const std::vector<Notice> n = Take();
    ASSERT_GE(n.size(), 2u);
    // n[0] is the notice of the guild record. Id 3 is the one invitation of kind 0 left, as id 1
    // now holds key 5 of kind 1, which survives and makes the last sum 1.
    EXPECT_EQ(n[1].code, GuNotifyInviteRemoved);
    EXPECT_EQ(n[1].words, (std::vector<uint32_t>{3}));
    EXPECT_EQ(Call([] { return GuCliGetInviteCount(0) + GuCliGetInviteCount(1); }), 1u);
}

TEST_F(GuildTest, RosterReplacesUpdatesAndCountsRanks) {
    Srv(Member(u"Ann", 3));
    Srv(Member(u"Bob", 4, u"Bobby"));
    Take();
    Srv(Member(u"Ann", 5));  // replaced
    const std::vector<Notice> n = Take();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].code, GuNotifyMemberRemoved);
    EXPECT_EQ(n[0].words, (std::vector<uint32_t>{1}));
    EXPECT_EQ(n[1].code, GuNotifyMemberAdded);
    EXPECT_EQ(Call([] { return GuCliGetMember(2)->displayName[1]; }), u'o');
    EXPECT_EQ(Call([] { return GuCliGetMemberCount(); }), 2u);
    // Messages 302, 301 and 298 gather a rank, the offline values and a new name without a notice.
    // Message 299 then applies them together to the member it names, which gives the single update
    // notice checked below.
    Srv(Wire(302).U8(1));
    Srv(Wire(301).U32(12).U32(0));
    Srv(Wire(298).Str(u"Robert"));
    Srv(Wire(299).Str(u"Bob"));
    // Packs two counts into one number: 10 means nobody at rank 4 and one member at rank 1, so Bob
    // moved from one count to the other.
    EXPECT_EQ(Call([] { return GuCliGetRankCount(4) + GuCliGetRankCount(1) * 10; }), 10u);
    EXPECT_EQ(Call([] { return GuCliGetMemberCount(); }), 1u);
    EXPECT_EQ(Call([] { return GuCliGetMember(2)->offlineMinutes; }), 12u);
    EXPECT_EQ(Codes(Take()), (std::vector<uint32_t>{GuNotifyMemberUpdated}));
    Srv(Wire(299).Str(u"Bob"));  // no pending update: nothing
    Srv(Wire(302).U8(6));        // no such rank: dropped
    // The removal still finds him by Bob, the first name of his record, after the update carried
    // Robert.
    Srv(Wire(297).Str(u"Bob"));
    EXPECT_EQ(Call([] { return GuCliGetMemberTotal(); }), 1u);
    // The chat reads the roster through the social table.
    EXPECT_EQ(Call([] { return GameSocial().rosterCount(); }), 1u);
    EXPECT_EQ(Call([] {
                  // Starts at a value the roster would not give, so the 1 at the end of the
                  // expected text proves that the call wrote it.
                  uint32_t online = 9;
                  std::u16string entry = GameSocial().rosterEntry(0, &online);
                  return entry + char16_t(u'0' + online);
              }),
              u"Ann1");
    Srv(Wire(288).U32(4).Str(u"Ann joined"));
    EXPECT_EQ(Call([] { return GuCliGetEvent(0)->value; }), 4u);
    Srv(Wire(306));
    EXPECT_EQ(Call([] { return GuCliGetMemberTotal() + GuCliGetEventCount(); }), 0u);
}

TEST_F(GuildTest, AnnouncementShowsOnTheGuildChannel) {
    Srv(Wire(304).Str(u"Meet at dusk").Str(u"Ann"));
    const std::vector<Notice> n = Take();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].code, CommNotifyShowText);
    EXPECT_EQ(n[0].words, (std::vector<uint32_t>{10}));
    EXPECT_EQ(n[1].code, GuNotifyAnnouncement);
    EXPECT_EQ(Call([] { return std::u16string(GuCliGetAnnouncementAuthor()); }), u"Ann");
    // An empty text still replaces the announcement and gives its notice, but puts no line into
    // the chat.
    Srv(Wire(304).Str(u"").Str(u""));
    EXPECT_EQ(Codes(Take()), (std::vector<uint32_t>{GuNotifyAnnouncement}));
}

TEST_F(GuildTest, MutatedMessagesNeverReachAFatalCheck) {
    const CatModule* guild = CatMutator::Module("guild");
    ASSERT_NE(guild, nullptr);
    CatMutator mutator(0x1640);
    for (uint32_t round = 0; round < 120; ++round) {
        const std::vector<uint8_t> stream = mutator.Stream(*guild, 40, round % 2 ? 4 : 0);
        game_.Run([&] {
            // A new feed for each round keeps one stream's leftovers out of the next, while the
            // guild state carries over and piles up.
            CatFeed feed;
            EXPECT_TRUE(feed.DeliverSplit(stream.data(), stream.size(), mutator.Seed()).sound);
            uint32_t faction = 0, points = 0;
            GuCliGetAllianceFaction(&faction, &points);
            // The empty walks here and below follow the lists to their ends, so a broken link left
            // by a mutated message would show as a crash or a hang.
            for (const GuCliAlliance* e = GuCliNextAllianceEntry(nullptr); e; e = GuCliNextAllianceEntry(e)) {
            }
            uint32_t it = 0;
            while (GuCliNextMember(&it)) {
            }
            GuCliGetGuildHallMap();
            // Leaving and resetting fall on different rounds, so both meet varied states; round 76
            // does both, leaving first. The last leave is in round 118, so one more stream runs
            // before the final check.
            if (round % 7 == 6) GuCliLeaveGame();
            if (round % 11 == 10) GuCliReset();
        });
    }
    uint32_t total = 0;
    Do([&] {
        // The counts per rank are kept beside the roster and must add up to its total after all
        // additions, replacements, updates and removals.
        uint32_t counted = 0;
        for (uint32_t r = 0; r < GuRankCount; ++r) counted += GuCliGetRankCount(r);
        total = counted == GuCliGetMemberTotal();
    });
    EXPECT_EQ(total, 1u);
}

}  // namespace
