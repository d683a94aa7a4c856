// The options window drawn on the headless GL device with the silent sound device, its
// texts from the local server's string files: at the sound page its volume and quality
// sliders stand where the sound settings put them (a picture composed from their
// rectangles and the generated art), the quality slider sets the sound quality and its
// preference, and the graphics tab brings up the graphics page. No text it names is
// missing from the served files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/file/fileid.h"
#include "client/pref/pref.h"
#include "client/pref/prefhost.h"
#include "drawn/drawn.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctlpage/ctlpage.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctltextselectable/ctltextselectable.h"
#include "frame/ctlview/ctlview.h"
#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "text/keys/constkey.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "graphics/texture/grtex2d.h"
#include "sound/options/sndsettings.h"
#include "text/strings/textdecode.h"
#include "ui/ctl/uictlartlist.h"
#include "ui/options/optgeneral.h"
#include "ui/options/optgrdevice.h"
#include "ui/options/optgraphics.h"
#include "ui/options/optkey.h"
#include "ui/options/optsound.h"
#include "ui/options/optwindow.h"
#include "ui/pregame/servedstrings.h"
#include "ui/pregame/uiwindows.h"

namespace {

constexpr uint32_t kOwdClear = 0xFF183048;
constexpr uint32_t kOwdTrackArt = 134729, kOwdThumbArt = 134730;

std::map<uint32_t, TArray<uint8_t>> g_owdFiles;
struct OwdServed {
    const TArray<uint8_t>* bytes;
};
void* OwdOpen(const char16_t* name) {
    const uint32_t id = FileNameToId(name);
    auto it = g_owdFiles.find(id);
    if (it == g_owdFiles.end()) {
        const UiCtlArtEntry* art = UiCtlArtFind(id);
        if (!art) return nullptr;
        it = g_owdFiles.emplace(id, TArray<uint8_t>()).first;
        if (!UiCtlArtFile(*art, &it->second)) return nullptr;
    }
    return new OwdServed{&it->second};
}
const GrTexFileOps kOwdServedArt = {
    &OwdOpen,
    [](void*) { return true; },
    [](void* file, uint32_t* size) -> const void* {
        const auto* served = static_cast<OwdServed*>(file);
        *size = served->bytes->Count();
        return served->bytes->Data();
    },
    [](void*, const void*) {},
    [](void* file) { delete static_cast<OwdServed*>(file); },
    [](uint32_t, uint32_t) { return false; },
};

PrefHost OwdPrefHost() {
    PrefHost host{};
    host.isPlayback = [] { return true; };
    return host;
}
const PrefHost kOwdPrefHost = OwdPrefHost();

// The graphics page over a windowed device that lists no full-screen modes.
const OptGrOps kOwdDevice = {
    [](uint32_t, uint32_t) { return 0u; }, [](uint32_t, uint32_t, uint32_t) {}, [] { return 2u; }, [](uint32_t) {},
    [](uint32_t index) { return index == 10 ? 1024u : index == 11 ? 768u : 0u; }, [] { return 1u; },
    [](uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*) { return 0u; }, [] { return 3u; },
    [](uint32_t o) { return o == 2 ? 3u : 0u; }, [](uint32_t, uint32_t) {}, [] {}, [] { return 2u; },
    [](uint32_t) {}, [] { return false; }, [](bool) {}, [] {},
};

// A nine-grid of generated art: its fill, the border (and the filter's blend) free
// along the outline.
void OwdGrid(FrCanvas& want, const float r[4], uint32_t file) {
    const uint32_t fill = UiCtlArtFill(file, 0), border = UiCtlArtBorder(file, 0);
    want.Fill(r, fill);
    const float bands[4][4] = {{r[0], r[1], r[0] + 2, r[3]}, {r[2] - 2, r[1], r[2], r[3]},
                               {r[0], r[1], r[2], r[1] + 2}, {r[0], r[3] - 2, r[2], r[3]}};
    for (const auto& b : bands) {
        want.Fill(b, fill);
        want.Loosen(b, fill, border);
    }
}

class OptionsWindowDrawn : public FrameDrawnTest {
protected:
    void SetUp() override {
        GrTextureSetFileOps(&kOwdServedArt);
        // The picture is of the built-in font alone, not of the font table an interface
        // start earlier in the run left (its range files are not served here).
        FrFontReset();
        FrameDrawnTest::SetUp();
        PrefSetHost(&kOwdPrefHost);
        PrefLoad();
        SndSettingsResetState();
        SndResetOptions();
        OptGrSetOps(&kOwdDevice);
        OptWindowResetRememberedPage();
        UiTestServeStrings();
        root_ = FrameCreate(0, 0, 9, [](const FrameMsg*, void*, void*) { return 0u; }, nullptr, nullptr);
        FrameSetRect(root_, 0, 0, 1024, 768);
        window_ = OptWindowOnAction(root_, OptActionOptions, false);
        FrameSetRect(window_, 200, 20, 560, 720);
        FrameSendMsg(Pages(), CtlMsgPageSelect, reinterpret_cast<void*>(uintptr_t{OptPageSound}), nullptr);
        // The texts arrive from the string files: the title, the page's header and the
        // eleven language names that enable the general page's language lists.
        for (int i = 0; i < 3000 && !(Title() == u"Options" && LanguagesShown() &&
                                      !Shown(FrameGetChild(Page(OptPageSound), 0)).empty());
             ++i) {
            TextUpdate(32);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 8; ++i) TextUpdate(32);
        for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    }
    void TearDown() override {
        UiTestLetGoOfServedStrings();
        if (FrameIsValid(window_)) FrameDestroy(window_);
        OptGrSetOps(nullptr);
        SndSettingsResetState();
        PrefSetHost(nullptr);
        FrameDrawnTest::TearDown();
        GrTextureSetFileOps(nullptr);
        g_owdFiles.clear();
    }
    FrameId Pages() { return FrameGetChild(window_, OptWindowChildPages); }
    std::u16string Title() {
        const char16_t* t = FrameGetNonclientText(window_);
        return t ? t : u"";
    }
    // Every item of the language list decoded: each decodes on its own, and the first
    // (a name alone) may come before the others (a name beside a name).
    bool LanguagesShown() {
        const FrameId list = FrameGetChild(Page(OptPageGeneral), OptGenChildTextLanguage);
        if (!list || !FrameIsEnabled(list) || CtlQueryArgMsg68(list) == 0) return false;
        for (uint32_t i = 0; i < CtlQueryArgMsg68(list); ++i)
            if (ItemText(list, int32_t(i)).empty()) return false;
        return true;
    }
    static std::u16string ItemText(FrameId list, int32_t index) {
        char16_t buffer[128] = {};
        CtlDropText item{index, 128, buffer};
        FrameSendMsg(list, CtlMsgDropGetText, &item, nullptr);
        return buffer;
    }
    static std::u16string Shown(FrameId text) {
        TArray<char16_t> shown;
        CtlTextGetText(text, &shown);
        return shown.Empty() ? u"" : std::u16string(shown.Data());
    }
    // The page procedure's frame: the one item of the page's scroll view.
    FrameId Page(uint32_t page) {
        const FrameId view = CtlQueryMsg68(Pages(), int32_t(page));
        FrameId list = 0;
        FrameSendMsg(view, CtlMsgViewGetContent, nullptr, &list);
        return FrameGetChild(list, 0);
    }
    // A slider's track across its middle and its thumb at the value's place.
    static void Slider(FrCanvas& want, FrameId slider, int32_t maximum) {
        float s[4];
        FrameGetClientRect(s, slider);
        const float mid = (s[1] + s[3]) / 2;
        const float track[4] = {s[0], mid - 8, s[2], mid + 8};
        OwdGrid(want, track, kOwdTrackArt);
        const float along = s[0] + (s[2] - s[0] - 32) * float(CtlSliderGetValue(slider)) / float(maximum);
        const float thumb[4] = {along, mid - 16, along + 32, mid + 16};
        OwdGrid(want, thumb, kOwdThumbArt);
        // A thumb at a fractional place may blend one more column either side.
        for (float x : {thumb[0], thumb[2]}) {
            const float column[4] = {std::floor(x) - 1, thumb[1], std::floor(x) + 2, thumb[3]};
            want.Fill(column, 0xFF000000);
            want.Loosen(column, 0x000000, 0xFFFFFF);
        }
    }
    FrCanvas Expected() {
        FrCanvas want(kOwdClear);
        float o[4];
        FrameGetOuterRect(o, window_);
        // Inside the window (and its frame art) anything; around it the clear colour.
        const float grown[4] = {o[0] - 3, o[1] - 5, o[2] + 3, o[3] + 12};
        want.Fill(grown, 0xFF000000);
        want.Loosen(grown, 0x000000, 0xFFFFFF);
        const float outside[4][4] = {{0, 0, o[0], 768}, {o[2], 0, 1024, 768}, {0, 0, 1024, o[1]}, {0, o[3], 1024, 768}};
        for (const auto& band : outside) want.Fill(band, kOwdClear);
        const FrameId page = Page(OptPageSound);
        for (uint32_t i = 0; i < OptSoundVolumeCount; ++i) Slider(want, FrameGetChild(page, OptSoundGetVolume(i).slider), 100);
        Slider(want, FrameGetChild(page, OptSoundChildQuality), 4);
        return want;
    }
    void ExpectDrawn(const char* name) {
        const std::vector<uint32_t> frame = Draw(kOwdClear);
        const FrCanvas want = Expected();
        std::string where;
        const uint32_t mismatches = want.Mismatches(frame, 2, &where);
        EXPECT_EQ(mismatches, 0u) << name << where;
        if (mismatches) want.WriteBoth(name, frame);
    }
    // Every slider lies inside the page's view, wide enough to move along.
    void ExpectSlidersShown() {
        const FrameId page = Page(OptPageSound);
        float area[4];
        FrameGetOuterRect(area, FrameGetChild(CtlQueryMsg68(Pages(), OptPageSound), CtlViewArea));
        for (uint32_t id : {2u, 4u, 6u, 8u, 10u, uint32_t(OptSoundChildQuality)}) {
            float s[4];
            FrameGetOuterRect(s, FrameGetChild(page, id));
            EXPECT_GE(s[2] - s[0], 100.0f) << id;
            EXPECT_GE(s[1], area[1]) << id;
            EXPECT_LE(s[3], area[3]) << id;
        }
    }
    FrameId root_ = 0, window_ = 0;
};

TEST_F(OptionsWindowDrawn, SoundPageMatchesTheComposedPicture) {
    ASSERT_TRUE(FrameIsShownInTree(Page(OptPageSound)));
    for (uint32_t i = 0; i < OptSoundVolumeCount; ++i)
        EXPECT_EQ(CtlSliderGetValue(FrameGetChild(Page(OptPageSound), OptSoundGetVolume(i).slider)), 80);
    ExpectSlidersShown();
    ExpectDrawn("options_sound_page");
}

TEST_F(OptionsWindowDrawn, TheWindowShowsTheServedTexts) {
    EXPECT_EQ(Title(), u"Options");
    EXPECT_EQ(Shown(FrameGetChild(Page(OptPageSound), 0)), u"Sound");
    EXPECT_EQ(Shown(FrameGetChild(Page(OptPageSound), OptSoundGetVolume(0).label)), u"Music");
    EXPECT_EQ(Shown(FrameGetChild(Page(OptPageGraphics), 3)), u"Graphics");
    // Each language by its English name and, for the others, its own name beside it.
    const FrameId list = FrameGetChild(Page(OptPageGeneral), OptGenChildTextLanguage);
    ASSERT_TRUE(FrameIsEnabled(list));
    std::vector<std::u16string> items;
    for (uint32_t i = 0; i < CtlQueryArgMsg68(list); ++i) items.push_back(ItemText(list, int32_t(i)));
    EXPECT_NE(std::find(items.begin(), items.end(), u"English"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), u"French - Français"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), u"Russian - Русский"), items.end());
    EXPECT_EQ(ItemText(FrameGetChild(Page(OptPageGeneral), OptGenChildAudioLanguage), 0), u"Same as the text");
}

