// Assorted game controls drawn on the headless GL device over the generated art and read
// back: a colour pick grid of five cape colours in two rows against a picture composed
// from its geometry (each idle swatch its square shrunk to 0.85, the tinted base inside
// the frame's ring, the first swatch showing only its frame); an open district selector,
// a name entry with one bad character and a guild tabard painted from the sample cape
// art, each against its golden image (VL_UPDATE_GOLDEN=1 writes the goldens instead).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpssamplecape.h"
#include "agentview/composite/cpstexture.h"
#include "drawn/goldenbmp.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctledit/ctledit.h"
#include "frame/ctlimagelist/ctlimagelist.h"
#include "frame/text/frtext.h"
#include "text/strings/textdecode.h"
#include "ui/ctl/uictldistrict.h"
#include "ui/ctl/uinamecreator.h"
#include "ui/ctl/uitabard.h"
#include "ui/pregame/servedstrings.h"
#include "ui/pregame/uidistrictcounts.h"

#include "drawn/drawn.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "image/adjust/imgadjust.h"
#include "image/adjust/imgcolormatrix.h"
#include "text/color/constcolor.h"
#include "ui/ctl/gmcolorpick.h"
#include "ui/ctl/gmctlcolorpick.h"
#include "ui/ctl/iconsart.h"
#include "ui/ctl/uictlartlist.h"

namespace {

constexpr uint32_t kAcdClear = 0xFF183028;

// The base swatch's fill as the cape colour's tint leaves it (the texture layer's
// adjustment through the image library).
uint32_t AcdTinted(uint32_t capeByte) {
    TintRecord tint{};
    ConstTabardTintFromByte(capeByte, &tint);
    ColorMatrix m;
    ColorMatrixIdentity(&m);
    if (tint.offset != 0 || tint.scale != 1) ColorMatrixBrightnessContrast(&m, tint.offset, tint.scale);
    if (tint.hue != 0 || tint.saturation != 1 || tint.lightness != 1)
        ColorMatrixHueSaturation(&m, tint.hue, tint.saturation, tint.lightness);
    uint32_t pixel = UiCtlArtFill(GmColorSwatchArt, GmSwatchCellBase);
    void* levels[1] = {&pixel};
    const ImgSize one{1, 1};
    ImgAdjustColor(levels, ImgFormatArgb8888, &one, 1, &m);
    return pixel | 0xFF000000u;
}

// Where the district selector stands and what its list depends on.
const UiDistrictLocation kAcdHere{100, 2, 0, 1};
UiDistrictLocation AcdInstance() { return kAcdHere; }
UiDistrictEnv AcdEnv(uint32_t) {
    UiDistrictEnv env;
    env.territory = 2;
    return env;
}
const UiDistrictSource kAcdSource = {&AcdInstance, &AcdEnv};
bool AcdAskCounts(uint32_t, int32_t) { return true; }
int32_t AcdOneScript() { return 0; }

// Frame pixels, bottom row first; x1 and y1 exclusive.
struct AcdBox {
    uint32_t x0 = FrCanvas::kWidth, y0 = FrCanvas::kHeight, x1 = 0, y1 = 0;
    uint32_t Width() const { return x1 > x0 ? x1 - x0 : 0; }
    uint32_t Height() const { return y1 > y0 ? y1 - y0 : 0; }
};

// The pixels that are not the clear colour.
AcdBox AcdInk(const std::vector<uint32_t>& frame) {
    AcdBox b;
    for (uint32_t y = 0; y < FrCanvas::kHeight; ++y)
        for (uint32_t x = 0; x < FrCanvas::kWidth; ++x)
            if (frame[size_t{y} * FrCanvas::kWidth + x] != (kAcdClear & 0xFFFFFF)) {
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x + 1), b.y1 = std::max(b.y1, y + 1);
            }
    return b;
}

