// The agent views drawn on the headless GL device: a flat test map, world flag 0 and
// a character view, with a ghost following the view, drawn through AvRender from a
// camera above and read back against a golden image (every fourth pixel of every
// fourth row, each channel within 4). The ghost is gone once its duration and
// fade-out have passed, and the picture changes where it stood.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "agentview/avtest.h"
#include "agentview/util/avflags.h"
#include "client/download/dnapi.h"
#include "drawn/drawn.h"
#include "drawn/goldenbmp.h"
#include "graphics/device/grdev.h"
#include "graphics/image/grimage.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "image/mem/imgmem.h"
#include "model/fmt/mdlfmt.h"
#include "model/modeltest.h"
#include "model/update/mdlclock.h"
#include "support/loglines.h"
#include "model/write/mdlsample.h"

namespace {

using namespace avtest;

constexpr uint32_t kAvdClear = 0xFF203040;
constexpr uint32_t kAvdStep = 4;  // the golden keeps every fourth pixel of every fourth row
constexpr uint32_t kAvdW = FrCanvas::kWidth / kAvdStep, kAvdH = FrCanvas::kHeight / kAvdStep;

bool AvcdFlatRect(MapRect* out) {
    *out = {-4096, -4096, 4096, 4096};
    return true;
}
const AvMapOps kAvdFlatMap = [] {
    AvMapOps ops{};
    ops.rect = &AvcdFlatRect;
    return ops;
}();

std::vector<uint32_t> AvdSample(const std::vector<uint32_t>& frame) {
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < FrCanvas::kHeight; y += kAvdStep)
        for (uint32_t x = 0; x < FrCanvas::kWidth; x += kAvdStep) out.push_back(frame[size_t{y} * FrCanvas::kWidth + x]);
    return out;
}

class AgentViewCoreDrawn : public AvTest {
protected:
    void SetUp() override {
        device_ = FrDrawnDeviceOpen();
        ASSERT_NE(device_, nullptr);
        GrDevSetDefault(device_);
        AvSetMapOps(&kAvdFlatMap);
        // The clock stands still here: at 0 models show at once rather than fading in
        // over a time that never passes, whatever an earlier suite left it at.
        ModelSetClock(0);
        AvTest::SetUp();
        // The arm model as the flag's file and as the view's and the ghost's model.
        const uint32_t texture = mdltest::FreshId();
        mdltest::WriteStream(texture, 0, MdlSampleBoxArmTexture());
        const MdlDescModel arm = MdlSampleBoxArm(FileIdName(texture));
        mdltest::WriteStream(AvFlagModelIds[0], MDL_STREAM_BLOATED_MODEL, MdlWriteModel(arm));
        // No file server here: the archive holds the flag's file, so nothing is asked for.
        DnEnable(false);
        armName_ = WriteModel(arm);
        // A white light from the camera's side and a grey ambient, as the 3-D model
        // control lights its model.
        zone_ = GrLightZoneCreate(1);
        const ArgbColor white = 0xFFFFFFFF, grey = 0x00808080;
        light_ = GrLightCreateInZone(zone_, 0, &white, 0.6f);
        ASSERT_NE(light_, nullptr);
        const float toward[3] = {0, 0.8f, 0.6f};
        GrLightSetDirection(light_, toward, 0);
        GrLightSetAmbient(light_, &grey, 0.5f);
        GrLightDisable(light_);
    }
    void TearDown() override {
        AvTest::TearDown();
        DnEnable(true);
        HandleCloseSafe(light_);
        HandleCloseSafe(zone_);
        GrLightEndScene();
        for (const std::string& line : failures_.Take()) ADD_FAILURE() << line;
        ExpectNoModelsLeft();
        FrDrawnDeviceClose(device_);
    }
    // One frame: the views advance by dt and are drawn from above the origin.
    std::vector<uint32_t> Frame(float dt) {
        AvUpdate(dt);
        GrDevValidate(device_);
        GrDevClear(device_, 3, &kAvdClear);
        GrTransLoadIdentity(GrTransProjection);
        GrTransLoadIdentity(GrTransView);
        const Vec3 eye{0, -220, -160}, target{0, 0, -10}, up{0, 0, -1};
        GrTransLookAt(GrTransView, &eye, &target, &up);
        GrTransPerspective(GrTransProjection, 0.7853982f, 2000.0f);
        AvSetCamera(eye, {0, 1});
        TArray<HGrModel> list;
        uint32_t first = 0, added = 0;
        AvRender(&list, &first, dt, &added);
        if (list.Count()) {
            GrModelCaptureViewMany(list.Count(), list.Data());
            GrModelSetLightZone(list.Count(), list.Data(), zone_);
            GrLightEnable(light_);
            GrDevRenderModels(device_, list.Count(), list.Data(), 0);
            GrLightDisable(light_);
        }
        std::vector<uint32_t> shot(size_t{FrCanvas::kWidth} * FrCanvas::kHeight);
        const ImgSize size{FrCanvas::kWidth, FrCanvas::kHeight};
        GrDevCaptureScreen(device_, ImgFormatXrgb8888, &size, shot.data());
        GrDevPresent(device_);
        for (uint32_t& p : shot) p &= 0xFFFFFF;
        return shot;
    }
    void ExpectGolden(const char* name, const std::vector<uint32_t>& frame) {
        DrawnExpectGolden(VL_AV_GOLDEN_DIR, VL_AV_GOLDEN_OUT, name, AvdSample(frame), kAvdW, kAvdH);
    }

    HGrDevice device_ = nullptr;
    Handle zone_ = nullptr, light_ = nullptr;
    std::u16string armName_;
    LogLines failures_{2};
};

uint32_t AvdDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    uint32_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST_F(AgentViewCoreDrawn, FlagViewAndFollowingGhost) {
    AvFlagShow(0, {-90, 20, 0, 0});
    ASSERT_NE(AvFlagGhost(0), nullptr);
    const Vec3 at{0, 0, 0};
    HModel arm = ModelCreate(armName_.c_str(), &at, ModelFlagNoFade);
    AddAgent(5, -10, 0, kPi / 2);
    TestView* view = AddView(5, AvKindCharacter, -10, 0, arm);
    AvGhost* ghost = AvGhostCreate(arm, MdlBoxArmSequenceId, 0.5f, {0, 0, 0}, AvGhostLowered);
    AvGhostFollow(ghost, 5);
    ghost->linkId = 0;
    AvGhostSetScale(ghost, 2.0f);
    HandleClose(arm);

    std::vector<uint32_t> frame;
    for (int i = 0; i < 3; ++i) frame = Frame(0.05f);
    EXPECT_FALSE(view->lastCulled);
    EXPECT_TRUE(view->flags & AvViewDrawn);
    EXPECT_EQ(AvGhostActiveCount(), 2u);
    const uint32_t covered = AvdDiffering(frame, std::vector<uint32_t>(frame.size(), kAvdClear & 0xFFFFFF));
    EXPECT_GT(covered, 500u);
    ExpectGolden("agentview_core", frame);

    // Past the ghost's half second (the arm has no particles: no fade time).
    std::vector<uint32_t> later;
    for (int i = 0; i < 10; ++i) later = Frame(0.05f);
    EXPECT_EQ(AvGhostActiveCount(), 1u);  // the flag stays
    EXPECT_GT(AvdDiffering(frame, later), 100u);
}

}  // namespace
