// A character turned into another creature and back: the creature's model, set and
// links in place of its own while the transformation lasts, its own again after, and
// copies of whichever it shows for preview windows. NPC records and the appearance
// override arrive as game messages.
#include <gtest/gtest.h>

#include <memory>

#include "agentview/api/avapichar.h"
#include "agentview/avtest.h"
#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avchartransform.h"
#include "agentview/char/avcharview.h"
#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpstexture.h"
#include "base/file/fileid.h"
#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/catalog/catwire.h"
#include "client/conn/gcgame.h"
#include "client/download/dnapi.h"
#include "game/char/chcontext.h"
#include "game/char/chmove.h"
#include "game/char/chobject.h"
#include "game/char/chquery.h"
#include "game/host/viewops.h"
#include "model/instance/mdlinstance.h"
#include "support/loglines.h"

namespace {

using namespace avtest;

constexpr uint32_t kTftIdle = 0x33E46F23, kTftTransforming = 0x30022D0D;

class CharTransformTest : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        DnEnable(false);  // the models are in the archive already
        GcGameTablesRegister();
        ChCliGetContext();
        feed_ = std::make_unique<CatFeed>();
        ChCliSetConnection(feed_->Conn());
        // Record 0: the character's own shape, idle only; record 1: a creature that
        // plays its transformation; record 2 is never sent.
        Npc(0, ModelFile(12, 50, {{AvSeqDerivedId(kTftIdle, 'u'), 2.0f}}, {39456}));
        Npc(1, ModelFile(30, 120,
                         {{AvSeqDerivedId(kTftIdle, 'u'), 2.0f}, {AvSeqDerivedId(kTftTransforming, 'u'), 1.0f},
                          {CharPreviewSequence, 1.0f}}));
    }
    void TearDown() override {
        GameSetViewOps(nullptr);
        AvShutdown();  // the views hold composites
        CpsShutdown();
        CpsFlushCaches();
        ChCliSetConnection(nullptr);
        feed_.reset();
        CatGameRoutesReset();
        GcGameTablesRelease();
        DnEnable(true);
        AvTest::TearDown();
    }
    static uint32_t ModelFile(float radius, float height, const std::vector<std::pair<uint32_t, float>>& seqs,
                              const std::vector<uint32_t>& links = {}) {
        return FileNameToId(WriteModel(ModelDesc(radius, height, seqs, links)).c_str());
    }
    void Send(const CatWire& w) { ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u); }
    void Npc(uint32_t n, uint32_t model) {
        Send(CatWire(86).U32(n).U32(model).U32(0).U32(0).U32(0).U32(0).U8(0).U8(0).Str(u"Shape"));
    }
    // A character agent of NPC record n that the character client makes (the fixture's
    // agents are plain ones), asking the agent views for its view.
    static void TftNpcAgent(AgentId id, uint32_t n) {
        AgRegisterKind(1, &ChCliKindCallback);
        AddAgent(id, 100.0f * id, 0.0f, 0.0f, ChCliNpcKeyBase + n);
    }
    static CharView* MakeNpc(AgentId id) {
        AddAgent(id, 100.0f * id, 0.0f);
        CharView* v = CharViewCreate(id, ChCliNpcKeyBase + 0, 3, 0);
        EXPECT_NE(v, nullptr);
        if (v) {
            EXPECT_NE(v->composite, nullptr);
        }
        return v;
    }

    std::unique_ptr<CatFeed> feed_;
};

TEST_F(CharTransformTest, ACreatureShowsInPlaceOfTheCharacterUntilItReverts) {
    CharView* v = MakeNpc(60);
    ASSERT_TRUE(v && v->model);
    HModel own = CpsGetModel(v->composite);
    const CModelInstance* ownInstance = ModelFromHandle(own);
    HandleClose(own);
    ASSERT_EQ(ModelFromHandle(v->model), ownInstance);
    const float ownHeight = v->Height();
    const uint32_t link = ModelFile(2, 2, {{1, 1.0f}});
    ASSERT_NE(CharViewLink(v, 1, 0, link, 1.0f, 0x4), nullptr);
    ASSERT_NE(CharViewLink(v, 2, 0, link, 1.0f, 0x4), nullptr);

    CharViewTransform(v, ChCliNpcKeyBase + 1);
    EXPECT_EQ(v->transformKey, ChCliNpcKeyBase + 1);
    ASSERT_NE(v->transformComposite, nullptr);
    ASSERT_NE(v->transformAnimSet, nullptr);
    EXPECT_NE(ModelFromHandle(v->model), ownInstance);
    EXPECT_FLOAT_EQ(v->Height(), 120.0f);
    EXPECT_EQ(v->animState, CharStateTransforming);
    EXPECT_TRUE(v->linkObjects.Empty());  // detached at once, nothing fades on the old model

    // A second transformation replaces the first.
    HComposite first = v->transformComposite;
    CharViewTransform(v, ChCliNpcKeyBase + 1);
    EXPECT_NE(v->transformComposite, first);

    CharViewRevert(v);
    EXPECT_EQ(ModelFromHandle(v->model), ownInstance);
    EXPECT_EQ(v->transformKey, 0u);
    EXPECT_EQ(v->transformComposite, nullptr);
    EXPECT_EQ(v->transformAnimSet, nullptr);
    EXPECT_FLOAT_EQ(v->Height(), ownHeight);
    EXPECT_EQ(v->animState, 2u);  // idle
    // Its own set again: a link finds the location its own model has.
    IAgentView::LinkObject* marker = CharViewLink(v, 2, 0, link, 1.0f, 0x4);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->locations[0], 39456u);
    // A revert without a transformation changes nothing.
    CharViewRevert(v);
    EXPECT_EQ(ModelFromHandle(v->model), ownInstance);
    EXPECT_EQ(CharViewLinkCount(v, 2), 1u);
}