// The box's pixels, top row first as the goldens keep them.
std::vector<uint32_t> AcdCrop(const std::vector<uint32_t>& frame, const AcdBox& b) {
    std::vector<uint32_t> out;
    for (uint32_t y = b.y1; y-- > b.y0;)
        for (uint32_t x = b.x0; x < b.x1; ++x) out.push_back(frame[size_t{y} * FrCanvas::kWidth + x]);
    return out;
}

class AssortedControlsDrawn : public FrameDrawnTest {
protected:
    void SetUp() override {
        iconsart::Install();
        FrameDrawnTest::SetUp();
    }
    void TearDown() override {
        UiTestLetGoOfServedStrings();
        FrameDrawnTest::TearDown();
        iconsart::Remove();
        UiDistrictSetSource(nullptr);
        UiDistrictCountsSetSender(nullptr);
        UiDistrictCountsReset();
        UiNameCreatorSetTerritorySource(nullptr);
        CpsFlushCaches();
    }
    // The drawing once texts have decoded and file textures have arrived (a file texture
    // is read some ten frames after it opens): drawn until three draws in a row agree,
    // never fewer than sixteen.
    std::vector<uint32_t> Settled() {
        std::vector<uint32_t> last;
        int same = 0, draws = 0;
        for (; draws < 120 && (same < 2 || draws < 16); ++draws) {
            TextUpdate(32);
            for (int k = 0; k < 3; ++k) FrProcessPositionQueue();
            std::vector<uint32_t> now = Draw(kAcdClear);
            same = now == last ? same + 1 : 0;
            last = std::move(now);
        }
        EXPECT_GE(same, 2) << "the drawing never settled in " << draws << " draws";
        return last;
    }
    // A character name entry with `name` typed into it, and the drawing once settled.
    FrameId TypedNameEntry(const std::u16string& name, std::vector<uint32_t>* drawn) {
        UiTestServeStrings();
        UiNameCreatorSetTerritorySource(&AcdOneScript);
        uint32_t purpose = UiNameCharacter;
        const FrameId entry = FrameCreate(0, 0, 1, &UiNameCreatorProc, &purpose, nullptr);
        FrameSetRect(entry, 100, 260, 420, 320);
        // The string files read first: typing then lays the lines out with their texts.
        Settled();
        const FrameId edit = FrameGetChild(entry, UiNameChildEdit);
        CtlEditSetText(edit, name.c_str());
        FrameNotifyParent(edit, CtlNotifyEditChanged, nullptr, nullptr);
        *drawn = Settled();
        return entry;
    }
    // The drawing's inked box against the golden of that name.
    static void ExpectGolden(const char* name, const std::vector<uint32_t>& frame, const AcdBox& box) {
        ASSERT_GT(box.Width(), 0u) << name << ": nothing drawn";
        DrawnExpectGolden(VL_UI_GOLDEN_DIR "/ctl/golden", VL_UI_GOLDEN_OUT, name, AcdCrop(frame, box), box.Width(), box.Height());
    }
};

}  // namespace

TEST_F(AssortedControlsDrawn, ColourPickGridMatchesItsGeometry) {
    const uint32_t capes[5] = {0, 3, 7, 12, 20};
    GmColorPickInit init{capes, 1, 1, 5, 2, -1};
    const FrameId grid = FrameCreate(0, 0, 1, &GmCtlColorPickProc, &init, nullptr);
    FrameSetRect(grid, 200, 300, 300, 200);
    for (int i = 0; i < 3; ++i) FrProcessPositionQueue();

    const std::vector<uint32_t> frame = Draw(kAcdClear);
    FrCanvas want(kAcdClear);
    for (uint32_t i = 0; i < 5; ++i) {
        const FrameId swatch = FrameGetChild(grid, i);
        ASSERT_NE(swatch, 0u) << i;
        float c[4];
        FrameGetClientRect(c, swatch);
        const float w = c[2] - c[0], h = c[3] - c[1];
        const float dx = w * (1 - GmSwatchIdleScale) / 2, dy = h * (1 - GmSwatchIdleScale) / 2;
        const float square[4] = {c[0] + dx, c[1] + dy, c[2] - dx, c[3] - dy};
        // The hidden first swatch leaves the clear colour inside its ring.
        if (i != 0) want.Fill(square, AcdTinted(capes[i]));
        // One texel of the 32-texel cells, blended by the filter.
        want.FreeEdges(square, (square[2] - square[0]) / 32 + 2);
    }

    std::string where;
    const uint32_t mismatches = want.Mismatches(frame, 2, &where);
    EXPECT_EQ(mismatches, 0u) << where;
    if (mismatches) want.WriteBoth("assorted_controls_drawn", frame);

    // Two rows: three swatches over two.
    float first[4], fourth[4];
    FrameGetOuterRect(first, FrameGetChild(grid, 0));
    FrameGetOuterRect(fourth, FrameGetChild(grid, 3));
    EXPECT_GT(first[1], fourth[1]);
}

