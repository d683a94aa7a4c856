// The composite player of the sample set (profession 1, sex 0, wearing the chest
// piece) drawn from the front in a 3-D model view on the headless GL device, its
// composite textures painted from the set's files, against a golden image of the
// model's square (every fourth pixel of every fourth row, each channel within 4). VL_UPDATE_GOLDEN=1
// writes the golden instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpsbase.h"
#include "agentview/composite/cpssample.h"
#include "agentview/composite/cpstexture.h"
#include "drawn/drawn.h"
#include "frame/api/frapi.h"
#include "frame/rect/frrect.h"
#include "graphics/image/grimage.h"
#include "graphics/texture/grtex2d.h"
#include "model/bloat/mdlbloat.h"
#include "model/ctl/ctlmodel.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"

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

bool CpdSave(const std::string& path, std::vector<uint32_t> pixels) {
    const ImgSize size{kCpdN, kCpdN};
    ImgImage image[1] = {pixels.data()};
    TArray<uint8_t> bytes;
    if (!GrImageSaveMemory(&bytes, u"golden.bmp", image, nullptr, ImgFormatXrgb8888, &size, 1)) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
    return static_cast<bool>(out);
}

std::vector<uint32_t> CpdLoad(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImgImage* image = nullptr;
    ImgFormat format = 0;
    ImgSize size{};
    uint32_t mips = 0;
    std::vector<uint32_t> pixels;
    if (!bytes.empty() &&
        GrImageLoadMemory(uint32_t(bytes.size()), bytes.data(), &image, nullptr, &format, &size, &mips) &&
        size.width == kCpdN && size.height == kCpdN) {
        const auto* p = static_cast<const uint8_t*>(image[0]);
        const uint32_t bpp = format == ImgFormatRgb888 ? 3 : 4;
        for (uint32_t i = 0; i < kCpdN * kCpdN; ++i, p += bpp)
            pixels.push_back(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16);
    }
    if (image) GrImageFree(image);
    return pixels;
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
    const float eye[3] = {0, -160, 25}, target[3] = {0, 0, 25}, light[3] = {0, 1, 0};
    Ctl3dModelSetEye(view_, eye);
    Ctl3dModelSetTarget(view_, target);
    Ctl3dModelSetLight(view_, light, 0xFFFFFFFF, 0.6f, 0xFF808080, 0.5f);
    const std::vector<uint32_t> frame = Draw(kCpdClear);
    const std::vector<uint32_t> got = CpdSquare(frame);
    uint32_t covered = 0;
    for (uint32_t p : got) covered += p != (kCpdClear & 0xFFFFFF);
    EXPECT_GT(covered, 2000u);  // of 10,000 samples
    const std::string golden = std::string(VL_AV_GOLDEN_DIR) + "/composite_player.bmp";
    if (const char* update = std::getenv("VL_UPDATE_GOLDEN"); update && *update == '1') {
        EXPECT_TRUE(CpdSave(golden, got)) << golden;
        return;
    }
    const std::vector<uint32_t> want = CpdLoad(golden);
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
    if (off) CpdSave(std::string(VL_AV_GOLDEN_OUT) + "/composite_player_actual.bmp", got);
    EXPECT_EQ(off, 0u) << "pixels off by more than 4 against " << golden;
}

}  // namespace
