// Random character messages with fields drawn from plausible and hostile values, among
// agents the client holds and ones it does not, between frames and local moves: the
// character client never reaches a fatal check and the connection keeps every message.
#include "chtest.h"

#include <functional>
#include <random>

#include "client/msg/msgdef.h"
#include "support/fatal.h"

namespace {

using namespace chtest;

// Feeds three thousand pseudo-random server messages to the character client, with time steps,
// local moves and resets mixed in, and fails when one trips a fatal check or is not taken. Each
// message is built from its catalogue row, so its layout fits while its values may be nonsense;
// well-formed creations are mixed in so that later messages hit existing agents. Map, local player
// and view callbacks have to be in place before the first message. The generator's seed is fixed,
// so a failing round comes back on the next run.
const CatRow* RowOf(uint32_t id) {
    uint32_t modules = 0;
    const CatModule* const* all = CatGameModules(&modules);
    for (uint32_t m = 0; m < modules; ++m)
        for (uint32_t k = 0; k < all[m]->inCount; ++k)
            if (all[m]->in[k].def[0] == id) return &all[m]->in[k];
    return nullptr;
}

// The message with every field drawn; numbers from `word`, narrowed to their width.
Wire Draw(const CatRow& row, std::mt19937& rng, const std::function<uint32_t()>& word) {
    Wire w(row.def[0]);
    // Word 0 is the message id, which the Wire constructor has already taken, so the fields start
    // at 1.
    for (uint32_t f = 1; f < row.words; ++f) {
        const uint32_t d = row.def[f], n = MsgDescN(d);
        switch (MsgDescCode(d)) {
            case MsgCodeInt:
                if (n == 1) w.U8(word());
                else if (n == 2) w.U16(word());
                else w.U32(word());
                break;
            case MsgCodeVec2:
                // Whole coordinates from -4000 to 3999, which stay inside the 4096 bounds the test
                // installs.
                w.U32(Bits(float(int(rng() % 8000) - 4000))).U32(Bits(float(int(rng() % 8000) - 4000)));
                break;
            case MsgCodeWstr: {
                // The length runs from 0 to n - 1, so the string stays below its limit; n must not
                // be 0 here.
                std::u16string s(rng() % n, u'a');
                // Two of three units are lower-case letters, the rest anything from 1 to 0xFFFF,
                // lone surrogates included but no embedded terminator.
                for (char16_t& ch : s) ch = char16_t(rng() % 3 ? 'a' + rng() % 26 : 1 + rng() % 0xFFFF);
                w.Str(s);
                break;
            }
            case MsgCodeCount: {
                // Unlike the string length, the count may reach n itself, so full arrays occur
                // too.
                const uint32_t k = rng() % (n + 1);
                w.U16(k);
                // The descriptor's shift turns elements into bytes: 3 elements with a shift of 2
                // write 12 bytes.
                for (uint32_t e = 0; e < (k << MsgDescS(d)); ++e) w.U8(rng());
                ++f;  // the array follows its count
                break;
            }
            default:
                w.U32(word());
                break;
        }
    }
    return w;
}

// A creation of a character that mostly passes, so later messages find agents.
Wire Creation(std::mt19937& rng) {
    const uint32_t key = (rng() % 2 ? ChCliNpcKeyBase : ChCliPlayerKeyBase) + rng() % 6;
    Wire w(33);
    // Ten agent ids over many rounds make repeated creations of a living agent common.
    w.U32(1 + rng() % 10).U32(key).U8(1).U8(1);
    w.U32(Bits(float(int(rng() % 2000) - 1000))).U32(Bits(float(int(rng() % 2000) - 1000))).U16(0);
    w.U32(Bits(1.0f)).U32(Bits(0.0f)).U8(1).U32(Bits(100.0f)).U32(Bits(1.0f)).U32(Bits(10.0f));
    w.U32(rng() % 2).U32(Bits(5.0f)).U32(0).U32(0).U32(0).U32(0);
    w.U32(0).U32(0).U32(0).U32(0).U16(0).U32(0).U32(0).U32(0).U16(0);
    return w;
}

// At file scope because the view callbacks that count here capture nothing.
uint32_t g_views = 0;

class CharFuzz : public CharWire {};

TEST_F(CharFuzz, MutatedMessagesNeverReachAFatalCheck) {
    const uint32_t ids[] = {33,  34,  62,  86,  87,  88,  89,  90,  109, 110, 111, 155, 156, 158,
                            160, 161, 163, 164, 171, 175, 177, 178, 191, 241, 242, 249};
    std::mt19937 rng(41);
    // Small numbers and the two key ranges hit the agents and records that Creation makes; values
    // just below 2^32 probe index and overflow checks.
    const std::function<uint32_t()> word = [&]() -> uint32_t {
        switch (rng() % 7) {
            case 0: return rng();
            case 1: return rng() % 12;
            case 2: return ChCliNpcKeyBase + rng() % 6;
            case 3: return ChCliPlayerKeyBase + rng() % 6;
            case 4: return 0xFFFFFFFFu - rng() % 4;
            case 5: return rng() % 70;
            default: return Bits(float(int(rng() % 4000) - 2000));
        }
    };
    GameMapOps map{};
    map.bounds = [] { return MapRect{-4096.0f, -4096.0f, 4096.0f, 4096.0f}; };
    GameSetMapOps(&map);
    Local(2, 3);
    views_.createCharacterView = [](AgentId, uint32_t) { ++g_views; };
    views_.createPlayerView = [](AgentId, uint32_t, uint32_t) { ++g_views; };
    GameSetViewOps(&views_);
    const CatRow* creation = RowOf(33);
    ASSERT_NE(creation, nullptr);
    // The hand-written creation has to be as long as the one drawn from the catalogue, or its
    // fields would be read shifted.
    ASSERT_EQ(Creation(rng).Bytes().size(), Draw(*creation, rng, word).Bytes().size());
    ScopedFatalCatcher catcher;
    for (uint32_t round = 0; round < 3000; ++round) {
        const uint32_t id = ids[rng() % std::size(ids)];
        const CatRow* row = RowOf(id);
        ASSERT_NE(row, nullptr) << id;
        const Wire w = id == 33 && rng() % 4 ? Creation(rng) : Draw(*row, rng, word);
        try {
            ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u) << "round " << round << " message " << id;
            // Time passes in about a quarter of the rounds, so messages also pile up between
            // steps.
            if (rng() % 4 == 0) AgStep(rng() % 120);
            if (rng() % 20 == 0) ChCliMoveDirection(1.0f, 0.0f, float(int(rng() % 3) - 1), 1.0f, 0.0f, rng() % 2);
            if (rng() % 30 == 0) ChCliMoveToPoint({float(int(rng() % 400)), 0.0f, 0, 0});
            if (rng() % 30 == 0) ChCliSyncPosition();
            if (rng() % 40 == 0) ChCliSetHeading(float(int(rng() % 3) - 1) / 2.0f);
            if (rng() % 200 == 0) ChCliReset();
        } catch (const EdAssertFailure& failure) {
            FAIL() << "round " << round << " message " << id << ": " << failure.what() << " at " << failure.file
                   << ":" << failure.line;
        }
        // Takes the bytes sent so far and drops them, so that they don't pile up over the rounds.
        Sent();
        // Drops the oldest 2048 entries once the log passes 4096, which bounds its memory.
        if (Calls().size() > 4096) Calls().erase(Calls().begin(), Calls().begin() + 2048);
    }
    // The rounds reached characters of both kinds.
    EXPECT_GT(g_views, 20u);
    // Removes the agents and delivers their notices while the local map table is still alive.
    AgRemoveAll(true);
    AgFlushNotifications();
}

}  // namespace
