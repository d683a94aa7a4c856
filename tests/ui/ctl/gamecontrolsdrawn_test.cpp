// A game dialog (caption, close button, resize grip) holding the game's skinned
// controls, drawn on the headless GL device over the project's generated art and read
// back: the frame's art against a picture composed from the dialog's rectangles and the
// art's colours; then injected input checks the check box, drags the grip and closes
// the dialog with Escape.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "client/pref/pref.h"
#include "frame/api/frapi.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/ctltextselectable/ctltextselectable.h"
#include "frame/ctlview/ctlview.h"
#include "frame/model/frmodel.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "graphics/texture/grtex2d.h"
#include "text/text/text.h"
#include "frame/support/injected.h"
#include "ui/ctl/uictlartlist.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictledit.h"
#include "ui/ctl/uictllist.h"
#include "ui/ctl/uictlsmall.h"

namespace {

constexpr uint32_t kGcdClear = 0xFF102030;
enum : uint32_t { kGcdOk = 1, kGcdCancel, kGcdCheck, kGcdDrop, kGcdEdit, kGcdSlider, kGcdView };

std::map<uint32_t, TArray<uint8_t>> g_gcdFiles;
std::vector<uint32_t> g_gcdCodes;

struct GcdServed {
    const TArray<uint8_t>* bytes;
};

void* GcdOpen(const char16_t* name) {
    const uint32_t id = FileNameToId(name);
    auto it = g_gcdFiles.find(id);
    if (it == g_gcdFiles.end()) {
        const UiCtlArtEntry* art = UiCtlArtFind(id);
        if (!art) return nullptr;
        it = g_gcdFiles.emplace(id, TArray<uint8_t>()).first;
        if (!UiCtlArtFile(*art, &it->second)) return nullptr;
    }
    return new GcdServed{&it->second};
}

const GrTexFileOps kGcdServed = {
    &GcdOpen,
    [](void*) { return true; },
    [](void* file, uint32_t* size) -> const void* {
        const auto* served = static_cast<GcdServed*>(file);
        *size = served->bytes->Count();
        return served->bytes->Data();
    },
    [](void*, const void*) {},
    [](void* file) { delete static_cast<GcdServed*>(file); },
    [](uint32_t, uint32_t) { return false; },
};

// The window below the dialog frame: hears its controls, draws nothing itself.
uint32_t GcdWindowProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->childId == kGcdCheck && n->code > FrameNotifyMouseDown) g_gcdCodes.push_back(n->code);
    }
    return 0;
}

std::vector<float> GcdRect(FrameId f) {
    float r[4];
    FrameGetOuterRect(r, f);
    return {r[0], r[1], r[2], r[3]};
}