// With the default key map the title names the key that opens the window, and the key
// page names every action and the keys bound to the chosen one, all from served texts.
TEST_F(OptionsWindowDrawn, TheKeyPageNamesEveryActionAndTheTitleItsKey) {
    uint32_t before[FrKeyCount];
    FrKeyGetMap(FrKeyCount, before);
    FrameDestroy(window_);
    FrKeySetMap(ConstKeyCount, ConstGetDefaultKeyMap());
    window_ = OptWindowOnAction(root_, OptActionOptions, false);
    FrameSetRect(window_, 200, 20, 560, 720);
    FrameSendMsg(Pages(), CtlMsgPageSelect, reinterpret_cast<void*>(uintptr_t{OptPageKeys}), nullptr);
    FrProcessPositionQueue();
    const auto listOf = [&](uint32_t child) {
        // The key page stands in the page control itself, without a scroll view.
        const FrameId page = CtlQueryMsg68(Pages(), int32_t(OptPageKeys));
        const FrameId view = page ? FrameGetChild(page, child) : 0;
        FrameId list = 0;
        if (view) FrameSendMsg(view, CtlMsgViewGetContent, nullptr, &list);
        return list;
    };
    const auto item = [&](uint32_t child, uint32_t id) {
        const FrameId list = listOf(child);
        const FrameId f = list ? FrameGetChild(list, id) : 0;
        if (!f) return std::u16string();
        TArray<char16_t> shown;
        CtlTextSelectableGetText(f, &shown);
        return shown.Empty() ? std::u16string() : std::u16string(shown.Data());
    };
    const auto allShown = [&] {
        for (uint32_t a = ConstActionFirst; a <= ConstActionLast; ++a)
            if (item(OptKeyChildActions, a).empty()) return false;
        const char16_t* key = FrameGetNonclientKeyText(window_);
        return key && *key && !item(OptKeyChildBound, 21).empty();
    };
    for (int i = 0; i < 3000 && !allShown(); ++i) {
        TextUpdate(32);
        FrProcessPositionQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Title(), u"Options");
    EXPECT_EQ(std::u16string(FrameGetNonclientKeyText(window_)), u"F11");
    std::vector<std::u16string> names;
    for (uint32_t a = ConstActionFirst; a <= ConstActionLast; ++a)
        names.push_back(item(OptKeyChildActions, a));
    EXPECT_EQ(std::count(names.begin(), names.end(), u""), 0);
    EXPECT_EQ(names[141 - ConstActionFirst], u"Options");
    EXPECT_EQ(names[164 - ConstActionFirst], u"Use Skill 1");
    EXPECT_EQ(names[171 - ConstActionFirst], u"Use Skill 8");
    // The first action is chosen: its key (Space, named by the served text here).
    EXPECT_FALSE(item(OptKeyChildBound, 21).empty());
    FrKeySetMap(FrKeyCount, before);
}

