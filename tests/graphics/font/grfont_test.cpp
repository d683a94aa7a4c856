// Fonts: default style values, measuring with mnemonics and limits, ranges loaded
// from files (missing, arriving, hostile, purged), placing after a kept measure, band
// drawing with underlines.
#include "graphics/font/grfont.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "graphics/font/grfont_internal.h"
#include "graphics/support/gfxtest.h"
#include "image/font/fntbuiltin.h"
#include "support/loglines.h"

namespace {

// Range files served from memory: name -> bytes; a name missing fails to open.
struct FakeFiles {
    // Static because the operations are plain function pointers with no context argument. SetUp
    // has to reset the three members, or one test's files would show up in the next.
    static inline std::vector<std::pair<std::u16string, std::vector<uint8_t>>> files;
    static inline bool arrived = true;
    static inline int opens = 0;
    static void* Open(const char16_t* name) {
        // Counted before the search, so failed attempts count as well.
        ++opens;
        // The pointer handed out refers to an element of the vector, so the list must not change
        // while a file is open.
        for (auto& f : files)
            if (f.first == name) return &f;
        return nullptr;
    }
    static bool Arrived(void*) { return arrived; }
    static const void* ReadAll(void* file, uint32_t* size) {
        auto* f = static_cast<std::pair<std::u16string, std::vector<uint8_t>>*>(file);
        *size = static_cast<uint32_t>(f->second.size());
        // The bytes stay owned by the list, which is why Free and Close have nothing to do.
        return f->second.data();
    }
    static void Free(void*, const void*) {}
    static void Close(void*) {}
};
const ImgSize kCell{18, 21};

// The entries are matched by position: open, arrived, read, free, close.
constexpr GrFontFileOps kFakeOps = {&FakeFiles::Open, &FakeFiles::Arrived, &FakeFiles::ReadAll, &FakeFiles::Free,
                                    &FakeFiles::Close};

// Returns a copy, so a test can damage the bytes without touching the built-in font.
std::vector<uint8_t> Builtin() {
    size_t size = 0;
    const uint8_t* data = FntBuiltinData(&size);
    return {data, data + size};
}

class GrFontTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        FakeFiles::files.clear();
        FakeFiles::arrived = true;
        FakeFiles::opens = 0;
        GrFontSetFileOps(&kFakeOps);
        // A fixed clock in milliseconds makes idle times exact.
        GrFontSetClock(1000);
    }
    void TearDown() override {
        // Takes the fake operations out again, so no later test opens its files through them.
        GrFontSetFileOps(nullptr);
        GfxTest::TearDown();
    }
    // The end is passed as a pointer, and the default limit is large enough never to stop the
    // walk.
    uint32_t Measure(HGrFont h, const std::u16string& text, uint32_t flags = 0, uint32_t* count = nullptr,
                     uint64_t max = UINT64_MAX) {
        return GrFontMeasureText(GrFontFrom(h), text.data(), text.data() + text.size(), max, flags, count);
    }
};

TEST_F(GrFontTest, DefaultStyleSpacingAndSpaceWidth) {
    HGrFont h = GrFontCreateDefault();
    EXPECT_EQ(GrFontGetSize(h).height, 21u);
    Measure(h, u"A");
    CGrFont* f = GrFontFrom(h);
    EXPECT_EQ(f->spacing, 1u);
    EXPECT_EQ(f->spaceWidth, 6u);
    EXPECT_EQ(GrFontSpacingFor(f, 0).glyph, 1u);
    // Bold adds one pixel to the spacing after a glyph, 2 instead of 1, while the plain spacing
    // stays the same.
    EXPECT_EQ(GrFontSpacingFor(f, GrFontBold).glyph, 2u);
    EXPECT_EQ(GrFontSpacingFor(f, GrFontBold).plain, 1u);
    EXPECT_EQ(f->t[0], 0);
    EXPECT_EQ(f->t[1], 255);
    HandleClose(h);
}