class GameControlsDrawn : public FrameInjectedDrawnTest {
protected:
    void SetUp() override {
        GrTextureSetFileOps(&kGcdServed);
        FrameInjectedDrawnTest::SetUp();
        g_gcdCodes.clear();
        // The dialog frame reads the Escape preference.
        PrefLoad();
        In([this] { Build(); });
    }
    void TearDown() override {
        FrameInjectedDrawnTest::TearDown();
        GrTextureSetFileOps(nullptr);
        g_gcdFiles.clear();
    }
    void Build() {
        window = FrameCreate(0, 0, 1, &GcdWindowProc, nullptr, nullptr);
        FrameAddHandler(window, &UiCtlDlg, 0x59);
        FrameSetRect(window, 200, 150, 520, 440);
        auto make = [&](uint32_t id, uint32_t style, FrameProc proc, void* param, float x, float y, float w, float h) {
            const FrameId f = FrameCreate(window, style, id, proc, param, nullptr);
            FrameSetRect(f, x, y, w, h);
            return f;
        };
        ok = make(kGcdOk, UiCtlBtnStyleFace, &UiCtlBtn, nullptr, 20, 20, 120, 36);
        CtlBtnSetTextLiteral(ok, u"OK");
        cancel = make(kGcdCancel, UiCtlBtnStyleFace, &UiCtlBtn, nullptr, 160, 20, 120, 36);
        CtlBtnSetTextLiteral(cancel, u"Cancel");
        check = make(kGcdCheck, CtlBtnStyleCheck, &UiCtlBtn, nullptr, 20, 80, 160, 24);
        CtlBtnSetTextLiteral(check, u"Check");
        drop = make(kGcdDrop, 0, &UiCtlDropList, nullptr, 20, 120, 200, 32);
        edit = make(kGcdEdit, 0, &UiCtlEditSkin, nullptr, 20, 170, 200, 28);
        slider = make(kGcdSlider, 0, &UiCtlSliderProc, nullptr, 20, 215, 200, 32);
        FrameChildSpec list{0, 0, &CtlFrameListProc, nullptr};
        view = make(kGcdView, CtlViewStyleVRight, &UiCtlScrollView, &list, 250, 80, 220, 170);
        const FrameId content = CtlViewGetContent(view);
        for (uint32_t i = 0; i < 20; ++i) {
            const FrameId row = CtlFrameListAdd(content, 0, 100 + i, &UiCtlTextSel, nullptr);
            const std::u16string text = u"Row " + std::u16string(1, char16_t(u'A' + i));
            FrameSendMsg(row, CtlMsgSelSetLiteral, const_cast<char16_t*>(text.c_str()), nullptr);
        }
        for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    }
    // Anything may stand there (text, the controls this picture leaves out).
    static void Free(FrCanvas& want, const float r[4]) {
        want.Fill(r, 0xFF000000);
        want.Loosen(r, 0x000000, 0xFFFFFF);
    }
    // A nine-grid of generated art: the fill, with its one-pixel border (and the
    // filter's blend) along the outline.
    static void Grid(FrCanvas& want, const float r[4], uint32_t file, uint32_t cell = 0) {
        const uint32_t fill = UiCtlArtFill(file, cell), border = UiCtlArtBorder(file, cell);
        want.Fill(r, fill);
        const float bands[4][4] = {{r[0], r[1], r[0] + 2, r[3]},
                                   {r[2] - 2, r[1], r[2], r[3]},
                                   {r[0], r[1], r[2], r[1] + 2},
                                   {r[0], r[3] - 2, r[2], r[3]}};
        for (const auto& b : bands) {
            want.Fill(b, fill);
            want.Loosen(b, fill, border);
        }
    }
    FrCanvas Expected() const {
        FrCanvas want(kGcdClear);
        float o[4];
        FrameGetOuterRect(o, window);
        // The art spans the rectangle grown by 3, 5, 3 and 12; the frame's layers show
        // what lies inside its own rectangle, so the outer borders stay unseen.
        const float r[4] = {o[0] - 3, o[1] - 5, o[2] + 3, o[3] + 12};
        const float strip[4] = {r[0], r[3] - 32, r[2], r[3]}, body[4] = {r[0], r[1], r[2], r[3] - 32};
        Grid(want, strip, 134731);
        Grid(want, body, 134711);
        const float outside[4][4] = {{0, 0, o[0], 768}, {o[2], 0, 1024, 768}, {0, 0, 1024, o[1]}, {0, o[3], 1024, 768}};
        for (const auto& band : outside) want.Fill(band, kGcdClear);
        const float title[4] = {o[0] + 16, o[3] - 20, o[2] - 28, o[3]};
        Free(want, title);
        const float close[4] = {o[2] - 8 - 16, o[3] - 2 - 16, o[2] - 8, o[3] - 2};
        Grid(want, close, 134733, 0);
        // Controls: every child's rectangle is free but for the faces checked below.
        for (FrameId child = FrameGetRelative(window, FrRelCreatedFirst, 0); child;
             child = FrameGetRelative(window, FrRelCreatedNext, child)) {
            float c[4];
            FrameGetOuterRect(c, child);
            const float grown[4] = {c[0] - 3, c[1] - 3, c[2] + 3, c[3] + 3};
            Free(want, grown);
        }
        // The buttons' faces: the plain face art over their client areas, their labels
        // in the middle.
        for (FrameId b : {ok, cancel}) {
            float c[4];
            FrameGetClientRect(c, b);
            Grid(want, c, 134705);
            const float label[4] = {c[0] + 4, c[1] + 2, c[2] - 4, c[3] - 2};
            Free(want, label);
        }
        // The check box's cell beside its label, cell 2 once checked.
        float c[4];
        FrameGetClientRect(c, check);
        const float mid = (c[1] + c[3]) / 2;
        const float box[4] = {c[0], mid - 9, c[0] + 18, mid + 9};
        Grid(want, box, 134699, CtlQueryMsg66(check) ? 2 : 0);
        // Its rows snap to whole pixels from a half-pixel middle.
        for (float y : {box[1], box[3]}) {
            const float row[4] = {box[0], y - 1, box[2], y + 1};
            Free(want, row);
        }
        return want;
    }
    void ExpectDrawn(const char* name) {
        const std::vector<uint32_t> frame = Draw(kGcdClear);
        FrCanvas want(kGcdClear);
        In([&] { want = Expected(); });
        std::string where;
        const uint32_t mismatches = want.Mismatches(frame, 2, &where);
        EXPECT_EQ(mismatches, 0u) << name << where;
        if (mismatches) want.WriteBoth(name, frame);
    }
    FrameId window = 0, ok = 0, cancel = 0, check = 0, drop = 0, edit = 0, slider = 0, view = 0;
};