TEST_F(OptionsWindowDrawn, QualitySliderAtFourSetsTheSoundQuality) {
    const FrameId slider = FrameGetChild(Page(OptPageSound), OptSoundChildQuality);
    CtlSliderSetValue(slider, 4);
    FrameNotifyParent(slider, CtlNotifySliderChanged, reinterpret_cast<void*>(intptr_t{4}), nullptr);
    EXPECT_EQ(SndGetQuality(), 4u);
    EXPECT_EQ(PrefGetValue(PrefValueSoundQuality), 4u);
    ExpectDrawn("options_sound_quality4");
}

// As in a running client: the window is laid out before its version line's text has
// decoded. The line then stands along the window's bottom-left edge at the height its
// text measures, the pages fill the rest above it, and the tab row lies inside the
// pages' top edge, below the caption and clear of the line.
TEST_F(OptionsWindowDrawn, VersionLineAndTabRowStandApartWhenTheTextComesLate) {
    const FrameId version = FrameGetChild(window_, OptWindowChildVersion);
    TArray<char16_t> encoded;
    CtlTextGetSource(version, &encoded);
    ASSERT_FALSE(encoded.Empty());
    CtlTextSetTextMsg71(version, u"");
    FrameSetRect(window_, 200, 20, 560, 700);
    for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    CtlTextSetText(version, encoded.Data());
    for (int i = 0; i < 3000 && Shown(version).empty(); ++i) {
        TextUpdate(32);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    ASSERT_EQ(Shown(version).rfind(u"Build ", 0), 0u) << "the served version text";

    float c[4], v[4], p[4], want[2];
    FrameGetClientRect(c, window_);
    FrameGetOuterRect(v, version);
    FrameGetOuterRect(p, Pages());
    FrameMeasure(want, version, c[2] - c[0], 0);
    ASSERT_GT(want[1], 0.0f);
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{c[0], c[1], c[0] + want[0], c[1] + want[1]}));
    EXPECT_EQ(std::vector<float>(p, p + 4), (std::vector<float>{c[0], v[3], c[2], c[3]}));
    uint32_t tabs = 0;
    for (uint32_t page = 0; page < OptPageCount; ++page) {
        const FrameId tab = FrameGetChild(Pages(), uint32_t(-1 - int32_t(page)));
        if (!FrameIsVisible(tab)) continue;
        ++tabs;
        float t[4];
        FrameGetOuterRect(t, tab);
        EXPECT_EQ(t[3], c[3]) << "tab " << page << ": its top at the client area's";
        EXPECT_EQ(t[3] - t[1], 26.0f) << "tab " << page;
        EXPECT_GT(t[1], v[3]) << "tab " << page << " over the version line";
    }
    EXPECT_EQ(tabs, OptPageCount);
}

