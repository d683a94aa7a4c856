// The friend table: event 38 as the authentication server's answers drive it, events
// 40 and 44, the entries kept only here, index reuse, a mutation loop over the
// events, and a friend command's round trip through the loopback server.
#include <gtest/gtest.h>

#include <random>

#include "client/auth/authtest.h"
#include "game/chat/chattest.h"
#include "game/friend/friend.h"
#include "support/fatal.h"

namespace {

using namespace chattest;

// The character name comes before the name the table is keyed by; Names44 has the two the other
// way round, so arguments cannot be swapped between the builders.
Event Result38(uint32_t result, uint32_t kind, const std::u16string& character, const std::u16string& name) {
    Event e{GcEvtFriend, {}};
    e.U32(result).U32(kind).Text(character, 20).Text(name, 20);
    return e;
}
Event Names44(const std::u16string& name, const std::u16string& character, uint32_t status) {
    Event e{GcEvtNames, {}};
    e.Text(name, 20).Text(character, 20).U32(status);
    return e;
}
Event Map40(const std::u16string& name, uint32_t map) {
    Event e{GcEvtNotice40, {}};
    e.Text(name, 20).U32(map).U32(0).U32(0).U32(0);
    return e;
}

// The table outlives a single test, so it is reset on both sides of each one. Apply hands an event
// straight to the friend module, without a connection or a server in between.
class FriendTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        FriendReset();
    }
    void TearDown() override {
        FriendReset();
        ChatTest::TearDown();
    }
    static void Apply(const Event& e) { FriendOnConnEvent(e.View()); }
    // Notices pile up in Seen() until a test clears it, so the codes returned cover everything
    // since the last clear, in the order shown.
    static std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (const Shown& s : Seen()) codes.push_back(s.code);
        return codes;
    }
};

