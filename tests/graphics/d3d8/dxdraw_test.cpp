// Direct3D 8 draw batches over the recording layer: fixed-pipeline draws with their
// transforms and lights, colour writes from the material, indices with the base
// vertex, and draws that want a vertex shader (haze) with their constants.
#include "graphics/d3d8/dxdraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/geom/math.h"
#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/material/grmatstages.h"

namespace {

using Draw8Lines = std::vector<std::string>;

// One pass of one stage (texture times diffuse) for every material.
bool Draw8GetPass(uint32_t, uint32_t pass, uint32_t counts[], GrStageRecord out[], uint32_t* flags, bool* last) {
    if (pass > 0) return false;
    out[0] = {{0x11, 13, 16, 0, -1, 0, -1, -1, -1}};
    out[1] = {{0, 0, 24, 0, -1, 0, -1, -1, -1}};
    counts[pass] = 2;
    *flags = 0x4;
    *last = true;
    return true;
}
uint32_t g_draw8Indices = 0;
uint32_t Draw8Fvf(uint32_t) { return 0x5; }  // position and normal
uint32_t Draw8Vertices(uint32_t id) { return 3 * id; }
uint32_t Draw8IndexCount(uint32_t) { return g_draw8Indices; }
void Draw8Fill(uint32_t, void*, uint32_t, uint32_t count, uint16_t* indices, uint32_t, uint32_t, const GrMatrix*,
               uint32_t* transformed, uint32_t) {
    for (uint32_t i = 0; i < count; ++i) indices[i] = static_cast<uint16_t>(i % 3);
    *transformed = 0;
}
const float kDraw8Bone[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
void Draw8Parts(uint32_t, uint32_t, uint32_t* count, const float (**matrices)[16]) {
    *count = 1;
    *matrices = reinterpret_cast<const float (*)[16]>(kDraw8Bone);
}
void Draw8View(uint32_t, float view[16], float projection[16], Vec3* eye) {
    for (uint32_t i = 0; i < 16; ++i) view[i] = projection[i] = i % 5 == 0 ? 2.0f : 0.0f;
    *eye = {1, 2, 3};
}

class Draw8Batch {
public:
    Draw8Batch() {
        DdiDrawBatchCmd head{{sizeof head, DdiCmdDrawBatch}, 0xFF101010, 0};
        Add(head);
    }
    Draw8Batch& Material(uint32_t id, uint32_t flags) {
        Add(DdiSetStagesCmd{{sizeof(DdiSetStagesCmd), DdiCmdSetMaterial}, id, flags});
        return *this;
    }
    Draw8Batch& Dynaset(uint32_t id, uint32_t drawFlags = 0, uint32_t lights = 0) {
        DdiDrawPartCmd d{};
        d.header = {sizeof d, DdiCmdDrawDynaset};
        d.modelId = 1;
        d.geometryId = id;
        d.viewId = 1;
        d.materialFlags = drawFlags;
        d.colour = 0xFFFFFFFF;
        d.drawGroup = 1;
        d.lightWord = lights;
        Add(d);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() {
        const auto size = static_cast<uint32_t>(bytes_.size());
        memcpy(bytes_.data() + 12, &size, 4);
        return bytes_;
    }

private:
    template <class T>
    void Add(const T& cmd) {
        // Grown, then copied into: GCC 12 at -O2 reports a false overflow inside
        // vector::insert when it inlines the growth of the empty vector.
        const size_t at = bytes_.size();
        bytes_.resize(at + sizeof cmd);
        memcpy(bytes_.data() + at, &cmd, sizeof cmd);
    }
    std::vector<uint8_t> bytes_;
};

class DxDraw : public Dx8Test {
protected:
    DxDevice* dev = nullptr;
    void SetUp() override {
        Dx8Test::SetUp();
        g_draw8Indices = 0;
        callbacks.DdiGetMaterialPass = &Draw8GetPass;
        callbacks.DdiDynasetFvf = &Draw8Fvf;
        callbacks.DdiDynasetVertexCount = &Draw8Vertices;
        callbacks.DdiDynasetIndexCount = &Draw8IndexCount;
        callbacks.DdiDynasetFill = &Draw8Fill;
        callbacks.DdiGetPartTransforms = &Draw8Parts;
        callbacks.DdiGetViewMatrices = &Draw8View;
        dev = DxDev(Create());
        ClearCalls();
    }
    uint32_t Draw(Draw8Batch& b) {
        const std::vector<uint8_t>& bytes = b.Bytes();
        return DxDrawBatch(dev, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    bool Has(const std::string& line) const {
        const Draw8Lines calls = Calls();
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }
    size_t Index(const std::string& prefix) const {
        const Draw8Lines calls = Calls();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0) return i;
        return calls.size();
    }
};

TEST_F(DxDraw, FixedPipelineDrawsWithTransformsAndLights) {
    dev->lights[3].type = 0;
    Draw8Batch b;
    b.Material(1, 0x80000).Dynaset(1, 0, 0x8).Dynaset(2, 0, 0x8);
    EXPECT_EQ(Draw(b), DdiOk);
    EXPECT_TRUE(Has("SetTransform(2, 2 2 2 2)"));       // view
    EXPECT_TRUE(Has("SetTransform(3, 2 2 2 2)"));       // projection
    EXPECT_TRUE(Has("SetTransform(256, 1 1 1 1)"));     // the part's matrix as world
    EXPECT_TRUE(Has("SetRenderState(137, 0x1)"));       // lighting
    EXPECT_TRUE(Has("SetVertexShader8(0x12)"));         // the vertex code: the fixed pipeline
    EXPECT_EQ(CallCount("LightEnable(3, 1)"), 1u);      // once: the second draw asks the same
    EXPECT_EQ(CallCount("LightEnable("), 1u);
    EXPECT_EQ(CallCount("DrawPrimitive(4, "), 2u);
    EXPECT_EQ(dev->enabledLights, 0x8u);
    EXPECT_FALSE(dev->insideBatch);
    // A later draw without the light switches it off.
    ClearCalls();
    Draw8Batch next;
    next.Material(1, 0x80000).Dynaset(1, 0, 0x1);
    dev->lights[0].type = 0;
    EXPECT_EQ(Draw(next), DdiOk);
    EXPECT_TRUE(Has("LightEnable(0, 1)"));
    EXPECT_TRUE(Has("LightEnable(3, 0)"));
    // SetLight forgets that slot 0 is enabled, but the layer keeps it on: a draw that
    // does not name it switches it off.
    const float vector[3] = {0, 0, 1};
    std::vector<uint8_t> light(60, 0);
    const uint32_t head[4] = {60, DdiCmdSetLight, 0, 0};
    memcpy(light.data(), head, sizeof head);
    memcpy(light.data() + 40, vector, sizeof vector);
    EXPECT_EQ(Run(0, light), DdiOk);
    EXPECT_EQ(dev->enabledLights, 0u);
    ClearCalls();
    Draw8Batch other;
    other.Material(1, 0x80000).Dynaset(1, 0, 0x8);
    EXPECT_EQ(Draw(other), DdiOk);
    EXPECT_TRUE(Has("LightEnable(0, 0)"));
    EXPECT_TRUE(Has("LightEnable(3, 1)"));
}

// The engine hands out all 32 slots; the device has eight indices. Slots from 8 on
// borrow the indices whose own slots the draw does not name, highest slot first, and
// get their record there; what does not fit is left out.
TEST_F(DxDraw, LightSlotsPastTheDevicesEightBorrowFreeIndices) {
    const auto setLight = [&](uint32_t slot, float z) {
        const float vector[3] = {0, 0, z};
        std::vector<uint8_t> light(60, 0);
        const uint32_t head[4] = {60, DdiCmdSetLight, slot, 0};
        memcpy(light.data(), head, sizeof head);
        memcpy(light.data() + 40, vector, sizeof vector);
        EXPECT_EQ(Run(0, light), DdiOk);
    };
    for (uint32_t slot : {0u, 2u, 20u, 31u}) setLight(slot, 1);
    ClearCalls();
    Draw8Batch b;
    b.Material(1, 0x80000).Dynaset(1, 0, (1u << 20) | (1u << 31) | 0x1);
    EXPECT_EQ(Draw(b), DdiOk);
    // Slot 0 at its own index; 31 and then 20 at the lowest free ones.
    EXPECT_TRUE(Has("LightEnable(0, 1)"));
    EXPECT_TRUE(Has("SetLight(1, 3)"));
    EXPECT_TRUE(Has("LightEnable(1, 1)"));
    EXPECT_TRUE(Has("SetLight(2, 3)"));
    EXPECT_TRUE(Has("LightEnable(2, 1)"));
    EXPECT_EQ(dev->lightAt[1], 31);
    EXPECT_EQ(dev->lightAt[2], 20);
    EXPECT_EQ(dev->enabledLights, (1u << 20) | (1u << 31) | 0x1u);
    // The same draw again sends nothing; a new record of slot 20 goes to its index at
    // the next draw (not at once: the index is not its own).
    ClearCalls();
    EXPECT_EQ(Draw(b), DdiOk);
    EXPECT_EQ(CallCount("SetLight("), 0u);
    EXPECT_EQ(CallCount("LightEnable("), 0u);
    setLight(20, -1);
    EXPECT_EQ(CallCount("SetLight("), 0u);
    ClearCalls();
    EXPECT_EQ(Draw(b), DdiOk);
    EXPECT_TRUE(Has("SetLight(2, 3)"));
    EXPECT_EQ(CallCount("SetLight("), 1u);
    // Slot 2 comes home: its index takes its own record back and 20 moves elsewhere.
    ClearCalls();
    Draw8Batch home;
    home.Material(1, 0x80000).Dynaset(1, 0, (1u << 20) | 0x4);
    EXPECT_EQ(Draw(home), DdiOk);
    EXPECT_EQ(dev->lightAt[2], 2);
    EXPECT_TRUE(Has("SetLight(2, 3)"));
    EXPECT_EQ(dev->lightAt[0], 20);  // the lowest free index
    EXPECT_TRUE(Has("SetLight(0, 3)"));
    EXPECT_TRUE(Has("LightEnable(1, 0)"));  // slot 31 is no longer named
    EXPECT_EQ(dev->layerLights, 0x5u);
    EXPECT_EQ(dev->enabledLights, (1u << 20) | 0x4u);
    // Every slot named: the eight own slots fill the device and the rest is left out.
    for (uint32_t slot = 0; slot < 32; ++slot) setLight(slot, 1);
    ClearCalls();
    Draw8Batch all;
    all.Material(1, 0x80000).Dynaset(1, 0, 0xFFFFFFFFu);
    EXPECT_EQ(Draw(all), DdiOk);
    EXPECT_EQ(dev->enabledLights, 0xFFu);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(dev->lightAt[i], int32_t(i));
}

TEST_F(DxDraw, ColourWritesFollowTheMaterialFlags) {
    struct Case {
        uint32_t flags;
        const char* writes;
    };
    for (const Case& c : {Case{0x40, "SetRenderState(168, 0x8)"}, Case{0x20, "SetRenderState(168, 0x0)"},
                          Case{0x0, "SetRenderState(168, 0xf)"}}) {
        ClearCalls();
        Draw8Batch b;
        b.Material(1, c.flags).Dynaset(1);
        EXPECT_EQ(Draw(b), DdiOk);
        EXPECT_TRUE(Has(c.writes)) << c.writes;
    }
}

TEST_F(DxDraw, IndexedDrawsNameTheirBaseVertex) {
    g_draw8Indices = 3;
    Draw8Batch b;
    b.Material(1, 0).Dynaset(1).Dynaset(2);
    EXPECT_EQ(Draw(b), DdiOk);
    // Every indexed draw sends its indices with the first vertex of its range.
    EXPECT_EQ(CallCount("SetIndices8("), 2u);
    EXPECT_EQ(CallCount("DrawIndexedPrimitive(4, 0, 0, "), 2u);
    const Draw8Lines calls = Calls();
    std::vector<std::string> bases;
    for (const std::string& line : calls)
        if (line.rfind("SetIndices8(", 0) == 0) bases.push_back(line.substr(line.find(", ")));
    ASSERT_EQ(bases.size(), 2u);
    EXPECT_NE(bases[0], bases[1]);
}

TEST_F(DxDraw, HazeDrawsThroughAVertexShader) {
    dev->adapter.caps |= GrCapVs11;
    dev->hazeOn = true;
    dev->lights[2].type = 0;
    dev->lights8[2].type = D3dLightDirectional;
    dev->lights8[2].direction[2] = 1;
    dev->lights8[2].diffuse[0] = 0.5f;
    Draw8Batch b;
    // The first draw asks for no fog (no haze), the second draws with haze: the same
    // material's pass is set up again for the shader.
    b.Material(1, 0x80000).Dynaset(1, 0x100, 0x4).Dynaset(2, 0, 0x4);
    EXPECT_EQ(Draw(b), DdiOk);
    const size_t fixed = Index("SetVertexShader8(0x12)");
    const size_t shader = Index("CreateVertexShader8");
    EXPECT_LT(fixed, shader);
    EXPECT_LT(shader, Calls().size());
    // Fixed constants: the light's colour at c26, world x view x projection from c0.
    EXPECT_TRUE(Has("SetVertexShaderConstantF(26, 0.5 0 0 0, 1)"));
    EXPECT_EQ(CallCount("DrawPrimitive(4, "), 2u);
    // The batch ends with no vertex shader set.
    EXPECT_TRUE(Has("SetVertexShader(null)"));
}

}  // namespace