// The customize tab gives the registered windows left of the options window their place
// boxes: each outlined along its window's rectangle, grey, and the focused one yellow
// with its eight grip squares of 8 at the corners and the middles of the edges.
TEST_F(OptionsWindowDrawn, PlaceBoxesShowTheirOutlinesAndTheFocusedOneItsGrips) {
    constexpr uint32_t kPlain = 0xC8C8C8, kFocused = 0xFFFF00;
    constexpr float kGrip = 8;
    const uint32_t records[2] = {40, 41};
    const float places[2][4] = {{40, 100, 160, 190}, {60, 400, 140, 460}};
    FrameDestroy(window_);
    const FrameId holder = FrameCreate(0, 0, 12, [](const FrameMsg*, void*, void*) { return 0u; }, nullptr, nullptr);
    FrameSetRect(holder, 0, 0, 1024, 768);
    UiWindowsStart(holder);
    FrameId boxes[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        PrefResetWindow(records[i]);
        UiWindowsRegister(20 + i, 0, records[i]);
        const FrameId w = FrameCreate(holder, 0, 20 + i, [](const FrameMsg*, void*, void*) { return 0u; }, nullptr, nullptr);
        const float* r = places[i];
        FrameSetRect(w, r[0], r[1], r[2] - r[0], r[3] - r[1]);
    }
    FrProcessPositionQueue();
    window_ = OptWindowOnAction(root_, OptActionOptions, false);
    FrameSetRect(window_, 200, 20, 560, 720);
    FrProcessPositionQueue();
    // As a click on the tab does.
    FrameNotifyParent(FrameGetChild(Pages(), uint32_t(-1 - int32_t(OptPageCustomize))), CtlNotifyClick, nullptr, nullptr);
    for (uint32_t i = 0; i < 2; ++i) {
        boxes[i] = FrameGetChild(holder, UiWindowPlaceFirstId + i);
        ASSERT_TRUE(boxes[i] && FrameIsEnabled(boxes[i])) << i;
    }
    FrameSetFocus(boxes[0]);
    for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    for (uint32_t i = 0; i < 2; ++i) {
        float b[4];
        FrameGetOuterRect(b, boxes[i]);
        EXPECT_EQ(std::vector<float>(b, b + 4), std::vector<float>(places[i], places[i] + 4)) << i;
        EXPECT_TRUE(FrameIsShownInTree(boxes[i])) << i;
    }
    const std::vector<uint32_t> frame = Draw(kOwdClear);

    // Nothing but the clear colour left of the window, the outlines and grips aside.
    FrCanvas want(kOwdClear);
    want.Free(std::array<float, 4>{190, 0, 1024, 768}.data());
    for (uint32_t i = 0; i < 2; ++i) {
        const float* r = places[i];
        want.FreeEdges(r, 2.5f);
        if (i == 0)
            for (float x : {r[0], (r[0] + r[2] - kGrip) / 2, r[2] - kGrip})
                for (float y : {r[1], (r[1] + r[3] - kGrip) / 2, r[3] - kGrip}) {
                    const float g[4] = {x, y, x + kGrip, y + kGrip};
                    want.FreeEdges(g, 2.5f);
                }
    }
    std::string where;
    const uint32_t mismatches = want.Mismatches(frame, 2, &where);
    EXPECT_EQ(mismatches, 0u) << where;
    if (mismatches) want.WriteBoth("options_place_boxes", frame);
    // Each edge drawn solid in its box's colour (a dashed one covers half): at most places
    // along a line one of the three pixels across it in the colour (±0x40; a line on a
    // pixel boundary falls to either side or blends).
    const auto near = [&](int x, int y, uint32_t colour) {
        const uint32_t p = frame[size_t(y) * FrCanvas::kWidth + size_t(x)];
        for (uint32_t shift : {0u, 8u, 16u})
            if (std::abs(int(p >> shift & 0xFF) - int(colour >> shift & 0xFF)) > 0x40) return false;
        return true;
    };
    const auto along = [&](float x, float y, float length, bool horizontal, uint32_t colour) {
        uint32_t n = 0;
        for (int k = 0; k < int(length); ++k) {
            bool seen = false;
            for (int across = -1; across <= 1; ++across)
                seen = seen || (horizontal ? near(int(x) + k, int(y) + across, colour)
                                           : near(int(x) + across, int(y) + k, colour));
            n += seen;
        }
        return float(n);
    };
    for (uint32_t i = 0; i < 2; ++i) {
        const float* r = places[i];
        const uint32_t colour = i == 0 ? kFocused : kPlain;
        const float w = r[2] - r[0], h = r[3] - r[1];
        EXPECT_GE(along(r[0], r[1], w, true, colour), w * 0.85f) << i << " lower edge";
        EXPECT_GE(along(r[0], r[3] - 1, w, true, colour), w * 0.85f) << i << " upper edge";
        EXPECT_GE(along(r[0], r[1], h, false, colour), h * 0.85f) << i << " left edge";
        EXPECT_GE(along(r[2] - 1, r[1], h, false, colour), h * 0.85f) << i << " right edge";
        // A grip's inner edges stand 8 in from the box's edges; the plain box has none.
        const float lowerLeft = along(r[0] + kGrip, r[1] + 2, kGrip - 4, false, colour);
        const float upperMiddle = along((r[0] + r[2] - kGrip) / 2 + 2, r[3] - kGrip, kGrip - 4, true, colour);
        EXPECT_EQ(lowerLeft, i == 0 ? kGrip - 4 : 0) << i << " the lower left grip";
        EXPECT_EQ(upperMiddle, i == 0 ? kGrip - 4 : 0) << i << " the upper middle grip";
    }
    UiWindowsStop();
    FrameDestroy(holder);
    for (uint32_t r : records) PrefResetWindow(r);
}

