#include "frame/ctltextml/ctltextml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/ctltextbtn/ctltextbtn.h"
#include "frame/font/frfont.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "frame/text/frtext.h"
#include "graphics/build/grbuild.h"
#include "support/fatal.h"
#include "support/loglines.h"
#include "text/strings/strfile_fixture.h"
#include "text/text/text.h"

namespace {

// A layout's view through a text callback of fixed 10-unit characters, one line high.
struct MlRun {
    std::u16string text;
    CtlTextMlStyle style;
    float left, top;   // the run rectangle's left edge and the pen's line top
};
struct MlImage {
    float x, y, w, h;
};
// Passed to both callbacks as their user pointer. The line height lh equals the base font height
// of 10 that Lay passes to Markup, and the expected tops and extents depend on both.
struct MlRecord {
    std::vector<MlRun> runs;
    std::vector<MlImage> images;
    float lh = 10;
};

// Lines wrap at the rectangle's right edge and stop above its bottom, as the frame
// engine's text layout does; each line is recorded as a run.
void MlText(const CtlTextMlStyle& s, const float rect[4], float pen[2], float extent[4], uint32_t* count,
            const char16_t* text, void* user) {
    // The rectangle is left, bottom, right, top with y growing upward, and the pen is an offset
    // from its top left corner, so pen[1] falls below zero as lines are added. On return the count
    // holds the characters taken, which may be fewer than were offered.
    auto& r = *static_cast<MlRecord*>(user);
    uint32_t taken = 0;
    while (taken < *count) {
        const float top = rect[3] + pen[1];
        // A line whose lower edge would pass the bottom is not started; the characters left over
        // are reported through the count.
        if (top - r.lh < rect[1]) break;
        const float room = rect[2] - rect[0] - pen[0];
        // Whole characters only: 70 units of room take 7, and 75 take 7 as well. The check for
        // positive room keeps a negative width from being converted to unsigned.
        const uint32_t fit = std::min<uint32_t>(*count - taken, room > 0 ? uint32_t(room / 10) : 0);
        if (fit) {
            r.runs.push_back({std::u16string(text + taken, fit), s, rect[0], top});
            // The extent only ever grows here, by minimum and maximum, so one extent can be
            // carried through several calls.
            extent[0] = std::min(extent[0], rect[0] + pen[0]);
            extent[1] = std::min(extent[1], top - r.lh);
            extent[2] = std::max(extent[2], rect[0] + pen[0] + 10 * float(fit));
            extent[3] = std::max(extent[3], top);
            pen[0] += 10 * float(fit);
            taken += fit;
        }
        // When not even one character fits on a fresh line, a further line would fare no better,
        // and the loop would go on until the bottom is reached. If the pen stands further right, a
        // new line is tried first.
        if (taken == *count || (!fit && pen[0] == 0)) break;
        pen[0] = 0;
        // The pitch is the line height plus a gap of 2, so wrapped lines start at 1000, 988, 976.
        pen[1] -= r.lh + 2;
    }
    *count = taken;
}

// Keeps only position and size; the position is the image's lower left corner, as the floating
// image test shows with y = 975 for a height of 25.
void MlImageCb(const CtlTextMlStyle&, HGrMaterial, const float pos[2], const float size[2], const float*,
               const float*, const float*, void* user) {
    static_cast<MlRecord*>(user)->images.push_back({pos[0], pos[1], size[0], size[1]});
}

class CtlTextMlLayout : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        const uint32_t white = 0xFFFFFFFF;
        material = GrBuildSolidMaterialDefault(&white);
    }
    void TearDown() override {
        // The material is released before the base class takes the frame root down.
        HandleCloseSafe(material);
        FrameRootTest::TearDown();
    }
    // Laid out in {0, 0, width, 1000} with base font height 10; extent returned.
    MlRecord Lay(const char16_t* text, float width = 1000, uint32_t images = 0, float extent[4] = nullptr) {
        // Markup gets the address of the single fixture material, so the image count may be 0 or 1
        // but no more. Without an extent from the caller, a local one receives the result.
        MlRecord r;
        const float bounds[4] = {0, 0, width, 1000};
        float local[4];
        CtlTextMl::Markup(CtlTextMlDefaultStyle, bounds, 10, extent ? extent : local, text, &material, images,
                          &MlImageCb, &MlText, &r);
        return r;
    }
    HGrMaterial material = nullptr;
};

