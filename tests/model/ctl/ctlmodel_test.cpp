// Model controls: the drag model's content, the 3-D model view's light (and the
// unlit mend), replacing the model while a sequence plays, and its wrappers.
#include "model/ctl/ctlmodel.h"

#include <gtest/gtest.h>

#include "frame/content/frcontent.h"
#include "frame/rect/frrect.h"
#include "model/instance/mdlinstance.h"
#include "model/modeltest.h"
#include "model/seq/mdlseq.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;

class CtlModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrRootCreate();
        FrSetScreenSize(1000, 1000);
    }
    void TearDown() override {
        FrRootDestroy();
        FrRecycleIds();
    }
};

TEST_F(CtlModelTest, DragModelKeepsItsOwnHandle) {
    TestInstance arm(WriteModel(MdlSampleArm()));
    HGrModel model = HandleDuplicate(arm->mainModel);
    const FrameId none = FrameCreate(FrRootId(), 0, 1, &CtlDragModelProc, nullptr, nullptr);
    EXPECT_TRUE(FrameGetState(none) & FrameStateInputOff);
    EXPECT_EQ(FrContentLayerRecords(none), 0u);  // a null handle shows nothing
    const FrameId drag = FrameCreate(FrRootId(), 0, 2, &CtlDragModelProc, &model, nullptr);
    HandleClose(model);  // the frame holds its own duplicate
    HGrModel null = nullptr;
    FrameSendMsg(drag, CtlDragModelSet, &null, nullptr);
    FrameDestroy(drag);
    FrameDestroy(none);
}

TEST_F(CtlModelTest, LightWithoutIntensityLeavesTheViewUnlit) {
    TestInstance unused(WriteModel(MdlSampleArm()));
    const FrameId view = FrameCreate(FrRootId(), 0, 3, &Ctl3dModelProc, nullptr, nullptr);
    const std::u16string name = unused->geom->name;
    Ctl3dModelSetModel(view, name.c_str());
    const float dir[3] = {0, 0, 1};
    Ctl3dModelSetLight(view, dir, 0xFFFFFFFF, 1.0f, 0xFF404040, 0.5f);
    Ctl3dModelState s{};
    ASSERT_TRUE(Ctl3dModelGetState(view, &s));
    EXPECT_NE(s.light, nullptr);
    EXPECT_EQ(s.drawn, 1u);
    Ctl3dModelSetLight(view, dir, 0xFFFFFFFF, 0.0f, 0xFF404040, 0.0f);
    ASSERT_TRUE(Ctl3dModelGetState(view, &s));
    EXPECT_EQ(s.light, nullptr);
    // The next draw renders the model unlit instead of failing.
    Ctl3dModelRender(view, 0.01f);
    ASSERT_TRUE(Ctl3dModelGetState(view, &s));
    EXPECT_EQ(s.drawn, 1u);
    FrameDestroy(view);
}

TEST_F(CtlModelTest, NewModelStartsWithoutTheOldSequence) {
    MdlDescModel desc = MdlSampleArm();
    desc.animation.sequences.push_back({9, 200000, 300000, 0, 0, 0, 0, 0});
    TestInstance keep(WriteModel(desc));
    const std::u16string name = keep->geom->name;
    const FrameId view = FrameCreate(FrRootId(), 0, 4, &Ctl3dModelProc, nullptr, nullptr);
    Ctl3dModelSetModel(view, name.c_str());
    Ctl3dModelPlaySequence(view, 9, ModelPlayNoFade);
    Ctl3dModelState s{};
    ASSERT_TRUE(Ctl3dModelGetState(view, &s));
    EXPECT_EQ(ModelFromHandle(s.model)->current.index, 1u);
    // Held here, the first instance cannot be freed and its memory reused for the second.
    const Handle held = HandleDuplicate(s.model);
    const CModelInstance* first = ModelFromHandle(s.model);
    Ctl3dModelSetModel(view, name.c_str());
    ASSERT_TRUE(Ctl3dModelGetState(view, &s));
    EXPECT_NE(ModelFromHandle(s.model), first);
    HandleClose(held);
    EXPECT_EQ(ModelFromHandle(s.model)->current.index, 0u);
    // A file that cannot be drawn is logged and shows nothing.
    LogLines log(2);
    Ctl3dModelSetModel(view, u"no such model.mdl");
    ASSERT_TRUE(Ctl3dModelGetState(view, &s));
    EXPECT_FALSE(ModelIsValid(s.model));
    FrameDestroy(view);
}

}  // namespace
