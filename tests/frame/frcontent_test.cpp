// Content layers: when frames are rebuilt and what they may fill, layer order,
// opacity with its exclusion, fades (0 s, destroy after), top-level children, the
// caret's blink, the mend for a handler that invalidates itself on every rebuild, and
// which models a rebuild takes back instead of building them again.
#include "frame/content/frcontent.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "frame/loop/frloop.h"
#include "frame/model/frmodel.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/xform/grtrans.h"
#include "support/fatal.h"
#include "support/loglines.h"
#include "support/rootfixture.h"

namespace {

// What one frame has received, and what it does when asked to draw. `on` may stay empty; the frame
// then only logs its messages.
struct Script {
    std::vector<uint32_t> msgs;
    std::function<void(FrameId, uint32_t, void*)> on;  // messages 1 and 8
};
// Points at the running test's map because the frame procedure is a plain function without access
// to the fixture. It is null outside SetUp and TearDown, and Proc then ignores the message.
std::unordered_map<FrameId, Script>* g_scripts = nullptr;

// Logs each message before calling the script, so `msgs` holds the full order of arrival. The
// lookup with [] adds an empty Script for a frame seen for the first time, so a frame needs no
// registration, even for messages sent while it is being created.
uint32_t Proc(const FrameMsg* m, void* arg, void*) {
    if (!g_scripts || !m->frame) return 0;
    Script& s = (*g_scripts)[m->frame];
    s.msgs.push_back(m->msg);
    if ((m->msg == FrameMsgPaint || m->msg == FrameMsgBuildLayers) && s.on) s.on(m->frame, m->msg, arg);
    return 0;
}

class FrContentTest : public FrameRootTest {
protected:
    // The base class sets up first, since the update needs its root. Doing the root's rebuild here
    // keeps it out of the updates the tests count and time.
    void SetUp() override {
        FrameRootTest::SetUp();
        g_scripts = &scripts;
        FrContentUpdate(0);  // the root's first rebuild
    }
    // The base class goes first, so that messages sent while it tears down still find the map;
    // only then is the pointer cleared, before the map itself dies with the fixture.
    void TearDown() override {
        FrameRootTest::TearDown();
        g_scripts = nullptr;
    }
    // Runs the position queue at once, so the frame's rectangle is settled before the next
    // FrContentUpdate decides whether there is an area to rebuild. A test that moves a frame later
    // has to run the queue itself.
    FrameId Make(FrameId parent, float w, float h, uint32_t style = 0) {
        FrameId f = FrameCreate(parent, style, ++next, Proc, nullptr, nullptr);
        FrameSetRect(f, 10, 10, w, h);
        FrProcessPositionQueue();
        return f;
    }
    // A quad of the solid test material on a layer, tagged by its debug id.
    static void Quad(FrameId f, uint32_t layer, uint32_t tag) {
        // The outline call hands out a handle to the new model, which is used for the tag and must
        // be closed here. The layer holds the model on its own account, so Tags can still read it
        // after the rebuild.
        const float r[4] = {0, 0, 4, 4};
        const uint32_t colour = 0xFFFFFFFF;
        HGrModel m;
        FrameSetLayerOutline(f, r, &colour, 0xFFFFFFFF, layer, &m);
        GrModelSetDebugId(m, tag);
        HandleClose(m);
    }
    // Gives the tags in the order the layer holds its models. An empty layer has a count of 0, so
    // the model pointer, which may be null, is never read.
    static std::vector<uint32_t> Tags(FrameId f, uint32_t layer) {
        uint32_t n;
        const HGrModel* m = FrContentLayer(f, layer, &n);
        std::vector<uint32_t> r;
        for (uint32_t i = 0; i < n; ++i) r.push_back(GrModelFromHandle(m[i])->debugId);
        return r;
    }
    // Reads the top byte of the first model's first part. 999 stands for an empty layer: no alpha
    // exceeds 255, so a missing model cannot pass for a transparent one.
    static uint32_t Alpha(FrameId f, uint32_t layer) {
        uint32_t n;
        const HGrModel* m = FrContentLayer(f, layer, &n);
        return n ? GrModelFromHandle(m[0])->parts[0].color >> 24 : 999;
    }
    // As with Alpha, 999 tells an empty layer apart from a model that is present but switched off
    // (0).
    static uint32_t Enabled(FrameId f, uint32_t layer) {
        uint32_t n;
        const HGrModel* m = FrContentLayer(f, layer, &n);
        return n ? GrModelFromHandle(m[0])->parts[0].enabled : 999;
    }
    std::unordered_map<FrameId, Script> scripts;
    uint32_t next = 0;
};

TEST_F(FrContentTest, NoClientAreaNoModelsAndNoMessages) {
    FrameId f = Make(0, 0, 30);
    // Draws on message 1 as well as on 8, since it does not look at the message. That is why layer
    // 0 ends up with two models at the end of the test.
    scripts[f].on = [](FrameId id, uint32_t, void*) { Quad(id, 0, 1); };
    FrContentUpdate(0.01f);
    EXPECT_EQ(FrContentLayerRecords(f), 0u);
    for (uint32_t m : scripts[f].msgs) EXPECT_TRUE(m != 1 && m != 8) << m;
    // Given a width it is rebuilt: message 1, then 8 with the layers.
    scripts[f].msgs.clear();
    FrameSetRect(f, 10, 10, 40, 30);
    FrProcessPositionQueue();
    FrContentUpdate(0.01f);
    std::vector<uint32_t> drawn;
    for (uint32_t m : scripts[f].msgs)
        if (m == 1 || m == 8) drawn.push_back(m);
    EXPECT_EQ(drawn, (std::vector<uint32_t>{1, 8}));
    EXPECT_EQ(Tags(f, 0).size(), 2u);
}

TEST_F(FrContentTest, FillersOnlyDuringTheirRebuildAndInCallOrder) {
    FrameId f = Make(0, 40, 30);
    scripts[f].on = [](FrameId id, uint32_t msg, void* arg) {
        if (msg != FrameMsgBuildLayers) return;
        // The first rebuild asks for all ten layers, bits 0 to 9, so layer 10 in the call below is
        // out of range in any rebuild.
        EXPECT_EQ(static_cast<FrameBuildMsg*>(arg)->mask, 0x3FFu);
        Quad(id, 4, 1);
        Quad(id, 4, 2);
        const uint32_t c = 0xFFFFFFFF;
        const float r[4] = {0, 0, 4, 4};
        EXPECT_FATAL(FrameSetLayerOutline(id, r, &c, 1, 10, nullptr), nullptr);
    };
    FrContentUpdate(0.01f);
    EXPECT_EQ(Tags(f, 4), (std::vector<uint32_t>{1, 2}));
    // Outside a rebuild, and for a layer not in the mask, a filler is fatal.
    const uint32_t c = 0xFFFFFFFF;
    const float r[4] = {0, 0, 4, 4};
    // Layer 4 is a valid layer, so here it is only the time of the call that makes it fatal.
    EXPECT_FATAL(FrameSetLayerOutline(f, r, &c, 1, 4, nullptr), nullptr);
    scripts[f].on = [](FrameId id, uint32_t msg, void* arg) {
        if (msg != FrameMsgBuildLayers) return;
        // 0x10 is bit 4 alone, as invalidated below. Layer 5 exists but is not in this mask, so
        // filling it is fatal even during the rebuild.
        EXPECT_EQ(static_cast<FrameBuildMsg*>(arg)->mask, 0x10u);
        Quad(id, 4, 3);
        const uint32_t c = 0xFFFFFFFF;
        const float r[4] = {0, 0, 4, 4};
        EXPECT_FATAL(FrameSetLayerOutline(id, r, &c, 1, 5, nullptr), nullptr);
    };
    FrameInvalidateLayers(f, 0x10);
    EXPECT_FATAL(FrameInvalidateLayers(f, 0), nullptr);
    FrContentUpdate(0.01f);
    EXPECT_EQ(Tags(f, 4), (std::vector<uint32_t>{3})) << "only the invalid layer was released";
}

TEST_F(FrContentTest, FadesAndTheirEnds) {
    FrameId f = Make(0, 40, 30);
    scripts[f].on = [](FrameId id, uint32_t msg, void*) {
        if (msg == FrameMsgBuildLayers) Quad(id, 4, 1);
    };
    FrContentUpdate(0.01f);
    FrameFade(f, 0, 1, 0.5f, 0);
    FrContentUpdate(0.01f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(f), 0.5f) << "a 0 s fade ends at the next update";
    // Half of 255 is 127.5, which is rounded up to 128.
    EXPECT_EQ(Alpha(f, 4), 128u);
    // Flag 1: destroyed in the update after the one in which the fade ended.
    FrameFade(f, FrFadeDestroy, 0.5f, 0.25f, 0.1f);
    // Half of the 0.1 s has passed, so the opacity is half way from 0.5 to 0.25, which is 0.375.
    // The next 0.05 s completes the fade.
    FrContentUpdate(0.05f);
    EXPECT_NEAR(FrameGetOpacity(f), 0.375f, 1e-5f);
    FrContentUpdate(0.05f);
    EXPECT_TRUE(FrameIsValid(f)) << "the fade ended in this update";
    FrContentUpdate(0.01f);
    EXPECT_FALSE(FrameIsValid(f));
}

TEST_F(FrContentTest, OpacityZeroExcludesTheSubtreeAndTopLevelChildrenKeepTheirs) {
    FrameId parent = Make(0, 100, 100);
    FrameId child = Make(parent, 40, 30);
    FrameId top = Make(parent, 40, 30, FrameStyleTopLevel);
    for (FrameId f : {parent, child, top})
        scripts[f].on = [](FrameId id, uint32_t msg, void*) {
            if (msg == FrameMsgBuildLayers) Quad(id, 4, id);
        };
    FrContentUpdate(0.01f);
    FrameFade(parent, 0, 1, 0.2f, 1);
    // Half of the 1 s fade from 1 to 0.2 gives 0.6. The child was not faded itself; it takes the
    // parent's opacity, and 0.6 x 255 = 153.
    FrContentUpdate(0.5f);
    EXPECT_EQ(Alpha(child, 4), 153u) << "0.6 of 255";
    EXPECT_EQ(Alpha(top, 4), 255u) << "a top-level child keeps its own opacity";
    FrameSetOpacity(parent, 0);
    // The state bit changes with the call itself, before any update; the models are released only
    // in the update that follows.
    EXPECT_TRUE(FrameGetState(parent) & FrameStateTransparent);
    FrContentUpdate(0.01f);
    EXPECT_EQ(FrContentLayer(child, 4, &next), nullptr) << "excluded: its models are released";
    // Unlike a partial opacity, which leaves a top-level child alone, an opacity of 0 on the
    // parent removes that child's models too.
    EXPECT_TRUE(Tags(top, 4).empty()) << "the whole subtree, top-level children too";
    FrameSetOpacity(parent, 1);
    EXPECT_FALSE(FrameGetState(parent) & FrameStateTransparent);
    scripts[child].msgs.clear();
    FrContentUpdate(0.01f);
    EXPECT_EQ(Tags(child, 4).size(), 1u) << "raising it rebuilds the subtree";
    EXPECT_EQ(Alpha(child, 4), 255u);
}

TEST_F(FrContentTest, TheCaretLayerBlinksWhileFocused) {
    FrameId f = Make(0, 40, 30);
    scripts[f].on = [](FrameId id, uint32_t msg, void*) {
        if (msg == FrameMsgBuildLayers) Quad(id, FrameLayerCaret, 1);
    };
    FrContentUpdate(0.01f);
    // 0 and not 999: the caret's model is built and stays in its layer, and only its enable word
    // is off.
    EXPECT_EQ(Enabled(f, FrameLayerCaret), 0u) << "hidden without the focus";
    FrameSetFocus(f);
    // This 0.01 s counts towards the blink, so the samples below fall at 0.11, 0.21 and so on. The
    // first shown run therefore has four samples (up to 0.41) and the first hidden one starts at
    // 0.51. It also keeps each sample clear of the exact moment of a switch, where rounding could
    // decide the result.
    FrContentUpdate(0.01f);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 20; ++i) {
        FrContentUpdate(0.1f);
        seen.push_back(Enabled(f, FrameLayerCaret));
    }
    // Shown for 0.5 s, hidden for 0.5 s, and so on.
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1}));
    FrameSetFocus(0);
    FrContentUpdate(0.01f);
    EXPECT_EQ(Enabled(f, FrameLayerCaret), 0u);
}

