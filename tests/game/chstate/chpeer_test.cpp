// The attribute and skill-bar requests against the loopback peer playing a game
// server: the optimistic change, the request on the wire, and the server's answers
// arriving through the character context's routes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "client/catalog/catalog.h"
#include "client/conn/gctest.h"
#include "game/char/chcontext.h"
#include "game/char/chpeers.h"
#include "game/chstate/chtopics.h"
#include "game/host/frameops.h"
#include "peer/gamecatalog.h"

using namespace gctest;

namespace {

const PeerBytes kCharOpening = {0, 1, 20, 0, 0x50, 0x8F, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr AgentId kPeerAgent = 7;

// Each word takes four bytes in the host's byte order, so {56, 7, 100, 0} becomes a 16-byte
// message whose first word is the message number.
PeerBytes CharWords(std::initializer_list<uint32_t> words) {
    PeerBytes bytes(4 * words.size());
    std::memcpy(bytes.data(), std::data(words), bytes.size());
    return bytes;
}
// The copy is not checked against the record's size, so count must not exceed the words the record
// holds.
std::vector<uint32_t> WordsOf(const PeerBytes& bytes, size_t count) {
    std::vector<uint32_t> words(count);
    std::memcpy(words.data(), bytes.data(), count * 4);
    return words;
}

// Read again at each instanceType call, so a test can change the answer after the ops are
// installed.
uint32_t g_instanceType = 0;
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> g_points;  // 0x1000002E payloads

// Entries not assigned here stay null. The professions answer is the same for every agent: primary
// 1, no secondary, no flags.
ChCliPeerOps Peers() {
    ChCliPeerOps ops{};
    ops.instanceType = [] { return g_instanceType; };
    ops.professions = [](AgentId, uint32_t* primary, uint32_t* secondary, uint32_t* flags) {
        *primary = 1, *secondary = 0, *flags = 0;
        return true;
    };
    return ops;
}
// Both payload words are copied during the call, so g_points does not depend on how long the
// payload lives. Other codes are dropped.
const GameFrameOps kFrame = {[](uint32_t code, const void* payload) {
    if (code != 0x1000002E) return;
    uint32_t words[2];
    std::memcpy(words, payload, sizeof words);
    g_points.push_back({code, {words[0], words[1]}});
}};

class ChPeerTest : public GcTest {
protected:
    // The globals outlive a test, so both are cleared here. The context and both ops tables are
    // set up on the game thread, where the tests later use them.
    void SetUp() override {
        GcTest::SetUp();
        PeerGameCatalogRegister();
        g_instanceType = 0;
        g_points.clear();
        game_.Run([] {
            ChCliGetContext();
            // Static because its address is handed over and must still be valid after this lambda
            // returns.
            static const ChCliPeerOps ops = Peers();
            ChCliSetPeerOps(&ops);
            GameSetFrameOps(&kFrame);
        });
    }
    // The doubles are withdrawn on the game thread while it still runs, hence before
    // GcTest::TearDown. The routes and the catalogue go after the connection side is down.
    void TearDown() override {
        game_.Run([] {
            GameSetFrameOps(nullptr);
            ChCliSetPeerOps(nullptr);
        });
        GcTest::TearDown();
        CatGameRoutesReset();
        PeerGameCatalogRelease();
    }
    void Connect() { ConnectGamePeer(&peer_, kCharOpening); }
    // Runs f on the game thread and sends what it queued.
    template <class F>
    auto Request(F f) {
        // f must return a value of a default-constructible type. The flush happens in the same Run
        // as f, so the message is handed on before the caller starts waiting at the peer.
        decltype(f()) result{};
        game_.Run([&] {
            result = f();
            MsgConnFlush(GcGetGameConn());
        });
        return result;
    }
    // Each poll evaluates done on the game thread, so it reads the character state where it is
    // used and not from the test's thread.
    bool Until(const std::function<bool()>& done) {
        return game_.PollUntil([&] {
            bool ok = false;
            game_.Run([&] { ok = done(); });
            return ok;
        });
    }
    int32_t Points() {
        // The start value of -1 differs from every count the tests expect, so a read that did not
        // run would show.
        int32_t points = -1;
        game_.Run([&] { points = ChCliGetFreeAttributePoints(kPeerAgent); });
        return points;
    }
    std::unique_ptr<TestPeer> peer_;
};

TEST_F(ChPeerTest, AttributeChangesAreAppliedSentAndWithdrawnByTheAnswers) {
    Connect();
    // 56 gives the agent its record with 100 points and 60 sets attribute 17 to rank 4, the
    // starting point for the costs below.
    peer_->Send(CharWords({56, kPeerAgent, 100, 0}));
    peer_->Send(CharWords({60, kPeerAgent, 17, 4, 4}));
    // The peer's messages arrive asynchronously, so the test waits for both. The record is checked
    // first, so the attribute pointer is followed only once the agent has one.
    ASSERT_TRUE(Until([] { return ChCliAttribHasRecord(ChCliAttribs(), kPeerAgent) &&
                                  ChCliGetAttribute(kPeerAgent, 17)->base == 4; }));
    // Two quick increases use request ids 0 and 1.
    EXPECT_EQ(Request([] { return ChCliIncreaseAttribute(kPeerAgent, 17); }), 0);
    EXPECT_EQ(Request([] { return ChCliIncreaseAttribute(kPeerAgent, 17); }), 0);
    // Reaching rank 5 costs 5 and rank 6 costs 6, taken off before the server answers: 100 - 5 - 6
    // = 89.
    EXPECT_EQ(Points(), 100 - 5 - 6);
    ASSERT_TRUE(peer_->WaitMessages(2, 5000));
    std::vector<PeerMessage> got = peer_->Messages();
    // The request's words are 15, the agent, the request id and the attribute; the two requests
    // differ only in the id.
    EXPECT_EQ(WordsOf(got[0].record, 4), (std::vector<uint32_t>{15, kPeerAgent, 0, 17}));
    EXPECT_EQ(WordsOf(got[1].record, 4), (std::vector<uint32_t>{15, kPeerAgent, 1, 17}));

    // The answers come in that order; the next request reuses id 1, the last freed,
    // at the cost of the rank the answers left (5, not the withdrawn rank's 7).
    peer_->Send(CharWords({55, kPeerAgent, 0}));
    peer_->Send(CharWords({55, kPeerAgent, 1}));
    ASSERT_TRUE(Until([] { return ChCliGetAttribute(kPeerAgent, 17)->base == 4; }));
    // The 11 points are back along with rank 4, so the two 55 messages take the pending changes
    // back instead of confirming them.
    EXPECT_EQ(Points(), 100);
    EXPECT_EQ(Request([] { return ChCliIncreaseAttribute(kPeerAgent, 17); }), 0);
    ASSERT_TRUE(peer_->WaitMessages(3, 5000));
    EXPECT_EQ(WordsOf(peer_->Messages()[2].record, 4), (std::vector<uint32_t>{15, kPeerAgent, 1, 17}));

    // 57 while the +1 costing 5 is pending: the value minus 5, and the value is posted.
    g_points.clear();
    peer_->Send(CharWords({57, kPeerAgent, 12}));
    ASSERT_TRUE(Until([] { return !g_points.empty(); }));
    EXPECT_EQ(g_points[0].second, (std::vector<uint32_t>{kPeerAgent, 12}));
    EXPECT_EQ(Points(), 7);
    // 3 less the pending 5 would be -2, so the count is held at 0. The wait is for a second
    // notice, since the first is still in g_points.
    peer_->Send(CharWords({57, kPeerAgent, 3}));
    ASSERT_TRUE(Until([] { return g_points.size() == 2; }));
    EXPECT_EQ(Points(), 0);  // not below 0

    // Lowering rank 1 refunds 1; lowering rank 0 sends nothing.
    peer_->Send(CharWords({60, kPeerAgent, 18, 1, 1}));
    ASSERT_TRUE(Until([] { return ChCliGetAttribute(kPeerAgent, 18)->base == 1; }));
    EXPECT_EQ(Request([] { return ChCliDecreaseAttribute(kPeerAgent, 18); }), 0u);
    EXPECT_EQ(Points(), 1);
    // No message gave attribute 19 a rank, so the request is refused locally with a nonzero
    // result.
    EXPECT_NE(Request([] { return ChCliDecreaseAttribute(kPeerAgent, 19); }), 0u);
    ASSERT_TRUE(peer_->WaitMessages(4, 5000));
    // The increase of attribute 17 is still unanswered and holds id 1, so the decrease gets id 0,
    // free since the first 55.
    EXPECT_EQ(WordsOf(peer_->Messages()[3].record, 4), (std::vector<uint32_t>{13, kPeerAgent, 0, 18}));
    EXPECT_EQ(peer_->Messages().size(), 4u);
}

TEST_F(ChPeerTest, SkillBarRequestsChangeTheBarAndGoOut) {
    Connect();
    // After the agent come two arrays, each a count followed by eight words: 2 with skills 6 and
    // 7, then 2 with zeros. Unused places are still sent, so the closing 1 is word 20.
    peer_->Send(CharWords({219, kPeerAgent, 2, 6, 7, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(Until([] {
        uint32_t copy = 0;
        return ChCliGetSkillBarSlot(kPeerAgent, 1, &copy) == 7;
    }));
    // The same skill three times makes the copy number matter: slots 0, 1 and 2 must report copies
    // 0, 1 and 2.
    const uint32_t skills[3] = {6, 6, 6};
    EXPECT_EQ(Request([&] { return ChCliSetSkillBar(kPeerAgent, 3, skills); }), 0u);
    game_.Run([] {
        for (uint32_t k = 0; k < 3; ++k) {
            // 9 is no expected copy number, so a getter that leaves the output unwritten fails the
            // check.
            uint32_t copy = 9;
            EXPECT_EQ(ChCliGetSkillBarSlot(kPeerAgent, k, &copy), 6u);
            EXPECT_EQ(copy, k);
        }
    });
    // This puts the third copy of skill 6 in slot 5, which the use request below relies on.
    EXPECT_EQ(Request([] { return ChCliSwapSkillSlots(kPeerAgent, 2, 5); }), 0u);
    // Outside an outpost the bar may not be edited.
    g_instanceType = 1;
    // The refused edit returns nonzero, while using a slot still works in the same instance type.
    EXPECT_NE(Request([&] { return ChCliSetSkillBar(kPeerAgent, 1, skills); }), 0u);
    EXPECT_EQ(Request([] { return ChCliUseSkillSlot(kPeerAgent, 5, 30); }), 0u);
    ASSERT_TRUE(peer_->WaitMessages(3, 5000));
    const std::vector<PeerMessage> got = peer_->Messages();
    // Four requests were made after the bar arrived, but only three messages go out because the
    // second SetSkillBar was refused.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(WordsOf(got[0].record, 6), (std::vector<uint32_t>{96, kPeerAgent, 3, 6, 6, 6}));
    EXPECT_EQ(WordsOf(got[1].record, 5), (std::vector<uint32_t>{98, kPeerAgent, 6, 2, 5}));
    // Slot 5 goes out as skill 6, copy 2, followed by the 30 passed in; the slot number itself is
    // not sent.
    EXPECT_EQ(WordsOf(got[2].record, 5), (std::vector<uint32_t>{32, kPeerAgent, 6, 2, 30}));
}

}  // namespace
