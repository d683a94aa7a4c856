// Animation sequences: restarts and cross-fades, seam smoothing, looping with an
// offset, one-shot sequences, attach events at window ends, aliases and queries.
#include "model/seq/mdlseq.h"

#include <gtest/gtest.h>

#include <utility>

#include "model/link/mdllink.h"
#include "model/modeltest.h"
#include "model/seq/mdloverlay.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;

// Sequences by index: 0 id 1 [0, 100000); 1 id 2 of 20001 ticks; 2 id 3 of 20000;
// 3 id 5 looping from 50000 ticks in; 4 id 7 [400000, 450000).
MdlDescModel Sequences() {
    MdlDescModel m = MdlSampleArm();
    auto& s = m.animation.sequences;
    s.clear();
    s.push_back({1, 0, 100000, 0, 0, 0, 0, 0});
    // The lengths 20001 and 20000 stand on either side of the point where seam smoothing begins;
    // the last value, 11, comes back as the data word of a query.
    s.push_back({2, 100000, 120001, 0, 0, 0, 0, 11});
    s.push_back({3, 200000, 220000, 0, 0, 0, 0, 0});
    s.push_back({5, 300000, 400000, 0, 0, 0, 50000, 0});
    s.push_back({7, 400000, 450000, 0, 0, 0, 0, 0});
    return m;
}

TEST(ModelSequence, RestartKeepsOrResetsTime) {
    TestInstance m(WriteModel(Sequences()));
    ModelPlaySequenceIndex(m.h, 0, ModelPlayNoFade);
    ModelSeqAdvance(m.operator->(), 5000);
    EXPECT_EQ(m->current.time, 5000);
    // This call takes a sequence id where ModelPlaySequenceIndex takes an index: id 1 is index 0,
    // so the same sequence restarts.
    ModelPlaySequence(m.h, 1, ModelPlayKeepTime | ModelPlayOnce);
    EXPECT_EQ(m->current.time, 5000);
    EXPECT_EQ(m->current.flags, ModelPlayKeepTime | ModelPlayOnce);
    EXPECT_EQ(m->blend.duration, 0);
    ModelPlaySequence(m.h, 1, 0);
    EXPECT_EQ(m->current.time, 0);
    // It cross-fades from itself at the old time.
    EXPECT_EQ(m->from.index, 0u);
    EXPECT_EQ(m->from.time, 5000);
    // 20000 ticks are 0.2 s; the weight belongs to the old sequence, so it starts at 1 and falls
    // as the new one takes over.
    EXPECT_EQ(m->blend.duration, 20000);
    EXPECT_EQ(m->blend.fadeOut, 20000);
    EXPECT_EQ(m->blend.weight, 1.0f);
}

TEST(ModelSequence, QuickStartsDoNotStackFades) {
    TestInstance m(WriteModel(Sequences()));
    CModelInstance* p = m.operator->();
    ModelPlaySequenceIndex(m.h, 1, 0);  // fades from sequence 0
    ModelSeqAdvance(p, 10000);          // 0.1 s: the weight is down to exactly 0.5
    EXPECT_FLOAT_EQ(ModelSeqEnvelope(p->blend, p->blend.elapsed), 0.5f);
    // At a weight of exactly 0.5 the running fade is kept: the source stays 0 and the elapsed time
    // 10000. One tick later the weight is below 0.5, and the next start fades afresh.
    ModelPlaySequenceIndex(m.h, 2, 0);
    EXPECT_EQ(p->from.index, 0u);
    EXPECT_EQ(p->blend.elapsed, 10000);
    ModelSeqAdvance(p, 1);
    ModelPlaySequenceIndex(m.h, 3, 0);  // below 0.5 now: a new fade from sequence 2
    EXPECT_EQ(p->from.index, 2u);
    EXPECT_EQ(p->blend.elapsed, 0);
}

