// The box arm, shipped form, in a 3-D model view drawn on the headless GL device and read back, at the
// sequence's start and while the elbow holds its quarter turn: the model's pixels cover
// exactly the outlines the test projects from its own posed corners, the upper arm's
// front face has the texture's colour as the view's light lights it, and the rest of
// the screen is the cleared colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "drawn/drawn.h"
#include "frame/api/frapi.h"
#include "frame/rect/frrect.h"
#include "model/bloat/mdlbloat.h"
#include "model/ctl/ctlmodel.h"
#include "model/fmt/mdlfmt.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlupdate.h"
#include "model/write/mdlsample.h"

namespace {

using namespace mdltest;
using ArmPoint = std::array<float, 3>;

constexpr uint32_t kArmClear = 0xFF102030;
constexpr ArmPoint kArmEye{23, -160, 8}, kArmTarget{23, 0, 8};
// The view's light shines along +y, straight onto the faces turned to the eye.
constexpr ArmPoint kArmLightDir{0, 1, 0};
constexpr uint32_t kArmLightColour = 0xFFFFFFFF, kArmAmbient = 0xFF808080;
constexpr float kArmIntensity = 0.6f, kArmAmbientIntensity = 0.5f;

// A turn about y by a takes +x towards +z (the rows of the stored quaternion).
ArmPoint ArmTurn(const ArmPoint& p, const ArmPoint& pivot, float a) {
    const float x = p[0] - pivot[0], z = p[2] - pivot[2];
    return {pivot[0] + x * std::cos(a) - z * std::sin(a), p[1], pivot[2] + x * std::sin(a) + z * std::cos(a)};
}

// Box k's corners posed at key `key`: each bone turns its box and the boxes after it
// about its pivot, the hand's bone after the elbow's.
std::vector<ArmPoint> ArmPosedCorners(uint32_t box, uint32_t key) {
    std::vector<ArmPoint> out;
    for (const auto& corner : MdlBoxArmCorners(box)) {
        ArmPoint p = corner;
        if (box >= 2) p = ArmTurn(p, {MdlBoxArmX[2], 0, 0}, MdlBoxArmWrist[key]);
        if (box >= 1) p = ArmTurn(p, {MdlBoxArmX[1], 0, 0}, MdlBoxArmElbow[key]);
        out.push_back(p);
    }
    return out;
}

// Where a point lands on the 1024 x 768 screen (frame space, bottom row first): the
// view looks from the eye at the target with -z up, a diagonal field of view of 30
// degrees over the screen's shape.
std::array<float, 2> ArmProject(const ArmPoint& p) {
    auto sub = [](const ArmPoint& a, const ArmPoint& b) { return ArmPoint{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    auto dot = [](const ArmPoint& a, const ArmPoint& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto cross = [](const ArmPoint& a, const ArmPoint& b) {
        return ArmPoint{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto unit = [&](const ArmPoint& a) {
        const float n = std::sqrt(dot(a, a));
        return ArmPoint{a[0] / n, a[1] / n, a[2] / n};
    };
    const ArmPoint f = unit(sub(kArmTarget, kArmEye)), s = unit(cross({0, 0, -1}, f)), u = cross(f, s);
    const ArmPoint d = sub(p, kArmEye);
    const float aspect = float(FrCanvas::kWidth) / float(FrCanvas::kHeight);
    const float t = std::tan(0.5235988f / 2) / std::sqrt(aspect * aspect + 1);
    const float x = dot(s, d) / (dot(f, d) * aspect * t), y = dot(u, d) / (dot(f, d) * t);
    return {(x + 1) / 2 * float(FrCanvas::kWidth), (y + 1) / 2 * float(FrCanvas::kHeight)};
}

// A convex outline, counter-clockwise.
using ArmOutline = std::vector<std::array<float, 2>>;

ArmOutline ArmHull(std::vector<std::array<float, 2>> pts) {
    std::sort(pts.begin(), pts.end());
    ArmOutline hull;
    auto turn = [](const auto& o, const auto& a, const auto& b) {
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    };
    for (int pass = 0; pass < 2; ++pass) {
        const size_t start = hull.size();
        for (const auto& p : pts) {
            while (hull.size() >= start + 2 && turn(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
            hull.push_back(p);
        }
        hull.pop_back();
        std::reverse(pts.begin(), pts.end());
    }
    return hull;
}

// How far a point lies inside the outline (negative: outside).
float ArmDepthInside(const ArmOutline& hull, float x, float y) {
    float depth = 1e9f;
    for (size_t i = 0; i < hull.size(); ++i) {
        const auto& a = hull[i];
        const auto& b = hull[(i + 1) % hull.size()];
        const float ex = b[0] - a[0], ey = b[1] - a[1];
        depth = std::min(depth, (ex * (y - a[1]) - ey * (x - a[0])) / std::sqrt(ex * ex + ey * ey));
    }
    return depth;
}

class ModelDrawn : public FrameDrawnTest {
protected:
    void SetUp() override {
        FrameDrawnTest::SetUp();
        if (HasFatalFailure()) return;
        // The arm as the local server ships it: expanded on first load.
        MdlBloatFillLoadOps(&ops_);
        previous_ = MdlLoadSetOps(&ops_);
        const uint32_t texture = FreshId(), arm = FreshId();
        WriteStream(texture, 0, MdlSampleBoxArmTexture());
        WriteStream(arm, MDL_STREAM_SOURCE, MdlWriteSource(MdlSampleBoxArmSource(FileIdName(texture))));
        name_ = FileIdName(arm);
        view_ = FrameCreate(0, 0, 1, &Ctl3dModelProc, nullptr, nullptr);
        FrameSetRect(view_, 0, 0, float(FrCanvas::kWidth), float(FrCanvas::kHeight));
        Ctl3dModelSetModel(view_, name_.c_str());
        Ctl3dModelSetEye(view_, kArmEye.data());
        Ctl3dModelSetTarget(view_, kArmTarget.data());
        Ctl3dModelSetLight(view_, kArmLightDir.data(), kArmLightColour, kArmIntensity, kArmAmbient,
                           kArmAmbientIntensity);
        Ctl3dModelPlaySequence(view_, MdlBoxArmSequenceId, ModelPlayNoFade);
    }
    void TearDown() override {
        FrameDrawnTest::TearDown();
        MdlLoadSetOps(previous_);
    }
    HModel Model() const {
        Ctl3dModelState s{};
        EXPECT_TRUE(Ctl3dModelGetState(view_, &s));
        return s.model;
    }
    // Draws and reads back; the sequence must then hold key `key`'s pose.
    void DrawAtKey(uint32_t key, const char* picture) {
        const std::vector<uint32_t> frame = Draw(kArmClear);
        const int32_t time = ModelFromHandle(Model())->current.time;
        ASSERT_GE(time, int32_t(MdlBoxArmTimes[key]));
        ASSERT_LT(time, int32_t(MdlBoxArmTimes[key + 1]));
        std::vector<ArmOutline> boxes;
        for (uint32_t box = 0; box < 3; ++box) {
            std::vector<std::array<float, 2>> points;
            for (const ArmPoint& p : ArmPosedCorners(box, key)) points.push_back(ArmProject(p));
            boxes.push_back(ArmHull(points));
        }
        // Pixel centres more than a pixel inside an outline are the model's, more than a
        // pixel outside all of them the cleared colour.
        uint32_t missing = 0, stray = 0, covered = 0;
        std::string where;
        for (uint32_t y = 0; y < FrCanvas::kHeight; ++y)
            for (uint32_t x = 0; x < FrCanvas::kWidth; ++x) {
                float depth = -1e9f;
                for (const ArmOutline& hull : boxes)
                    depth = std::max(depth, ArmDepthInside(hull, float(x) + 0.5f, float(y) + 0.5f));
                const bool model = frame[size_t{y} * FrCanvas::kWidth + x] != (kArmClear & 0xFFFFFF);
                const std::string at = " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                if (depth > 1 && !model && ++missing <= 3) where += " missing" + at;
                if (depth < -1 && model && ++stray <= 3) where += " stray" + at;
                covered += depth > 1;
            }
        EXPECT_GT(covered, 2000u);
        EXPECT_EQ(missing, 0u) << where;
        EXPECT_EQ(stray, 0u) << where;
        // The upper arm's front face at its centre: the texture lit by the ambient light
        // and the light falling straight on it, each channel clamped at full.
        const auto centre = ArmProject({(MdlBoxArmX[0] + MdlBoxArmX[1]) / 2, -MdlBoxArmHalf, 0});
        const uint32_t got = frame[size_t(centre[1]) * FrCanvas::kWidth + size_t(centre[0])];
        for (uint32_t shift : {0u, 8u, 16u}) {
            const float light = std::min(1.0f, kArmIntensity * float(kArmLightColour >> shift & 0xFF) / 255 +
                                                   kArmAmbientIntensity * float(kArmAmbient >> shift & 0xFF) / 255);
            const float want = float(MdlBoxArmColour >> shift & 0xFF) * light;
            EXPECT_NEAR(float(got >> shift & 0xFF), want, 4.0f) << std::hex << got << " channel " << shift;
        }
        if (HasFailure()) {
            FrCanvas wanted(kArmClear);
            wanted.WriteBoth(picture, frame);
        }
    }
    FrameId view_ = 0;
    std::u16string name_;
    MdlLoadOps ops_;
    const MdlLoadOps* previous_ = nullptr;
};

TEST_F(ModelDrawn, ArmAtTheStartAndWithTheElbowBent) {
    DrawAtKey(0, "model_arm_start");
    // On to the elbow's quarter turn, held from 0.4 s to 0.6 s.
    TArray<HGrModel> drawList;
    ModelUpdate(Model(), &drawList, 0.4f, 0);
    DrawAtKey(2, "model_arm_bent");
    FrameDestroy(view_);
}

}  // namespace