TEST_F(AssortedControlsDrawn, OpenDistrictSelectorMatchesItsGolden) {
    UiTestServeStrings();
    UiDistrictCountsReset();
    UiDistrictCountsSetSender(&AcdAskCounts);
    UiDistrictSetSource(&kAcdSource);
    // Four districts of the location's language are known.
    const uint32_t counts[16] = {0, uint32_t(kAcdHere.region), kAcdHere.map, 0, 4, 4};
    UiDistrictCountsOnAnswer(counts, sizeof counts);
    const FrameId selector = FrameCreate(0, 0, 2, &UiCtlDistrictProc, nullptr, nullptr);
    FrameSendMsg(selector, UiDistrictMsgSetLocation, const_cast<UiDistrictLocation*>(&kAcdHere), nullptr);
    FrameSetRect(selector, 100, 560, 260, 32);
    // The string files read first, so the open list measures its items' decoded texts.
    Settled();
    const FrameId list = FrameGetChild(selector, UiDistrictChildList);
    CtlDropListOpen(list);
    FrameNotifyParent(list, CtlNotifyDropOpened, nullptr, nullptr);
    ASSERT_TRUE(CtlDropListIsOpen(list));
    // Any district, districts 1 to 4, and more.
    EXPECT_GE(CtlQueryArgMsg68(list), 5u);

    const std::vector<uint32_t> frame = Settled();
    const AcdBox box = AcdInk(frame);
    float r[4];
    FrameGetOuterRect(r, selector);
    // The face within the selector, wide enough for its decoded text; the open list
    // hanging below it.
    EXPECT_GE(float(box.x0), r[0] - 8);
    EXPECT_LE(float(box.y1), r[3]);
    EXPECT_GT(box.Width(), 150u);
    EXPECT_LT(float(box.y0), r[1] - 40);
    ExpectGolden("district_selector_open", frame, box);
}

TEST_F(AssortedControlsDrawn, NameEntryMarksExactlyItsBadCharacter) {
    // The digit (the sixth character) is the one character a name may not hold.
    const std::u16string name = u"Ada V3lmora";
    constexpr int32_t kBad = 5;
    std::vector<uint32_t> marked;
    const FrameId edit = FrameGetChild(TypedNameEntry(name, &marked), UiNameChildEdit);
    ExpectGolden("name_entry_bad_character", marked, AcdInk(marked));

    // The same drawing without the marks: what differs is the bad character's colour,
    // over exactly the columns its glyph takes.
    CtlEditSetCharStyles(edit, 0, nullptr);
    const std::vector<uint32_t> plain = Settled();
    float c[4];
    FrameGetClientRect(c, edit);
    const float area[4] = {0, 0, 1e6f, 1e6f};
    float before[2] = {}, through[2] = {};
    FrameMeasureText(before, edit, name.c_str(), kBad, area, FrTextSingleLine, -1, 0, nullptr);
    FrameMeasureText(through, edit, name.c_str(), kBad + 1, area, FrTextSingleLine, -1, 0, nullptr);
    const float left = c[0] + before[0], right = c[0] + through[0];
    ASSERT_GT(right - left, 2.0f);
    uint32_t first = FrCanvas::kWidth, last = 0, redder = 0, differing = 0;
    for (uint32_t y = 0; y < FrCanvas::kHeight; ++y)
        for (uint32_t x = 0; x < FrCanvas::kWidth; ++x) {
            const uint32_t m = marked[size_t{y} * FrCanvas::kWidth + x], p = plain[size_t{y} * FrCanvas::kWidth + x];
            if (m == p) continue;
            ++differing;
            first = std::min(first, x), last = std::max(last, x);
            EXPECT_TRUE(float(y) >= c[1] - 1 && float(y) <= c[3] + 1) << "row " << y;
            // Half-transparent red over the box: red keeps up, green and blue drop.
            redder += (m & 0xFF00) < (p & 0xFF00) && (m & 0xFF) < (p & 0xFF);
        }
    ASSERT_GT(differing, 0u) << "no mark drawn";
    EXPECT_EQ(redder, differing);
    // A pixel is covered when its centre lies inside the glyph's span.
    EXPECT_NEAR(float(first), std::ceil(left - 0.5f), 1.0f);
    EXPECT_NEAR(float(last + 1), std::ceil(right - 0.5f), 1.0f);
}