TEST_F(CtlTextMlLayout, TagsStylesAndTheirFaults) {
    // Snapped by the same function as the layout, so the expected top does not depend on the pixel
    // size.
    const float brx = FrSnapToPixel(15);
    struct Case {
        const char* what;
        const char16_t* text;
        std::vector<std::u16string> runs;
        std::vector<float> tops;
        uint32_t flags, colour;   // of the last run
        std::string logged;       // the start of the one level-2 line, or empty
    };
    // The tops start at 1000, the upper edge of the bounds. A break lowers the next run by 10 and
    // a paragraph by 20. In the first quote row the three quoted characters "<b>" come out as text
    // and the x after them is not bold, so flags stay 0. Faulty tags cost a log line, but the x
    // after them is still laid out.
    const Case cases[] = {
        {"upper-case break", u"a<BR>b", {u"a", u"b"}, {1000, 990}, 0, 0, ""},
        {"break", u"a<br>b", {u"a", u"b"}, {1000, 990}, 0, 0, ""},
        {"long break", u"a<brx>b", {u"a", u"b"}, {1000, 1000 - brx}, 0, 0, ""},
        {"paragraph", u"a<p>b", {u"a", u"b"}, {1000, 980}, 0, 0, ""},
        {"bold", u"<b>x", {u"x"}, {1000}, 1, 0, ""},
        {"underline and strike", u"<u><s>x", {u"x"}, {1000}, 0x180, 0, ""},
        {"quote", u"<quote=3><b>x", {u"<b>", u"x"}, {1000, 1000}, 0, 0, ""},
        {"quote to the end", u"<quote><c=1>x", {u"<c=1>x"}, {1000}, 0, 0, ""},
        {"hex colour", u"<c=#FF0000>x", {u"x"}, {1000}, 0, 0xFFFF0000, ""},
        {"named colour", u"<c=@Warning>x", {u"x"}, {1000}, 0, 0xFFED0002, ""},
        {"plain colour", u"<c>x", {u"x"}, {1000}, 0, 0xFFFFFFFF, ""},
        {"unknown colour name", u"<c=@NoSuchName>x", {u"x"}, {1000}, 0, 0xFFFFFFFF,
         "CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"=@NoSuchName>"},
        {"bad hex", u"<c=#12345G>x", {u"x"}, {1000}, 0, 0xFFFFFFFF,
         "CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found"},
        {"closing without opening", u"</b></c>x", {u"x"}, {1000}, 0, 0, ""},
        {"font that names no style", u"<font=0x80000000>x", {u"x"}, {1000}, 0, 0, ""},
        {"closing ends its own tag", u"<b><c=#00FF00>x</b>y", {u"x", u"y"}, {1000, 1000}, 0, 0xFF00FF00, ""},
        {"unknown tag", u"<zz>x", {u"x"}, {1000}, 0, 0,
         "CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zz>"},
        {"unknown parameter", u"<b wide=1>x", {u"x"}, {1000}, 1, 0,
         "CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"wide=1>"},
    };
    for (const Case& c : cases) {
        LogLines log(2);
        const MlRecord r = Lay(c.text);
        // Must stop the test on a mismatch, since the loop below indexes the expected lists by run
        // and the later checks use the last run.
        ASSERT_EQ(r.runs.size(), c.runs.size()) << c.what;
        for (size_t i = 0; i < r.runs.size(); ++i) {
            EXPECT_EQ(r.runs[i].text, c.runs[i]) << c.what;
            EXPECT_FLOAT_EQ(r.runs[i].top, c.tops[i]) << c.what;
        }
        EXPECT_EQ(r.runs.back().style.textFlags, c.flags) << c.what;
        EXPECT_EQ(r.runs.back().style.textColour, c.colour) << c.what;
        const std::vector<std::string> lines = log.Take();
        // Rows without an expected message must log nothing, so a new warning on valid markup
        // fails here too.
        if (c.logged.empty()) {
            EXPECT_TRUE(lines.empty()) << c.what << ": " << (lines.empty() ? "" : lines[0]);
        } else {
            ASSERT_FALSE(lines.empty()) << c.what;
            EXPECT_EQ(lines[0].substr(0, c.logged.size()), c.logged) << c.what;
            EXPECT_EQ(lines[0].find('>'), lines[0].size() - 1) << "cut after the first '>': " << lines[0];
        }
    }
}

TEST_F(CtlTextMlLayout, LinksParametersAndIndents) {
    LogLines log(2);
    // The first link has an unknown colour name and falls back to both default link colours. The
    // second gives only a colour, from which the hover colour is derived. The third has no id,
    // which reads as -1, and is never closed.
    MlRecord r = Lay(u"<a=5 color=@NoSuchName>x</a><a=7 color=#102030>y</a><a hoverColor=#000001>z");
    ASSERT_EQ(r.runs.size(), 3u);
    EXPECT_EQ(r.runs[0].style.linkId, 5);
    EXPECT_EQ(r.runs[0].style.inLink, 1u);
    EXPECT_EQ(r.runs[0].style.linkColour, CtlTextMlDefaultStyle.linkColour);
    EXPECT_EQ(r.runs[0].style.linkHover, CtlTextMlDefaultStyle.linkHover);
    EXPECT_EQ(r.runs[1].style.linkColour, 0xFF102030u);
    // 30 is 0x1E, so 0x10, 0x20 and 0x30 become 0x2E, 0x3E and 0x4E, with alpha unchanged.
    EXPECT_EQ(r.runs[1].style.linkHover, 0xFF2E3E4Eu) << "30 lighter per channel";
    EXPECT_EQ(r.runs[2].style.linkId, -1);
    EXPECT_EQ(r.runs[2].style.linkHover, 0xFF000001u);
    std::vector<std::string> lines = log.Take();
    // One line for the unknown colour and nothing else: the link left open at the end of the text
    // is not reported.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected.", 0), 0u) << lines[0];

    // A parameter given twice: the first holds.
    r = Lay(u"<c=#0000FF =#00FF00>x");
    EXPECT_EQ(r.runs.back().style.textColour, 0xFF0000FFu);
    lines = log.Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored.", 0),
              0u);

    // Each indent level is three base font heights; each closing tag undoes one.
    r = Lay(u"<indent><indent>a</indent>b</indent>c</indent>d");
    ASSERT_EQ(r.runs.size(), 4u);
    EXPECT_FLOAT_EQ(r.runs[0].left, 60);
    EXPECT_FLOAT_EQ(r.runs[1].left, 30);
    EXPECT_FLOAT_EQ(r.runs[2].left, 0);
    EXPECT_FLOAT_EQ(r.runs[3].left, 0);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(CtlTextMlLayout, BreaksLowerTheExtent) {
    struct Case {
        const char16_t* text;
        float height;
    };
    // A line of 10 and a gap of 2 make a pitch of 12. A lone break takes one pitch, text and a
    // break 10 + 12 = 22, a paragraph two pitches, and the long break one and a half, snapped to a
    // pixel.
    const Case cases[] = {{u"<br>", 12}, {u"a", 10}, {u"a<br>", 22}, {u"<p>", 24}, {u"<brx>", FrSnapToPixel(18)}};
    for (const Case& c : cases) {
        float extent[4];
        Lay(c.text, 1000, 0, extent);
        EXPECT_FLOAT_EQ(extent[3] - extent[1], c.height) << std::string(c.text, c.text + 4);
    }
}

TEST_F(CtlTextMlLayout, ImagesAndTheirFaults) {
    struct Case {
        const char* what;
        const char16_t* text;
        uint32_t images;
        size_t placed;
        std::string logged;
    };
    // The number after each text is how many images Lay offers, and the next is how many get
    // placed. Rows whose message is an ERROR place none; the two WARNING rows still place their
    // image.
    const Case cases[] = {
        {"no image files", u"<img=0 size=(16,16)>", 0, 0,
         "CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is 0, but only 0 image filenames have "
         "been specified (max image index = 0)."},
        {"no size", u"<img=0>", 1, 0, "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must"},
        {"zero size", u"<img=0 size=(0,16)>", 1, 0,
         "CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than zero."},
        {"neither index nor file", u"<img size=(4,4)>", 1, 0,
         "CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID"},
        {"file id outside the archive", u"<img fileId=77 size=(4,4)>", 1, 0,
         "CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID 77 does not exist"},
        {"index and file id", u"<img=0 fileId=3 size=(8,8)>", 1, 1,
         "CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index and a file ID."},
        {"view without art", u"<img=0 size=(8,8) viewSize=(4,4)>", 1, 1,
         "CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without"},
        {"bad coordinates", u"<img=0 size=(8 8)>", 1, 0,
         "CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected"},
    };
    for (const Case& c : cases) {
        LogLines log(2);
        float extent[4];
        const MlRecord r = Lay(c.text, 1000, c.images, extent);
        EXPECT_EQ(r.images.size(), c.placed) << c.what;
        if (!c.placed) {
            // Left greater than right is an extent that nothing has widened yet, so a rejected
            // image has not touched it.
            EXPECT_GT(extent[0], extent[2]) << c.what << ": takes no space";
        }
        const std::vector<std::string> lines = log.Take();
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines[0].substr(0, c.logged.size()), c.logged) << c.what;
    }
}

// Placement sizes far beyond any screen are held to the largest extent a control lays out,
// so a scroll view over the text never meets a size it cannot hold.
TEST_F(CtlTextMlLayout, HugeImageSizesAreHeldToTheLargestExtent) {
    struct Case { const char16_t* text; float w, h; };
    // 4294967295 is the largest 32-bit unsigned value, and the twenty nines exceed even 64 bits,
    // so the third row also covers digits that overflow while being read.
    const Case cases[] = {
        {u"<img=0 size=(16,4294967295)>", 16, CtlMaxExtent},
        {u"<img=0 size=(4294967295,16)>", CtlMaxExtent, 16},
        {u"<img=0 size=(99999999999999999999,99999999999999999999)>", CtlMaxExtent, CtlMaxExtent},
        {u"<li size=(4294967295,4294967295)>x", CtlMaxExtent, CtlMaxExtent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        float extent[4];
        const MlRecord r = Lay(c.text, 1000, 1, extent);
        // Holds for whatever images were recorded, including none: limits on the size and a finite
        // position.
        for (const MlImage& i : r.images) {
            EXPECT_LE(i.w, CtlMaxExtent);
            EXPECT_LE(i.h, CtlMaxExtent);
            EXPECT_TRUE(std::isfinite(i.x) && std::isfinite(i.y));
        }
        // The second character picks out the img rows, which must place exactly one image of the
        // expected size. The li row has only the limits above to meet.
        if (c.text[1] == u'i') {
            ASSERT_EQ(r.images.size(), 1u);
            EXPECT_EQ(r.images[0].w, c.w);
            EXPECT_EQ(r.images[0].h, c.h);
        }
    }
}

TEST_F(CtlTextMlLayout, FloatingImageLetsTextFlowBesideIt) {
    // 100 wide: a 30 x 25 image at the left; text lines of 10 beside it, then below it.
    std::u16string text = u"<img=0 size=(30,25)>";
    // Beside the image 100 - 30 = 70 units remain, which is 7 characters a line. Four such lines
    // are more than a height of 25 can take, so some text has to continue below.
    text += std::u16string(7 * 4, u'x');
    const MlRecord r = Lay(text.c_str(), 100, 1);
    ASSERT_EQ(r.images.size(), 1u);
    EXPECT_FLOAT_EQ(r.images[0].x, 0);
    EXPECT_FLOAT_EQ(r.images[0].y, 975);
    ASSERT_GE(r.runs.size(), 2u);
    EXPECT_FLOAT_EQ(r.runs[0].left, 30) << "beside the image";
    EXPECT_EQ(r.runs[0].text.size(), 7u);
    // Without this flag the loop would also succeed if no run ever got below the image.
    bool passed = false;
    for (const MlRun& run : r.runs) {
        if (run.top <= 975) {
            EXPECT_FLOAT_EQ(run.left, 0) << "below the image the full width returns";
            passed = true;
        }
    }
    EXPECT_TRUE(passed);
    // consumeV: the text starts below the image.
    const MlRecord below = Lay(u"<img=0 size=(30,25) consumeV=1>x", 100, 1);
    ASSERT_EQ(below.runs.size(), 1u);
    EXPECT_FLOAT_EQ(below.runs[0].top, 975);
    EXPECT_FLOAT_EQ(below.runs[0].left, 0);
}

// The control: decoded text arrives as message 48.
std::vector<std::pair<uint32_t, uintptr_t>> g_mlNotes;
// Filled from the latest link report; each report replaces the previous one. The texts are copied
// into strings of their own while the notification is being handled, so the tests compare those
// and need not follow the report's pointers later.
std::vector<CtlTextMlLink> g_mlLinks;
std::vector<std::u16string> g_mlLinkTexts;

// Codes below 6 are left out of the notes. A link report is noted like the others and then
// unpacked as well, so its place in the order of notifications can be checked.
uint32_t MlParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code >= 6) g_mlNotes.push_back({n->code, reinterpret_cast<uintptr_t>(n->arg)});
        if (n->code == CtlNotifyTextMlLinks) {
            const auto* report = static_cast<const CtlTextMlLinkReport*>(n->arg);
            g_mlLinkTexts.clear();
            g_mlLinks.assign(report->links, report->links + report->count);
            for (const CtlTextMlLink& l : g_mlLinks) g_mlLinkTexts.emplace_back(l.text);
        }
    }
    return FrameCallBase(msg, arg, out);
}

