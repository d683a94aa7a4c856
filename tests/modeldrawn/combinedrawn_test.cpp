// The body and both arms combined and drawn in a 3-D model view on the headless GL
// device: along the shoulder seams no background shows inside the silhouette, and
// the skinning-influence view's vertices are white with one bone and red with two,
// in its vertex data and on the drawn wireframe.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "drawn/drawn.h"
#include "frame/api/frapi.h"
#include "frame/rect/frrect.h"
#include "graphics/model/grmodel.h"
#include "model/combine/mdlcombinst.h"
#include "model/ctl/ctlmodel.h"
#include "model/debug/mdldebuggeom.h"
#include "model/debug/mdldebugview.h"
#include "model/instance/mdlinstance.h"
#include "model/modeltest.h"
#include "model/seq/mdlseq.h"
#include "model/write/mdlsample.h"
#include "model/write/mdlsamplecomb.h"

namespace {

using namespace mdltest;
using CombPoint = std::array<float, 3>;

constexpr uint32_t kCombClear = 0xFF102030;
constexpr CombPoint kCombEye{0, -150, 20}, kCombTarget{0, 0, 20};

// Where a point lands on the 1024 x 768 screen (frame space, bottom row first), as
// the view projects: from the eye at the target, -z up, 30 degrees diagonally.
std::array<float, 2> CombProject(const CombPoint& p) {
    auto sub = [](const CombPoint& a, const CombPoint& b) { return CombPoint{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    auto dot = [](const CombPoint& a, const CombPoint& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto cross = [](const CombPoint& a, const CombPoint& b) {
        return CombPoint{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto unit = [&](const CombPoint& a) {
        const float n = std::sqrt(dot(a, a));
        return CombPoint{a[0] / n, a[1] / n, a[2] / n};
    };
    const CombPoint f = unit(sub(kCombTarget, kCombEye)), s = unit(cross({0, 0, -1}, f)), u = cross(f, s);
    const CombPoint d = sub(p, kCombEye);
    const float aspect = float(FrCanvas::kWidth) / float(FrCanvas::kHeight);
    const float t = std::tan(0.5235988f / 2) / std::sqrt(aspect * aspect + 1);
    const float x = dot(s, d) / (dot(f, d) * aspect * t), y = dot(u, d) / (dot(f, d) * t);
    return {(x + 1) / 2 * float(FrCanvas::kWidth), (y + 1) / 2 * float(FrCanvas::kHeight)};
}

// The screen rectangle (x0, y0, x1, y1) of a model-space rectangle in the face plane.
std::array<float, 4> CombRect(float x0, float x1, float z0, float z1) {
    const auto a = CombProject({x0, MdlCombFront, z0}), b = CombProject({x1, MdlCombFront, z1});
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
}

class CombineDrawn : public FrameDrawnTest {
protected:
    void SetUp() override {
        FrameDrawnTest::SetUp();
        if (HasFatalFailure()) return;
        const std::u16string base = WriteModel(MdlSampleCombineBase());
        const uint32_t texture = FreshId();
        WriteStream(texture, 0, MdlSampleBoxArmTexture());
        for (uint32_t k = 0; k < 3; ++k) parts_.push_back(WriteModel(MdlSampleCombinePart(k, FileIdName(texture))));
        const Vec3 at{0, 0, 0};
        model_ = ModelCreateForCombine(base.c_str(), &at, 0x20);
        const char16_t* names[3] = {parts_[0].c_str(), parts_[1].c_str(), parts_[2].c_str()};
        ModelCombine(model_, 3, names);
        view_ = FrameCreate(0, 0, 1, &Ctl3dModelProc, nullptr, nullptr);
        FrameSetRect(view_, 0, 0, float(FrCanvas::kWidth), float(FrCanvas::kHeight));
        Ctl3dModelSetInstance(view_, model_);
        Ctl3dModelSetEye(view_, kCombEye.data());
        Ctl3dModelSetTarget(view_, kCombTarget.data());
        const float light[3] = {0, 1, 0};
        Ctl3dModelSetLight(view_, light, 0xFFFFFFFF, 0.6f, 0xFF808080, 0.5f);
    }
    void TearDown() override {
        FrameDestroy(view_);
        HandleCloseSafe(model_);
        FrameDrawnTest::TearDown();
    }
    bool Model(const std::vector<uint32_t>& frame, uint32_t x, uint32_t y) const {
        return frame[size_t{y} * FrCanvas::kWidth + x] != (kCombClear & 0xFFFFFF);
    }
    std::vector<std::u16string> parts_;
    HModel model_ = nullptr;
    FrameId view_ = 0;
};

TEST_F(CombineDrawn, NoCrackAlongTheShouldersAndInfluencesColoured) {
    ASSERT_TRUE(ModelIsValid(model_));
    const std::vector<uint32_t> frame = Draw(kCombClear);
    // The silhouette: the body and both arms, whose inner edges now lie on the body's
    // sides. Every pixel centre more than a pixel inside is the model's.
    const std::array<float, 4> rects[3] = {CombRect(-MdlCombBodyHalf, MdlCombBodyHalf, 0, MdlCombTop),
                                           CombRect(-MdlCombArmReach, -MdlCombBodyHalf, MdlCombShoulderLow, MdlCombTop),
                                           CombRect(MdlCombBodyHalf, MdlCombArmReach, MdlCombShoulderLow, MdlCombTop)};
    uint32_t inside = 0, holes = 0, stray = 0;
    std::string where;
    for (uint32_t y = 0; y < FrCanvas::kHeight; ++y)
        for (uint32_t x = 0; x < FrCanvas::kWidth; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float depth = -1e9f;
            for (const auto& r : rects)
                depth = std::max(depth, std::min({px - r[0], r[2] - px, py - r[1], r[3] - py}));
            const bool model = Model(frame, x, y);
            if (depth > 1 && !model && ++holes <= 3) where += " hole (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            if (depth < -1 && model && ++stray <= 3) where += " stray (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            inside += depth > 1;
        }
    EXPECT_GT(inside, 20000u);
    EXPECT_EQ(holes, 0u) << where;
    EXPECT_EQ(stray, 0u) << where;
    if (HasFailure()) FrCanvas(kCombClear).WriteBoth("combine_shoulders", frame);

    // The influence view's colours over the same vertices: the body's middle is
    // one-bone white, a shoulder vertex two-bone red.
    ModelSetDebugView(model_, 6);
    CModelInstance* m = ModelFromHandle(model_);
    ASSERT_NE(m->debugModel, nullptr);
    const ModelGeoset& body = m->geom->geosets[0];
    std::vector<uint8_t> vertices;
    const uint32_t fvf = ModelDebugInfluenceVertices(body, &vertices);
    const uint32_t size = uint32_t(vertices.size() / body.vertexCount);
    auto colourAt = [&](float x, float z) {
        for (uint32_t v = 0; v < body.vertexCount; ++v) {
            float p[3];
            std::memcpy(p, body.vertices + size_t(v) * body.vertexSize, 12);
            if (std::fabs(p[0] - x) < 1e-3f && std::fabs(p[2] - z) < 1e-3f)
                return ModelReadU32(vertices.data() + size_t(v) * size + size - 4);
        }
        return 0u;
    };
    EXPECT_EQ(fvf & 0xFF, 0x0Fu);
    EXPECT_EQ(colourAt(0, 10), 0xFFFFFFFFu);
    EXPECT_EQ(colourAt(-MdlCombBodyHalf, 35), 0xFFFF0000u);

    // Drawn: the view is a wireframe (its material's last stage asks for one) over
    // the vertex colours. It lies on the solid model's faces, so the model itself is
    // hidden to see every line. The line pixel nearest a vertex carries its colour.
    ModelSetOpacity(model_, 0);
    const std::vector<uint32_t> wires = Draw(kCombClear);
    auto drawnAt = [&](float x, float z) {
        const auto at = CombProject({x, MdlCombFront, z});
        float best = 1e9f;
        uint32_t colour = 0;
        for (uint32_t y = 0; y < FrCanvas::kHeight; ++y)
            for (uint32_t u = 0; u < FrCanvas::kWidth; ++u) {
                const float dx = float(u) + 0.5f - at[0], dy = float(y) + 0.5f - at[1], d = dx * dx + dy * dy;
                if (d < best && Model(wires, u, y)) best = d, colour = wires[size_t{y} * FrCanvas::kWidth + u];
            }
        return best <= 4 ? colour : 0u;
    };
    auto near = [](uint32_t got, uint32_t want) {
        for (uint32_t shift = 0; shift < 24; shift += 8)
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 24) return false;
        return true;
    };
    const uint32_t white = drawnAt(0, 10), red = drawnAt(-MdlCombBodyHalf, 35);
    EXPECT_TRUE(near(white, 0xFFFFFF)) << std::hex << white;
    EXPECT_TRUE(near(red, 0xFF0000)) << std::hex << red;
    // Between the lines the background shows: no filled faces.
    const auto middle = CombProject({2.5f, MdlCombFront, 12.0f});
    EXPECT_FALSE(Model(wires, uint32_t(middle[0]), uint32_t(middle[1])));
    if (HasFailure()) FrCanvas(kCombClear).WriteBoth("combine_influences", wires);
}

}  // namespace
