// Frame views drawn on the headless GL device and read back: a frame moved without a
// new size draws at its new place from the layers it had, and a frame in perspective
// shows its plane as a flat frame does while content lying deeper shrinks towards the
// centre of its clip rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "frame/api/frapi.h"
#include "frame/content/frcontent.h"
#include "frame/model/frmodel.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "graphics/build/grbuild.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "drawn/drawn.h"
#include "support/fatal.h"

namespace {

constexpr uint32_t kViewClear = 0xFF204080, kViewRed = 0xFFC02020;

// Per frame: how deep (frame units) a red quad over the whole frame lies in layer 9, or
// no quad (negative); and how often the frame was rebuilt.
struct ViewLook {
    float depth = -1;
    uint32_t builds = 0;
};
std::map<FrameId, ViewLook> g_viewLooks;

uint32_t ViewLookProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &FrSolidPaintProc;
        return 0;
    }
    if (msg->msg != FrameMsgBuildLayers) return FrameCallBase(msg, arg, out);
    ViewLook& look = g_viewLooks[msg->frame];
    ++look.builds;
    const auto* b = static_cast<const FrameBuildMsg*>(arg);
    FrameSendPaint(msg->frame, 0, 0, b->clientRect, 4, 0);
    if (look.depth >= 0) {
        const ArgbColor red = kViewRed;
        const HGrMaterial material = GrBuildSolidMaterial(&red, FrSolidMaterialFlags, 0);
        const float origin[2] = {0, 0}, end[2] = {1, 1};
        const HGrModel quad = FrModelQuad(b->frameRect, origin, end, material);
        HandleClose(material);
        GrTransPush(GrTransWorld);
        GrTransLoadIdentity(GrTransWorld);
        const Vec3 away{0, 0, look.depth};
        GrTransTranslate(GrTransWorld, &away);
        GrModelSetTransform(quad, 0);
        GrTransPop(GrTransWorld, 1);
        FrameSetLayerContent(msg->frame, 1, &quad, 9);
        HandleClose(quad);
    }
    return 0;
}

class FrameView : public FrameDrawnTest {
protected:
    FrameId Make(float x, float y, float w, float h, float depth) {
        const FrameId f = FrameCreate(0, 0, ++next_, &ViewLookProc, nullptr, nullptr);
        g_viewLooks[f].depth = depth;
        FrameSetRect(f, x, y, w, h);
        return f;
    }
    void TearDown() override {
        FrameDrawnTest::TearDown();
        g_viewLooks.clear();
    }
    // A frame's look (layer 0 black and layer 4 grey over the client area) painted.
    static void Solid(FrCanvas& want, const float client[4]) {
        want.Fill(client, FrSolidPaintColor(0));
        want.Fill(client, FrSolidPaintColor(4));
    }
    static void Compare(const FrCanvas& want, const std::vector<uint32_t>& frame, const char* name) {
        std::string where;
        const uint32_t mismatches = want.Mismatches(frame, 2, &where);
        EXPECT_EQ(mismatches, 0u) << where;
        if (mismatches) want.WriteBoth(name, frame);
    }
    uint32_t next_ = 0;
};

TEST_F(FrameView, MovedFrameDrawsAtItsNewPlaceFromTheLayersItHad) {
    const FrameId f = Make(100, 100, 200, 150, -1);
    const FrameId g = Make(600, 400, 100, 100, -1);
    std::vector<uint32_t> frame = Draw(kViewClear);
    FrameSetPos(f, 140, 70);
    // Partly off screen: what is left keeps its scale.
    FrameSetPos(g, 980, 700);
    frame = Draw(kViewClear);
    EXPECT_EQ(g_viewLooks[f].builds, 1u);
    EXPECT_EQ(g_viewLooks[g].builds, 1u);
    FrCanvas want(kViewClear);
    const float movedF[4] = {140, 70, 340, 220}, movedG[4] = {980, 700, 1080, 800};
    Solid(want, movedF);
    Solid(want, movedG);
    Compare(want, frame, "view_moved");
}

TEST_F(FrameView, PerspectiveKeepsTheFramePlaneAndShrinksDepthTowardsTheClipCentre) {
    // The screen (the clip rectangle of every top-level frame) is 1024 x 768: its centre
    // (512, 384) is where depth vanishes to.
    constexpr float kFov = 1.0f, kDistance = 100.0f;
    const float a = 1024.0f / 768.0f;
    const float h = std::tan(kFov / 2) * kDistance / std::sqrt(a * a + 1);
    // In frame units the far plane lies kDistance x 768 / h away. Content halfway there
    // shows at scale 1; half as far again (three quarters of the way), at scale 2 / 3.
    const float far = kDistance * 768.0f / h;

    const FrameId deep = Make(212, 234, 300, 300, far / 4);
    const FrameId flat = Make(700, 100, 200, 100, 0);
    FrameSetPerspective(deep, kFov, kDistance);
    FrameSetPerspective(flat, kFov, kDistance);
    const std::vector<uint32_t> frame = Draw(kViewClear);

    FrCanvas want(kViewClear);
    const float deepRect[4] = {212, 234, 512, 534}, flatRect[4] = {700, 100, 900, 200};
    Solid(want, deepRect);
    Solid(want, flatRect);
    want.Fill(flatRect, kViewRed);
    // Two thirds of its size around (512, 384).
    const float shrunk[4] = {312, 284, 512, 484};
    want.Fill(shrunk, kViewRed);
    Compare(want, frame, "view_perspective");
    (void)deep;
}

TEST_F(FrameView, PerspectiveNeedsAFieldOfViewAndADistance) {
    const FrameId f = Make(0, 0, 10, 10, -1);
    EXPECT_FATAL(FrameSetPerspective(f, 0, 100), nullptr);
    EXPECT_FATAL(FrameSetPerspective(f, 1, -1), nullptr);
}

}  // namespace