TEST_F(GrFontTest, MeasuringMnemonicsLimitsAndSpaces) {
    HGrFont h = GrFontCreateDefault();
    uint32_t count = 0;
    const uint32_t ab = Measure(h, u"AB");
    // With the flag, the underscore only marks the next character. It adds no width but is still
    // counted, so the count tells how far into the text the walk went, not how many glyphs it
    // found.
    EXPECT_EQ(Measure(h, u"A_B", GrFontMnemonics, &count), ab);
    EXPECT_EQ(count, 3u);
    // A doubled underscore stands for one real underscore: four characters are consumed, with the
    // width of three glyphs.
    EXPECT_EQ(Measure(h, u"A__B", GrFontMnemonics, &count), Measure(h, u"A_B"));
    EXPECT_EQ(count, 4u);
    EXPECT_GT(Measure(h, u"A_B", 0, &count), ab);
    // A character that does not fit within the limit is left out whole, from the width as well as
    // from the count.
    EXPECT_EQ(Measure(h, u"W", 0, &count, 3), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Measure(h, u" "), 6u);
    EXPECT_EQ(Measure(h, u"\u3000"), 6u) << "a code no range covers takes the space width";
    EXPECT_EQ(Measure(h, u"AB\0CD"), ab) << "a 0 ends the text";
    EXPECT_GT(Measure(h, u"AB", GrFontBold), ab);
    HandleClose(h);
}

TEST_F(GrFontTest, MeasureConvertsUnitsToPixels) {
    HGrFont h = GrFontCreateDefault();
    // Width 10 at size 20 with cell height 21: (21 x 10 + 10) / 20 = 11 pixels, so one
    // 6-pixel space fits and two do not; width 11 allows 12 pixels and two spaces.
    uint32_t count = 0;
    float width = 0;
    GrFontMeasure(h, u"   ", 3, 20, 10, 0, &count, &width);
    EXPECT_EQ(count, 1u);
    // The result goes back to the caller's units: 6 pixels x 20 / 21, about 5.71.
    EXPECT_FLOAT_EQ(width, 20.0f * 6 / 21);
    // The width pointer may be null when only the count is wanted.
    GrFontMeasure(h, u"   ", 3, 20, 11, 0, &count, nullptr);
    EXPECT_EQ(count, 2u);
    HandleClose(h);
}

TEST_F(GrFontTest, MissingRangeFileLogsOnceAndTakesSpaceWidth) {
    HGrFont h = GrFontCreate(false, &kCell);
    GrFontAddRange(h, 0x20, 0x80, u"missing.fnt");
    LogLines log(2);
    // Both characters fall back to the space width, 2 x 6 = 12, and must do so on the repeated
    // calls as well.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Measure(h, u"AB"), 12u);
    EXPECT_EQ(log.Count("Failed to load font range 0x20 - 0x80"), 1);
    EXPECT_EQ(FakeFiles::opens, 1) << "a failed range is not tried again";
    HandleClose(h);
}

TEST_F(GrFontTest, FileRangeLoadsWhenArrivedAndIsPurgedWhenIdle) {
    FakeFiles::files.push_back({u"ascii.fnt", Builtin()});
    HGrFont h = GrFontCreate(true, &kCell);
    GrFontAddRange(h, 33, 127, u"ascii.fnt");
    GrFontRange* r = GrFontFrom(h)->ranges[0];
    FakeFiles::arrived = false;
    EXPECT_EQ(Measure(h, u"A"), 6u) << "still arriving: no glyph yet";
    // The range stays registered rather than failed, so the next measure tries again. A missing
    // file, by contrast, is given up for good.
    EXPECT_EQ(r->state, uint32_t{GrFontRangeRegistered});
    FakeFiles::arrived = true;
    const uint32_t a = Measure(h, u"A");
    EXPECT_EQ(r->state, uint32_t{GrFontRangeLoaded});
    EXPECT_GT(a, 6u);
    EXPECT_LT(GrFontFrom(h)->t[1], 255) << "automatic thresholds come from the histogram";
    // The range was last used at 1000, so this is exactly 300000 ms later. Purging needs more than
    // that, and the single millisecond added below is enough.
    GrFontSetClock(1000 + 300000);
    GrFontPurgeRanges();
    EXPECT_EQ(r->state, uint32_t{GrFontRangeLoaded}) << "exactly 300000 ms is not idle enough";
    GrFontSetClock(1001 + 300000);
    GrFontPurgeRanges();
    EXPECT_EQ(r->state, uint32_t{GrFontRangeUnloaded});
    // Measuring loads a purged range again by itself, and the same bytes must give the same width.
    EXPECT_EQ(Measure(h, u"A"), a);
    EXPECT_EQ(r->state, uint32_t{GrFontRangeLoaded});
    HandleClose(h);
}

