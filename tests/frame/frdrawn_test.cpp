// Frames drawn on the headless GL device and read back: nested frames painting their
// layers with the solid paint procedure, a nine-grid of a texture the test makes, and
// a line of text, against an image the test paints from the same rectangles, layer
// colours and clip rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "frame/api/frapi.h"
#include "frame/content/frcontent.h"
#include "frame/cursor/frcursor.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "graphics/image/grimage.h"
#include "graphics/texture/grtex2d.h"
#include "image/format/imgfmt.h"
#include "drawn/drawn.h"
#include "oslayer/sdl/sdlinput.h"
#include "platform/input/osinput_internal.h"

namespace {

constexpr uint32_t kClear = 0xFF204080;
constexpr uint32_t kRed = 0xFFC02020, kBlue = 0xFF2020C0;

// Per frame: its margins {left, bottom, right, top} and what it puts into its layers.
struct Look {
    float margins[4];
    bool solidLayers;              // layers 4 (client) and 9 (whole frame) through paints
    const char16_t* nineGrid;      // a texture file for layer 4, or null
    const char16_t* text;          // a line for layer 6, or null
    std::vector<FrTextLine>* lines;  // receives the line; null: the text is laid out without outputs
};

std::map<FrameId, const Look*> g_looks;

uint32_t LookProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &FrSolidPaintProc;
        return 0;
    }
    const auto found = g_looks.find(msg->frame);
    if (found == g_looks.end()) return FrameCallBase(msg, arg, out);
    const Look* look = found->second;
    switch (msg->msg) {
        case FrameMsgMargins:
            std::copy(look->margins, look->margins + 4, static_cast<float*>(out));
            return 0;
        case FrameMsgPaint:
            // Only the engine's own paint of layer 0 reaches the base for a nine-grid.
            if (look->nineGrid) return 0;
            break;
        case FrameMsgBuildLayers: {
            const auto* b = static_cast<const FrameBuildMsg*>(arg);
            if (look->solidLayers) {
                FrameSendPaint(msg->frame, 0, 0, b->clientRect, 4, 0);
                FrameSendPaint(msg->frame, 0, 0, b->frameRect, 9, 0);
            }
            if (look->nineGrid) {
                const float borders[4] = {8, 8, 8, 8};
                const uint32_t size[2] = {32, 32};
                FrameSetLayerNineGrid(msg->frame, b->clientRect, borders, look->nineGrid, size, 7, 0, 4, nullptr);
            }
            if (look->text) {
                FrTextOutput output;
                output.flags = FrTextOutLines;
                output.lines = look->lines;
                if (look->lines) look->lines->clear();
                FrameSetLayerText(msg->frame, look->text, -1, b->clientRect, 0, -1, 0, 0xFFFFFFFF,
                                  look->lines ? &output : nullptr, nullptr, 6);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

// The texture files the test makes, served to the texture loader by name.
std::map<std::u16string, std::vector<uint8_t>> g_files;
struct Served {
    const std::vector<uint8_t>* bytes;
};
void* OpenServed(const char16_t* name) {
    const auto found = g_files.find(name);
    return found == g_files.end() ? nullptr : new Served{&found->second};
}
const GrTexFileOps kServed = {
    &OpenServed,
    [](void*) { return true; },
    [](void* file, uint32_t* size) -> const void* {
        const auto* served = static_cast<Served*>(file);
        *size = uint32_t(served->bytes->size());
        return served->bytes->data();
    },
    [](void*, const void*) {},
    [](void* file) { delete static_cast<Served*>(file); },
    [](uint32_t, uint32_t) { return false; },
};

// A 32 x 32 texture: an 8-texel red border around a blue middle.
const char16_t* MakeNineGridTexture() {
    std::vector<uint32_t> texels(32 * 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            const bool border = x < 8 || x >= 24 || y < 8 || y >= 24;
            texels[y * 32 + x] = border ? kRed : kBlue;
        }
    ImgImage image[1] = {texels.data()};
    const ImgSize size{32, 32};
    TArray<uint8_t> bytes;
    EXPECT_NE(GrImageSaveMemory(&bytes, u"grid.bmp", image, nullptr, ImgFormatXrgb8888, &size, 1), 0u);
    g_files[u"Test/Grid.bmp"].assign(bytes.Data(), bytes.Data() + bytes.Count());
    return u"Test/Grid.bmp";
}

class FrameDrawn : public FrameDrawnTest {
protected:
    FrameId Make(FrameId parent, const Look* look, float x, float y, float w, float h) {
        const FrameId f = FrameCreate(parent, 0, ++next_, &LookProc, nullptr, nullptr);
        g_looks[f] = look;
        FrameSetRect(f, x, y, w, h);
        return f;
    }
    void SetUp() override {
        FrameDrawnTest::SetUp();
        GrTextureSetFileOps(&kServed);
    }
    void TearDown() override {
        FrameDrawnTest::TearDown();
        GrTextureSetFileOps(nullptr);
        g_looks.clear();
        g_files.clear();
    }
    uint32_t next_ = 0;
};

TEST_F(FrameDrawn, NestedSolidFramesNineGridAndTextMatchThePaintedImage) {
    const char16_t* grid = MakeNineGridTexture();
    std::vector<FrTextLine> lines;
    const Look window{{10, 10, 10, 30}, true, nullptr, nullptr, nullptr};
    const Look inner{{5, 5, 5, 5}, true, nullptr, nullptr, nullptr};
    const Look plain{{0, 0, 0, 0}, true, nullptr, nullptr, nullptr};
    const Look nine{{0, 0, 0, 0}, false, grid, nullptr, nullptr};
    const Look text{{0, 0, 0, 0}, false, nullptr, u"Velmora frames", &lines};

    const FrameId a = Make(0, &window, 100, 100, 500, 400);
    const FrameId b = Make(a, &inner, 20, 20, 200, 150);
    // Reaches out of its parent on two sides: a child is not clipped to its parent.
    const FrameId c = Make(b, &plain, 150, 100, 120, 100);
    // Drawn before c, which is deeper and covers its top-left corner.
    const FrameId d = Make(a, &nine, 260, 40, 200, 120);
    const FrameId e = Make(a, &text, 20, 240, 300, 30);
    // Partly off screen: what is left keeps its scale.
    const FrameId f = Make(0, &window, -40, 600, 120, 60);
    FrProcessPositionQueue();

    // The rectangles the positions make, in screen pixels.
    struct Box {
        FrameId frame;
        float outer[4], client[4];
    };
    const Box boxes[] = {
        {a, {100, 100, 600, 500}, {110, 110, 590, 470}},
        {b, {130, 130, 330, 280}, {135, 135, 325, 275}},
        {c, {285, 235, 405, 335}, {285, 235, 405, 335}},
        {d, {370, 150, 570, 270}, {370, 150, 570, 270}},
        {e, {130, 350, 430, 380}, {130, 350, 430, 380}},
        {f, {-40, 600, 80, 660}, {-30, 610, 70, 630}},
    };
    for (const Box& box : boxes) {
        float outer[4], client[4];
        FrameGetOuterRect(outer, box.frame);
        FrameGetClientRect(client, box.frame);
        EXPECT_EQ(std::vector<float>(outer, outer + 4), std::vector<float>(box.outer, box.outer + 4));
        EXPECT_EQ(std::vector<float>(client, client + 4), std::vector<float>(box.client, box.client + 4));
    }

    const std::vector<uint32_t> frame = Draw(kClear);

    // Back to front: a and f, then b, d and e (one depth), then c.
    FrCanvas want(kClear);
    const uint32_t black = FrSolidPaintColor(0), grey = FrSolidPaintColor(4), dim = FrSolidPaintColor(9);
    auto solid = [&](const Box& box) {
        want.Fill(box.client, black);
        want.Fill(box.client, grey);
        want.Fill(box.outer, dim);
    };
    solid(boxes[0]);
    solid(boxes[5]);
    solid(boxes[1]);
    {
        // The nine-grid: red border columns and rows of 8 pixels, blue middle; within 4
        // pixels of an inner line the filtering may blend the two.
        const float* r = boxes[3].client;
        want.Fill(r, kRed);
        const float middle[4] = {r[0] + 8, r[1] + 8, r[2] - 8, r[3] - 8};
        want.Fill(middle, kBlue);
        for (float x : {middle[0], middle[2]}) {
            const float band[4] = {x - 4, r[1], x + 4, r[3]};
            want.Loosen(band, kRed, kBlue);
        }
        for (float y : {middle[1], middle[3]}) {
            const float band[4] = {r[0], y - 4, r[2], y + 4};
            want.Loosen(band, kRed, kBlue);
        }
    }
    want.Fill(boxes[4].client, black);
    solid(boxes[2]);

    // The text first: white pixels inside its line's rectangle and nowhere else.
    ASSERT_EQ(lines.size(), 1u);
    const float* t = lines[0].rect;
    const float line[4] = {boxes[4].outer[0] + t[0], boxes[4].outer[1] + t[1], boxes[4].outer[0] + t[2],
                           boxes[4].outer[1] + t[3]};
    uint32_t lit = 0, outside = 0;
    for (uint32_t y = uint32_t(boxes[4].client[1]); y < uint32_t(boxes[4].client[3]); ++y)
        for (uint32_t x = uint32_t(boxes[4].client[0]); x < uint32_t(boxes[4].client[2]); ++x) {
            if ((frame[size_t{y} * FrCanvas::kWidth + x] & 0xFF) < 0x40) continue;
            const bool in = x >= line[0] && x < line[2] && y >= line[1] && y < line[3];
            (in ? lit : outside) += 1;
        }
    EXPECT_GT(lit, 50u) << "the text is drawn";
    EXPECT_EQ(outside, 0u) << "the text stays in its line rectangle";
    // For the comparison, the line may be black or white.
    want.Loosen(line, 0xFFFFFFFF, black);

    std::string where;
    const uint32_t mismatches = want.Mismatches(frame, 2, &where);
    EXPECT_EQ(mismatches, 0u) << where;
    if (mismatches) want.WriteBoth("frame_drawn", frame);

    // Every frame rebuilt with the same calls (models taken back) draws the same image to
    // the bit; so does the nine-grid rebuilt elsewhere and brought back.
    for (const Box& box : boxes) FrameInvalidate(box.frame);
    EXPECT_EQ(Draw(kClear), frame) << "rebuilt in place";
    FrameSetRect(d, 250, 30, 200, 120);
    Draw(kClear);
    FrameSetRect(d, 260, 40, 200, 120);
    EXPECT_EQ(Draw(kClear), frame) << "moved and back";
    // A nine-grid of another size fills the former one's model: it draws otherwise, and
    // brought back to its size draws as before.
    FrameSetRect(d, 260, 40, 180, 100);
    EXPECT_NE(Draw(kClear), frame) << "resized";
    FrameSetRect(d, 260, 40, 200, 120);
    EXPECT_EQ(Draw(kClear), frame) << "resized and back";

    // Without outputs a new text fills the former text's model: another text and then the
    // first again draw as the first did.
    const Look sameText{{0, 0, 0, 0}, false, nullptr, u"Velmora frames", nullptr};
    const Look otherText{{0, 0, 0, 0}, false, nullptr, u"Other words", nullptr};
    for (const Look* look : {&sameText, &otherText, &sameText}) {
        g_looks[e] = look;
        FrameInvalidate(e);
        const std::vector<uint32_t> drawn = Draw(kClear);
        if (look == &sameText) EXPECT_EQ(drawn, frame) << "laid out again without outputs";
        else EXPECT_NE(drawn, frame) << "another text";
    }
    g_looks[e] = &text;
}

// A frame that scrolls its children shows them only inside its client area: a list half
// outside it, scrolled further by an offset, draws nothing beyond that rectangle, and a
// child of a child is cut the same way; a frame that does not scroll leaves its children
// whole.
TEST_F(FrameDrawn, ChildrenOfAScrollingFrameAreCutToItsClientArea) {
    // The view paints only its client area black; the rows are grey under a dimming layer.
    const Look window{{10, 10, 10, 30}, false, nullptr, nullptr, nullptr};
    const Look plain{{0, 0, 0, 0}, true, nullptr, nullptr, nullptr};
    const FrameId view = Make(0, &window, 100, 100, 300, 250);   // client (110, 110)-(390, 320)
    FrameSetChildOffset(view, 0, 0);
    const FrameId rowA = Make(view, &plain, -40, 150, 200, 100);  // out at the left and the top
    const FrameId rowB = Make(view, &plain, 120, -30, 200, 60);   // out at the right and the bottom
    const FrameId deep = Make(rowB, &plain, 150, 20, 80, 20);     // wholly right of the view
    FrProcessPositionQueue();
    const float viewOuter[4] = {100, 100, 400, 350}, viewClient[4] = {110, 110, 390, 320};
    const float a[4] = {70, 260, 270, 360}, b[4] = {230, 80, 430, 140}, d[4] = {380, 100, 460, 120};
    for (const auto& [f, r] : {std::pair{rowA, a}, std::pair{rowB, b}, std::pair{deep, d}}) {
        float outer[4];
        FrameGetOuterRect(outer, f);
        EXPECT_EQ(std::vector<float>(outer, outer + 4), std::vector<float>(r, r + 4));
    }
    const auto cut = [&](const float* r, float out[4]) {
        out[0] = std::max(r[0], viewClient[0]);
        out[1] = std::max(r[1], viewClient[1]);
        out[2] = std::min(r[2], viewClient[2]);
        out[3] = std::min(r[3], viewClient[3]);
    };
    const uint32_t black = FrSolidPaintColor(0), grey = FrSolidPaintColor(4), dim = FrSolidPaintColor(9);
    auto expect = [&](const char* what) {
        const std::vector<uint32_t> frame = Draw(kClear);
        FrCanvas want(kClear);
        want.Fill(viewClient, black);
        for (FrameId f : {rowA, rowB, deep}) {
            float outer[4], shown[4];
            FrameGetOuterRect(outer, f);
            cut(outer, shown);
            if (shown[0] >= shown[2] || shown[1] >= shown[3]) continue;
            want.Fill(shown, black);
            want.Fill(shown, grey);
            want.Fill(shown, dim);
        }
        std::string where;
        const uint32_t mismatches = want.Mismatches(frame, 2, &where);
        EXPECT_EQ(mismatches, 0u) << what << ": " << where;
        if (mismatches) want.WriteBoth("frame_drawn_cut", frame);
        // Nothing of the rows outside the view's rectangle.
        const FrCanvas blank(kClear);
        uint32_t outside = 0;
        for (uint32_t y = 0; y < FrCanvas::kHeight; ++y)
            for (uint32_t x = 0; x < FrCanvas::kWidth; ++x) {
                const bool inView = x >= viewOuter[0] && x < viewOuter[2] && y >= viewOuter[1] && y < viewOuter[3];
                const uint32_t got = frame[size_t{y} * FrCanvas::kWidth + x], clear = blank.At(x, y);
                bool same = true;
                for (int shift = 0; shift < 24; shift += 8)
                    same = same && std::abs(int((got >> shift) & 0xFF) - int((clear >> shift) & 0xFF)) <= 2;
                if (!inView && !same) ++outside;
            }
        EXPECT_EQ(outside, 0u) << what;
    };
    expect("placed");
    FrameSetChildOffset(view, -20, 30);   // scrolled: the rows move, the cut stays
    FrProcessPositionQueue();
    expect("scrolled");
}

// The last of 100,000 rows of 20 units: the row at the bottom of 2,000,000 units of
// content, scrolled into the view by an offset far past 16 bits, is drawn where the
// offset puts it, cut to the view like any other row.
TEST_F(FrameDrawn, TheLastRowOfLongContentIsDrawnAtItsOffset) {
    const Look window{{10, 10, 10, 30}, false, nullptr, nullptr, nullptr};
    const Look plain{{0, 0, 0, 0}, true, nullptr, nullptr, nullptr};
    const FrameId view = Make(0, &window, 100, 100, 300, 250);   // client (110, 110)-(390, 320)
    const FrameId last = Make(view, &plain, 20, -1999980, 200, 20);
    FrameSetChildOffset(view, 0, 1999990);
    FrProcessPositionQueue();
    float outer[4];
    FrameGetOuterRect(outer, last);
    const float want[4] = {130, 120, 330, 140};
    EXPECT_EQ(std::vector<float>(outer, outer + 4), std::vector<float>(want, want + 4));
    const std::vector<uint32_t> frame = Draw(kClear);
    FrCanvas canvas(kClear);
    const float client[4] = {110, 110, 390, 320};
    canvas.Fill(client, FrSolidPaintColor(0));
    canvas.Fill(want, FrSolidPaintColor(0));
    canvas.Fill(want, FrSolidPaintColor(4));
    canvas.Fill(want, FrSolidPaintColor(9));
    std::string where;
    const uint32_t mismatches = canvas.Mismatches(frame, 2, &where);
    EXPECT_EQ(mismatches, 0u) << where;
    if (mismatches) canvas.WriteBoth("frame_drawn_last_row", frame);
}

// The frame loop itself on the GL device: validate, the hardware cursor's image handed
// over before anything is drawn (the device refuses it inside a scene), layers, the
// draw cache and the present.
TEST_F(FrameDrawn, LoopDrawsFramesWithTheHardwareCursor) {
    const Look plain{{0, 0, 0, 0}, true, nullptr, nullptr, nullptr};
    const FrameId f = Make(0, &plain, 10, 10, 100, 100);
    ASSERT_EQ(FrCursorCurrent().hardware, 1u);
    FrLoopSetInitialSize(FrCanvas::kWidth, FrCanvas::kHeight, true);
    for (int i = 0; i < 3; ++i) {
        FrOnTimeEvent(16);
        FrOnFrameEvent(1);
    }
    uint32_t n = 0;
    FrContentLayer(f, 0, &n);
    EXPECT_EQ(n, 1u);
    FrLoopReset();
    FrLoopSetDevice(device);
}

// A device made and closed outside any event context leaves nothing in the input queue
// for a later test's context to read.
TEST(FrameDrawnDevice, ClosingLeavesNoWindowInputBehind) {
    const HGrDevice device = FrDrawnDeviceOpen();
    ASSERT_NE(device, nullptr);
    FrDrawnDeviceClose(device);
    OsWinMsg left{};
    EXPECT_FALSE(OsMsgQueueRead(&left)) << "message " << left.message << " of window " << left.window;
    // As the drawn suites end: the window layer goes with the device.
    SdlInputShutdown();
}

// The arrow drawn by the engine where the device shows no cursor of its own: after a
// pointer move routed as input, its pixels, black outline and white inside, hang from
// the pointer.
TEST_F(FrameDrawn, SoftwareArrowTipIsAtThePointer) {
    FrCursorSetDevice(nullptr);
    FrCursorSetSoftwareOnly(1);
    FrCursorSetDevice(device);
    FrCursorSetSoftwareOnly(0);
    ASSERT_EQ(FrCursorCurrent().hardware, 0u);
    // The pointer's move as the input handlers route it.
    FrMouseReset();
    FrMouseOnMove({0, 0, 300.0f / FrCanvas::kWidth, 500.0f / FrCanvas::kHeight, 0, 0});
    const std::vector<uint32_t> frame = Draw(kClear);
    FrMouseReset();
    uint32_t x0 = FrCanvas::kWidth, x1 = 0, y0 = FrCanvas::kHeight, y1 = 0, black = 0, white = 0;
    for (uint32_t y = 0; y < FrCanvas::kHeight; ++y)
        for (uint32_t x = 0; x < FrCanvas::kWidth; ++x) {
            const uint32_t p = frame[size_t{y} * FrCanvas::kWidth + x];
            if (p == (kClear & 0xFFFFFF)) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            black += p == 0;
            white += p == 0xFFFFFF;
        }
    // The tip (the image's top-left texel) on the pointer; the arrow goes right and down.
    EXPECT_EQ(x0, 300u);
    EXPECT_EQ(y1, 499u);
    EXPECT_GT(x1, x0 + 8);
    EXPECT_LT(x1, x0 + 32);
    EXPECT_GT(y1, y0 + 16);
    EXPECT_LT(y1, y0 + 32);
    EXPECT_GT(black, 30u);
    EXPECT_GT(white, 30u);
}

}  // namespace
