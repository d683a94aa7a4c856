// The composite player of the sample set (profession 1, sex 0, wearing the chest
// piece) drawn from the front in a 3-D model view on the headless GL device, its
// composite textures painted from the set's files, against a golden image of the
// model's square (every fourth pixel of every fourth row, each channel within 4), and
// each part showing its own region's colour. VL_UPDATE_GOLDEN=1 writes the golden instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpsbase.h"
#include "agentview/composite/cpssample.h"
#include "agentview/composite/cpstexture.h"
#include "drawn/drawn.h"
#include "drawn/goldenbmp.h"
#include "frame/api/frapi.h"
#include "frame/rect/frrect.h"
#include "graphics/image/grimage.h"
#include "graphics/texture/grtex2d.h"
#include "model/bloat/mdlbloat.h"
#include "model/ctl/ctlmodel.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"
#include "model/write/mdlsample.h"

namespace {

constexpr uint32_t kCpdClear = 0xFF182838;
// The square around the model, in frame pixels, and the golden's step inside it.
constexpr uint32_t kCpdX0 = 312, kCpdY0 = 184, kCpdSide = 400, kCpdStep = 4, kCpdN = kCpdSide / kCpdStep;

std::vector<uint32_t> CpdSquare(const std::vector<uint32_t>& frame) {
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < kCpdSide; y += kCpdStep)
        for (uint32_t x = 0; x < kCpdSide; x += kCpdStep)
            out.push_back(frame[size_t{kCpdY0 + y} * FrCanvas::kWidth + kCpdX0 + x] & 0xFFFFFF);
    return out;
}

// The painted blit-1 texel at the middle of a sample part's rectangle.
uint32_t CpdPartTexel(HModel model, uint32_t which) {
    CompositeRect r{};
    EXPECT_TRUE(CpsSamplePartRect(which, &r));
    HGrTexture t = nullptr;
    ModelGetTexture(model, 1, &t, nullptr);
    if (!t) return 0;
    const GrTextureState s = GrTextureInspect(t);
    uint32_t texel = 0;
    if (s.pixels) {
        ImgImage* argb = GrImageAlloc(ImgFormatArgb8888, &s.size, 1, nullptr);
        GrImageBlt(argb, nullptr, ImgFormatArgb8888, s.pixels, nullptr, s.format, &s.size, 1, 0);
        const uint32_t x = (r.left + r.right) / 2 * s.size.width / 512, y = (r.top + r.bottom) / 2 * s.size.height / 512;
        texel = static_cast<const uint32_t*>(argb[0])[size_t{y} * s.size.width + x];
        GrImageFree(argb);
    }
    HandleClose(t);
    return texel;
}

// Lit by white light, a drawn texel keeps the proportions of its channels.
bool CpdSameHue(uint32_t drawn, uint32_t texel) {
    float d[3], t[3], ds = 0, ts = 0;
    for (int k = 0; k < 3; ++k) {
        d[k] = float(drawn >> (16 - 8 * k) & 0xFF), t[k] = float(texel >> (16 - 8 * k) & 0xFF);
        ds += d[k], ts += t[k];
    }
    if (ds < 30 || ts < 30) return false;
    for (int k = 0; k < 3; ++k)
        if (std::abs(d[k] / ds - t[k] / ts) > 0.03f) return false;
    return true;
}

GrTexFileOps g_cpdFiles;

class CompositeDrawn : public FrameDrawnTest {
protected:
    void SetUp() override {
        FrameDrawnTest::SetUp();
        if (HasFatalFailure()) return;
        mdltest::Archive();
        MdlBloatFillLoadOps(&ops_);
        previous_ = MdlLoadSetOps(&ops_);
        g_cpdFiles = *GrTextureFileLayerOps();
        g_cpdFiles.arrived = [](void*) { return true; };
        GrTextureSetFileOps(&g_cpdFiles);
        for (const auto& [id, bytes] : CpsSampleFiles()) mdltest::WriteStream(id, 0, bytes);
    }
    void TearDown() override {
        if (view_) FrameDestroy(view_);
        HandleCloseSafe(model_);
        CpsSampleRelease();
        CpsShutdown();
        GrTextureSetFileOps(nullptr);
        MdlLoadSetOps(previous_);
        FrameDrawnTest::TearDown();
    }
    MdlLoadOps ops_{};
    const MdlLoadOps* previous_ = nullptr;
    HModel model_ = nullptr;
    FrameId view_ = 0;
};

