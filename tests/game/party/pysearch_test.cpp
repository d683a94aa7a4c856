// The party-search mirror: entries, the own index, the two link sets and requests.
#include "game/party/pytest.h"

namespace pytest {
namespace {

class PartySearchTest : public PyTest {
protected:
    // Sending the same index again updates the entry in place. The final 1000 is read back as the
    // entry's order.
    void Entry(uint32_t index, uint32_t category = 1, uint32_t flags = 0, const std::u16string& text = u"Join us") {
        Send(475, {index, 2u, 3u, 4u, 1u, category, flags, text, std::u16string(u"Ana"), 1u, 2u, 20u, 1000u});
    }
    // Counts storage words, not links, so a test can see whether the bit set shrinks.
    uint32_t OutgoingWords() {
        uint32_t n = 0;
        OnGame([&] { n = PartyClient::Get()->search.outgoing.Count(); });
        return n;
    }
};

TEST_F(PartySearchTest, Bit40TakesTwoWordsAndClearingItLeavesNone) {
    Entry(1);
    Entry(40);
    Send(476, {1u});
    // Bit 40 is bit 8 of the second 32-bit word (40 = 32 + 8), hence two words. Clearing it must
    // trim the empty words at the end, or the count below would stay at 2.
    Send(473, {1u, 40u});
    EXPECT_EQ(OutgoingWords(), 2u);
    OnGame([] { EXPECT_TRUE(PyCliSearchOwnLinksTo(40)); });
    Send(474, {1u, 40u});
    EXPECT_EQ(OutgoingWords(), 0u);
    OnGame([] {
        EXPECT_FALSE(PyCliSearchOwnLinksTo(40));
        EXPECT_FALSE(PyCliSearchOwnLinksTo(1000));
    });
    // Only the last two broadcasts are compared, as the entries and the own index posted theirs
    // before: 0x10000136 for the link set, 0x10000135 for the link cleared.
    const std::vector<Posted> tail = {{0x10000136, {40}}, {0x10000135, {40}}};
    const std::vector<Posted> posted = Posts();
    EXPECT_EQ(std::vector<Posted>(posted.end() - 2, posted.end()), tail);
}

TEST_F(PartySearchTest, EntryChangesAndTheirMasks) {
    Entry(5, 1, 0);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{0x10000130}));
    // An entry sent again posts mask 0 whatever changed. Message 480 posts the differences
    // instead: 4 for the category, 2 for the flags. Going from {2, 1} to {3, 0} gives 6, then {3,
    // 1} gives 2, and a repeat gives no broadcast.
    Entry(5, 2, 1, u"Other");
    EXPECT_EQ(Posts(), (std::vector<Posted>{{0x10000133, {0}}}));
    OnGame([] {
        const PyCliSearchEntry* e = PyCliGetSearchEntry(5);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->category, 2u);
        EXPECT_EQ(std::u16string(e->text), u"Other");
        EXPECT_EQ(e->order, 1000u);
    });
    Send(480, {5u, 2u, 1u});
    EXPECT_TRUE(Posts().empty()) << "480 repeating the stored values";
    Send(480, {5u, 3u, 0u});
    EXPECT_EQ(Posts(), (std::vector<Posted>{{0x10000133, {6}}}));
    Send(480, {5u, 3u, 1u});
    EXPECT_EQ(Posts(), (std::vector<Posted>{{0x10000133, {2}}}));
    Send(478, {5u, 4u, 1u});
    Send(478, {5u, 4u, 1u});
    EXPECT_EQ(Posts(), (std::vector<Posted>(2, {0x10000133, {1}}))) << "478 announces even unchanged values";
}

TEST_F(PartySearchTest, LinksRemovalOwnIndexAndReset) {
    Entry(1);
    Entry(2);
    Entry(3);
    Send(476, {1u});
    Send(473, {1u, 1u});  // both the own index: the outgoing bit only
    // Entry 2 links to the own index 1, so this sets an incoming bit.
    Send(473, {2u, 1u});
    Send(473, {2u, 9u});  // no entry at 9
    OnGame([] {
        EXPECT_TRUE(PyCliSearchOwnLinksTo(1));
        EXPECT_FALSE(PyCliSearchLinksToOwn(1));
        EXPECT_TRUE(PyCliSearchLinksToOwn(2));
    });
    Posts();
    Send(477, {3u});
    EXPECT_EQ(Posts(), (std::vector<Posted>{{0x10000132, {3}}}));
    // Entry 2 still links to the own entry, so the end of that link is announced before the
    // removal. Entry 3 had no link and posted the removal alone.
    Send(477, {2u});
    EXPECT_EQ(Posts(), (std::vector<Posted>{{0x10000135, {2}}, {0x10000132, {2}}}));
    // Receiving the own index again, even with the same value, clears the links.
    Send(476, {1u});
    EXPECT_EQ(Posts(), (std::vector<Posted>{{0x10000131, {1}}}));
    OnGame([] {
        EXPECT_FALSE(PyCliSearchOwnLinksTo(1));
        uint32_t cursor = 0;
        EXPECT_EQ(PyCliNextSearchEntry(&cursor)->index, 1u);
        EXPECT_EQ(PyCliNextSearchEntry(&cursor), nullptr);
        // The reset empties the entries but leaves the own index at 1.
        PyCliReset();
        EXPECT_EQ(PyCliGetSearchEntry(1), nullptr);
        EXPECT_EQ(PyCliGetOwnSearchIndex(), 1u);
    });
}

TEST_F(PartySearchTest, RequestsAndTheirConditions) {
    Entry(4);
    OnGame([] {
        PyCliSearchPost(1, u"x", 4);  // not the leader: nothing
        PyCliSearchSetCategory(2);    // no own entry: nothing
        PyCliSearchSend176(9);        // no entry: nothing
        PyCliSearchSend177(4);
    });
    EXPECT_EQ(Out(), (std::vector<SentMessage>{{177, {4}}}));
    // An empty party is enough here: posting asks for the leader flag, which 432 brings.
    Send(464, {2u});
    Send(465, {2u});
    Send(432, {2u, 1u});
    Send(476, {4u});
    OnGame([] {
        PyCliSearchPost(3, u"Hello", 8);  // no entry at 8: sends 0
        PyCliSearchPost(3, u"Hello", 4);
        PyCliSearchSetCategory(2);
        PyCliSearchWithdraw();
    });
    // Out() records a text as its length, so the 5 stands for "Hello".
    EXPECT_EQ(Out(), (std::vector<SentMessage>{{174, {3, 5, 0}}, {174, {3, 5, 4}}, {178, {2}}, {175, {}}}));
}

}  // namespace
}  // namespace pytest