TEST_F(GameControlsDrawn, DialogWithControlsMatchesTheComposedPicture) {
    In([this] {
        float m[4];
        UiCtlDlgMargins(0x59, m);
        float o[4], c[4];
        FrameGetOuterRect(o, window);
        FrameGetClientRect(c, window);
        EXPECT_EQ(std::vector<float>({c[0] - o[0], c[1] - o[1], o[2] - c[2], o[3] - c[3]}),
                  std::vector<float>(m, m + 4));
    });
    ExpectDrawn("game_controls_drawn");
}

TEST_F(GameControlsDrawn, ClickingTheCheckBoxTurnsItsCellAndNotifies) {
    std::vector<float> r;
    In([&] { r = GcdRect(check); });
    const float x = r[0] + 9.5f, y = std::floor((r[1] + r[3]) / 2) + 0.5f;
    MoveTo(x, y);
    Press(x, y);
    Release(x, y);
    EXPECT_EQ(g_gcdCodes, (std::vector<uint32_t>{CtlNotifyChecked, CtlNotifyClick}));
    In([this] { EXPECT_EQ(CtlQueryMsg66(check), 1u); });
    ExpectDrawn("game_controls_checked");
}

TEST_F(GameControlsDrawn, DraggingTheGripResizesAndEscapeCloses) {
    std::vector<float> before;
    In([&] { before = GcdRect(window); });
    // Inside the lower right 28 x 24 corner: part 6, both ways.
    const float x = before[2] - 10.5f, y = before[1] + 8.5f;
    MoveTo(x, y);
    Press(x, y);
    MoveTo(x + 40, y - 30);
    Release(x + 40, y - 30);
    std::vector<float> after;
    In([&] { after = GcdRect(window); });
    EXPECT_NEAR(after[2] - after[0], before[2] - before[0] + 40, 0.01f);
    EXPECT_NEAR(after[3] - after[1], before[3] - before[1] + 30, 0.01f);
    Key(SDL_SCANCODE_ESCAPE, true, KMOD_NONE);
    Key(SDL_SCANCODE_ESCAPE, false, KMOD_NONE);
    Frames(2);
    In([this] { EXPECT_FALSE(FrameIsValid(window)); });
}

}  // namespace