TEST_F(GrFontTest, HostileRangeFilesFailTheRange) {
    // A fixed seed repeats the same damage on each run, so a failing round can be found again.
    std::mt19937 rng(7900);
    const std::vector<uint8_t> good = Builtin();
    int failed = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = good;
        // Overwrites one to four bytes at random places. In each third round the file is also cut
        // to a shorter length, possibly to nothing.
        for (int n = int(rng() % 4) + 1; n > 0; --n) bytes[rng() % bytes.size()] = uint8_t(rng());
        if (round % 3 == 0) bytes.resize(rng() % bytes.size());
        // Replaces the list before this round's font exists, so no open file still points into the
        // old one.
        FakeFiles::files = {{u"bad.fnt", bytes}};
        HGrFont h = GrFontCreate(true, &kCell);
        GrFontAddRange(h, 33, 127, u"bad.fnt");
        LogLines log(2);
        GrFontText text;
        const FntVec3 pos{0, 0, 0};
        // So large that no glyph is clipped away and the whole text has to be built.
        const FntRectF clip{-1e6f, -1e6f, 1e6f, 1e6f};
        GrFontBuildPages(h, u"Velmora Wq~", 11, 21, &pos, &clip, 0xFFFFFFFF, 0, &text);
        // Damage may also go unnoticed, for example inside glyph pixels. Then the range loads, and
        // the round only asks that building the pages gets through.
        if (GrFontFrom(h)->ranges[0]->state == GrFontRangeFailed) {
            ++failed;
            EXPECT_EQ(log.Count("Failed to load font range 0x21 - 0x7f"), 1);
        }
        HandleClose(h);
    }
    // Exactly 100 of the 300 rounds cut the file short, so a higher count means that overwritten
    // bytes alone were refused at least once.
    EXPECT_GT(failed, 100);
}

// Placing the characters a measuring walk just counted takes that walk's places only
// when they are the same characters of the same font and flags: each case places what
// a walk of its own would.
TEST_F(GrFontTest, PlacingAfterAKeptMeasureMatchesAWalkOfItsOwn) {
    // A case measures one text, puts another into the same memory and then places count characters
    // of it. The flags and the font may differ from those of the measure too.
    struct Case {
        const char* name;
        std::u16string measured;  // in the buffer when measuring (flags 0, the first font)
        uint64_t maxWidth;
        std::u16string placed;  // in the same buffer when placing
        uint32_t count;
        uint32_t flags;
        bool otherFont;
    };
    const Case cases[] = {
        {"the whole line", u"Item 12", UINT64_MAX, u"Item 12", 7, 0, false},
        {"the first characters of a shortened line", u"Item 123", UINT64_MAX, u"Item 123", 4, 0, false},
        {"past where the width stopped the walk", u"Item 123", 30, u"Item 123", 8, 0, false},
        {"the buffer written over", u"Item 12", UINT64_MAX, u"Wide WW", 7, 0, false},
        {"a 0 written inside the count", u"Item 12", UINT64_MAX, std::u16string(u"It\0em 12", 7), 7, 0, false},
        {"other flags", u"Item 12", UINT64_MAX, u"Item 12", 7, GrFontBold, false},
        {"another font", u"Item 12", UINT64_MAX, u"Item 12", 7, 0, true},
    };
    FakeFiles::files.push_back({u"ascii.fnt", Builtin()});
    HGrFont first = GrFontCreateDefault();
    HGrFont other = GrFontCreate(true, &kCell);
    GrFontAddRange(other, 33, 127, u"ascii.fnt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGrFont* placing = GrFontFrom(c.otherFont ? other : first);
        // The expected places come from a buffer of their own and are worked out before this
        // case's measure, so that measure cannot have shaped them.
        std::u16string alone = c.placed;
        TArray<GrFontPlacedGlyph> want;
        const uint32_t wantWidth = GrFontPlaceText(placing, alone.data(), alone.data() + c.count, c.flags, &want);
        std::u16string buffer = c.measured;
        uint32_t counted = 0;
        GrFontMeasureTextKept(GrFontFrom(first), buffer.data(), buffer.data() + buffer.size(), c.maxWidth, 0, &counted);
        // Writing in place keeps the addresses and changes the characters, so a kept result
        // recognised by its pointers alone would be wrong here. The new text must not be longer
        // than the measured one, or the copy would run past the buffer.
        std::copy(c.placed.begin(), c.placed.end(), buffer.begin());
        TArray<GrFontPlacedGlyph> got;
        // The total width has to agree as well, not just the single places.
        EXPECT_EQ(GrFontPlaceText(placing, buffer.data(), buffer.data() + c.count, c.flags, &got), wantWidth);
        ASSERT_EQ(got.Count(), want.Count());
        for (uint32_t i = 0; i < want.Count(); ++i) {
            EXPECT_EQ(got[i].slot, want[i].slot) << i;
            EXPECT_EQ(got[i].range, want[i].range) << i;
            EXPECT_EQ(got[i].code, want[i].code) << i;
            EXPECT_EQ(got[i].x, want[i].x) << i;
        }
    }
    HandleClose(other);
    HandleClose(first);
}

