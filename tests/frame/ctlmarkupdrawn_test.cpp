// A message box with a markup text over a window, drawn on the headless GL device and
// read back: the box stands centred, the backdrop darkens the rest to 0.8 of its colour
// once it has risen, the '@Warning' run is drawn in its colour, and Enter, given to the
// frame engine as the event system gives keys, closes the box and reports button 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "frame/api/frapi.h"
#include "frame/content/frcontent.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/ctlview/ctlview.h"
#include "frame/dlgmsg/dlgmsg.h"
#include "frame/key/frkey.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "image/mem/imgmem.h"
#include "drawn/drawn.h"

namespace {

constexpr uint32_t kMdClear = 0xFF204080;
std::vector<uint32_t> g_mdCodes;

// The window under the box: its client painted in the solid paint's layer-4 colour.
uint32_t MdWindowProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &FrSolidPaintProc;
        return 0;
    }
    if (msg->msg == FrameMsgBuildLayers) {
        const auto* b = static_cast<const FrameBuildMsg*>(arg);
        FrameSendPaint(msg->frame, 0, 0, b->clientRect, 4, 0);
        return 0;
    }
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code >= 6) g_mdCodes.push_back(n->code);
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t Channel(uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }
bool Near(uint32_t rgb, uint32_t want, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(Channel(rgb, shift)) - int(Channel(want, shift))) > tolerance) return false;
    return true;
}

class CtlMarkupDrawn : public FrameDrawnTest {
protected:
    void SetUp() override {
        FrameDrawnTest::SetUp();
        g_mdCodes.clear();
        const ImgSize size{16, 16};
        ImgImage* image = ImgMemAlloc(ImgFormatArgb8888, &size, 1, nullptr);
        auto* pixels = reinterpret_cast<uint32_t*>(image[0]);
        for (uint32_t i = 0; i < 16 * 16; ++i) pixels[i] = 0xFFFFFFFF;
        const HGrTexture bullet = GrTextureCreate(image, ImgFormatArgb8888, &size, 1, GrTexFlagHandOver);
        const float art[2] = {16, 16}, pos[2] = {0, 0}, view[2] = {16, 16}, offset[2] = {0, 3};
        CtlTextMlSetBulletTexture(bullet, art, pos, view, offset);
        HandleClose(bullet);
    }
    void TearDown() override {
        CtlTextMlSetBulletTexture(nullptr, nullptr, nullptr, nullptr, nullptr);
        FrameDrawnTest::TearDown();
    }
};

TEST_F(CtlMarkupDrawn, MessageBoxOverAWindow) {
    const FrameId window = FrameCreate(0, 0, 1, &MdWindowProc, nullptr, nullptr);
    FrameSetRect(window, 50, 50, 924, 668);
    FrProcessPositionQueue();
    const std::vector<uint32_t> before = Draw(kMdClear);

    const FrameId box = FrameCreate(window, 0, 2, &DlgMsgProc, nullptr, nullptr);
    FrameSendMsg(box, DlgMsgMsgSetLiteral,
                 const_cast<char16_t*>(u"<c=@Warning>WARNING WARNING</c> and a <a=3>link</a>"
                                       u"<li>first item</li><li>second item</li>"),
                 nullptr);
    float size[2];
    FrameMeasure(size, box, 0, 0);
    EXPECT_GE(size[0], 330);
    EXPECT_GE(size[1], 130);
    FrameSetRect(box, 0, 0, size[0], size[1]);
    FrProcessPositionQueue();

    // Centred on the screen.
    float outer[4];
    FrameGetOuterRect(outer, box);
    EXPECT_NEAR(outer[0], std::floor((FrCanvas::kWidth - size[0]) / 2), 1.0f);
    EXPECT_NEAR(outer[1], std::floor((FrCanvas::kHeight - size[1]) / 2), 1.0f);

    // The text's children: one link button and a bullet image per item.
    const FrameId text = CtlViewGetContent(FrameGetChild(box, DlgMsgText));
    ASSERT_TRUE(text);
    uint32_t links = 0, bullets = 0;
    for (FrameId c = FrameGetRelative(text, FrRelCreatedFirst, 0); c; c = FrameGetRelative(text, FrRelCreatedNext, c)) {
        links += FrameGetChildId(c) == 2;
        bullets += FrameGetChildId(c) == 0;
    }
    EXPECT_EQ(links, 1u);
    EXPECT_EQ(bullets, 2u);

    // The backdrop has risen after a quarter second.
    FrContentUpdate(0.3f);
    const std::vector<uint32_t> frame = Draw(kMdClear);

    // Outside the box the window and the clear colour are darkened to 0.8.
    uint32_t checked = 0, darkWrong = 0;
    for (uint32_t y = 10; y < FrCanvas::kHeight; y += 37) {
        for (uint32_t x = 10; x < FrCanvas::kWidth; x += 41) {
            if (x >= outer[0] - 2 && x <= outer[2] + 2 && y >= outer[1] - 2 && y <= outer[3] + 2) continue;
            const uint32_t was = before[size_t{y} * FrCanvas::kWidth + x];
            uint32_t want = 0;
            for (int shift : {0, 8, 16}) want |= uint32_t(std::lround(Channel(was, shift) * 0.8)) << shift;
            ++checked;
            if (!Near(frame[size_t{y} * FrCanvas::kWidth + x], want, 2)) {
                if (darkWrong < 5)
                    ADD_FAILURE() << x << "," << y << " was " << std::hex << was << " now "
                                  << frame[size_t{y} * FrCanvas::kWidth + x] << " want " << want;
                ++darkWrong;
            }
        }
    }
    EXPECT_GT(checked, 200u);
    EXPECT_EQ(darkWrong, 0u);

    // The '@Warning' run: pixels of its colour inside the box, none outside.
    uint32_t warningInside = 0, warningOutside = 0;
    for (uint32_t y = 0; y < FrCanvas::kHeight; ++y) {
        for (uint32_t x = 0; x < FrCanvas::kWidth; ++x) {
            if (!Near(frame[size_t{y} * FrCanvas::kWidth + x], 0xED0002, 3)) continue;
            const bool inside = x >= outer[0] && x < outer[2] && y >= outer[1] && y < outer[3];
            (inside ? warningInside : warningOutside) += 1;
        }
    }
    EXPECT_GT(warningInside, 20u);
    EXPECT_EQ(warningOutside, 0u);

    // Enter reaches the box's one button: the parent hears 7 and the box closes.
    FrKeyOnDown(20, 0, 0);
    FrKeyOnUp(20, 0, 0);
    EXPECT_EQ(g_mdCodes, (std::vector<uint32_t>{DlgMsgNotifyButton2}));
    EXPECT_FALSE(FrameIsValid(box));
}

}  // namespace