TEST(ModelSequence, SeamSmoothing) {
    struct Case {
        uint32_t index;
        int32_t offset;  // from the start (>= 0) or the end (< 0)
        float weight;
    } cases[] = {
        {1, 1000, 0.45f}, {1, -2000, 0.4f}, {1, 15000, 0.5f - 5001 * 0.00005f},
        {0, 50000, 0.0f},  // in the middle of a long sequence
        {2, 1000, 0.0f},  // 20000 ticks: no smoothing
        {3, 1000, 0.0f},  // a loop offset: no smoothing
    };
    TestInstance m(WriteModel(Sequences()));
    CModelInstance* p = m.operator->();
    for (const Case& c : cases) {
        const ModelSequence& s = p->anim->sequences[c.index];
        p->current = {0, c.offset >= 0 ? s.start + c.offset : s.end + c.offset, c.index};
        // Cross-fade and timed blend are both cleared so that the returned weight can come only
        // from the smoothing.
        p->blend = {};
        p->flags &= ~ModelFlagTimedBlend;
        // A step of 0 evaluates the weight in place. It is 0.5 at either end and loses 0.00005 per
        // tick, reaching 0 after 10000: 1000 ticks in gives 0.5 - 0.05 = 0.45.
        EXPECT_NEAR(ModelSeqAdvance(p, 0), c.weight, 1e-6) << c.index << " " << c.offset;
        if (c.weight != 0.0f) {
            EXPECT_EQ(p->from.index, c.index);
            // The source is the opposite end of the same sequence, so at the seam start and end
            // each count half and the pose does not jump.
            EXPECT_EQ(p->from.time, p->current.time - s.start < 10000 ? s.end : s.start);
            EXPECT_EQ(p->blend.weight, 0.0f);
        }
    }
}

TEST(ModelSequence, LoopingAndOneShot) {
    TestInstance m(WriteModel(Sequences()));
    CModelInstance* p = m.operator->();
    struct Case {
        uint32_t index, flags;
        int32_t fromEnd, step, expectFromStart;
        bool changed;
    } cases[] = {
        {3, 0, -100, 1000, 50900, true},        // past the end: into [start + 50000, end)
        {3, 0, -100, 100, 100000, true},        // exactly at the end: stays there this step
        {3, 0, -100, 150100, 50000, true},      // several periods
        {0, 0, -100, 300, 200, true},           // no loop offset: from the start
        {4, ModelPlayOnce, -100, 300, 50000, true},
        {4, ModelPlayOnce, 0, 300, 50000, false},  // already at the end
        {4, ModelPlayFrozen, -100, 300, 49900, true},
    };
    for (const Case& c : cases) {
        const ModelSequence& s = p->anim->sequences[c.index];
        // In the case of several periods, 99900 + 150100 = 250000 from the start is 150000 past
        // the end, three whole periods of 100000 - 50000, so the time lands on 50000 and not on
        // the end.
        ModelSeqState st{c.flags, s.end + c.fromEnd, c.index};
        // The result is not simply whether the time moved: a frozen state keeps its time and still
        // gives true, while a one-shot already at its end gives false.
        EXPECT_EQ(ModelSeqAdvanceState(p, &st, c.step), c.changed) << c.index << " " << c.step;
        EXPECT_EQ(st.time - s.start, c.expectFromStart) << c.index << " " << c.step;
    }
}