class CtlTextMlControl : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_mlNotes.clear();
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &MlParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    // Sends the decoded message straight to the control's handlers, so no string files are needed.
    // The frame gets its size before the text arrives, and the queue runs again afterwards because
    // the text may have made children whose rectangles the tests read.
    FrameId Markup(const char16_t* decoded, uint32_t style = 0) {
        const FrameId f = FrameCreate(parent, style, 1, &CtlTextMlProc, nullptr, nullptr);
        FrameSetRect(f, 100, 100, 400, 300);
        FrProcessPositionQueue();
        FrameTextDecoded d{0, decoded};
        FrameHandlerSend(f, FrameMsgTextDecoded, &d, nullptr);
        FrProcessPositionQueue();
        return f;
    }
    // Walks the children in order of creation until the relation gives 0, and keeps those with the
    // wanted child id. Link buttons carry id 2.
    static std::vector<FrameId> Kids(FrameId f, uint32_t childId) {
        std::vector<FrameId> out;
        for (FrameId c = FrameGetRelative(f, FrRelCreatedFirst, 0); c; c = FrameGetRelative(f, FrRelCreatedNext, c))
            if (FrameGetChildId(c) == childId) out.push_back(c);
        return out;
    }
    FrameId parent = 0;
};

TEST_F(CtlTextMlControl, LinkButtonsNotifyTheParent) {
    const FrameId f = Markup(u"Go <a=5>text</a> now");
    const std::vector<FrameId> links = Kids(f, 2);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(FrameGetUserData(links[0]), 5u);
    EXPECT_EQ(CtlTextBtnGetLength(links[0]), 4u);
    // Drops the notes made while the text was set, so the comparison below sees only what the
    // click causes.
    g_mlNotes.clear();
    float r[4];
    FrameGetOuterRect(r, links[0]);
    const float x = (r[0] + r[2]) / 2, y = (r[1] + r[3]) / 2;
    // Move, press and release at the centre of the button make one full click, which must give
    // exactly one notification with the link's id as its argument.
    FrMouseOnMove(Left(x, y));
    FrMouseOnButtonDown(Left(x, y));
    FrMouseOnButtonUp(Left(x, y));
    EXPECT_EQ(g_mlNotes, (std::vector<std::pair<uint32_t, uintptr_t>>{{CtlNotifyTextMlLink, 5}}));
    char16_t buffer[16];
    // The link's id, then the capacity of the buffer in characters, which must match the array
    // above.
    const uintptr_t query[2] = {5, 16};
    FrameSendMsg(f, CtlMsgTextMlLinkText, const_cast<uintptr_t*>(query), buffer);
    EXPECT_EQ(std::u16string(buffer), u"text");
}

