#include "frame/ctlslider/ctlslider.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/content/frcontent.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/timer/frtimer.h"
#include "support/fatal.h"
#include "support/rootfixture.h"

namespace {

struct SliderNote {
    uint32_t code;
    intptr_t value;
    bool operator==(const SliderNote&) const = default;
};
std::vector<SliderNote> gSliderNotes;
std::vector<float> gSliderThumb;   // the last thumb painted

uint32_t SliderParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code >= 6) gSliderNotes.push_back({n->code, reinterpret_cast<intptr_t>(n->arg)});
    }
    return FrameCallBase(msg, arg, out);
}

const FrPaintLayerOps kSliderCapture{[](FrameId, uint32_t layer, const float* r, uint32_t, uint32_t) {
    if (layer == 5) gSliderThumb = {r[0], r[1], r[2], r[3]};
}};

// A slider 108 wide: travel 100 for the default thumb 8 wide, 16 high.
class CtlSlider : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gSliderNotes.clear();
        gSliderThumb.clear();
        FrPaintSetLayerOps(&kSliderCapture);
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &SliderParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    void TearDown() override {
        FrPaintSetLayerOps(nullptr);
        FrameRootTest::TearDown();
    }
    FrameId Slider(const int32_t* range) {
        const FrameId s = FrameCreate(parent, 0, 1, &CtlSliderProc, const_cast<int32_t*>(range), nullptr);
        FrameSetRect(s, 0, 0, 108, 16);
        FrProcessPositionQueue();
        FrContentUpdate(0);
        return s;
    }
    static void Mouse(FrameId s, uint32_t msg, float x, uint32_t held) {
        FrMouseMsg m{0, 0, x, 8, 1, held, 0};
        FrameHandlerSend(s, msg, &m, nullptr);
    }
    static void Key(FrameId s, uint32_t code) {
        FrKeyMsg k{code, 0, 0};
        FrameHandlerSend(s, FrameMsgKeyDown, &k, nullptr);
    }
    static std::vector<SliderNote> Take() {
        std::vector<SliderNote> out;
        out.swap(gSliderNotes);
        return out;
    }
    FrameId parent = 0;
};

// Dragging the thumb: 0.5 of the travel is 5, 0.26 is 3, and the thumb stands at 0.3
// once released.
TEST_F(CtlSlider, DragChoosesTheRoundedValueAndSnapsTheThumb) {
    const int32_t range[2] = {0, 10};
    const FrameId s = Slider(range);
    Mouse(s, FrameMsgButtonDown, 4, 1);   // on the thumb's centre at 0
    Mouse(s, FrameMsgPointerMoved, 54, 1);
    EXPECT_EQ(CtlSliderGetValue(s), 5);
    Mouse(s, FrameMsgPointerMoved, 30, 1);
    EXPECT_EQ(CtlSliderGetValue(s), 3);
    Mouse(s, FrameMsgButtonUp, 30, 0);
    EXPECT_EQ(Take(), (std::vector<SliderNote>{{6, 0}, {7, 5}, {7, 3}, {8, 3}}));
    FrContentUpdate(0);
    ASSERT_EQ(gSliderThumb.size(), 4u);
    EXPECT_FLOAT_EQ(gSliderThumb[0], 30);   // exactly 0.3 of the travel
    // Pressed again where the thumb now stands: grabbed, not walked.
    Mouse(s, FrameMsgButtonDown, 34, 1);
    Mouse(s, FrameMsgButtonUp, 34, 0);
    EXPECT_EQ(CtlSliderGetValue(s), 3);
}

// A click far from the thumb: one step at once, the next after 0.25 s, then one every
// 0.1 s until the thumb reaches the click.
TEST_F(CtlSlider, TrackClickWalksTowardTheClick) {
    const int32_t range[2] = {0, 10};
    const FrameId s = Slider(range);
    Mouse(s, FrameMsgButtonDown, 54, 1);   // position 0.5
    EXPECT_EQ(CtlSliderGetValue(s), 1);
    // The times at which the value changed, in steps of 10 ms.
    std::vector<float> changes;
    int32_t last = 1;
    for (int i = 1; i <= 150; ++i) {
        FrAdvanceTimers(0.01f);
        if (CtlSliderGetValue(s) != last) {
            last = CtlSliderGetValue(s);
            changes.push_back(float(i) * 0.01f);
        }
    }
    EXPECT_EQ(last, 5);   // at the click it stops
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_NEAR(changes[0], 0.25f, 0.015f);
    for (size_t i = 1; i < changes.size(); ++i) EXPECT_NEAR(changes[i] - changes[i - 1], 0.1f, 0.015f);
    Mouse(s, FrameMsgButtonUp, 54, 0);
    const auto notes = Take();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front(), (SliderNote{6, 0}));
    EXPECT_EQ(notes.back(), (SliderNote{8, 5}));
}

TEST_F(CtlSlider, KeysValuesAndTheOneValueRange) {
    const int32_t range[2] = {0, 10};
    const FrameId s = Slider(range);
    Key(s, 28);
    Key(s, 30);
    EXPECT_EQ(CtlSliderGetValue(s), 2);
    Key(s, 29);
    Key(s, 31);
    Key(s, 31);   // not below the minimum
    EXPECT_EQ(CtlSliderGetValue(s), 0);
    EXPECT_EQ(Take(), (std::vector<SliderNote>{{7, 1}, {7, 2}, {7, 1}, {7, 0}}));

    CtlSliderSetValue(s, 7);
    EXPECT_EQ(CtlSliderGetValue(s), 7);
    EXPECT_FATAL(CtlSliderSetValue(s, 11), "");
    EXPECT_EQ(CtlSliderGetValue(s), 7);
    EXPECT_TRUE(Take().empty());

    // Range {0, 0}: the value is 0, keys and clicks change nothing, no timer runs.
    const FrameId none = Slider(nullptr);
    EXPECT_EQ(CtlSliderGetValue(none), 0);
    Key(none, 28);
    Mouse(none, FrameMsgButtonDown, 80, 1);
    FrAdvanceTimers(1);
    Mouse(none, FrameMsgButtonUp, 80, 0);
    EXPECT_EQ(CtlSliderGetValue(none), 0);
    EXPECT_EQ(Take(), (std::vector<SliderNote>{{6, 0}, {8, 0}}));
    FrameInvalidate(none);
    FrContentUpdate(0);
    ASSERT_EQ(gSliderThumb.size(), 4u);
    EXPECT_FLOAT_EQ(gSliderThumb[0], 0);
    float size[2];
    FrameMeasure(size, none, 0, 0);
    EXPECT_FLOAT_EQ(size[0], 0);
    EXPECT_FLOAT_EQ(size[1], 16);
}

}  // namespace
