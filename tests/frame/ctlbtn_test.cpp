#include "frame/ctlbtn/ctlbtn.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/timer/frtimer.h"
#include "support/fatal.h"
#include "support/rootfixture.h"

namespace {

struct Note {
    FrameId frame;
    uint32_t code;
    bool operator==(const Note&) const = default;
};
std::vector<Note> gNotes;
std::vector<uint32_t> gFaces;          // colours of painted faces
std::vector<uint32_t> gHiddenWords;    // hidden words of text records
float gBox[3] = {0, 0, 0};             // what the skin answers to message 74

uint32_t ParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code >= CtlNotifyClick) gNotes.push_back({n->frame, n->code});
    }
    return FrameCallBase(msg, arg, out);
}

// A handler pushed on top of a button: takes its text draws and may answer box metrics.
uint32_t SkinProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == CtlMsgBtnDrawText) {
        gHiddenWords.push_back(static_cast<const FrameDrawTextMsg*>(arg)->value3);
        return 0;
    }
    if (msg->msg == CtlMsgBtnBoxMetrics && gBox[0] > 0) {
        std::copy(gBox, gBox + 3, static_cast<float*>(out));
        return 0;
    }
    return FrameCallBase(msg, arg, out);
}

const FrPaintLayerOps kCapture{[](FrameId, uint32_t layer, const float*, uint32_t argb, uint32_t) {
    if (layer == 0) gFaces.push_back(argb);
}};

class CtlBtn : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gNotes.clear();
        gFaces.clear();
        gHiddenWords.clear();
        gBox[0] = gBox[1] = gBox[2] = 0;
        FrPaintSetLayerOps(&kCapture);
        FrContentUpdate(0);
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &ParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    void TearDown() override {
        FrPaintSetLayerOps(nullptr);
        FrameRootTest::TearDown();
    }
    FrameId Button(uint32_t style = 0, const char16_t* literal = nullptr) {
        const FrameId b = FrameCreate(parent, style, ++nextId, &CtlBtnProc, nullptr, nullptr);
        if (literal) CtlBtnSetTextLiteral(b, literal);
        return b;
    }
    static std::vector<Note> Take() {
        std::vector<Note> out;
        out.swap(gNotes);
        return out;
    }
    FrameId parent = 0;
    uint32_t nextId = 0;
};

TEST_F(CtlBtn, MnemonicOfTheDisplayedText) {
    struct Case { const char16_t* text; uint32_t key; };
    const Case cases[] = {{u"_Save", 'S'}, {u"Save_", 0}, {u"Sa_ve", 'V'}, {u"_1st", '1'}, {u"_ x", 0},
                          {u"No mnemonic", 0}, {u"_a_b", 'A'}};
    for (const Case& c : cases) EXPECT_EQ(CtlBtnMnemonicKey(c.text), c.key) << (const char*)c.text;

    // The binding works without focus, with and without Alt; a new text removes it.
    const FrameId b = Button(0, u"_Save");
    FrameSetFocus(0);
    FrKeyOnDown('S', 0, 0);
    FrKeyOnUp('S', 0, 0);
    FrKeyOnDown('S', 0, 1);
    FrKeyOnUp('S', 0, 1);
    EXPECT_EQ(Take(), (std::vector<Note>{{b, CtlNotifyClick}, {b, CtlNotifyClick}}));
    CtlBtnSetTextLiteral(b, u"Save_");
    FrKeyOnDown('S', 0, 0);
    FrKeyOnUp('S', 0, 0);
    EXPECT_TRUE(Take().empty());
}