TEST_F(CtlTextMlControl, StyleNoLinksReportsTheLinkTexts) {
    // The bold tag splits the first link into two runs, yet the report joins them to "text". The
    // style replaces the buttons with this report, which comes last, after the notification that
    // the text was decoded.
    const FrameId f = Markup(u"Go <a=5>te<b>xt</b></a> and <a=9>more</a>", CtlTextMlStyleNoLinks);
    EXPECT_TRUE(Kids(f, 2).empty());
    ASSERT_EQ(g_mlLinks.size(), 2u);
    EXPECT_EQ(g_mlLinks[0].linkId, 5u);
    EXPECT_EQ(g_mlLinkTexts, (std::vector<std::u16string>{u"text", u"more"}));
    EXPECT_EQ(g_mlNotes.front().first, CtlNotifyTextMlDecoded);
    EXPECT_EQ(g_mlNotes.back().first, CtlNotifyTextMlLinks);
}

// A name another player chose, decoded for the control: its characters are text.
TEST_F(CtlTextMlControl, QuotedNamesMakeNoChildren) {
    // The quoted part, from "<a=5>" to the ">" of the image tag, is exactly 24 characters, so only
    // the "!" after it is read as markup again.
    const FrameId f = Markup(u"Hello <quote=24><a=5>x<img=0 size=(9,9)>!");
    EXPECT_EQ(FrameGetRelative(f, FrRelCreatedFirst, 0), 0u);
    TArray<char16_t> shown;
    CtlTextMlGetDecoded(f, &shown);
    // The control hands back the decoded text as it received it, with the quote tag still in
    // place.
    EXPECT_EQ(std::u16string(shown.Data()), u"Hello <quote=24><a=5>x<img=0 size=(9,9)>!");
    float size[2];
    FrameMeasure(size, f, 400, 0);
    float plain[2];
    const float area[4] = {0, 0, 400, 1e6f};
    // Measures the same characters as plain text without the quote tag. Widths within 2 units show
    // that the tag itself takes no space and the quoted tags are drawn as letters.
    FrameMeasureText(plain, f, u"Hello <a=5>x<img=0 size=(9,9)>!", -1, area, 0, -1, 0, nullptr);
    EXPECT_NEAR(size[0], plain[0], 2.0f);
}

