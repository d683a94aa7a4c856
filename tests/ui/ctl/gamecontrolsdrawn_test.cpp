// A game dialog (caption, close button, resize grip) holding the game's skinned
// controls, drawn on the headless GL device over the project's generated art and read
// back: the frame's art, the slider's track and thumb and the scroll view's bar and
// selected row against a picture composed from the controls' rectangles and the art's
// colours, its title (from the local server's string files) and labels written;
// then injected input checks the check box, drags the grip and closes the dialog with
// Escape.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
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
#include "frame/ctlscroll/ctlscroll.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctltextselectable/ctltextselectable.h"
#include "frame/ctlview/ctlview.h"
#include "frame/model/frmodel.h"
#include "frame/mouse/frmouse.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/text/frtext.h"
#include "graphics/texture/grtex2d.h"
#include "text/strings/textdecode.h"
#include "text/text/text.h"
#include "frame/support/injected.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uictlartlist.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictledit.h"
#include "ui/ctl/uictllist.h"
#include "ui/ctl/uictlpanel.h"
#include "ui/ctl/uictlsmall.h"
#include "ui/ctl/uictlstatus.h"
#include "ui/pregame/servedstrings.h"
#include "ui/pregame/uiart.h"

namespace {

constexpr uint32_t kGcdClear = 0xFF102030;
// The slider's range and value: the thumb stands a whole number of pixels along.
constexpr int32_t kGcdSliderMax = 4, kGcdSliderValue = 1;
constexpr uint32_t kGcdSelectedRow = 1;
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

// Pixels of the frame (bottom row first) inside the rectangle that are bright in every
// channel: written text, over art whose channels stay below 192.
uint32_t GcdInk(const std::vector<uint32_t>& frame, const float r[4]) {
    uint32_t n = 0;
    for (int y = int(r[1]); y < int(r[3]); ++y)
        for (int x = int(r[0]); x < int(r[2]); ++x) {
            const uint32_t p = frame[size_t(y) * FrCanvas::kWidth + size_t(x)];
            n += ((p >> 16) & 0xFF) >= 0xC0 && ((p >> 8) & 0xFF) >= 0xC0 && (p & 0xFF) >= 0xC0;
        }
    return n;
}

// The window below the dialog frame: hears its controls, draws nothing itself.
uint32_t GcdWindowProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->childId == kGcdCheck && n->code > FrameNotifyMouseDown) g_gcdCodes.push_back(n->code);
    }
    return 0;
}

// Anything may stand there (text, the controls a picture leaves out).
void GcdFree(FrCanvas& want, const float r[4]) {
    want.Fill(r, 0xFF000000);
    want.Loosen(r, 0x000000, 0xFFFFFF);
}

