// Impostors drawn on the headless GL device: the device answers the page and
// second-pass capabilities, and far instances of the box arm drawn as impostor quads
// look like the same instances drawn as geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "drawn/drawn.h"
#include "support/loglines.h"
#include "graphics/device/grdev.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "model/bloat/mdlbloat.h"
#include "model/fmt/mdlfmt.h"
#include "model/impostor/mdlimpostor.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlclock.h"
#include "model/update/mdlupdate.h"
#include "model/write/mdlsample.h"

namespace {

using namespace mdltest;

constexpr uint32_t kImpW = 1024, kImpH = 768;

// Eleven box arms, held still and lit, in a row from the camera along the direction
// that view 3 of their shared picture looks, from 1,500 to 2,500 units: with impostor
// distance 2,000 the far six turn into impostors, seen about as large as their cells.
class ImpostorDrawn : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = FrDrawnDeviceOpen();
        ASSERT_NE(device_, nullptr);
        MdlBloatFillLoadOps(&ops_);
        previous_ = MdlLoadSetOps(&ops_);
        const uint32_t texture = FreshId(), arm = FreshId();
        WriteStream(texture, 0, MdlSampleBoxArmTexture());
        MdlDescSource source = MdlSampleBoxArmSource(FileIdName(texture));
        source.model.animation.flags |= 0x2;  // impostor wanted
        source.model.animation.impostorDistance = kImpDistance;
        // Held still: a picture shows one pose, the instances must keep it.
        for (MdlDescBone& bone : source.model.animation.bones)
            for (auto& key : bone.rotations) key.second = bone.rotations.front().second;
        WriteStream(arm, MDL_STREAM_SOURCE, MdlWriteSource(source));
        // A sun and some ambient light in the default zone: pictures and geometry alike.
        const ArgbColor sun = 0xFFFFFFFF, ambient = 0xFF808080;
        const float toSun[3] = {0.3f, -0.5f, 0.8f};
        light_ = GrLightCreate(0, &sun, 0.6f);
        GrLightSetDirection(light_, toSun, 0);
        GrLightSetAmbient(light_, &ambient, 0.5f);
        ModelSetClock(1000);
        ImpostorStart();
        ASSERT_TRUE(ImpostorsAvailable());
        const Vec3 d = ImpostorViewDirection(3);
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        row_ = {-d.x / len, -d.y / len, 0};
        const Vec3 forward{0, 1, 0}, up{0, 0, -1};
        for (uint32_t i = 0; i < kImpCount; ++i) {
            const float t = kImpFirst + 100.0f * float(i);
            const Vec3 at{row_.x * t, row_.y * t, 0};
            HModel h = ModelCreate(FileIdName(arm).c_str(), &at);
            ModelSetPosition(h, &at, &forward, &up);
            ModelPlaySequence(h, MdlBoxArmSequenceId, 0);
            models_.push_back(h);
            far_.push_back(t >= kImpDistance);
        }
        ASSERT_NE(ModelFromHandle(models_[0])->impostor, 0u);
        ModelViewChanged(kImpEye.x, kImpEye.y, kImpEye.z, row_.x, row_.y, 0.2f);
    }
    void TearDown() override {
        for (HModel h : models_) HandleClose(h);
        ImpostorStop();
        HandleClose(light_);
        ModelFlushCaches();
        MdlLoadSetOps(previous_);
        FrDrawnDeviceClose(device_);
    }
    // Updates the instances (all, or the near ones only) and draws one frame; the
    // read-back is 0x00RRGGBB, bottom row first.
    std::vector<uint32_t> Frame(float dt, bool nearOnly) {
        ModelAdvanceClock(dt);
        TArray<HGrModel> list;
        for (size_t i = 0; i < models_.size(); ++i)
            if (!nearOnly || !far_[i]) ModelUpdate(models_[i], &list, dt, 0);
        GrDevValidate(device_);
        GrTransLoadIdentity(GrTransProjection);
        GrTransLoadIdentity(GrTransView);
        const Vec3 target{kImpEye.x + row_.x * 1000, kImpEye.y + row_.y * 1000, kImpEye.z + 200};
        const Vec3 up{0, 0, -1};
        GrTransLookAt(GrTransView, &kImpEye, &target, &up);
        GrTransPerspective(GrTransProjection, kImpFov, 4000.0f);
        if (list.Count()) GrModelCaptureViewMany(list.Count(), list.Data());
        const uint32_t clear = kImpClear;
        GrDevClear(device_, 3, &clear);
        if (list.Count()) GrDevRenderModels(device_, list.Count(), list.Data(), 0);
        std::vector<uint32_t> shot(size_t{kImpW} * kImpH);
        const ImgSize size{kImpW, kImpH};
        GrDevCaptureScreen(device_, ImgFormatXrgb8888, &size, shot.data());
        GrDevPresent(device_);
        for (uint32_t& p : shot) p &= 0xFFFFFF;
        return shot;
    }
    static constexpr float kImpDistance = 2000.0f, kImpFirst = 1500.0f;
    static constexpr uint32_t kImpClear = 0xFF102030;
    static constexpr Vec3 kImpEye{0, 0, -223.0f};
    static constexpr uint32_t kImpCount = 11;
    static constexpr float kImpFov = 0.8f;
    HGrDevice device_ = nullptr;
    HGrLight light_ = nullptr;
    MdlLoadOps ops_;
    const MdlLoadOps* previous_ = nullptr;
    std::vector<HModel> models_;
    std::vector<bool> far_;
    Vec3 row_{};
};

