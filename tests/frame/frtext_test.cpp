// Frame text layout and decoding: line breaking (spaces, wide characters and the two
// tables, over-long words, line feeds), the number of lines an area allows, snapping,
// extents of nothing, effect priority, and decodes answered as message 48.
#include "frame/text/frtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/ctltext/ctltext.h"
#include "frame/font/frfont.h"
#include "frame/rect/frrect.h"
#include "frame/support/rootfixture.h"
#include "graphics/font/grfont.h"
#include "graphics/model/grmodel_internal.h"
#include "support/fatal.h"
#include "text/strings/strfile_fixture.h"

namespace {

// No font table: every text uses the built-in font, 14 pixels a line.
class FrTextTest : public FrameRootTest {
protected:
    // The root has to exist before the frame, so the base SetUp runs first. H is the built-in
    // font's 14 pixels in frame units, and the tests express heights and line counts in it.
    void SetUp() override {
        FrameRootTest::SetUp();
        frame = FrameCreate(0, 0, 1, nullptr, nullptr, nullptr);
        pixel = FrGetPixelSize();
        H = 14 * pixel;
    }
    void TearDown() override {
        FrFontReset();
        FrameRootTest::TearDown();
    }
    // Measures a text on one line with font 0 at height H; the limit of 1e30 is wide enough that
    // nothing is cut. Tests take their wrap widths from here, so they don't depend on glyph widths
    // written down by hand. The font handle belongs to the caller and is closed before returning.
    float Width(const std::u16string& s) {
        HGrFont f;
        FrFontGet(0, &f, nullptr, nullptr);
        uint32_t n;
        float w;
        GrFontMeasure(f, s.data(), static_cast<uint32_t>(s.size()), H, 1e30f, 0, &n, &w);
        HandleClose(f);
        return w;
    }
    // The lines of a layout as {first character index, drawn, advance}.
    std::vector<std::vector<uint32_t>> Lines(const std::u16string& s, float width, float height,
                                             uint32_t flags = 0, uint32_t* consumed = nullptr) {
        std::vector<FrTextLine> lines;
        uint32_t used = 0;
        FrTextOutput out;
        // The flags say which pointers of the output are filled in, so a pointer and its flag have
        // to be set together.
        out.flags = FrTextOutLines | FrTextOutConsumed;
        out.lines = &lines;
        out.consumed = &used;
        const float area[4] = {0, 0, width, height};
        FrameLayoutText(frame, s.c_str(), -1, area, flags, -1, 0, 0, &out, nullptr);
        if (consumed) *consumed = used;
        std::vector<std::vector<uint32_t>> r;
        // A line's first points into the buffer of s, so subtracting c_str() gives a character
        // index. Keeping the index instead of the pointer lets the result outlive the text.
        for (const FrTextLine& l : lines) r.push_back({uint32_t(l.first - s.c_str()), l.drawn, l.advance});
        return r;
    }
    using L = std::vector<std::vector<uint32_t>>;
    FrameId frame = 0;
    float pixel = 0, H = 0;
};

TEST_F(FrTextTest, LineBreakingTable) {
    const float tall = 100 * H;
    // Each wanted line is {first, drawn, advance}, and the next line starts at first + advance.
    // "Hello World" gives {0, 5, 6}: five letters are drawn, six characters are used up with the
    // dropped space, and the second line starts at 6.
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string fits;  // the width is this text's and a little more
        L want;
    } cases[] = {
        {"the second word moves down, the space dropped", u"Hello World", u"Hello Wo", {{0, 5, 6}, {6, 5, 5}}},
        {"spaces before the break go too", u"Hi   there", u"Hi   th", {{0, 2, 5}, {5, 5, 5}}},
        {"an over-long word is cut", u"AAAAAAAAAA", u"AAAA", {{0, 4, 4}, {4, 4, 4}, {8, 2, 2}}},
        {"a line feed always breaks", u"Ab\ncd", u"Ab\ncd and more", {{0, 2, 3}, {3, 2, 2}}},
        {"an empty line between two feeds", u"a\n\nb", u"a b c d", {{0, 1, 2}, {2, 0, 1}, {3, 1, 1}}},
        {"wide characters break anywhere", u"\u3042\u3044\u3046\u3048", u"\u3042\u3044",
         {{0, 2, 2}, {2, 2, 2}}},
        {"never before U+3002", u"\u3042\u3044\u3002\u3046", u"\u3042\u3044", {{0, 1, 1}, {1, 2, 2}, {3, 1, 1}}},
        {"never after U+300C", u"\u3042\u300C\u3044\u3046", u"\u3042\u300C", {{0, 1, 1}, {1, 2, 2}, {3, 1, 1}}},
        {"a latin word next to a wide character", u"ab\u3042cd", u"ab\u3042c", {{0, 3, 3}, {3, 2, 2}}},
        // U+20000 is the pair D840 DC00: a line never ends between its halves.
        {"not even a pair fits: the pair is taken whole", u"\U00020000\U00020000", u"", {{0, 2, 2}, {2, 2, 2}}},
        {"a cut word keeps its pairs whole", u"AA\U00020000AA", u"AA\xD840", {{0, 2, 2}, {2, 3, 3}, {5, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quarter pixel keeps rounding from pushing out a text that should just fit. For the
        // row with the empty text it is the whole width, so no pair fits and the layout still has
        // to move on by one pair a line.
        EXPECT_EQ(Lines(c.text, Width(c.fits) + pixel / 4, tall), c.want);
    }
}

TEST_F(FrTextTest, BreakOpportunities) {
    // A zero before goes with start set, meaning nothing precedes the character. The break belongs
    // to the space itself: 'a' then ' ' wants 1, while ' ' then 'a' wants 0. The rows with 0x3002
    // and 0xFFE0 forbid a break before a character, those with 0x300C and 0xFFE6 forbid one after
    // it.
    struct Case {
        char16_t before, at;
        bool start;
        uint32_t want;
    } cases[] = {
        {0, u' ', true, 1},      {0, u'a', true, 0},       {0, 0x3042, true, 0},    {u'a', u'b', false, 0},
        {u'a', u' ', false, 1},  {u' ', u'a', false, 0},   {0x3042, u'a', false, 1}, {u'a', 0x3042, false, 1},
        {0x3042, 0x3002, false, 0}, {0x300C, 0x3042, false, 0}, {0x3042, 0xFFE0, false, 0},
        {0xFFE6, 0x3042, false, 0}, {u'(', u' ', false, 0}, {u'a', u'!', false, 0}, {0xAC00, 0xD7A3, false, 1},
        {0x9FB0, u'a', false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrTextCanBreak(c.before, c.at, c.start), c.want) << std::hex << uint32_t(c.before) << " " << uint32_t(c.at);
}

TEST_F(FrTextTest, TheAreaDecidesHowManyLines) {
    uint32_t consumed = 0;
    EXPECT_EQ(Lines(u"Hello World", Width(u"Hello W"), 0, 0, &consumed).size(), 1u) << "height 0: one line";
    // Five letters and the space dropped at the break make 6; "World" is left for the caller, who
    // can continue from that index.
    EXPECT_EQ(consumed, 6u) << "the consumed count stops after the first line";
    EXPECT_EQ(Lines(u"one two three", Width(u"three"), 0, FrTextSingleLine).size(), 1u);
    // round((A + 2) / (H + 2)) lines: two lines' worth.
    EXPECT_EQ(Lines(u"a\nb\nc\nd", 100, 2 * H + 2).size(), 2u);
    std::u16string many;
    // Gives exactly 1500 lines, since the feed at the very end opens no further line.
    for (int i = 0; i < 1500; ++i) many += u"a\n";
    EXPECT_EQ(Lines(many, 100, 4194304.0f).size(), 1000u) << "beyond 4194303: at most 1000 lines";
    // At the limit itself the height still decides, and it has room for more lines than the text
    // holds, so all 1500 come back.
    EXPECT_EQ(Lines(many, 100, 4194303.0f).size(), 1500u);
}

TEST_F(FrTextTest, NothingLaidOutLeavesTheExtentInverted) {
    float extent[4];
    FrTextOutput out;
    out.flags = FrTextOutExtent;
    out.extent = extent;
    const float area[4] = {10, 20, 110, 220};
    FrameLayoutText(frame, u"", -1, area, 0, -1, 0, 0, &out, nullptr);
    // The low corner holds the area's high corner and the other way round. Minimum and maximum
    // taken with any line inside the area would therefore give that line's own rectangle, and a
    // caller can tell "nothing" by low being above high.
    EXPECT_EQ(std::vector<float>(extent, extent + 4), (std::vector<float>{110, 220, 10, 20}));
    // Starts at 9 so that the zeros checked below must have been written by the call, not left
    // over.
    float size[2] = {9, 9};
    FrameMeasureText(size, frame, u"", -1, area, 0, -1, 0, nullptr);
    EXPECT_EQ(size[0] + size[1], 0);
    FrameMeasureText(size, frame, u"Hello", 3, area, 0, -1, 0, nullptr);
    EXPECT_FLOAT_EQ(size[0], Width(u"Hel")) << "the budget limits the characters";
    EXPECT_FLOAT_EQ(size[1], H);
    // A layout with neither an output nor a model list has nowhere to put its result and is
    // refused as fatal.
    EXPECT_FATAL(FrameLayoutText(frame, u"x", -1, area, 0, -1, 0, 0, nullptr, nullptr), nullptr);
}

TEST_F(FrTextTest, LinesAreSnappedHalvesToEvenAndAligned) {
    struct Case {
        float x0;
        uint32_t flags;
        float wantX;  // in pixels
    } cases[] = {{2.5f, 0, 2}, {3.5f, 0, 4}, {2.4f, 0, 2}, {2.6f, 0, 3}};
    // Edges are given in pixels and scaled by pixel, so the halves are halves of a pixel: 2.5 goes
    // down to 2 and 3.5 up to 4, while 2.4 and 2.6 go to the nearest. Vertically, the area's top
    // is at 100 pixels and the line is 14 high, which puts its bottom at 86.
    for (const Case& c : cases) {
        std::vector<FrTextLine> lines;
        FrTextOutput out;
        out.flags = FrTextOutLines;
        out.lines = &lines;
        const float area[4] = {c.x0 * pixel, 0, 400 * pixel, 100 * pixel};
        FrameLayoutText(frame, u"Ab", -1, area, c.flags, -1, 0, 0, &out, nullptr);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_FLOAT_EQ(lines[0].rect[0], c.wantX * pixel) << c.x0;
        EXPECT_FLOAT_EQ(lines[0].rect[1], 86 * pixel) << "the top line's bottom is y1 - H";
        EXPECT_FLOAT_EQ(lines[0].rect[3] - lines[0].rect[1], H);
    }
    // Right and centred lines; the block at the bottom.
    std::vector<FrTextLine> lines;
    FrTextOutput out;
    out.flags = FrTextOutLines;
    out.lines = &lines;
    const float area[4] = {0, 0, 400 * pixel, 100 * pixel};
    FrameLayoutText(frame, u"Ab\nAb", -1, area, FrTextRight | FrTextBottom, -1, 0, 0, &out, nullptr);
    ASSERT_EQ(lines.size(), 2u);
    // Snapping may move the edge, hence the tolerance of one pixel here and half a pixel below.
    EXPECT_NEAR(lines[0].rect[2], 400 * pixel, pixel);
    EXPECT_NEAR(lines[0].rect[1], H + 2, pixel / 2) << "flag 8 starts at y0 + (n - 1)(H + 2)";
    // Lines step down by their height and 2 pixels. With two lines the first one's bottom is at H
    // + 2, so the last line lands close to y0, the bottom of the area.
    EXPECT_NEAR(lines[1].rect[1], H + 2 - H - 2 * pixel, pixel / 2);
}

TEST_F(FrTextTest, ModelsOnePerLineInTheStylesColour) {
    FrTextDefineStyle(0, 0, 0, 0xFF10A020, nullptr);
    TArray<HGrModel> models;
    const float area[4] = {0, 0, 400 * pixel, 100 * pixel};
    FrameLayoutText(frame, u"Ab\n\nCd", -1, area, 0, -1, 0, 0, nullptr, &models);
    ASSERT_EQ(models.Count(), 2u) << "an empty line makes no model";
    // The layout hands over one handle for each model in the array, and the caller has to close
    // them.
    for (HGrModel m : models) {
        EXPECT_EQ(GrModelFromHandle(m)->layer, 6u);
        HandleClose(m);
    }
}

TEST_F(FrTextTest, EffectPriority) {
    // One effect survives out of 0x1, 0x8, 0x40 and 0x10, in that order of priority: 0x59 holds
    // all four and gives 0x1, 0x58 gives 0x8, 0x50 gives 0x40. Other bits pass through, so 0x186
    // is unchanged and 0x48 | 0x80 keeps its 0x80 beside the winning 0x8.
    struct Case {
        uint32_t in, out;
    } cases[] = {{0x59, 0x1}, {0x58, 0x8}, {0x50, 0x40}, {0x10, 0x10}, {0x186, 0x186}, {0x48 | 0x80, 0x88}};
    for (const Case& c : cases) EXPECT_EQ(FrTextCombineEffects(c.in), c.out) << std::hex << c.in;
}

// Decoding through the text module's string files.
std::vector<std::pair<uint32_t, std::u16string>> g_decoded;
// Logs each answer as cookie and text. The text is copied into a string of its own, so the log
// doesn't depend on how long the message's pointer stays good.
uint32_t DecodeProc(const FrameMsg* m, void* arg, void*) {
    if (m->msg == FrameMsgTextDecoded) {
        auto* d = static_cast<FrameTextDecoded*>(arg);
        g_decoded.emplace_back(d->cookie, d->text);
    }
    return 0;
}

// Asks for its text while it attaches, as the text controls do.
uint32_t DecodeOnAttachProc(const FrameMsg* m, void* arg, void* out) {
    if (m->msg == FrameMsgAttach) FrameDecodeText(m->frame, TextEncodeString(3), 4);
    return DecodeProc(m, arg, out);
}

class FrTextDecodeTest : public texttest::StringFileTest {
protected:
    void SetUp() override {
        StringFileTest::SetUp();
        // The root is created on top of the string files and destroyed before them in TearDown, so
        // frames with pending decodes never outlive the files they wait for.
        FrRootCreate();
        g_decoded.clear();
    }
    void TearDown() override {
        FrRootDestroy();
        FrRecycleIds();
        StringFileTest::TearDown();
    }
};

TEST_F(FrTextDecodeTest, OneCookieAnswersOnceWithTheLatestTextAndDestroyCancels) {
    SetFiles(0, 1, 16);
    FrameId a = FrameCreate(0, 0, 1, DecodeProc, nullptr, nullptr);
    FrameId b = FrameCreate(0, 0, 2, DecodeProc, nullptr, nullptr);
    FrameDecodeText(a, TextEncodeString(3), 7);
    FrameDecodeText(a, TextEncodeString(4), 7);
    FrameDecodeText(a, TextEncodeString(5), 8);
    FrameDecodeText(b, TextEncodeString(5), 7);
    // Requests count by frame and cookie together. The second one for a with cookie 7 replaces the
    // first, leaving a/7, a/8 and b/7.
    EXPECT_EQ(FrTextPendingDecodes(), 3u);
    FrameDestroy(b);
    EXPECT_EQ(FrTextPendingDecodes(), 2u);
    std::vector<strfile::Bytes> records(16);
    records[3] = strfile::Utf16Text(u"first");
    records[4] = strfile::Utf16Text(u"second");
    records[5] = strfile::Utf16Text(u"other");
    PutBlock(0, 0, records, 16);
    ASSERT_TRUE(Pump([&] { return FrTextPendingDecodes() == 0; }));
    // Answers may come in any order, so they are sorted by cookie before comparing. "first" must
    // not appear, because its request was replaced.
    std::sort(g_decoded.begin(), g_decoded.end());
    EXPECT_EQ(g_decoded, (std::vector<std::pair<uint32_t, std::u16string>>{{7, u"second"}, {8, u"other"}}));
    // A text refused on its way in answers at once, as nothing.
    g_decoded.clear();
    FrameDecodeText(a, TextFromOutside(u"not encoded", "test"), 9);
    // There is no Pump between request and check, so the answer has to arrive inside the call.
    EXPECT_EQ(g_decoded, (std::vector<std::pair<uint32_t, std::u16string>>{{9, u""}}));
}

// Once a string is in the cache its decode answers inside the request: a frame asking
// while it attaches still gets the answer, once its handlers can take it.
TEST_F(FrTextDecodeTest, AnAnswerDuringAttachReachesTheFrame) {
    SetFiles(0, 1, 16);
    std::vector<strfile::Bytes> records(16);
    records[3] = strfile::Utf16Text(u"cached");
    PutBlock(0, 0, records, 16);
    const FrameId warm = FrameCreate(0, 0, 1, DecodeProc, nullptr, nullptr);
    FrameDecodeText(warm, TextEncodeString(3), 1);
    // This first decode only brings string 3 into the cache; its answer is cleared away before the
    // real check.
    ASSERT_TRUE(Pump([&] { return FrTextPendingDecodes() == 0; }));
    g_decoded.clear();
    FrameCreate(0, 0, 2, DecodeOnAttachProc, nullptr, nullptr);
    // Nothing is pumped after FrameCreate, so the answer must have been delivered by the time it
    // returned.
    EXPECT_EQ(g_decoded, (std::vector<std::pair<uint32_t, std::u16string>>{{4, u"cached"}}));
    const FrameId text = FrameCreate(0, 0, 3, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(3)), nullptr);
    TArray<char16_t> shown;
    CtlTextGetText(text, &shown);
    // The text is read below as zero-terminated, which needs at least the terminator in the array.
    ASSERT_FALSE(shown.Empty());
    EXPECT_EQ(std::u16string(shown.Data()), u"cached");
}

}  // namespace