TEST(ModelSequence, AttachEventAtTheWindowEndFiresNextStep) {
    MdlDescModel childDesc = MdlSampleArm();
    childDesc.animation.attachLinkId = 1;
    const std::u16string child = WriteModel(childDesc);
    MdlDescModel desc = Sequences();
    desc.animation.links = 1;
    desc.animation.attachEvents = 2;  // times 0 and 1000, kind 0, name 0
    desc.attachNames = {child};
    TestInstance m(WriteModel(desc));
    CModelInstance* p = m.operator->();
    ModelPlaySequenceIndex(m.h, 0, ModelPlayNoFade);
    // Starting at 1 leaves the event at 0 outside the window. Windows include their start and
    // exclude their end, so an event on a boundary fires in one step and not in both.
    p->current.time = 1;
    ModelSeqAdvance(p, 999);  // [1, 1000): nothing
    EXPECT_EQ(p->links[0].children.size(), 0u);
    ModelSeqAdvance(p, 500);  // [1000, 1500): the event at 1000
    ASSERT_EQ(p->links[0].children.size(), 1u);
    EXPECT_TRUE(p->links[0].children[0]->flags & ModelFlagOneShot);
}

TEST(ModelSequence, AliasesAreFollowedOnce) {
    TestInstance m(WriteModel(Sequences()));
    const std::pair<uint32_t, uint32_t> aliases[] = {{100, 101}, {101, 3}, {102, 0xFFFFFFFF}};
    ModelSetSequenceAliases(3, aliases);
    EXPECT_FATAL(ModelSetSequenceAliases(3, aliases), nullptr);
    struct Case {
        uint32_t id, index;
    } cases[] = {{5, 3}, {101, 2}, {100, 0}, {102, 0}, {999, 0}};
    // Id 100 leads to 101, itself only an alias, and the second hop is not taken, so it falls back
    // to index 0 like the unknown 999.
    for (const Case& c : cases) EXPECT_EQ(ModelSeqFind(m->anim, c.id), c.index) << c.id;
    // The table belongs to no instance, so it has to be emptied here: setting aliases over
    // existing ones is fatal, also for a later test.
    ModelClearSequenceAliases();
    EXPECT_EQ(ModelSeqFind(m->anim, 101), 0u);
}

TEST(ModelSequence, QueriesAndLimits) {
    TestInstance m(WriteModel(Sequences()));
    LogLines log(2);
    ModelSequenceTicks t{};
    ModelQuerySequence(m.operator->(), 1, &t);
    EXPECT_EQ(t.id, 2u);
    EXPECT_EQ(t.duration, 20001);
    EXPECT_EQ(t.dataWord, 11u);
    // An index past the five sequences is logged and answered with sequence 0, hence id 1 below;
    // playing such an index is fatal instead.
    ModelQuerySequence(m.operator->(), 9, &t);
    EXPECT_EQ(log.Count("Attempt to query invalid sequence 9 on model 0x"), 1);
    EXPECT_EQ(t.id, 1u);
    ModelSequenceInfo info{};
    ModelGetSequenceInfo(m.h, 1, &info);
    EXPECT_NEAR(info.duration, 0.20001f, 1e-6);
    uint32_t count = 0, first = 0;
    ModelFindSequences(m.h, 5, &count, &first);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first, 3u);
    std::vector<uint32_t> ids;
    ModelGetSequenceIds(m.h, &ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 5, 7}));
    EXPECT_FATAL(ModelPlaySequenceIndex(m.h, 5, 0), nullptr);
    // The two fades must fit in the duration: 0.06 + 0.05 exceeds 0.1, while the 0.05 + 0.05 of
    // the accepted call below just fits.
    EXPECT_FATAL(ModelBlendSequenceIndex(m.h, 1, 0, 0.1f, 0.06f, 0.05f, 1), nullptr);
    EXPECT_FATAL(ModelBlendSequenceIndex(m.h, 1, 0, 0.1f, 0.05f, 0.05f, 0), nullptr);
    // 0.5 s is 50000 ticks, beyond the 20001 of this sequence, so the start is held at its end.
    ModelBlendSequenceIndex(m.h, 1, 0.5f, 0.1f, 0.05f, 0.05f, 1);  // offset past the end
    EXPECT_TRUE(m->flags & ModelFlagTimedBlend);
    EXPECT_EQ(m->from.time, m->anim->sequences[1].end);
}

