// Animation sets of combined models: every player's figure is combined and carries no
// file name, so players on different skeletons must still get the sets of their own
// skeletons, and players on the same one share a set.
#include <gtest/gtest.h>

#include <vector>

#include "agentview/char/avcharanim.h"
#include "agentview/composite/cpstest.h"
#include "model/fmt/mdlfmt.h"
#include "model/instance/mdlinstance.h"
#include "model/modeltest.h"
#include "model/seq/mdlseq.h"
#include "model/write/mdlsamplecomb.h"
#include "model/write/mdlwrite.h"

namespace {

using namespace cpstest;

// The combining skeleton with `count` sequences of its own ids (1 s each).
uint32_t CpsaSkeleton(uint32_t count) {
    MdlDescModel m = MdlSampleCombineBase();
    auto& seqs = m.animation.sequences;
    const MdlDescSequence first = seqs.front();
    seqs.clear();
    for (uint32_t k = 0; k < count; ++k) {
        MdlDescSequence s = first;
        s.id = 0x30000100u + k;
        s.start = int32_t(k) * 100000;
        s.end = s.start + 100000;
        seqs.push_back(s);
    }
    const uint32_t id = mdltest::FreshId();
    mdltest::WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(m));
    return id;
}

class CompositeAnimSetTest : public CpsTest {
protected:
    void TearDown() override {
        for (HModel m : models_) HandleClose(m);
        for (HCompositePlayer p : players_) HandleClose(p);
        CharAnimSetClearAll();
        CpsTest::TearDown();
    }
    HModel Player(uint32_t profession) {
        const Vec3 at{0, 0, 0};
        HModel model = nullptr;
        players_.push_back(CpsCreatePlayer(0, 0, Word(0, 0, profession), &at, &model, nullptr));
        models_.push_back(model);
        return model;
    }
    std::vector<HModel> models_;
    std::vector<HCompositePlayer> players_;
};

TEST_F(CompositeAnimSetTest, PlayersOnDifferentSkeletonsGetTheirOwnSets) {
    static const uint32_t three = CpsaSkeleton(3), one = CpsaSkeleton(1);
    const Sample& s = InstallSample();
    CpsDataTables t = s.tables;
    for (uint32_t sexField : {0u, 5u}) {
        t.records[s.skeleton[1]].fields[sexField] = three;
        t.records[s.skeleton[2]].fields[sexField] = one;
    }
    CpsDataInstall(t);
    HModel a = Player(1), b = Player(2), c = Player(1);
    UpdateAll();
    std::vector<uint32_t> ids;  // the model appends its ids
    ModelGetSequenceIds(a, &ids);
    ASSERT_EQ(ids.size(), 3u);
    ids.clear();
    ModelGetSequenceIds(b, &ids);
    ASSERT_EQ(ids.size(), 1u);
    struct Case {
        HModel model;
        uint32_t groups;
    };
    const Case cases[] = {{a, 3}, {b, 1}, {c, 3}};
    std::vector<CharAnimSet*> sets;
    for (const Case& k : cases) {
        CharAnimSet* set = CharAnimSetAcquire(k.model, false);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->groups.size(), k.groups);
        // Every index the set hands out is one of the model's own sequences.
        ids.clear();
        ModelGetSequenceIds(k.model, &ids);
        for (const CharSeqGroup& g : set->groups) EXPECT_LE(g.first + g.count, ids.size());
        sets.push_back(set);
    }
    EXPECT_NE(sets[0], sets[1]);
    EXPECT_EQ(sets[0], sets[2]);  // the same skeleton shares its set
    EXPECT_EQ(CharAnimSetCachedCount(), 2u);
    for (CharAnimSet* set : sets) CharAnimSetRelease(set);
}

}  // namespace