// Light pixels in the rectangle (the drop lists' text is white over a darker face).
uint32_t OwdInk(const std::vector<uint32_t>& frame, const float r[4]) {
    uint32_t n = 0;
    for (int y = int(r[1]); y < int(r[3]); ++y)
        for (int x = int(r[0]); x < int(r[2]); ++x) {
            const uint32_t p = frame[size_t(y) * FrCanvas::kWidth + size_t(x)];
            n += ((p >> 16) & 0xFF) >= 0xC0 && ((p >> 8) & 0xFF) >= 0xC0 && (p & 0xFF) >= 0xC0;
        }
    return n;
}

// Every drop list of the graphics page shows its chosen item whole: the text's ink
// starts at the left edge of the face's client area (inside the skin's border), not
// under the border, and runs for the text's whole measured width ("Low", not "ow").
TEST_F(OptionsWindowDrawn, DropListTextsStandWholeInsideTheirFaces) {
    FrameSendMsg(Pages(), CtlMsgPageSelect, reinterpret_cast<void*>(uintptr_t{OptPageGraphics}), nullptr);
    for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    const FrameId advanced = FrameGetChild(Page(OptPageGraphics), OptGrChildAdvanced);
    std::vector<FrameId> drops{FrameGetChild(Page(OptPageGraphics), OptGrChildScale)};
    for (uint32_t id : {OptAdvChildTerrain, OptAdvChildReflection, OptAdvChildTexture, OptAdvChildShadows})
        drops.push_back(FrameGetChild(advanced, id));
    const auto selectedText = [&](FrameId drop) { return ItemText(drop, CtlQueryArgMsg70(drop)); };
    const auto allDecoded = [&] {
        for (FrameId d : drops)
            if (selectedText(d).empty()) return false;
        return true;
    };
    for (int i = 0; i < 3000 && !allDecoded(); ++i) {
        TextUpdate(32);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(allDecoded());
    for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    const std::vector<uint32_t> frame = Draw(kOwdClear);
    float area[4];
    FrameGetOuterRect(area, FrameGetChild(CtlQueryMsg68(Pages(), OptPageGraphics), CtlViewArea));
    uint32_t checked = 0;
    for (FrameId drop : drops) {
        const std::u16string text = selectedText(drop);
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        float o[4], c[4], size[2];
        FrameGetOuterRect(o, drop);
        FrameGetClientRect(c, drop);
        if (!FrameIsShownInTree(drop) || o[1] < area[1] || o[3] > area[3]) continue;  // scrolled out of the view
        const float measure[4] = {0, 0, 1e6f, 1e6f};
        FrameMeasureText(size, drop, text.c_str(), -1, measure, FrTextSingleLine, -1, 0x10, nullptr);
        ASSERT_GT(size[0], 10.0f);
        ASSERT_GT(c[0] - o[0], 8.0f);
        int first = -1, last = -1;
        for (int x = int(o[0]); x < int(o[2]); ++x) {
            const float column[4] = {float(x), c[1], float(x + 1), c[3]};
            if (OwdInk(frame, column) == 0) continue;
            if (first < 0) first = x;
            last = x;
        }
        ASSERT_GE(first, 0) << "no text drawn";
        EXPECT_GE(float(first), c[0]);
        EXPECT_LE(float(first), c[0] + 4);
        EXPECT_GE(float(last), c[0] + size[0] - 4);
        EXPECT_LE(float(last), c[0] + size[0] + 3);
        // The face's fill reaches out under the margin, so its border stands clear of the text.
        const uint32_t fill = UiCtlArtFill(134713, 0);
        const size_t at = size_t((c[1] + c[3]) / 2) * FrCanvas::kWidth + size_t(o[0] + 5);
        for (int shift : {0, 8, 16}) EXPECT_NEAR(int((frame[at] >> shift) & 0xFF), int((fill >> shift) & 0xFF), 3);
        ++checked;
    }
    EXPECT_GE(checked, 3u);
    if (HasFailure()) FrCanvas(kOwdClear).WriteBoth("options_graphics_drops", frame);
}

TEST_F(OptionsWindowDrawn, GraphicsTabShowsTheGraphicsPage) {
    FrameSendMsg(Pages(), CtlMsgPageSelect, reinterpret_cast<void*>(uintptr_t{OptPageGraphics}), nullptr);
    for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    EXPECT_TRUE(FrameIsShownInTree(Page(OptPageGraphics)));
    EXPECT_FALSE(FrameIsShownInTree(Page(OptPageSound)));
    const std::vector<uint32_t> frame = Draw(kOwdClear);
    // The sound page's sliders are gone: no thumb art where its first slider stood.
    float s[4];
    FrameGetClientRect(s, FrameGetChild(Page(OptPageSound), OptSoundGetVolume(0).slider));
    const uint32_t thumb = UiCtlArtFill(kOwdThumbArt, 0) & 0xFFFFFF;
    uint32_t seen = 0;
    for (int y = int(s[1]); y < int(s[3]); ++y)
        for (int x = int(s[0]); x < int(s[2]); ++x) seen += frame[size_t(y) * FrCanvas::kWidth + size_t(x)] == thumb;
    EXPECT_EQ(seen, 0u);
    // The graphics page's quality slider is drawn instead.
    FrCanvas want(kOwdClear);
    want.Fill(std::array<float, 4>{0, 0, 1024, 768}.data(), 0xFF000000);
    want.Loosen(std::array<float, 4>{0, 0, 1024, 768}.data(), 0x000000, 0xFFFFFF);
    Slider(want, FrameGetChild(Page(OptPageGraphics), OptGrChildQuality), 3);
    std::string where;
    EXPECT_EQ(want.Mismatches(frame, 2, &where), 0u) << where;
}

}  // namespace