TEST_F(CharTransformTest, ACopyShowsWhatTheViewShows) {
    CharView* v = MakeNpc(61);
    ASSERT_TRUE(v);
    struct Case {
        uint32_t transform;  // 0: none
        float height;
    };
    const Case cases[] = {{0, 50.0f}, {ChCliNpcKeyBase + 1, 120.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        if (c.transform) CharViewTransform(v, c.transform);
        HModel model = nullptr;
        HComposite composite = nullptr;
        ASSERT_TRUE(CharViewCopyModel(v, &model, &composite));
        ASSERT_NE(model, nullptr);
        EXPECT_NE(model, v->model);  // a copy, not the view's own
        EXPECT_NE(composite, v->composite);
        EXPECT_NE(composite, v->transformComposite);
        float radius = 0, top = 0, bottom = 0;
        ModelGetBounds(model, 1, &radius, &top, &bottom);
        EXPECT_FLOAT_EQ(top - bottom, c.height);
        HandleClose(model);
        HandleClose(composite);
    }
}

TEST_F(CharTransformTest, AKeyOfNoCreatureKeepsTheOwnShape) {
    CharView* v = MakeNpc(62);
    ASSERT_TRUE(v);
    HModel own = CpsGetModel(v->composite);
    const CModelInstance* ownInstance = ModelFromHandle(own);
    HandleClose(own);
    LogLines lines;
    CharViewTransform(v, ChCliNpcKeyBase + 2);
    EXPECT_EQ(ModelFromHandle(v->model), ownInstance);
    EXPECT_EQ(v->transformKey, 0u);
    EXPECT_EQ(v->transformComposite, nullptr);
    EXPECT_EQ(lines.Count("gives no model"), 1);
}

TEST_F(CharTransformTest, TheServersAppearanceOverrideTransformsAndReverts) {
    GameViewOps ops = GameViews();
    AvFillViewOps(&ops);
    GameSetViewOps(&ops);
    TftNpcAgent(63, 0);
    CharView* v = AvGetCharViewOf(63);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->model, nullptr);
    ASSERT_FLOAT_EQ(v->Height(), 50.0f);
    struct Step {
        uint32_t record;  // of the message: 0 clears the override
        float height;
        uint32_t transformKey;
        uint32_t animState;
    };
    const Step steps[] = {
        {1, 120.0f, ChCliNpcKeyBase + 1, CharStateTransforming},
        {0, 50.0f, 0, 2},  // idle in its own shape
        {0, 50.0f, 0, 2},  // cleared twice: nothing to revert
        {2, 50.0f, 0, 2},  // a record never sent: no creature, the own shape stays
        {1, 120.0f, ChCliNpcKeyBase + 1, CharStateTransforming},
        {2, 50.0f, 0, 2},  // from a creature to no creature: the own shape again
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.record);
        Send(CatWire(175).U32(63).U32(s.record));
        EXPECT_EQ(ChCliFindObject(63)->overrideKey, s.record ? ChCliNpcKeyBase + s.record : 0u);
        EXPECT_FLOAT_EQ(v->Height(), s.height);
        EXPECT_EQ(v->transformKey, s.transformKey);
        EXPECT_EQ(v->transformComposite != nullptr, s.transformKey != 0);
        EXPECT_EQ(v->animState, s.animState);
    }

    // The server may name a character whose view is gone: logged, never fatal.
    GameViews().destroyCharacterView(63);
    ASSERT_EQ(AvGetCharViewOf(63), nullptr);
    LogLines lines(2);
    Send(CatWire(175).U32(63).U32(1));
    Send(CatWire(175).U32(63).U32(0));
    EXPECT_EQ(lines.Count("has no character view"), 2);
}

}  // namespace