TEST_F(GrFontTest, BandsUnderlineMnemonicsAndClippedUnderlines) {
    HGrFont h = GrFontCreateDefault();
    CGrFont* f = GrFontFrom(h);
    const FntVec3 pos{0, 0, 0};
    const FntRectF none{-1e6f, -1e6f, 1e6f, 1e6f};
    // Measures first because the band is set up from the text's width. Returns the width of the
    // rendered buffer, which is the distance from one coverage row to the next.
    auto draw = [&](const std::u16string& text, uint32_t flags, const FntRectF& clip, FntBand* band) {
        const uint32_t w = Measure(h, text, flags);
        FntBandInit(band, 21, &pos, &clip, w, 21);
        GrFontBandCursor cursor{text.data()};
        ImgSize size;
        EXPECT_TRUE(GrFontRenderBand(f, band, 0, &size, text.data() + text.size(), flags, &cursor));
        return size.width;
    };
    FntBand plain, marked;
    const uint32_t pitch = draw(u"AB", GrFontMnemonics, none, &plain);
    // The width returned here can be ignored: the marker adds none, so both buffers share one
    // pitch and can be compared byte by byte.
    draw(u"A_B", GrFontMnemonics, none, &marked);
    // Only the last drawn row (20) differs: 255 under B's columns.
    uint32_t underlined = 0;
    for (uint32_t row = 0; row < 21; ++row) {
        for (uint32_t col = 0; col < pitch; ++col) {
            const uint8_t a = plain.coverage[row * pitch + col], b = marked.coverage[row * pitch + col];
            if (row != 20) {
                ASSERT_EQ(a, b) << row << "," << col;
            } else if (b != a) {
                EXPECT_EQ(b, 255);
                ++underlined;
            }
        }
    }
    // Makes sure an underline was found at all, since the loop would also pass if the two bands
    // were equal.
    EXPECT_GT(underlined, 4u);
    EXPECT_EQ(marked.coverage[20 * pitch + 1], plain.coverage[20 * pitch + 1]) << "A is not underlined";

    // Clipped at the top so that cell row 10 is the first visible: the underline lands
    // on buffer row 10, the last drawn row.
    FntBand clipped;
    // The last value is the upper edge and y grows upwards. The cell reaches from 0 to 21, so an
    // edge at 11 hides 21 - 11 = 10 rows, and cell row 20 moves to buffer row 20 - 10 = 10.
    const FntRectF top{-1e6f, -1e6f, 1e6f, 11};
    const uint32_t cw = draw(u"AB", GrFontUnderline, top, &clipped);
    EXPECT_EQ(clipped.y0, 10u);
    // Here the whole text is underlined, so the line has to start at the very first column.
    for (uint32_t col = 0; col < 8; ++col) EXPECT_EQ(clipped.coverage[10 * cw + col], 255) << col;
    HandleClose(h);
}

}  // namespace