TEST_F(FrContentTest, ASelfInvalidatingHandlerIsLoggedAndTheUpdateEnds) {
    FrameId f = Make(0, 40, 30);
    int builds = 0;
    scripts[f].on = [&builds](FrameId id, uint32_t msg, void*) {
        if (msg != FrameMsgBuildLayers) return;
        ++builds;
        // Marks layer 2 (bit 0x4) invalid again from inside the rebuild that is meant to make it
        // valid, so repeating until nothing is invalid would never end.
        FrameInvalidateLayers(id, 0x4);
    };
    LogLines log(1);
    FrContentUpdate(0.01f);
    EXPECT_EQ(builds, 2) << "rebuilt once more, the rest left for the next update";
    EXPECT_EQ(log.Count("Frame: Cyclical model invalidation detected (layers:4)"), 2);
    FrContentUpdate(0.01f);
    EXPECT_EQ(builds, 4);
    // The layer is still marked after the update, which is how the next update comes to rebuild it
    // again.
    EXPECT_EQ(FrContentInvalidMask(f), 4u);
}

}  // namespace

namespace {

TEST_F(FrContentTest, TheModalBackdropRisesTo51Over025Seconds) {
    FrameId modal = Make(0, 40, 30, FrameStyleModal);
    // An update of 0 s creates the backdrop without moving its time on, so the steps below count
    // from t = 0.
    FrContentUpdate(0);
    HGrModel b = FrContentBackdrop(modal);
    ASSERT_NE(b, nullptr);
    // Reads through the one handle fetched above, so the test also relies on the backdrop's colour
    // being changed in place and not on a new model at each step.
    auto alpha = [b] { return GrModelFromHandle(b)->parts[0].color >> 24; };
    // 255 (0.2 - 0.2 s^2) with s = max(0, (0.25 - t) 4).
    struct Step {
        float dt;
        uint32_t alpha;
    } steps[] = {{0.1f, 33}, {0.1f, 49}, {0.05f, 51}, {1.0f, 51}};
    // At t = 0.1, s = 0.6 and 255 (0.2 - 0.072) = 32.64, so 33. At t = 0.2, s = 0.2 and the result
    // is 48.96, so 49. From t = 0.25 on, s is held at 0 and the value stays at 255 x 0.2 = 51, as
    // the long last step checks.
    for (const Step& s : steps) {
        FrContentUpdate(s.dt);
        EXPECT_EQ(alpha(), s.alpha);
    }
    EXPECT_EQ(FrContentBackdrop(Make(0, 40, 30)), nullptr) << "only modal frames have one";
}

TEST_F(FrContentTest, PaintAndTextDrawingMessagesCarryTheirRecords) {
    FrameId f = Make(0, 40, 30);
    FrameId seen = 0;
    scripts[f].on = [&seen](FrameId id, uint32_t msg, void* arg) {
        if (msg != FrameMsgPaint) return;
        auto* p = static_cast<FramePaintMsg*>(arg);
        // The values sent are all different, so two fields exchanged on the way would leave `seen`
        // at 0.
        if (p->value0 == 5 && p->word == 6 && p->rect[2] == 3 && p->value2 == 8) seen = id;
    };
    const float r[4] = {1, 2, 3, 4};
    // No update is run: the paint message reaches the handler within this call.
    FrameSendPaint(f, 5, 6, r, 7, 8);
    EXPECT_EQ(seen, f);
    EXPECT_FATAL(FrameSendDrawTextMsg(f, 63, u"x", 0, r, 0, 0, 0, nullptr, nullptr), nullptr);
    EXPECT_FATAL(FrameSendDrawTextMsg(f, 64, nullptr, 0, r, 0, 0, 0, nullptr, nullptr), nullptr);
    scripts[f].msgs.clear();
    FrameSendDrawTextMsg(f, 70, u"x", 0, r, 0, 0, 0, nullptr, nullptr);
    // The message arrives under the number passed in, and it is the only one sent.
    EXPECT_EQ(scripts[f].msgs, std::vector<uint32_t>{70});
}

// A control's text record goes to layer 6: its count, rectangle and layout flags hold,
// its outputs and its model array are filled.
TEST_F(FrContentTest, TextRecordIsLaidOutIntoLayerSix) {
    FrameId f = Make(0, 200, 100);
    std::vector<FrTextLine> lines;
    TArray<HGrModel> models;
    scripts[f].on = [&](FrameId id, uint32_t msg, void*) {
        if (msg != FrameMsgBuildLayers) return;
        FrTextOutput out;
        out.flags = FrTextOutLines;
        out.lines = &lines;
        // The count of 3 cuts the text to "one", and 190 is the right edge that the line's
        // rectangle must reach.
        const FrameDrawTextMsg record{u"one two", 3, {10, 10, 190, 90}, FrTextRight, 0, 0, &out, &models};
        FrameSetLayerTextFromRecord(id, &record);
    };
    FrameInvalidate(f);
    FrContentUpdate(0.01f);
    uint32_t n = 0;
    FrContentLayer(f, 6, &n);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(models.Count(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].drawn, 3u) << "the record's count";
    EXPECT_FLOAT_EQ(lines[0].rect[2], 190.0f) << "right-aligned";
    // The handles put into the array belong to the caller, who closes them.
    for (HGrModel m : models) HandleClose(m);
    EXPECT_FATAL(FrameSetLayerTextFromRecord(f, nullptr), nullptr);
}

// A rebuild making the same nine-grid and text calls takes their models back, as they
// were placed but for the alpha and enable words it sets again; any difference in a
// call, a model changed or handed out, or a flushed font or texture cache builds anew.
TEST_F(FrContentTest, ARebuildTakesBackTheModelsOfTheSameCalls) {
    // gridRefilled, textRefilled: the model is the former one (handle kept) with the new
    // call's geometry, which only a model held as made may take.
    struct Case {
        const char* what;
        std::function<void()> between;  // after the first rebuild, before the second
        // Kept means the same handle and the same geometry, refilled the same handle with new
        // geometry; with both false the model must be another one. Note the order when adding a
        // case: the third flag is for the text, the fourth for the grid.
        bool gridKept, textKept, textRefilled = false, gridRefilled = false;
    };
    // The arguments of the two calls. The handler holds this by reference, so a case changes the
    // next rebuild just by writing to it.
    struct Calls {
        float gridRight = 30;
        const char16_t* text = u"same";
        bool handOut = false;
    } calls;
    FrameId f = Make(0, 40, 30);
    scripts[f].on = [&calls](FrameId id, uint32_t msg, void*) {
        if (msg != FrameMsgBuildLayers) return;
        const float rect[4] = {2, 2, calls.gridRight, 20}, borders[4] = {4, 4, 4, 4}, area[4] = {0, 0, 40, 30};
        const uint32_t size[2] = {16, 16};
        HGrModel out = nullptr;
        FrameSetLayerNineGrid(id, rect, borders, u"Art/Box.dds", size, 7, 0, 4, calls.handOut ? &out : nullptr);
        // `out` is still null in the cases that do not ask for the model, so the close has to
        // accept null.
        HandleCloseSafe(out);
        FrameSetLayerText(id, calls.text, -1, area, FrTextSingleLine, -1, 0, 0, nullptr, nullptr, 6);
    };
    const uint32_t white = 0xFFFFFFFF;
    // Fetches the single model of a layer and fails if there are more, for example if a rebuild
    // added to the former models without releasing them.
    auto model = [f](uint32_t layer) {
        uint32_t n = 0;
        const HGrModel* m = FrContentLayer(f, layer, &n);
        EXPECT_EQ(n, 1u) << "layer " << layer;
        return n ? m[0] : nullptr;
    };
    const Case cases[] = {
        {"the same calls", [] {}, true, true},
        {"another text", [&] { calls.text = u"other"; }, true, false, true},
        {"another rectangle", [&] { calls.gridRight = 31; }, false, true, false, true},
        {"a model handed out", [&] { calls.handOut = true; }, false, true},
        {"a colour set through the layer", [&] { GrModelSetColorAll(model(6), &white); }, true, false},
        {"a transform set through the layer",
         [&] {
             GrTransLoadIdentity(2);
             const Vec3 by{1, 0, 0};
             GrTransTranslate(2, &by);
             GrModelSetTransform(model(4), 0);
         },
         false, true},
        {"the fonts flushed", [] { FrFontFlush(); }, true, false, true},
        {"the texture cache flushed", [] { FrFlushTextureCache(); }, false, true},
        {"faded out and in", [f] { FrameSetOpacity(f, 0.5f); }, true, true},
    };
    // Each case does a rebuild with the default calls, notes handles and geometry stamps, makes
    // its one change, rebuilds and compares. The baseline is taken anew each time, so what an
    // earlier case did to the models does not carry over.
    for (const Case& c : cases) {
        calls = Calls{};
        FrameSetOpacity(f, 1);
        FrameInvalidate(f);
        FrContentUpdate(0.01f);
        // A model with the same handle and the same geometry (its geoset's stamp, which new
        // contents move on) is the one taken back.
        auto geometry = [&](uint32_t layer) {
            const GrModel* m = GrModelFromHandle(model(layer));
            EXPECT_EQ(m->parts.Count(), 1u);
            EXPECT_NE(m->parts[0].geoset, nullptr);
            return GrGeosetStamp(m->parts[0].geoset);
        };
        // Noted before the change. After the second rebuild these handles may no longer be alive,
        // so they are only compared, not looked up.
        const HGrModel grid = model(4), text = model(6);
        const uint64_t gridVertices = geometry(4), textVertices = geometry(6);
        c.between();
        // Undoes the half opacity of the last case before any update runs, so both models are
        // expected back with full alpha.
        FrameSetOpacity(f, 1);
        FrameInvalidate(f);
        FrContentUpdate(0.01f);
        EXPECT_EQ(model(4) == grid && geometry(4) == gridVertices, c.gridKept) << c.what;
        EXPECT_EQ(model(6) == text && geometry(6) == textVertices, c.textKept) << c.what;
        EXPECT_EQ(model(6) == text && geometry(6) != textVertices, c.textRefilled) << c.what;
        EXPECT_EQ(model(4) == grid && geometry(4) != gridVertices, c.gridRefilled) << c.what;
        // Checked in every case, since a model taken back must have its alpha set again just as a
        // new one has.
        EXPECT_EQ(Alpha(f, 4), 255u) << c.what;
        EXPECT_EQ(Alpha(f, 6), 255u) << c.what;
    }
    FrFlushTextureCache();
}

}  // namespace