// A click in the middle of a radio group unchecks the group's others (without
// notifying them), walking over buttons that are not radio buttons, and stops at the
// next group's first button.
TEST_F(CtlBtn, RadioGroupUnchecksItsOwnOnly) {
    const uint32_t radio = CtlBtnStyleRadio, first = CtlBtnStyleRadio | CtlBtnStyleGroupStart;
    const FrameId before = Button(radio);      // belongs to an earlier group
    const FrameId r0 = Button(first);
    const FrameId r1 = Button(radio);
    const FrameId push = Button(0);            // a plain button inside the group
    const FrameId r2 = Button(radio);
    const FrameId r3 = Button(radio);
    const FrameId next = Button(first);        // the next group
    const std::vector<FrameId> all = {before, r0, r1, push, r2, r3, next};
    for (FrameId f : all) {
        if (f != push) CtlSendMsg65(f, 1);
    }
    Take();
    CtlSendMsg64(r2);
    std::vector<uint32_t> checked;
    for (FrameId f : all) checked.push_back(CtlQueryMsg66(f));
    EXPECT_EQ(checked, (std::vector<uint32_t>{1, 0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(Take(), (std::vector<Note>{{r2, CtlNotifyClick}}));   // it was checked already

    CtlSendMsg64(r0);
    EXPECT_EQ(Take(), (std::vector<Note>{{r0, CtlNotifyChecked}, {r0, CtlNotifyClick}}));
    EXPECT_EQ(CtlQueryMsg66(r2), 0u);
    EXPECT_EQ(CtlQueryMsg66(before), 1u);
}

TEST_F(CtlBtn, CheckBoxTogglesAndHiddenButtonsIgnoreClicks) {
    const FrameId box = Button(CtlBtnStyleCheck);
    CtlSendMsg64(box);
    CtlSendMsg64(box);
    EXPECT_EQ(Take(), (std::vector<Note>{{box, CtlNotifyChecked}, {box, CtlNotifyClick},
                                         {box, CtlNotifyUnchecked}, {box, CtlNotifyClick}}));
    CtlSendMsg65(box, 1);   // quietly
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(CtlQueryMsg66(box), 1u);

    FrameShow(box, 0);
    CtlSendMsg64(box);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(CtlQueryMsg66(box), 1u);
}

TEST_F(CtlBtn, MouseClicksOnRelease) {
    const FrameId b = Button(CtlStyleTabStop);
    const FrameId early = Button(CtlStyleTabStop | CtlBtnStyleOnPress);
    FrameSetRect(b, 100, 100, 100, 50);
    FrameSetRect(early, 300, 100, 100, 50);
    FrProcessPositionQueue();

    FrMouseOnMove(Left(150, 120));
    FrMouseOnButtonDown(Left(150, 120));
    EXPECT_EQ(CtlQueryMsg67(b), 1u);
    EXPECT_EQ(FrameGetFocus(), b);
    CtlSendMsg64(b);                      // no click while pressed
    EXPECT_TRUE(Take().empty());
    FrMouseOnButtonUp(Left(150, 120));
    EXPECT_EQ(Take(), (std::vector<Note>{{b, CtlNotifyClick}}));

    // Moving off while held releases; letting go outside does not click.
    FrMouseOnMove(Left(150, 120));
    FrMouseOnButtonDown(Left(150, 120));
    FrMouseOnMove(Left(500, 500, 1));
    EXPECT_EQ(CtlQueryMsg67(b), 0u);
    FrMouseOnButtonUp(Left(500, 500));
    EXPECT_TRUE(Take().empty());

    FrMouseOnMove(Left(350, 120));
    FrMouseOnButtonDown(Left(350, 120));
    EXPECT_EQ(Take(), (std::vector<Note>{{early, CtlNotifyClick}}));
    FrMouseOnButtonUp(Left(350, 120));
    EXPECT_TRUE(Take().empty());
}

TEST_F(CtlBtn, StyleKeysClick) {
    struct Case { uint32_t style, key; bool clicks; };
    const Case cases[] = {
        {CtlBtnStyleEscape, FrKeyEscape, true}, {CtlBtnStyleEnter, 20, true}, {CtlBtnStyleEnter, 105, true},
        {CtlBtnStyleEnter, 21, true},           {CtlBtnStyleEnterPlain, 21, true}, {0, 20, false},
    };
    for (const Case& c : cases) {
        const FrameId b = Button(c.style);
        FrameSetFocus(0);
        FrKeyOnDown(c.key, 0, 0);
        FrKeyOnUp(c.key, 0, 0);
        EXPECT_EQ(Take().size(), c.clicks ? 1u : 0u) << c.style << " " << c.key;
        FrameDestroy(b);
    }
}

TEST_F(CtlBtn, MeasureWithoutText) {
    const float fh = FrameGetFontHeight(parent);
    struct Case { uint32_t style; float times; };
    const Case cases[] = {{0, 1}, {0x40000, 3}, {0x80000, 4.5f}, {0xC0000, 6}};
    for (const Case& c : cases) {
        const FrameId b = Button(c.style);
        float size[2];
        FrameMeasure(size, b, 0, 0);
        EXPECT_FLOAT_EQ(size[0], fh * c.times + 8) << c.style;   // margins of 4 each side
        EXPECT_FLOAT_EQ(size[1], fh + 8);
    }
    // A box answered from above widens the button and sets its least height.
    const FrameId box = Button(CtlBtnStyleCheck);
    FrameAddHandler(box, &SkinProc, 0);
    gBox[0] = fh * 2;
    gBox[1] = 12;
    gBox[2] = 3;
    float size[2];
    FrameMeasure(size, box, 0, 0);
    EXPECT_FLOAT_EQ(size[0], fh + 15 + 8);
    EXPECT_FLOAT_EQ(size[1], fh * 2 + 8);
}

// The face's colour follows checked or pressed, then hover; a flashing button's text
// record carries the flash phase, so it blinks at the period.
TEST_F(CtlBtn, FaceColoursAndFlashing) {
    const FrameId b = Button(CtlBtnStyleCheck, u"Go");
    FrameAddHandler(b, &SkinProc, 0);
    FrameSetRect(b, 100, 100, 100, 50);
    FrProcessPositionQueue();
    FrContentUpdate(0.01f);
    ASSERT_FALSE(gFaces.empty());
    EXPECT_EQ(gFaces.back(), CtlBtnFaceColour);
    FrMouseOnMove(Left(150, 120));
    FrContentUpdate(0.01f);
    EXPECT_EQ(gFaces.back(), CtlBtnHoverColour);
    CtlSendMsg64(b);
    FrContentUpdate(0.01f);
    EXPECT_EQ(gFaces.back(), CtlBtnCheckedColour);

    gHiddenWords.clear();
    float period = 0.5f;
    CtlSendMsg71(b, reinterpret_cast<uintptr_t>(&period));
    FrContentUpdate(0.01f);
    for (int i = 0; i < 4; ++i) {
        FrAdvanceTimers(0.3f);   // re-armed in its own step, so from the second step on every step
        FrContentUpdate(0.01f);
    }
    EXPECT_EQ(gHiddenWords, (std::vector<uint32_t>{1, 0, 1, 0}));
    CtlSendMsg71(b, 0);
    FrAdvanceTimers(0.3f);
    FrContentUpdate(0.01f);
    EXPECT_EQ(gHiddenWords.back(), 1u);   // stopping toggles back to shown
    const size_t drawn = gHiddenWords.size();
    FrAdvanceTimers(2);
    FrContentUpdate(0.01f);
    EXPECT_EQ(gHiddenWords.size(), drawn);   // the timer is gone
}

TEST_F(CtlBtn, NullTextsAreFatal) {
    const FrameId b = Button();
    EXPECT_FATAL(CtlBtnSetText(b, nullptr), "");
    EXPECT_FATAL(CtlBtnSetTextLiteral(b, nullptr), "");
}

}  // namespace