// A nine-grid (or a stretched cell) of generated art: the fill, with its one-pixel
// border (and the filter's blend) along the outline.
void GcdGrid(FrCanvas& want, const float r[4], uint32_t file, uint32_t cell = 0) {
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

// A whole texture stretched over the rectangle: the border texel spreads with the scale,
// and the filter blends it with the fill over one and a half texels.
void GcdStretched(FrCanvas& want, const float r[4], uint32_t file, float texW, float texH) {
    const uint32_t fill = UiCtlArtFill(file, 0), border = UiCtlArtBorder(file, 0);
    want.Fill(r, fill);
    const float bx = std::max(2.0f, 1.5f * (r[2] - r[0]) / texW + 1), by = std::max(2.0f, 1.5f * (r[3] - r[1]) / texH + 1);
    const float bands[4][4] = {{r[0], r[1], r[0] + bx, r[3]},
                               {r[2] - bx, r[1], r[2], r[3]},
                               {r[0], r[1], r[2], r[1] + by},
                               {r[0], r[3] - by, r[2], r[3]}};
    for (const auto& b : bands) {
        want.Fill(b, fill);
        want.Loosen(b, fill, border);
    }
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
        // Its title is a string of the served files.
        bool titled = false;
        for (int i = 0; i < 2000 && !titled; ++i) {
            In([&] {
                TextUpdate(32);
                const char16_t* t = FrameGetNonclientText(window);
                titled = t && std::u16string(t) == u"Status";
            });
            if (!titled) SDL_Delay(1);
        }
        ASSERT_TRUE(titled) << "the title never decoded";
    }
    void TearDown() override {
        In([] { UiTestLetGoOfServedStrings(); });
        FrameInjectedDrawnTest::TearDown();
        GrTextureSetFileOps(nullptr);
        g_gcdFiles.clear();
    }
    void Build() {
        UiTestServeStrings();
        window = FrameCreate(0, 0, 1, &GcdWindowProc, nullptr, nullptr);
        FrameAddHandler(window, &UiCtlDlg, 0x59);
        FrameSetNonclientText(window, TextEncodeString(UiStatusTitleText));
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
        CtlSliderSetRange(slider, 0, kGcdSliderMax);
        CtlSliderSetValue(slider, kGcdSliderValue);
        FrameChildSpec list{0, 0, &CtlFrameListProc, nullptr};
        view = make(kGcdView, CtlViewStyleVRight, &UiCtlScrollView, &list, 250, 80, 220, 160);
        const FrameId content = CtlViewGetContent(view);
        for (uint32_t i = 0; i < 20; ++i) {
            const FrameId row = CtlFrameListAdd(content, 0, 100 + i, &UiCtlTextSel, nullptr);
            const std::u16string text = u"Row " + std::u16string(1, char16_t(u'A' + i));
            FrameSendMsg(row, CtlMsgSelSetLiteral, const_cast<char16_t*>(text.c_str()), nullptr);
            if (i == kGcdSelectedRow) {
                FrameSendMsg(row, CtlMsgSelSetSelectable, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
                FrameSendMsg(row, CtlMsgSelSelect, nullptr, nullptr);
                selected = row;
            }
        }
        for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    }
    static void Free(FrCanvas& want, const float r[4]) { GcdFree(want, r); }
    static void Grid(FrCanvas& want, const float r[4], uint32_t file, uint32_t cell = 0) { GcdGrid(want, r, file, cell); }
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
            if (child != drop && child != edit && child != slider && child != view) Free(want, grown);
        }
        Slider(want);
        View(want);
        // The buttons' faces: the plain face art over their client areas, their white
        // labels in the middle (each pixel the face, the text's colour or between).
        for (FrameId b : {ok, cancel}) {
            float c[4];
            FrameGetClientRect(c, b);
            Grid(want, c, 134705);
            const float label[4] = {c[0] + 4, c[1] + 2, c[2] - 4, c[3] - 2};
            want.Loosen(label, UiCtlArtFill(134705, 0), 0xFFFFFF);
        }
        // The drop list's face over the whole list (its margins keep the text off the
        // border and the arrow) and the edit box's frame (unfocused) over its client
        // area, the dialog's body around them.
        for (FrameId f : {drop, edit}) {
            float c[4];
            if (f == drop) FrameGetOuterRect(c, f);
            else FrameGetClientRect(c, f);
            Grid(want, c, f == drop ? 134713 : UiCtlEditFrameArt(false, false));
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
    // The slider's track (16 high) across its middle, the thumb (32 x 32) over it at the
    // value's place along the width the thumb leaves.
    void Slider(FrCanvas& want) const {
        float s[4];
        FrameGetClientRect(s, slider);
        const float mid = (s[1] + s[3]) / 2;
        const float track[4] = {s[0], mid - 8, s[2], mid + 8};
        Grid(want, track, 134729);
        const float along = s[0] + (s[2] - s[0] - 32) * float(CtlSliderGetValue(slider)) / float(kGcdSliderMax);
        const float thumb[4] = {along, mid - 16, along + 32, mid + 16};
        Grid(want, thumb, 134730);
    }
    // The scroll view draws nothing of its own: the dialog's body shows between its rows.
    // The rows' text is free within each row; the selected row has the selection art. The vertical bar: arrow cells 1 (lower, toward the end) and 0
    // (upper), the track stretched between them, the thumb where the bar's state puts it.
    void View(FrCanvas& want) const {
        const FrameId area = FrameGetChild(view, CtlViewArea), bar = FrameGetChild(view, CtlViewVBar);
        ASSERT_TRUE(area && bar);
        float a[4], b[4];
        FrameGetOuterRect(a, area);
        FrameGetOuterRect(b, bar);
        const FrameId content = CtlViewGetContent(view);
        for (FrameId row = FrameGetRelative(content, FrRelCreatedFirst, 0); row;
             row = FrameGetRelative(content, FrRelCreatedNext, row)) {
            float r[4];
            FrameGetOuterRect(r, row);
            // A row that reaches the area (an edge touching it is enough) is drawn whole:
            // its layers draw in its own rectangle, not cut to the area.
            if (!(r[0] <= a[2] && r[2] >= a[0] && r[1] <= a[3] && r[3] >= a[1])) continue;
            if (row != selected) {
                Free(want, r);
                continue;
            }
            // The selection art lies in the row's client layers, so only its client area
            // shows it; the text lies on the art: each pixel the art, white or between.
            float c[4];
            FrameGetClientRect(c, row);
            Grid(want, c, UiArtHighlightFile);
            const float text[4] = {c[0] + 2, c[1] + 2, c[2] - 2, c[3] - 2};
            want.Loosen(text, UiCtlArtFill(UiArtHighlightFile, 0), 0xFFFFFF);
            // The glyphs themselves (with their dark outline) are free.
            float natural[2];
            FrameMeasure(natural, row, 0, 0);
            const float glyphs[4] = {c[0], c[1], r[0] + natural[0] + 2, c[3]};
            Free(want, glyphs);
        }
        CtlViewBarState v{};
        CtlViewGetVScroll(view, &v);
        const float w = b[2] - b[0], h = b[3] - b[1];
        const CtlScrollGeometry g = CtlScrollMeasureGeometry(0, w, h, 16, {v.page, v.pos, v.min, v.max});
        const float lower[4] = {b[0], b[1], b[2], b[1] + g.a}, upper[4] = {b[0], b[1] + g.b, b[2], b[3]};
        Grid(want, lower, 134723, 1);
        Grid(want, upper, 134723, 0);
        const float track[4] = {b[0], b[1] + g.a, b[2], b[1] + g.b};
        GcdStretched(want, track, 134725, 16, 16);
        const float thumb[4] = {b[0], b[1] + g.thumbEnd, b[2], b[1] + g.thumbStart};
        Grid(want, thumb, 134727);
        // The pixel row that a fractional end of the thumb crosses may be either.
        for (float y : {thumb[1], thumb[3]}) {
            if (y == std::floor(y)) continue;
            const float crossed[4] = {b[0], std::floor(y), b[2], std::floor(y) + 1};
            Free(want, crossed);
        }
    }
    void ExpectDrawn(const char* name) {
        const std::vector<uint32_t> frame = Draw(kGcdClear);
        FrCanvas want(kGcdClear);
        float title[4];
        std::vector<float> labels[2];
        In([&] {
            want = Expected();
            float o[4];
            FrameGetOuterRect(o, window);
            title[0] = o[0] + 16, title[1] = o[3] - 20, title[2] = o[2] - 28, title[3] = o[3];
            labels[0] = GcdRect(ok), labels[1] = GcdRect(cancel);
        });
        std::string where;
        const uint32_t mismatches = want.Mismatches(frame, 2, &where);
        EXPECT_EQ(mismatches, 0u) << name << where;
        if (mismatches) want.WriteBoth(name, frame);
        // The title and the labels are written, in their colours.
        EXPECT_GE(GcdInk(frame, title), 10u) << name << ": no title";
        for (const std::vector<float>& l : labels) EXPECT_GE(GcdInk(frame, l.data()), 10u) << name << ": no label";
    }
    FrameId window = 0, ok = 0, cancel = 0, check = 0, drop = 0, edit = 0, slider = 0, view = 0, selected = 0;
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

// The selected item's text begins at the left edge of the face (the client area), not
// under the skin's left margin where the client layer would cut its head off: its ink
// runs from the face's left edge for the text's whole measured width.
TEST_F(GameControlsDrawn, DropListTextStartsAtTheLeftOfItsFace) {
    In([this] {
        CtlDropListAddItem(drop, TextEncodeString(UiStatusTitleText), 0);
        FrameSendMsg(drop, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t{0}), nullptr);
    });
    bool decoded = false;
    for (int i = 0; i < 2000 && !decoded; ++i) {
        In([&] {
            TextUpdate(32);
            char16_t text[16] = {};
            CtlDropListGetItemText(drop, 0, 16, text);
            decoded = std::u16string(text) == u"Status";
        });
        if (!decoded) SDL_Delay(1);
    }
    ASSERT_TRUE(decoded) << "the item never decoded";
    float o[4], c[4], size[2];
    In([&] {
        FrProcessPositionQueue();
        FrameGetOuterRect(o, drop);
        FrameGetClientRect(c, drop);
        const float area[4] = {0, 0, 1e6f, 1e6f};
        FrameMeasureText(size, drop, u"Status", -1, area, FrTextSingleLine, -1, 0x10, nullptr);
    });
    ASSERT_GT(c[0] - o[0], 8.0f) << "the skin's left margin is what hid the text's head";
    ASSERT_GT(size[0], 20.0f);
    const std::vector<uint32_t> frame = Draw(kGcdClear);
    int first = -1, last = -1;
    for (int x = int(o[0]); x < int(c[2]); ++x) {
        const float column[4] = {float(x), c[1], float(x + 1), c[3]};
        if (GcdInk(frame, column) == 0) continue;
        if (first < 0) first = x;
        last = x;
    }
    ASSERT_GE(first, 0) << "no text drawn";
    EXPECT_GE(float(first), c[0]);
    EXPECT_LE(float(first), c[0] + 4);
    EXPECT_GE(float(last), c[0] + size[0] - 4);
    EXPECT_LE(float(last), c[0] + size[0] + 3);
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

// The lesser looks on their own: a titled panel's band, a page background, a selected
// and an unselected tab, a framed text, the expand button's cells and the input-method
// page buttons, each over the generated art; then the pointer over them and presses.
class GameDecorDrawn : public FrameInjectedDrawnTest {
protected:
    void SetUp() override {
        GrTextureSetFileOps(&kGcdServed);
        FrameInjectedDrawnTest::SetUp();
        In([this] { Build(); });
    }
    void TearDown() override {
        FrameInjectedDrawnTest::TearDown();
        GrTextureSetFileOps(nullptr);
        g_gcdFiles.clear();
    }
    static FrameId Make(FrameProc proc, uint32_t style, float x, float y, float w, float h) {
        const FrameId f = FrameCreate(0, style, 1, proc, nullptr, nullptr);
        FrameSetRect(f, x, y, w, h);
        return f;
    }
    void Build() {
        titled = Make(&UiCtlTitledPanelProc, 0, 40, 520, 300, 160);
        page = Make(&UiCtlPageBack, 0, 380, 520, 200, 160);
        for (FrameId* tab : {&tabOn, &tabOff}) {
            *tab = Make(&CtlBtnProc, CtlBtnStyleCheck, tab == &tabOn ? 620 : 760, 640, 120, 30);
            FrameAddHandler(*tab, &UiCtlTabBtn, 0);
            CtlBtnSetTextLiteral(*tab, u"Tab");
        }
        CtlSendMsg65(tabOn, 1);
        framed = Make(&UiCtlTextFramed, 0, 40, 400, 440, 40);
        FrameSendMsg(framed, CtlMsgTextSetLiteral, const_cast<char16_t*>(u"Framed"), nullptr);
        expand = Make(&UiCtlBtnExpand, 0, 520, 410, 16, 16);
        next = Make(&UiCtlImeNextBtn, 0, 600, 400, 40, 40);
        prev = Make(&UiCtlImePrevBtn, 0, 660, 400, 40, 40);
        for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    }
    static std::vector<float> Outer(FrameId f) { return GcdRect(f); }
    static std::vector<float> Client(FrameId f) {
        float r[4];
        FrameGetClientRect(r, f);
        return {r[0], r[1], r[2], r[3]};
    }
    // What stands on screen: each frame's art by its state, its text left free.
    FrCanvas Expected() const {
        FrCanvas want(kGcdClear);
        // The titled panel: the band along its top, inside the client area grown by
        // 3, 5, 3 and 12.
        const std::vector<float> c = Client(titled);
        const float r[4] = {c[0] - 3, c[1] - 5, c[2] + 3, c[3] + 12};
        const float band[4] = {r[0] + 8, r[3] - 32, r[2] - 8, r[3]};
        GcdGrid(want, band, 134732);
        GcdGrid(want, Outer(page).data(), 134720);
        for (FrameId tab : {tabOn, tabOff}) {
            GcdGrid(want, Outer(tab).data(), tab == tabOn ? 134721 : 134722);
            GcdFree(want, Client(tab).data());
        }
        GcdGrid(want, Outer(framed).data(), 164469);
        GcdFree(want, Client(framed).data());
        const uint32_t cell = (CtlQueryMsg66(expand) ? 2u : 0u) + (FrameIsMouseOver(expand) ? 1u : 0u);
        GcdGrid(want, Client(expand).data(), 193142, cell);
        for (FrameId b : {next, prev}) {
            if (UiCtlQueryFlag(b, CtlMsgBtnIsPressed)) {
                GcdGrid(want, Client(b).data(), 134698);
            } else if (FrameIsMouseOver(b)) {
                GcdGrid(want, Client(b).data(), 134696);
            }
            GcdFree(want, Client(b).data());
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
    FrameId titled = 0, page = 0, tabOn = 0, tabOff = 0, framed = 0, expand = 0, next = 0, prev = 0;
};

TEST_F(GameDecorDrawn, EachLookDrawsItsArtByState) { ExpectDrawn("game_decor_drawn"); }

TEST_F(GameDecorDrawn, ExpandButtonTurnsOnPressAndShowsTheHover) {
    std::vector<float> r;
    In([&] { r = Outer(expand); });
    const float x = r[0] + 8.5f, y = r[1] + 8.5f;
    MoveTo(x, y);
    In([this] { EXPECT_EQ(CtlQueryMsg66(expand), 0u); });
    ExpectDrawn("game_decor_expand_hover");  // cell 1
    Press(x, y);
    // It acts when pressed, before the release.
    In([this] { EXPECT_EQ(CtlQueryMsg66(expand), 1u); });
    ExpectDrawn("game_decor_expand_pressed");  // cell 3
    Release(x, y);
    MoveTo(x + 200, y + 200);
    In([this] { EXPECT_EQ(CtlQueryMsg66(expand), 1u); });
    ExpectDrawn("game_decor_expand_open");  // cell 2
}

TEST_F(GameDecorDrawn, PageButtonsShowHoverAndPressedArtAndShiftTheirLabel) {
    std::vector<float> r;
    In([&] { r = Outer(next); });
    const float x = std::floor((r[0] + r[2]) / 2) + 0.5f, y = std::floor((r[1] + r[3]) / 2) + 0.5f;
    MoveTo(x, y);
    ExpectDrawn("game_decor_page_hover");
    Press(x, y);
    In([this] {
        EXPECT_TRUE(UiCtlQueryFlag(next, CtlMsgBtnIsPressed));
        const std::vector<float> o = Outer(next), c = Client(next);
        // {4, 4, 4, 4} and, pressed, {2, -2, -2, 2} more.
        EXPECT_EQ(std::vector<float>({c[0] - o[0], c[1] - o[1], o[2] - c[2], o[3] - c[3]}),
                  (std::vector<float>{6, 2, 2, 6}));
    });
    ExpectDrawn("game_decor_page_pressed");
    Release(x, y);
    MoveTo(x + 300, y + 200);
    ExpectDrawn("game_decor_page_idle");
}

}  // namespace
