// A model at half opacity drawn on the headless GL device over a known clear colour:
// each pixel of the model is half its opaque colour and half the background, for each
// way the translucent materials are built from an opaque one.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drawn/drawn.h"
#include "frame/api/frapi.h"
#include "frame/rect/frrect.h"
#include "model/ctl/ctlmodel.h"
#include "model/instance/mdlinstance.h"
#include "model/modeltest.h"
#include "model/write/mdlsample.h"

namespace {

using namespace mdltest;

constexpr uint32_t kOpClear = 0xFF102030;
constexpr std::array<float, 3> kOpEye{23, -160, 8}, kOpTarget{23, 0, 8}, kOpLightDir{0, 1, 0};

struct OpacityCase {
    const char* name;
    std::vector<MdlDescStage> stages;
};

// Stored ops: 0 draws the texture, 3 is op 5, 4 blends it by its alpha (op 7), 6
// modulates (op 13).
// Stored flags 0xA: the texture modulated by the lit vertex colour.
MdlDescStage OpStage(uint8_t storedOp, uint16_t storedFlags) {
    MdlDescStage s;
    s.texOp = storedOp;
    s.flags = storedFlags;
    return s;
}

class OpacityDrawn : public FrameDrawnTest {
protected:
    // The box arm with the case's stages drawn opaque, then at half opacity.
    void DrawArm(const OpacityCase& c, std::vector<uint32_t>* full, std::vector<uint32_t>* half) {
        MdlDescModel desc = MdlSampleBoxArm(FileIdName(texture_));
        desc.geometry.plainMaterials[0].stages = c.stages;
        // Only the faces turned to the eye (the third of each box's six): one layer.
        for (MdlDescGeoset& g : desc.geometry.geosets) g.indices.assign(g.indices.begin() + 12, g.indices.begin() + 18);
        const std::u16string name = WriteModel(desc);
        const FrameId view = FrameCreate(0, 0, 1, &Ctl3dModelProc, nullptr, nullptr);
        FrameSetRect(view, 0, 0, float(FrCanvas::kWidth), float(FrCanvas::kHeight));
        Ctl3dModelSetModel(view, name.c_str());
        Ctl3dModelSetEye(view, kOpEye.data());
        Ctl3dModelSetTarget(view, kOpTarget.data());
        Ctl3dModelSetLight(view, kOpLightDir.data(), 0xFFFFFFFF, 0.6f, 0xFF808080, 0.5f);
        Ctl3dModelState s{};
        EXPECT_TRUE(Ctl3dModelGetState(view, &s));
        *full = Draw(kOpClear);
        ModelSetOpacity(s.model, 128);
        *half = Draw(kOpClear);
        FrameDestroy(view);
    }
    void SetUp() override {
        FrameDrawnTest::SetUp();
        if (HasFatalFailure()) return;
        texture_ = FreshId();
        WriteStream(texture_, 0, MdlSampleBoxArmTexture());
    }
    uint32_t texture_ = 0;
};

TEST_F(OpacityDrawn, HalfOpacityShowsHalfTheBackground) {
    const OpacityCase cases[] = {
        {"lit texture", {OpStage(0, 0xA)}},
        {"plain texture", {OpStage(0, 0)}},
        {"texture alpha blend", {OpStage(4, 0)}},
        {"texture then a modulating stage", {OpStage(0, 0xA), OpStage(6, 0)}},
        {"texture then a lit op-5 stage", {OpStage(0, 0), OpStage(3, 0xA)}},
        {"lit texture then a lit op-5 stage", {OpStage(0, 0xA), OpStage(3, 0xA)}},
    };
    const uint32_t clear = kOpClear & 0xFFFFFF;
    for (const OpacityCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> full, half;
        DrawArm(c, &full, &half);
        uint32_t covered = 0, off = 0;
        std::string where;
        for (size_t i = 0; i < full.size(); ++i) {
            bool model = false, near = true;
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                const int f = int(full[i] >> shift & 0xFF), b = int(clear >> shift & 0xFF);
                const int want = (f * 128 + b * 127 + 127) / 255, got = int(half[i] >> shift & 0xFF);
                model = model || std::abs(f - b) > 24;
                near = near && std::abs(got - want) <= 4;
            }
            covered += model;
            if (model && !near && ++off <= 3) {
                char text[96];
                snprintf(text, sizeof text, " (%zu, %zu) opaque %06x, half %06x", i % FrCanvas::kWidth,
                         i / FrCanvas::kWidth, full[i], half[i]);
                where += text;
            }
        }
        EXPECT_GT(covered, 2000u);
        EXPECT_EQ(off, 0u) << where;
        if (HasFailure()) {
            FrCanvas(kOpClear).WriteBoth("opacity_full", full);
            FrCanvas(kOpClear).WriteBoth("opacity_half", half);
        }
    }
}

}  // namespace