TEST_F(CompositeDrawn, TheSamplePlayerFromTheFront) {
    const Vec3 at{0, 0, 0};
    model_ = CpsSampleShowPlayer(&at);
    ASSERT_NE(model_, nullptr);
    for (int k = 0; k < 40 && CpsDirtyCount(); ++k) {
        GrTextureResetBudget();
        GrTextureUpkeep();
        CpsUpdate();
    }
    for (int k = 0; k < 24; ++k) GrTextureResetBudget(), GrTextureUpkeep();
    ASSERT_EQ(CpsDirtyCount(), 0u);
    ASSERT_TRUE(ModelIsValid(model_));
    view_ = FrameCreate(0, 0, 1, &Ctl3dModelProc, nullptr, nullptr);
    FrameSetRect(view_, 0, 0, float(FrCanvas::kWidth), float(FrCanvas::kHeight));
    Ctl3dModelSetInstance(view_, model_);
    const float eye[3] = {0, -160, -25}, target[3] = {0, 0, -25}, light[3] = {0, 1, 0};
    Ctl3dModelSetEye(view_, eye);
    Ctl3dModelSetTarget(view_, target);
    Ctl3dModelSetLight(view_, light, 0xFFFFFFFF, 0.6f, 0xFF808080, 0.5f);
    const std::vector<uint32_t> frame = Draw(kCpdClear);
    const std::vector<uint32_t> got = CpdSquare(frame);
    uint32_t covered = 0;
    for (uint32_t p : got) covered += p != (kCpdClear & 0xFFFFFF);
    EXPECT_GT(covered, 2000u);  // of 10,000 samples
    // Each part shows its own region of the composite texture: the body the chest's
    // colour in the middle, the arms their components' colours on either side.
    float meanX[3] = {};
    for (uint32_t which = 0; which < 3; ++which) {
        const uint32_t texel = CpdPartTexel(model_, which);
        uint32_t n = 0;
        float sumX = 0;
        for (uint32_t i = 0; i < got.size(); ++i)
            if (got[i] != (kCpdClear & 0xFFFFFF) && CpdSameHue(got[i], texel)) ++n, sumX += float(i % kCpdN);
        EXPECT_GT(n, 40u) << "part " << which << std::hex << " texel " << texel;
        meanX[which] = n ? sumX / float(n) : 0;
    }
    EXPECT_NEAR(meanX[0], kCpdN / 2.0f, kCpdN / 10.0f);
    EXPECT_GT(std::abs(meanX[1] - kCpdN / 2.0f), kCpdN / 8.0f);
    EXPECT_GT(std::abs(meanX[2] - kCpdN / 2.0f), kCpdN / 8.0f);
    EXPECT_LT((meanX[1] - kCpdN / 2.0f) * (meanX[2] - kCpdN / 2.0f), 0.0f);
    // The sword is linked at the right arm's end: its own colour in the whole frame (the
    // hand lies beyond the golden's square), on the right arm's side and further out
    // than the square reaches.
    HModel sword = CpsGetSlotModel(CpsSampleShownPlayer(), 0);
    ASSERT_NE(sword, nullptr) << "the sword is not linked";
    HandleClose(sword);
    uint32_t swordN = 0;
    double swordX = 0;
    for (uint32_t i = 0; i < frame.size(); ++i)
        if ((frame[i] & 0xFFFFFF) != (kCpdClear & 0xFFFFFF) && CpdSameHue(frame[i] & 0xFFFFFF, MdlSwordColour))
            ++swordN, swordX += double(i % FrCanvas::kWidth);
    ASSERT_GT(swordN, 500u) << "the sword is not drawn";
    const float centre = float(kCpdX0 + kCpdSide / 2), offset = float(swordX / swordN) - centre;
    EXPECT_GT(offset * (meanX[2] - kCpdN / 2.0f), 0.0f) << "the sword is not on the right arm's side";
    EXPECT_GT(std::abs(offset), float(kCpdSide / 2));
    const std::string golden = std::string(VL_AV_GOLDEN_DIR) + "/composite_player.bmp";
    if (const char* update = std::getenv("VL_UPDATE_GOLDEN"); update && *update == '1') {
        EXPECT_TRUE(DrawnWriteBmp(golden, got, kCpdN, kCpdN)) << golden;
        return;
    }
    const std::vector<uint32_t> want = DrawnReadBmp(golden, kCpdN, kCpdN);
    ASSERT_EQ(want.size(), got.size()) << "golden " << golden << " missing or of another size";
    uint32_t off = 0;
    for (size_t i = 0; i < got.size(); ++i)
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(int(got[i] >> shift & 0xFF) - int(want[i] >> shift & 0xFF));
            if (d > 4) {
                ++off;
                break;
            }
        }
    if (off) DrawnWriteBmp(std::string(VL_AV_GOLDEN_OUT) + "/composite_player_actual.bmp", got, kCpdN, kCpdN);
    EXPECT_EQ(off, 0u) << "pixels off by more than 4 against " << golden;
}

}  // namespace
