// A seeded mutation loop over the party, party-search, tournament, feat, match,
// notice, score and manifest messages: streams of random but well-formed messages,
// every other one with flipped bits, through the real unpacker and routes, with the
// getters and requests called between them. Nothing may reach a fatal check, and
// LeakSanitizer checks that replaced entries are freed.
#include <set>

#include "client/catalog/catmutate.h"
#include "game/mission/mscli_internal.h"
#include "game/mission/mslists.h"
#include "game/mission/msmanifest.h"
#include "game/party/pytest.h"
#include "support/loglines.h"

namespace pytest {
namespace {

const MsCliDownloadOps kQuietDownloads{
    [](uint32_t, const uint32_t*, uint32_t) {},
    [](void (*)(), bool) {},
    [](void (*)()) {},
    [] {},
    [] { return false; },
};

std::vector<const CatRow*> Rows() {
    // 408 and 427 give the notices an instance and sides to name.
    std::set<uint32_t> ids = {408, 427, 398, 424, 391, 394, 395, 399, 401, 402, 403, 405, 406, 407,
                              409, 410, 411, 412, 413, 420, 421, 422, 423, 429, 431};
    for (uint32_t id = 370; id <= 382; ++id) ids.insert(id);
    for (uint32_t id = 432; id <= 484; ++id) ids.insert(id);
    uint32_t modules = 0;
    const CatModule* const* all = CatGameModules(&modules);
    std::vector<const CatRow*> rows;
    for (uint32_t m = 0; m < modules; ++m)
        for (uint32_t k = 0; k < all[m]->inCount; ++k)
            if (ids.count(all[m]->in[k].def[0])) rows.push_back(&all[m]->in[k]);
    return rows;
}

using PartyMutation = PyTest;

TEST_F(PartyMutation, MutatedMessagesNeverReachAFatalCheck) {
    LogLines quiet;  // dropped messages log; the lines are not the point here
    const std::vector<const CatRow*> rows = Rows();
    ASSERT_EQ(rows.size(), 25u + 13 + 52);
    CatMutator mutator(0x4747);
    OnGame([] { MsCliSetDownloadOps(&kQuietDownloads); });
    for (uint32_t round = 0; round < 160; ++round) {
        std::vector<uint8_t> stream;
        for (uint32_t k = 0; k < 60; ++k) {
            const std::vector<uint8_t> bytes = mutator.Message(*rows[mutator.Next(uint32_t(rows.size()))]);
            stream.insert(stream.end(), bytes.begin(), bytes.end());
        }
        if (round % 2) mutator.Flip(&stream, 4);
        OnGame([&] {
            CatFeed feed;
            MsCliSetConnection(feed.Conn());
            PyCliSetConnection(feed.Conn());
            const CatFeed::Outcome outcome = feed.DeliverSplit(stream.data(), stream.size(), mutator.Seed());
            EXPECT_TRUE(outcome.sound);
            // The readers and requests on whatever the messages left behind.
            for (uint32_t k = 0; k < 8; ++k) {
                const uint32_t id = mutator.Next(8);
                MsCliRequestTournamentStage(id, mutator.Next(4));
                MsCliGetTournamentRowCount(id, mutator.Next(4));
                MsCliGetFeat(mutator.Next(8), mutator.Next(8), mutator.Next(8));
                MsCliRequestFeats(mutator.Next(8), mutator.Next(8));
                PyCliGetRosterEntry(id, mutator.Next(6));
                PyCliFindRosterAgent(id, mutator.Next(8));
                PyCliSetMark(mutator.Next(8), mutator.Next(3));
                PyCliRequestStart();
                PyCliJoinBattle(mutator.Next(8), u"x");
                PyCliSearchPost(1, u"x", mutator.Next(8));
            }
            uint32_t cursor = 0;
            while (PyCliNextBattleEntry(&cursor)) {}
            MsCliUpdateTournamentNotice();
            MsCliRequestMatchList();
            if (round % 10 == 9) PyCliReset();
            if (round % 25 == 24) MsCliContextReset();
            MsCliSetConnection(feed_->Conn());
            PyCliSetConnection(feed_->Conn());
        });
    }
    OnGame([] { MsCliSetDownloadOps(nullptr); });
}

}  // namespace
}  // namespace pytest