TEST(ModelSequence, TimedBlendEnvelope) {
    TestInstance m(WriteModel(Sequences()));
    CModelInstance* p = m.operator->();
    ModelPlaySequenceIndex(m.h, 0, ModelPlayNoFade);
    ModelBlendSequenceIndex(m.h, 1, 0, 0.4f, 0.1f, 0.1f, 0.5f);
    struct Step {
        int32_t n;
        float w;
    } steps[] = {{5000, 0.25f}, {5000, 0.5f}, {20000, 0.5f}, {5000, 0.25f}, {10000, 0.0f}};
    // In ticks the blend lasts 40000 with fades of 10000, peaking at 0.5. The running totals are
    // 5000 (half faded in), 10000, 30000 (where the fade-out begins), 35000 and 45000, past the
    // end, which clears the flag.
    for (const Step& s : steps) EXPECT_NEAR(ModelSeqAdvance(p, s.n), s.w, 1e-6) << p->blend.elapsed;
    EXPECT_FALSE(p->flags & ModelFlagTimedBlend);
}

}  // namespace

namespace {

TEST(ModelSequence, Overlays) {
    MdlDescModel desc = Sequences();
    // With id 0 in front, ids 0 to 3 equal their indices, and the deformer record for sequence 0
    // belongs to this entry.
    desc.animation.sequences.insert(desc.animation.sequences.begin(), {0, 500000, 600000, 0, 0, 0, 0, 0});
    desc.animation.deformers = {2};  // sequence 0, key 0: bones 1 and 2
    TestInstance m(WriteModel(desc));
    LogLines log(0);
    ModelPlayOverlay(m.h, 0, 1.5f, 0);
    ASSERT_EQ(m->overlays.size(), 2u);
    EXPECT_EQ(m->overlays[0].bone, 0u);
    EXPECT_EQ(m->overlays[1].bone, 1u);
    EXPECT_EQ(m->overlays[0].weight, 1.0f);  // clamped
    EXPECT_EQ(m->overlays[0].time, 500000);
    ModelSetOverlayPosition(m.h, 0, 0.25f);
    EXPECT_EQ(m->overlays[1].time, 525000);
    ModelPlayOverlay(m.h, 0, 0.5f, ModelPlayKeepTime);  // running: flags only
    EXPECT_EQ(m->overlays.size(), 2u);
    EXPECT_EQ(m->overlays[1].time, 525000);
    // The 0.5 of the repeated call is not taken over; a running overlay changes weight through
    // ModelSetOverlayWeight.
    EXPECT_EQ(m->overlays[1].weight, 1.0f);
    // The weight of every bone the overlay drives follows, clamped; one that does not
    // run is left alone.
    for (const auto& [asked, kept] : {std::pair{0.3f, 0.3f}, {-1.0f, 0.0f}, {2.0f, 1.0f}}) {
        ModelSetOverlayWeight(m.h, 0, asked);
        EXPECT_EQ(m->overlays[0].weight, kept) << asked;
        EXPECT_EQ(m->overlays[1].weight, kept) << asked;
    }
    ModelSetOverlayWeight(m.h, 2, 0.5f);
    EXPECT_EQ(m->overlays.size(), 2u);
    ModelPlayOverlay(m.h, 1, 1, 0);  // no deformer record for it
    EXPECT_EQ(log.Count("has no deformers for sequence 0x1:0"), 1);
    ModelPlayOverlay(m.h, 77, 1, 0);
    EXPECT_EQ(log.Count("has no deformers for sequence 0x4d"), 1);
    // An overlay that runs out is dropped by the advance.
    ModelSeqAdvance(m.operator->(), 0);
    // A step of 0 leaves the overlay at 525000, short of its end at 600000, so both entries stay;
    // the two refused requests added none.
    EXPECT_EQ(m->overlays.size(), 2u);
    ModelStopOverlay(m.h, 0);
    EXPECT_TRUE(m->overlays.empty());
}

}  // namespace