TEST_F(ImpostorDrawn, DeviceAnswersPagesAndSecondPass) {
    const uint32_t caps = GrDevGetCap(device_, 19);
    EXPECT_TRUE(caps & ImpostorCapPages) << std::hex << caps;
    EXPECT_TRUE(caps & ImpostorCapSecondPass) << std::hex << caps;
}

TEST_F(ImpostorDrawn, FarInstancesLookLikeTheirGeometry) {
    // Past the fade: 1.5 s of model time.
    LogLines failures(2);
    // The arm's texture arrives through the file layer: frames until it is drawn.
    for (int i = 0; i < 100 && !(ModelFromHandle(models_[0])->stateFlags & ModelStateTexturesReady); ++i)
        Frame(0.001f, false);
    ASSERT_TRUE(ModelFromHandle(models_[0])->stateFlags & ModelStateTexturesReady);
    for (int i = 0; i < 8; ++i) Frame(0.25f, false);
    for (const std::string& line : failures.Take()) ADD_FAILURE() << line;
    for (size_t i = 0; i < models_.size(); ++i)
        if (far_[i]) {
            EXPECT_EQ(ImpostorGetPriority(ModelFromHandle(models_[i])->impostor), ImpostorFadeTicks) << i;
        }
    const std::vector<uint32_t> impostors = Frame(0, false);
    ModelSuspendImpostors(true);
    const std::vector<uint32_t> geometry = Frame(0, false);
    const std::vector<uint32_t> nearOnly = Frame(0, true);
    ModelSuspendImpostors(false);
    const uint32_t clear = kImpClear & 0xFFFFFF;
    // A picture resampled from its cell moves and blends edges by a pixel: a pixel
    // matches when each channel lies within 8 of the range the other frame spans around
    // it (3 x 3), both ways.
    auto matchesAround = [](const std::vector<uint32_t>& other, uint32_t x, uint32_t y, uint32_t c) {
        for (uint32_t shift : {0u, 8u, 16u}) {
            int lo = 255, hi = 0;
            for (uint32_t yy = y ? y - 1 : 0; yy <= std::min(y + 1, kImpH - 1); ++yy)
                for (uint32_t xx = x ? x - 1 : 0; xx <= std::min(x + 1, kImpW - 1); ++xx) {
                    const int v = int(other[size_t{yy} * kImpW + xx] >> shift & 0xFF);
                    lo = std::min(lo, v), hi = std::max(hi, v);
                }
            const int v = int(c >> shift & 0xFF);
            if (v < lo - 8 || v > hi + 8) return false;
        }
        return true;
    };
    uint32_t compared = 0, close = 0;
    for (uint32_t y = 0; y < kImpH; ++y)
        for (uint32_t x = 0; x < kImpW; ++x) {
            const size_t p = size_t{y} * kImpW + x;
            if (nearOnly[p] != clear) continue;  // a near instance's pixel
            if (impostors[p] == clear && geometry[p] == clear) continue;
            ++compared;
            close += matchesAround(geometry, x, y, impostors[p]) && matchesAround(impostors, x, y, geometry[p]);
        }
    auto drawn = [&](const std::vector<uint32_t>& f) {
        uint32_t n = 0;
        for (uint32_t p : f) n += p != clear;
        return n;
    };
    EXPECT_GT(compared, 200u) << drawn(impostors) << " " << drawn(geometry) << " " << drawn(nearOnly);
    EXPECT_GE(double(close), 0.95 * double(compared)) << close << " of " << compared;
    if (HasFailure()) {
        FrCanvas picture(kImpClear);
        picture.WriteBoth("impostor_row_impostors", impostors);
        picture.WriteBoth("impostor_row_geometry", geometry);
    }
}

}  // namespace
