// Frame fonts and text styles: resolving font ids through the table of the language
// and size step, the default font without a table, the interface text scale, styles
// lowered to the nearest defined one, and the frame's style.
#include "frame/font/frfont.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/font/grfont.h"
#include "graphics/font/grfont_internal.h"
#include "support/fatal.h"
#include "support/rootfixture.h"

namespace {

// The font table and styles are global, so they are reset on both sides of each test. The reset
// runs inside the root's lifetime: after the base SetUp and before the base TearDown.
class FrFontTest : public FrameRootTest {
protected:
    // Other suites of this program use fonts without resetting the table: start clean.
    void SetUp() override {
        FrameRootTest::SetUp();
        FrFontReset();
    }
    void TearDown() override {
        FrFontReset();
        FrameRootTest::TearDown();
    }
    // Redefining an id in the same language and step is fatal, so a test that needs other values
    // for it must call FrFontReset first.
    static void Define(uint32_t language, uint32_t step, uint32_t id, uint32_t height, uint32_t value = 0) {
        const uint32_t size[2] = {height, height};
        FrFontDefine(language, step, id, value, size, 0, nullptr, nullptr);
    }
    static float Height(uint32_t id, uint32_t* value = nullptr) {
        float h = 0;
        FrFontGet(id, nullptr, &h, value);
        // FrFontGet gives the height in scaled units; dividing by the pixel size brings it back to
        // the number passed to Define. The font output is null here, so there is no handle to
        // close.
        return h / FrGetPixelSize();
    }
};

TEST_F(FrFontTest, FontIdsFallBackToTheLastDefinedOne) {
    for (uint32_t id = 0; id < 4; ++id) Define(0, 0, id, 10 + id, 100 + id);
    // The gap tests the walk down: id 5 passes 5 and 4 and ends at 3, height 13, while id 7 stops
    // at 6, height 30.
    Define(0, 0, 6, 30);  // ids 4 and 5 stay empty
    uint32_t value = 0;
    EXPECT_FLOAT_EQ(Height(3, &value), 13);
    EXPECT_EQ(value, 103u);
    EXPECT_FLOAT_EQ(Height(5), 13) << "lowered past the empty slots";
    EXPECT_FLOAT_EQ(Height(7), 30) << "beyond the table: the last definition";
    HGrFont a, b;
    FrFontGet(5, &a, nullptr, nullptr);
    FrFontGet(3, &b, nullptr, nullptr);
    // The objects behind the handles are compared, not the handles; each FrFontGet hands out a
    // handle that is closed on its own.
    EXPECT_EQ(GrFontFrom(a), GrFontFrom(b)) << "one font shared";
    HandleClose(a);
    HandleClose(b);
    EXPECT_FATAL(Define(0, 0, 2, 12), nullptr);
    const uint32_t zero[2] = {8, 0};
    EXPECT_FATAL(FrFontDefine(0, 0, 9, 0, zero, 0, nullptr, nullptr), nullptr);
    EXPECT_FATAL(FrFontDefine(0, 0, 9, 0, zero + 0, 1, nullptr, nullptr), nullptr);
}

TEST_F(FrFontTest, LanguagesAndStepsChooseTheirSets) {
    Define(0, 0, 0, 20);
    Define(0, 1, 0, 24);
    Define(2, 0, 0, 16);
    struct Case {
        uint32_t language;
        int32_t step;
        float height;
    } cases[] = {{0, 0, 20}, {0, 1, 24}, {0, 5, 24}, {0, -3, 20}, {1, 0, 20}, {7, 1, 24}, {2, 0, 16}, {2, 1, 16}};
    for (const Case& c : cases) {
        FrFontSetLanguage(c.language);
        FrFontSetSizeStep(c.step);
        EXPECT_FLOAT_EQ(Height(0), c.height) << "language " << c.language << " step " << c.step;
    }
    // The interface text scale: 1 + 0.1 s below 0, else against language 0, step 0.
    struct Scale {
        uint32_t language;
        int32_t step;
        float scale;
    } scales[] = {{0, -2, 0.8f}, {0, -9, 0.1f}, {0, 0, 1}, {0, 1, 1.2f}, {2, 0, 0.8f}};
    for (const Scale& s : scales) {
        FrFontSetLanguage(s.language);
        FrFontSetSizeStep(s.step);
        EXPECT_NEAR(FrFontGetScale(), s.scale, 1e-6f) << "language " << s.language << " step " << s.step;
    }
    // 1 - 0.1 * 10 leaves a scale of 0, which is refused; -9 is the lowest step that works.
    FrFontSetSizeStep(-10);
    EXPECT_FATAL(FrFontGetScale(), nullptr);
}

TEST_F(FrFontTest, WithoutATableEveryIdIsTheDefaultFont) {
    for (uint32_t id : {0u, 3u, 40u}) EXPECT_FLOAT_EQ(Height(id), 14) << id;
    HGrFont f;
    FrFontGet(3, &f, nullptr, nullptr);
    // The glyph cell is 21 high although the line height reported above is 14; the two are
    // separate values for the built-in font.
    EXPECT_EQ(GrFontGetSize(f).height, 21u) << "the engine's built-in glyphs";
    HandleClose(f);
    EXPECT_FLOAT_EQ(FrFontGetScale(), 1);
}

TEST_F(FrFontTest, FacesMakeAFontOfTheDefinitionsSize) {
    const uint32_t size[2] = {12, 18};
    const char16_t* names[2] = {u"DejaVu Sans", u""};
    const FrFontRange ranges[2] = {{32, 126}, {0x3000, 0x30FF}};
    FrFontDefine(0, 0, 0, 0, size, 2, names, ranges);
    HGrFont f;
    float h;
    FrFontGet(0, &f, &h, nullptr);
    EXPECT_EQ(GrFontGetSize(f).height, 18u);
    EXPECT_FLOAT_EQ(h / FrGetPixelSize(), 18);
    EXPECT_EQ(GrFontFrom(f)->ranges.Count(), 1u) << "a face without a name adds no range";
    HandleClose(f);
}

// An unnamed first face over exactly the built-in codes extends the built-in font: its
// cell stays the built-in one and the definition's height is the line height. Any
// other unnamed first face is skipped as before.
TEST_F(FrFontTest, AnUnnamedBuiltinFirstFaceExtendsTheBuiltinFont) {
    struct Case {
        FrFontRange head;
        uint32_t cellHeight, lineHeight, ranges;
    };
    // Only the exact built-in range counts: one code more at either end makes the cell take the
    // definition's 14 and leaves one range, that of the named face.
    const Case cases[] = {
        {{FrFontBuiltinFirst, FrFontBuiltinLast}, 21, 14, 2},  // built-in glyphs plus the file
        {{FrFontBuiltinFirst, FrFontBuiltinLast + 1}, 14, 14, 1},
        {{FrFontBuiltinFirst - 1, FrFontBuiltinLast}, 14, 14, 1},
    };
    for (const Case& c : cases) {
        FrFontReset();
        const uint32_t size[2] = {7, 14};
        const char16_t* names[2] = {u"", u"fonts/greek.bin"};
        const FrFontRange ranges[2] = {c.head, {0x370, 0x3FF}};
        FrFontDefine(0, 0, 0, 0, size, 2, names, ranges);
        HGrFont f;
        float h;
        FrFontGet(0, &f, &h, nullptr);
        EXPECT_EQ(GrFontGetSize(f).height, c.cellHeight) << c.head.last;
        EXPECT_FLOAT_EQ(h / FrGetPixelSize(), float(c.lineHeight)) << c.head.last;
        EXPECT_EQ(GrFontFrom(f)->ranges.Count(), c.ranges) << c.head.last;
        HandleClose(f);
    }
}

TEST_F(FrFontTest, StylesLowerToTheNearestDefinedOne) {
    uint32_t id, flags, colour;
    FrTextGetStyle(5, &id, &flags, &colour);
    EXPECT_EQ(colour, 0xFFFFFFFFu) << "never filled: one white style of font 0";
    FrTextDefineStyle(0, 1, 0x10, 0xFF102030, u"Normal");
    FrTextDefineStyle(3, 2, 0x8, 0x80FFFFFF, u"Title");
    struct Case {
        int32_t style;
        uint32_t font;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {9, 2}};
    for (const Case& c : cases) {
        FrTextGetStyle(c.style, &id, nullptr, nullptr);
        EXPECT_EQ(id, c.font) << "style " << c.style;
    }
    // The lookup ignores case, as the style was defined as "Title".
    EXPECT_EQ(FrTextFindStyle(u"TITLE"), 3);
    EXPECT_EQ(FrTextFindStyle(u"Missing"), -1);
    // The colour is what is refused: its top byte is 0, while 0x80FFFFFF passed above and a null
    // name is accepted elsewhere.
    EXPECT_FATAL(FrTextDefineStyle(4, 0, 0, 0x00FFFFFF, nullptr), nullptr);
    Define(0, 0, 0, 10);
    Define(0, 0, 2, 22);
    // Style 3 leads to font 2, whose height is 22. A negative style is fatal rather than raised to
    // 0, so the -1 of a failed FrTextFindStyle must be caught before it gets here.
    EXPECT_FLOAT_EQ(FrFontGetHeight(3) / FrGetPixelSize(), 22);
    EXPECT_FATAL(FrFontGetHeight(-1), nullptr);
}

std::vector<uint32_t> g_msgs;
uint32_t Recorder(const FrameMsg* m, void*, void*) {
    g_msgs.push_back(m->msg);
    return 0;
}

TEST_F(FrFontTest, FramesTakeTheirParentsStyle) {
    FrTextDefineStyle(0, 0, 0, 0xFFFFFFFF, nullptr);
    FrTextDefineStyle(2, 1, 0, 0xFFFFFFFF, nullptr);
    Define(0, 0, 0, 10);
    Define(0, 0, 1, 16);
    FrameId parent = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
    // Messages from creating the frame are dropped, so the check below sees just the one that
    // FrameSetFont sends.
    g_msgs.clear();
    FrameSetFont(parent, 2);
    EXPECT_EQ(g_msgs, std::vector<uint32_t>{47});
    FrameId child = FrameCreate(parent, 0, 1, Recorder, nullptr, nullptr);
    EXPECT_EQ(FrameGetFont(child), 2);
    // Style 2 uses font 1 with height 16; a child left on style 0 would give 10.
    EXPECT_FLOAT_EQ(FrameGetFontHeight(child) / FrGetPixelSize(), 16);
}

}  // namespace
