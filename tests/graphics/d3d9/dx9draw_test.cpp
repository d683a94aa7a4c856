/*
 * Feeds hand-built command batches to Dx9DrawBatch and checks the Direct3D calls that the device
 * records in return. A test describes its materials and dynasets in g_scene, which the callbacks
 * below read while the batch is walked, and builds the commands with Batch. SetUp installs those
 * callbacks before it creates the device, then clears the record, so Calls() starts with the
 * test's own work. The tests for lights, time and matrices call their functions directly.
 */
#include "graphics/d3d9/dx9draw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "base/geom/math.h"
#include "graphics/d3d9/dx9buffer.h"
#include "graphics/d3d9/dx9shader.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/material/grmatstages.h"
#include "support/fatal.h"

namespace {

using Lines = std::vector<std::string>;

// Materials by id: pass count; dynasets by id: vertex format, 3 x id vertices (so a
// draw call names its dynaset), whether the engine writes them in world space.
struct FakeScene {
    std::map<uint32_t, uint32_t> passes;
    std::map<uint32_t, uint32_t> fvf;
    bool pretransformed = false;
    // The translation 5, 6, 7 sits in the last row; its x part shows up as the fourth component of
    // the uploaded world row, 1 0 0 5.
    float bone[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
};
FakeScene g_scene;

// An id missing from the map is a one-pass material, and the count() check keeps operator[] from
// inserting it. With two passes, last is true for pass 1 and pass 2 returns false.
bool GetPass(uint32_t id, uint32_t pass, uint32_t counts[], GrStageRecord out[], uint32_t* flags, bool* last) {
    const uint32_t n = g_scene.passes.count(id) ? g_scene.passes[id] : 1;
    if (pass >= n) return false;
    out[0] = {{0x3, 0, 16, 0, 0, 0, -1, -1, -1}};
    out[1] = {{0, 0, 16, 0, -1, 0, -1, -1, -1}};
    counts[pass] = 2;
    *flags = 0x4;
    *last = pass + 1 == n;
    return true;
}
uint32_t DynFvf(uint32_t id) { return g_scene.fvf.count(id) ? g_scene.fvf[id] : 0x1; }
uint32_t DynVertices(uint32_t id) { return 3 * id; }
uint32_t DynIndices(uint32_t) { return 0; }
void DynFill(uint32_t, void*, uint32_t, uint32_t, uint16_t*, uint32_t, uint32_t, const GrMatrix*, uint32_t* transformed,
             uint32_t) {
    *transformed = g_scene.pretransformed ? 1 : 0;
}
void PartTransforms(uint32_t, uint32_t, uint32_t* count, const float (**matrices)[16]) {
    *count = 1;
    *matrices = reinterpret_cast<const float (*)[16]>(g_scene.bone);
}
void ViewMatrices(uint32_t, float view[16], float projection[16], Vec3* eye) {
    for (uint32_t i = 0; i < 16; ++i) view[i] = projection[i] = i % 5 == 0 ? 1.0f : 0.0f;
    *eye = {1, 2, 3};
}
// grWorld at register 10, grBones at 60: the only constants the test shader declares.
void Binder(Dx9Device*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const Dx9ConstOverride*, uint32_t,
            int32_t registers[54]) {
    // -1 marks a constant the shader does not declare.
    for (uint32_t i = 0; i < 54; ++i) registers[i] = -1;
    registers[3] = 10 + (4 << 16);
    registers[53] = 60 + (30 << 16);
}

// Appends commands back to back behind a head command. Each builder call returns the batch, so
// calls chain in the order the commands are stored.
class Batch {
public:
    explicit Batch(uint32_t ambient = 0xFF101010) {
        DdiDrawBatchCmd head{{sizeof head, DdiCmdDrawBatch}, ambient, 0};
        Add(head);
    }
    Batch& Material(uint32_t id, uint32_t flags = 0) {
        Add(DdiSetStagesCmd{{sizeof(DdiSetStagesCmd), DdiCmdSetMaterial}, id, flags});
        return *this;
    }
    Batch& TextureSet(uint32_t id) {
        Add(DdiSetTextureSetCmd{{sizeof(DdiSetTextureSetCmd), DdiCmdSetTextureSet}, id, 1.0f});
        return *this;
    }
    Batch& Dynaset(uint32_t id, uint32_t group = 1, uint32_t drawFlags = 0, uint32_t lights = 0) {
        DdiDrawPartCmd d{};
        d.header = {sizeof d, DdiCmdDrawDynaset};
        d.modelId = 1;
        d.geometryId = id;
        d.viewId = 1;
        d.materialFlags = drawFlags;
        d.colour = 0xFFFFFFFF;
        d.drawGroup = group;
        d.lightWord = lights;
        Add(d);
        return *this;
    }
    // Rewrites the total size on every call, so a batch can be extended or drawn again. Offset 12
    // skips the 8-byte header and the 4-byte ambient colour of the head command.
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

class Dx9Draw : public Dx9Test {
protected:
    Dx9Device* dev = nullptr;
    void SetUp() override {
        Dx9Test::SetUp();
        g_scene = FakeScene{};
        callbacks.DdiGetMaterialPass = &GetPass;
        callbacks.DdiDynasetFvf = &DynFvf;
        callbacks.DdiDynasetVertexCount = &DynVertices;
        callbacks.DdiDynasetIndexCount = &DynIndices;
        callbacks.DdiDynasetFill = &DynFill;
        callbacks.DdiGetPartTransforms = &PartTransforms;
        callbacks.DdiGetViewMatrices = &ViewMatrices;
        dev = Create();
        ClearCalls();
    }
    void TearDown() override {
        // The binder is set without naming a device, so it has to be cleared here or the next test
        // would inherit it.
        Dx9DrawSetBinder(nullptr);
        Dx9Test::TearDown();
    }
    uint32_t Draw(Batch& b) {
        const std::vector<uint8_t>& bytes = b.Bytes();
        return Dx9DrawBatch(dev, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Each draw call as "dynaset/pass", the pass read from the depth bias last sent.
    Lines Draws() const {
        Lines out;
        // The bias is carried from line to line because a state is only sent when it changes.
        // Starting at 0 is right only if the device's bias was 0 when the record was last cleared.
        uint32_t bias = 0;
        for (const std::string& line : Calls()) {
            unsigned value = 0, start = 0, count = 0;
            if (std::sscanf(line.c_str(), "SetRenderState(195, 0x%x)", &value) == 1) bias = value;
            // Type 4 is a triangle list: dynaset 3 has 9 vertices, hence 3 triangles, so the
            // primitive count gives the id back.
            if (std::sscanf(line.c_str(), "DrawPrimitive(4, %u, %u)", &start, &count) == 2) {
                float f;
                memcpy(&f, &bias, 4);
                // Inverts BiasBits: pass 2 has a bias of -2/65535, which times -65535 gives 2, and
                // the added 0.5 rounds instead of truncating.
                out.push_back(std::to_string(count) + "/" + std::to_string(static_cast<int>(f * -65535.0f + 0.5f)));
            }
        }
        return out;
    }
    static uint32_t BiasBits(uint32_t pass) {
        const float f = static_cast<float>(pass) * (-1.0f / 65535);
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    }
};

TEST_F(Dx9Draw, MaterialAndTextureSetAloneDrawNothing) {
    Batch b(0xFF112233);
    b.Material(1).TextureSet(2).Material(3);
    EXPECT_EQ(Draw(b), DdiOk);
    const Lines calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetRenderState(139, 0xff112233)"), calls.end());
    for (const std::string& line : calls) EXPECT_EQ(line.find("Draw"), std::string::npos) << line;
    // The same ambient colour is not sent twice.
    ClearCalls();
    EXPECT_EQ(Draw(b), DdiOk);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Dx9Draw, MultiPassRunsAreDrawnPassByPass) {
    g_scene.passes = {{1, 2}, {2, 1}};
    Batch b;
    // Material 1 has two passes, so dynasets 1 and 2 both draw pass 0 before either draws pass 1.
    // The flag 0x40000000 turns on the per-pass bias; without it Draws() would read pass 0
    // throughout.
    b.Material(1, 0x40000000).Dynaset(1).Dynaset(2).Material(2, 0x40000000).Dynaset(3).Material(1, 0x40000000).Dynaset(4);
    EXPECT_EQ(Draw(b), DdiOk);
    // Two runs of material 1 separated by material 2 are two runs.
    EXPECT_EQ(Draws(), (Lines{"1/0", "2/0", "1/1", "2/1", "3/0", "4/0", "4/1"}));
}

TEST_F(Dx9Draw, DepthBiasGrowsWithThePass) {
    g_scene.passes = {{1, 3}};
    Batch b;
    b.Material(1, 0x40000000).Dynaset(1);
    EXPECT_EQ(Draw(b), DdiOk);
    Lines biases;
    for (const std::string& line : Calls())
        if (line.rfind("SetRenderState(195, ", 0) == 0) biases.push_back(line);
    char one[64], two[64];
    snprintf(one, sizeof one, "SetRenderState(195, 0x%x)", BiasBits(1));
    snprintf(two, sizeof two, "SetRenderState(195, 0x%x)", BiasBits(2));
    EXPECT_EQ(biases, (Lines{one, two}));  // pass 0 keeps the cached 0
    EXPECT_EQ(BiasBits(1), 0xb7800080u);   // -1.5259022e-05
    // Without the flag every pass draws with bias 0.
    ClearCalls();
    Batch plain;
    plain.Material(1).Dynaset(1);
    EXPECT_EQ(Draw(plain), DdiOk);
    biases.clear();
    for (const std::string& line : Calls())
        if (line.rfind("SetRenderState(195, ", 0) == 0) biases.push_back(line);
    // The first batch ended on the bias of pass 2, so one write brings it back to 0 and the later
    // passes send nothing.
    EXPECT_EQ(biases, Lines{"SetRenderState(195, 0x0)"});
}

TEST_F(Dx9Draw, FormatsAreRegroupedWithinASortGroup) {
    // Dynaset 3 moves up behind 1, which shares its format 0x1. Dynaset 7 stays behind 6 although
    // it shares 0x101 with 5, so this is not a full sort, and 8 stays last because it is in group
    // 2, despite having the format of 2.
    g_scene.fvf = {{1, 0x1}, {2, 0x9}, {3, 0x1}, {4, 0x5}, {5, 0x101}, {6, 0x105}, {7, 0x101}, {8, 0x9}};
    Batch b;
    b.Material(1).Dynaset(1).Dynaset(2).Dynaset(3).Dynaset(4).Dynaset(5).Dynaset(6).Dynaset(7).Dynaset(8, 2);
    EXPECT_EQ(Draw(b), DdiOk);
    // F1 F2 F1 F3 F4 F5 F4 -> F1 F1 F2 F3 F4 F5 F4; the next group keeps its place.
    EXPECT_EQ(Draws(), (Lines{"1/0", "3/0", "2/0", "4/0", "5/0", "6/0", "7/0", "8/0"}));
}

TEST_F(Dx9Draw, LightsFromTheHighestSlotsAmbientFromAll) {
    // Ten directional lights, each adding 1 to the ambient, compete for eight places: slots 9 down
    // to 2 win, while slots 1 and 0 get none but still count towards the ambient of 10.
    for (uint32_t slot = 0; slot < 10; ++slot) {
        dev->lights[slot].type = 0;
        dev->lights[slot].ambient[0] = 1;
    }
    dev->lights[12].type = 1;
    Dx9DrawCache cache;
    Dx9SelectLights(dev, 0x3FF | (1u << 12), 0, &cache);
    EXPECT_EQ(cache.directional, 8u);
    EXPECT_EQ(cache.directionalSlots[0], 9);
    EXPECT_EQ(cache.directionalSlots[7], 2);
    EXPECT_EQ(cache.point, 1u);
    EXPECT_EQ(cache.pointSlots[0], 12);
    EXPECT_EQ(cache.ambient[0], 10);
    // Draw flag 0x1000 keeps directional lights out but their ambient in.
    Dx9SelectLights(dev, 0x3FF, 0x1000, &cache);
    EXPECT_EQ(cache.directional, 0u);
    EXPECT_EQ(cache.ambient[0], 10);
    dev->lights[3].type = 2;
    EXPECT_FATAL(Dx9SelectLights(dev, 0x8, 0, &cache), nullptr);
}

TEST_F(Dx9Draw, PretransformedDrawsLoadIdentityWorldAndNoBones) {
    Dx9DrawSetBinder(&Binder);
    struct Case {
        bool pretransformed;
        const char* world;
        bool bones;
    };
    for (const Case& c : {Case{true, "SetVertexShaderConstantF(10, 1 0 0 0, 1)", false},
                          Case{false, "SetVertexShaderConstantF(10, 1 0 0 5, 1)", true}}) {
        g_scene.pretransformed = c.pretransformed;
        // Zeroes the cached constants, so that rows the first case already sent are not skipped as
        // unchanged in the second.
        memset(dev->states.vsConst, 0, sizeof dev->states.vsConst);
        ClearCalls();
        Batch b;
        b.Material(1).Dynaset(1);
        EXPECT_EQ(Draw(b), DdiOk);
        const Lines calls = Calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.world), calls.end()) << c.world;
        const bool bones = std::any_of(calls.begin(), calls.end(), [](const std::string& l) {
            // Matches writes starting at registers 60 to 69, where the bones begin; the world
            // matrix at 10 does not match.
            return l.rfind("SetVertexShaderConstantF(6", 0) == 0;
        });
        EXPECT_EQ(bones, c.bones);
    }
}

TEST_F(Dx9Draw, TimeWrapsEveryEightHours) {
    // Time comes in units of 100 ns, 10,000,000 a second, so eight hours or 28,800 seconds are
    // 288,000,000,000 units.
    EXPECT_FLOAT_EQ(Dx9TimeSeconds(287990000000ull), 28799.0f);
    EXPECT_EQ(Dx9TimeSeconds(288000000000ull), 0.0f);
    EXPECT_FLOAT_EQ(Dx9TimeSeconds(288000000000ull + 50000000), 5.0f);
    // One unit before the wrap is 28799.9999999 seconds, which a float rounds to 28800, so the
    // bound leaves room for that.
    EXPECT_LT(Dx9TimeSeconds(287999999999ull), 28800.5f);
}

TEST_F(Dx9Draw, DriverErrorStopsTheWalkButEndsTheBatch) {
    D3dRecInject(Layer(), "DrawPrimitive", D3dErrDriverInternalError, 1);
    Batch b;
    b.Material(1).Dynaset(1).Dynaset(2).Dynaset(3);
    EXPECT_EQ(Draw(b), DdiDriverError);
    const Lines calls = Calls();
    // The failed call is recorded too, so a single DrawPrimitive means dynasets 2 and 3 were not
    // attempted.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& l) { return l.rfind("DrawPrimitive", 0) == 0; }),
              1);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetStreamSource(0, null, 0, 0)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetIndices(null)"), calls.end());
    EXPECT_FALSE(dev->insideBatch);
    // With the error still pending the next batch is parsed and refused.
    ClearCalls();
    EXPECT_EQ(Draw(b), DdiDriverError);
    for (const std::string& line : Calls()) EXPECT_EQ(line.find("Draw"), std::string::npos) << line;
}

TEST_F(Dx9Draw, InversesAndProducts) {
    const float m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1};
    float inv[16], product[16];
    Dx9Inverse4(inv, m);
    Dx9Mul4(product, m, inv);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_NEAR(product[i], i % 5 == 0 ? 1 : 0, 1e-6) << i;
    // A matrix of zeros has no inverse; the result is expected to be all zeros rather than
    // infinities or NaNs.
    const float flat[16] = {};
    Dx9Inverse4(inv, flat);
    for (float f : inv) EXPECT_EQ(f, 0);
}

}  // namespace