TEST_F(FriendTest, EventThirtyEightAddsChangesAndRemovesEntries) {
    struct Step {
        const char* what;
        Event event;
        std::vector<uint32_t> notices;
        uint32_t kindAfter;  // of "bob", 0 when absent
        uint32_t counts[3];  // kinds 0..2
    };
    // The rows run against one table, each starting from what the row before left, so their order
    // matters. Kind 9 for a known name keeps kind 2 but still gives a change notice, while kind 5
    // for an unknown name adds nothing and stays silent.
    const Step steps[] = {
        {"unknown name, kind 0", Result38(0, 0, u"Bob Char", u"bob"), {}, 0, {0, 0, 0}},
        {"new friend", Result38(0, 1, u"Bob Char", u"bob"), {FriendNotifyAdded}, 1, {0, 1, 0}},
        {"now ignored", Result38(0, 2, u"", u"bob"), {FriendNotifyChanged}, 2, {0, 0, 1}},
        {"unknown kind", Result38(0, 9, u"Bob Again", u"bob"), {FriendNotifyChanged}, 2, {0, 0, 1}},
        {"removed", Result38(0, 0, u"", u"bob"), {FriendNotifyRemoved}, 0, {0, 0, 0}},
        {"unknown name, unknown kind", Result38(0, 5, u"X", u"bob"), {}, 0, {0, 0, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Seen().clear();
        Apply(s.event);
        EXPECT_EQ(Codes(), s.notices);
        const FriendEntry* bob = FriendFind(u"bob");
        EXPECT_EQ(bob ? bob->kind : 0u, s.kindAfter);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(FriendCount(k), s.counts[k]) << k;
    }
}

TEST_F(FriendTest, AChangeNoticeHoldsTheOldKindAndStatus) {
    Apply(Result38(0, 1, u"Cat Char", u"cat"));
    uint32_t oldKind = 0, oldStatus = 0, newKind = 0;
    // This recorder reuses the fields of Shown: channel takes the notice's old kind, id its old
    // status, and payload the entry itself. It captures nothing, so it can stand where a plain
    // function pointer is expected.
    recorder_.notify = [](uint32_t code, const void* payload) {
        if (code != FriendNotifyChanged) return;
        const auto* n = static_cast<const FriendChangeNotice*>(payload);
        Seen().push_back(Shown{code, n->kind, n->status, {}, n->entry});
    };
    GameSetFrameOps(&recorder_);
    Seen().clear();
    Apply(Result38(0, 2, u"", u"cat"));
    ASSERT_EQ(Seen().size(), 1u);
    oldKind = Seen()[0].channel;
    oldStatus = Seen()[0].id;
    // The entry is read after the event was applied and so shows the new kind 2, while the notice
    // had carried the old kind 1 by value.
    newKind = static_cast<const FriendEntry*>(Seen()[0].payload)->kind;
    EXPECT_EQ(oldKind, 1u);
    EXPECT_EQ(oldStatus, FriendStatusUnknown);
    EXPECT_EQ(newKind, 2u);
}

TEST_F(FriendTest, AFailedCommandShowsItsResultTextWithTheName) {
    // Any kind is void when the result is not 0: result 36 with kind 1 adds no entry. The text
    // line comes first and the failure notice last.
    Apply(Result38(36, 1, u"Dan Char", u"dan"));
    ASSERT_EQ(Lines(), (std::vector<std::pair<uint32_t, TextStringId>>{{7, 499}}));
    EXPECT_TRUE(Holds(Seen()[0], u"dan"));
    EXPECT_EQ(Codes().back(), FriendNotifyFailed);
    EXPECT_EQ(FriendFind(u"dan"), nullptr);
}

TEST_F(FriendTest, NamesAndMapEventsUpdateKnownEntries) {
    Apply(Result38(0, 2, u"Eve Char", u"eve"));
    // The ignore check goes by the character name, whereas FriendFind goes by the other name. When
    // event 44 renames the character, the old name stops being ignored and the new one starts.
    EXPECT_EQ(FriendIsIgnored(u"Eve Char"), 1u);
    Seen().clear();
    Apply(Names44(u"eve", u"Eve Second", 7));
    const FriendEntry* eve = FriendFind(u"eve");
    EXPECT_EQ(eve->status, FriendStatusUnknown);  // 7 is kept as 4
    EXPECT_EQ(std::u16string(eve->characterName), u"Eve Second");
    EXPECT_EQ(FriendIsIgnored(u"Eve Char"), 0u);
    EXPECT_EQ(FriendIsIgnored(u"Eve Second"), 1u);
    Apply(Names44(u"eve", u"", 2));  // an empty character name keeps the old one
    // The pointer fetched earlier is still good, because events change an entry in place.
    EXPECT_EQ(eve->status, 2u);
    EXPECT_EQ(std::u16string(eve->characterName), u"Eve Second");
    Apply(Map40(u"eve", 148));
    EXPECT_EQ(eve->map, 148u);
    // Two name events and one map event give exactly three change notices, including the name
    // event that left the character name as it was.
    EXPECT_EQ(Codes(), (std::vector<uint32_t>(3, FriendNotifyChanged)));
    Seen().clear();
    // Neither event creates an entry: for a name the table does not hold they are dropped without
    // a notice.
    Apply(Map40(u"nobody", 1));
    Apply(Names44(u"nobody", u"Who", 1));
    EXPECT_TRUE(Seen().empty());
}

TEST_F(FriendTest, ClientEntriesLiveOnlyHere) {
    // Kind 3 is entered at once and returned. Kind 1 is different: FriendServer shows FriendAdd
    // returning null for it until the server has answered.
    const FriendEntry* a = FriendAdd(u"Ann Char", u"ann", 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->status, 1u);
    EXPECT_EQ(Codes(), std::vector<uint32_t>{FriendNotifyAdded});
    Seen().clear();
    EXPECT_EQ(FriendAdd(u"Other", u"ann", 4), a);  // the existing entry, no notice
    EXPECT_TRUE(Seen().empty());
    FriendRemove(a->id);
    EXPECT_EQ(Codes(), std::vector<uint32_t>{FriendNotifyRemoved});
    EXPECT_EQ(FriendFind(u"ann"), nullptr);
    // An index without an entry and an empty character name are errors of the caller and end
    // fatally, unlike bad server events, which are tolerated.
    EXPECT_FATAL(FriendGet(99), "Friend entry index names no entry");
    EXPECT_FATAL(FriendAdd(u"", u"x", 3), "FriendAdd needs both names");
}

TEST_F(FriendTest, FreedIndicesAreReusedMostRecentFirstAndIterationSkipsHoles) {
    for (const char16_t* n : {u"a1", u"a2", u"a3", u"a4"}) FriendAdd(n, n, 4);
    FriendRemove(FriendFind(u"a2")->id);
    FriendRemove(FriendFind(u"a3")->id);
    // The four names took indices 1 to 4. Index 2 was freed first and 3 last, so the next add
    // takes 3 and the one after it 2.
    EXPECT_EQ(FriendAdd(u"b1", u"b1", 3)->id, 3u);
    EXPECT_EQ(FriendAdd(u"b2", u"b2", 3)->id, 2u);
    std::vector<std::u16string> order;
    uint32_t it = 0;
    while (const FriendEntry* e = FriendNext(&it)) order.push_back(e->name);
    // Iteration follows the index, not the time of adding: 1 is a1, 2 is b2, 3 is b1 and 4 is a4.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"a1", u"b2", u"b1", u"a4"}));
    EXPECT_EQ(FriendCount(3), 2u);
    EXPECT_EQ(FriendCount(4), 2u);
}

TEST_F(FriendTest, MutatedEventsAreBoundedAndNeverFatal) {
    // The fixed seed makes the engine give the same sequence on each run, so a failing round can
    // be reproduced.
    std::mt19937 random(4602);
    const Event seeds[] = {Result38(0, 1, u"Ann Char", u"ann"), Result38(0, 2, u"Bo", u"bo"),
                           Result38(0, 0, u"", u"ann"), Names44(u"ann", u"Ann New", 2), Map40(u"bo", 3)};
    for (uint32_t round = 0; round < 2000; ++round) {
        Event e = seeds[random() % std::size(seeds)];
        for (uint32_t flips = random() % 4; flips; --flips) e.bytes[random() % e.bytes.size()] = uint8_t(random());
        // About one event in six is cut to a length from 0 up to one byte less than it had, so the
        // reader meets events that end inside any field.
        if (random() % 6 == 0) e.bytes.resize(random() % e.bytes.size());
        if (random() % 3 == 0 && e.code == GcEvtFriend) std::memcpy(e.bytes.data(), "\0\0\0\0", 4);
        Apply(e);
    }
    uint32_t it = 0, live = 0;
    while (const FriendEntry* entry = FriendNext(&it)) {
        ++live;
        // The last unit must be zero even when the event filled its whole name field, since the
        // entry's name is used as a terminated string.
        EXPECT_EQ(entry->name[FriendNameUnits - 1], 0);
        // Finding the same entry again by its own name shows that no two live entries share a
        // name.
        EXPECT_EQ(FriendFind(entry->name), entry);
    }
    // Only kinds 1 and 2 may come from the server, so together they must account for every live
    // entry; a mutated kind that had been stored would break the sum.
    EXPECT_EQ(live, FriendCount(1) + FriendCount(2));
}

// A friend command's answer reaches the table through the posted event.
class FriendServer : public authtest::AuthTest {};

TEST_F(FriendServer, AnAddedFriendArrivesWithTheServersAnswer) {
    AuthPeerAccount account;
    account.name = u"Player@Example.com";
    account.password = u"secret words";
    account.characters = {{u"Hero", {}, 0, {}}};
    AuthPeerConfig config;
    config.accounts = {account};
    Start(config);
    game_.Run([] { GcCmdLogin(u"Player@Example.com", u"secret words", nullptr, nullptr, 0); });
    // The friend commands go over the authentication connection, so the login must have been
    // answered before the friend module starts.
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtLogin) == 1; }));
    game_.Run([] {
        FriendStart();
        EXPECT_EQ(FriendGetStatus(), FriendStatusUnknown);
        EXPECT_EQ(FriendAdd(u"Pal Char", u"pal", 1), nullptr);  // nothing here until event 38
        EXPECT_EQ(FriendFind(u"pal"), nullptr);
    });
    const FriendEntry* pal = nullptr;
    // The table belongs to the game thread, so each poll looks the name up there and passes the
    // pointer out through the capture.
    ASSERT_TRUE(PollUntil([&] {
        game_.Run([&] { pal = FriendFind(u"pal"); });
        return pal != nullptr;
    }));
    // A client entry handed to the server goes at once and comes back with its answer.
    uint32_t index = 0;
    game_.Run([&] {
        const FriendEntry* ann = FriendAdd(u"Ann Char", u"ann", 3);
        // The index is saved before the kind changes, because the change frees this entry and the
        // pointer must not be used afterwards.
        index = ann->id;
        FriendChangeKind(index, 1);
        EXPECT_EQ(FriendFind(u"ann"), nullptr);
    });
    const FriendEntry* ann = nullptr;
    ASSERT_TRUE(PollUntil([&] {
        game_.Run([&] { ann = FriendFind(u"ann"); });
        return ann != nullptr;
    }));
    game_.Run([&] {
        EXPECT_EQ(ann->kind, 1u);
        EXPECT_EQ(ann->id, index);  // the freed index is taken again
        EXPECT_EQ(pal->kind, 1u);
        EXPECT_EQ(pal->status, FriendStatusUnknown);
        EXPECT_EQ(std::u16string(pal->characterName), u"Pal Char");
        // Stopping empties the table and sets the status to 0, so the entry pointers held by this
        // test end here.
        FriendStop();
        EXPECT_EQ(FriendGetStatus(), 0u);
        EXPECT_EQ(FriendFind(u"pal"), nullptr);
    });
}

}  // namespace