TEST_F(CtlTextMlControl, MeasureAndMisuse) {
    const FrameId empty = FrameCreate(parent, 0, 1, &CtlTextMlProc, nullptr, nullptr);
    float size[2];
    FrameMeasure(size, empty, 0, 0);
    EXPECT_FLOAT_EQ(size[0], 0);
    EXPECT_FLOAT_EQ(size[1], 0);
    // A null text and a null result array are both fatal, even for a control that has no text yet.
    EXPECT_FATAL(CtlTextMlSetText(empty, nullptr), "");
    EXPECT_FATAL(CtlTextMlGetDecoded(empty, nullptr), "");
    const FrameId f = Markup(u"<br>");
    FrameMeasure(size, f, 0, 0);
    EXPECT_FLOAT_EQ(size[1], FrameGetFontHeight(f) + 2) << "a lone break measures one pitch";
}

TEST_F(CtlTextMlControl, ParentEditsTheDecodedText) {
    const FrameId f = FrameCreate(parent, 0, 1, &CtlTextMlProc, nullptr, nullptr);
    // The message carries its on/off value in the pointer argument itself; nothing is pointed to.
    FrameSendMsg(f, CtlMsgTextMlParentEdits, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    FrameTextDecoded d{0, u"abc"};
    FrameHandlerSend(f, FrameMsgTextDecoded, &d, nullptr);
    ASSERT_GE(g_mlNotes.size(), 2u);
    // The edit notification has to come before the decoded one, so that the parent can change the
    // text before it is announced as ready.
    EXPECT_EQ(g_mlNotes[0].first, CtlNotifyTextMlEdit);
    EXPECT_EQ(g_mlNotes[1], (std::pair<uint32_t, uintptr_t>{CtlNotifyTextMlDecoded, 0}));
}

// Through the text system: a player's name decoded for the control stays text.
class CtlTextMlDecode : public texttest::StringFileTest {
protected:
    // The base class here provides string files, not a frame root, so the root and the screen size
    // are set up by hand. TearDown undoes this in reverse: the root goes first, while the string
    // files still exist.
    void SetUp() override {
        StringFileTest::SetUp();
        FrRootCreate();
        FrSetScreenSize(1000, 1000);
        g_mlNotes.clear();
    }
    void TearDown() override {
        FrRootDestroy();
        FrRecycleIds();
        StringFileTest::TearDown();
    }
};

TEST_F(CtlTextMlDecode, NamesFromOtherPlayersMakeNoMarkup) {
    SetFiles(0, 1, 16);
    std::vector<strfile::Bytes> records(16);
    // Record 3 is the text that the encoded string below names by its id. Its own colour and link
    // tags are meant as markup; only what replaces %str1% comes from outside.
    records[3] = strfile::Utf16Text(u"<c=@Warning>%str1%</c> says <a=2>hello</a>");
    PutBlock(0, 0, records, 16);
    const FrameId parent = FrameCreate(0, FrameStyleTopLevel, 0, &MlParentProc, nullptr, nullptr);
    FrameSetRect(parent, 0, 0, 1000, 1000);
    const FrameId f = FrameCreate(parent, 0, 1, &CtlTextMlProc, nullptr, nullptr);
    FrameSetRect(f, 0, 0, 900, 300);
    FrProcessPositionQueue();
    const char16_t* name = u"<a=5>x<img=0 size=(9,9)>";
    CtlTextMlSetText(f, TextFromOutside(TextEncodeStringArgs(3, TextParamStr1, name), "test"));
    // Decoding finishes some time after the call, so the test runs the pump until the first
    // notification arrives and stops here if none does.
    ASSERT_TRUE(Pump([&] { return !g_mlNotes.empty(); }));
    FrProcessPositionQueue();
    TArray<char16_t> shown;
    CtlTextMlGetDecoded(f, &shown);
    // The name was put in behind a quote tag with its length, 24 characters, while the record's
    // own tags were left as they are.
    EXPECT_EQ(std::u16string(shown.Data()), u"<c=@Warning><quote=24><a=5>x<img=0 size=(9,9)></c> says <a=2>hello</a>");
    // The game's own link is a button; the name made none and no image.
    uint32_t children = 0;
    for (FrameId c = FrameGetRelative(f, FrRelCreatedFirst, 0); c; c = FrameGetRelative(f, FrRelCreatedNext, c)) {
        EXPECT_EQ(FrameGetChildId(c), 2u);
        // User data 2 is the id in the record's link; a button made from the name would carry 5.
        EXPECT_EQ(FrameGetUserData(c), 2u);
        ++children;
    }
    EXPECT_EQ(children, 1u);
}

}  // namespace