TEST_F(AssortedControlsDrawn, NameRuleLinesShowTheirStatesIcon) {
    std::vector<uint32_t> frame;
    const FrameId entry = TypedNameEntry(u"Ada V3lmora", &frame);
    // The rule art is one picture of 64 x 64; every cell's middle shows its fill.
    const uint32_t fill = UiCtlArtFill(157942, 0) & 0xFFFFFF;
    uint32_t lines = 0, met = 0;
    for (uint32_t rule = 0; rule <= 5; ++rule) {
        const FrameId line = FrameGetChild(entry, UiNameChildFirstRule + rule);
        if (!line || !FrameIsVisible(line)) continue;
        ++lines;
        const FrameId icon = FrameGetChild(line, 0);
        HFrameImageList list = nullptr;
        uint32_t cell = CtlImageListNoCell;
        CtlImageListGet(icon, &list, &cell);
        EXPECT_NE(list, nullptr) << "rule " << rule;
        HandleCloseSafe(list);
        EXPECT_EQ(cell, UiNameRuleCell(line)) << "rule " << rule;
        met += cell == UiNameRuleCellMet;
        float c[4];
        FrameGetClientRect(c, icon);
        ASSERT_GT(c[2] - c[0], 4.0f) << "rule " << rule;
        const uint32_t x = uint32_t((c[0] + c[2]) / 2), y = uint32_t((c[1] + c[3]) / 2);
        const uint32_t drawn = frame[size_t{y} * FrCanvas::kWidth + x];
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((drawn >> shift) & 0xFF), int((fill >> shift) & 0xFF), 2)
                << "rule " << rule << " drawn " << std::hex << drawn << " art " << fill;
    }
    // Script 0 shows four lines; the digit breaks one of them, the others hold.
    EXPECT_EQ(lines, 4u);
    EXPECT_GT(met, 0u);
    EXPECT_LT(met, lines);
}

TEST_F(AssortedControlsDrawn, TabardMatchesItsGolden) {
    for (const auto& [id, bytes] : CpsSampleCapeFiles()) {
        TArray<uint8_t>& served = iconsart::Files()[id];
        for (uint8_t b : bytes) served.Add(b);
    }
    // Background, pattern and emblem colours over the first shape, pattern and emblem.
    const uint32_t cape[7] = {0x11, 0x22, 0xC8, 0, 0, 0, 0};
    const UiTabardShow show{0, cape};
    const FrameId tabard = FrameCreate(0, 0, 1, &UiTabardProc, const_cast<UiTabardShow*>(&show), nullptr);
    FrameSetRect(tabard, 400, 300, 64, 128);
    const std::vector<uint32_t> frame = Settled();
    const AcdBox box = AcdInk(frame);
    // The picture fills the window's 1 : 2 rectangle.
    EXPECT_NEAR(float(box.Width()), 64.0f, 1.0f);
    EXPECT_NEAR(float(box.Height()), 128.0f, 1.0f);
    ExpectGolden("tabard", frame, box);
}
