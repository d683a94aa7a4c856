/*
 * Builds small shader chunks in memory, hands them to the device as material data and checks which
 * program object comes out and what it sends to the layer. Give wraps a chunk in a material and
 * stores it in g_materials, the callbacks serve it from there, and the first Dx9ShaderGetObject
 * for the id loads it. Data that cannot be used must still leave a working stage program, which
 * PlainPass supplies. Quality, shader versions and capabilities are read when an object is built,
 * so they have to be set before its id is first used. The last test loads chunks with randomly
 * changed bytes.
 */
#include "graphics/d3d9/dx9shaderbinary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graphics/d3d9/dx9chunk.h"
#include "graphics/d3d9/dx9shadercache.h"
#include "graphics/d3d9/dx9shadergen.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/material/grmatdata.h"
#include "graphics/material/grmatstages.h"
#include "graphics/material/grmatwriter.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

// The engine's materials: material data written by the material writer, its flags
// and texture-transform list; materials without data draw one plain stage.
struct FakeMaterial {
    // Holds the reference taken in Give, which TearDown releases.
    GrMaterialData* data = nullptr;
    uint32_t flags = 0;
    std::vector<uint32_t> transforms;
};
std::map<uint32_t, FakeMaterial> g_materials;
uint32_t g_resident = 0;

// Counting first keeps a mere question from adding an empty entry to the map.
bool HasData(uint32_t id) { return g_materials.count(id) && g_materials[id].data; }
// The chunk and the transform list point into the stored material, so they last as long as its
// entry does. An empty list is reported as null with a count of 0.
const void* ShaderData(uint32_t id, uint32_t chunkId, uint32_t* flags, uint32_t* count, const uint32_t** transforms) {
    FakeMaterial& m = g_materials[id];
    *flags = m.flags;
    *count = uint32_t(m.transforms.size());
    *transforms = m.transforms.empty() ? nullptr : m.transforms.data();
    return m.data ? m.data->FindChunk(chunkId, nullptr) : nullptr;
}
// Any id gets the same single pass of one stage with texture 0 and a closing blend record, so the
// fallback can be built for every material here.
bool PlainPass(uint32_t, uint32_t pass, uint32_t counts[], GrStageRecord out[], uint32_t* flags, bool* last) {
    if (pass != 0) return false;
    out[0] = {{0x1, 0, 16, 0, 0, 0, -1, -1, -1}};
    out[1] = {{0, 0, 16, 0, -1, 0, -1, -1, -1}};
    counts[pass] = 2;
    *flags = 0x4;
    *last = true;
    return true;
}
void MarkResident(uint32_t, uint32_t type, uint32_t) {
    if (type == 8) ++g_resident;
}

// One pass drawing texture 2 through sampler block 0 with the pixel program and,
// unless told otherwise, the vertex program.
Dx9sTechnique Technique(const std::string& name, uint16_t ps = 0x101) {
    Dx9sTechnique t;
    t.name = name;
    t.ps = ps;
    Dx9sPass p;
    // The mask word with bit 27 comes first and the state's value last; applying the pass sends it
    // as SetRenderState(27, 0x1).
    p.render = {1u << 27, 0, 1};  // ALPHABLENDENABLE
    p.samplers = {0};
    // Both are indexes into the chunk's program list. An index equal to the number of programs
    // means the pass has none.
    p.pixel = 0;
    p.vertex = 1;
    p.codes = {0x100};
    // The low byte picks an entry of the material's transform list and the 0x100 bit is kept:
    // entry 1 of {0x11, 0x22} gives 0x122.
    p.selectors = {0x101};
    p.keyFlags = 0x1;
    p.passFlags = 0x2 | 0x100;
    t.passes.push_back(p);
    return t;
}
Dx9sChunk Chunk(std::vector<Dx9sTechnique> techniques) {
    Dx9sChunk c;
    c.samplers = {{2, {1u << 10, 2}}};  // MAXANISOTROPY 2
    // The word beside a constant's name has the first register in its low half and the count in
    // its high half: here c0 alone, and c0 to c3 for the vertex program's matrix.
    c.programs.push_back({Dx9sAssemble("ps_1_1\ntex t0\nmul r0, t0, c0\n"), {{"binaryTestTint", 0 + (1 << 16)}}});
    c.programs.push_back(
        {Dx9sAssemble("vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n"), {{"grWorldViewProj", 4 << 16}}});
    c.techniques = std::move(techniques);
    return c;
}

class Dx9Binary : public Dx9Test {
protected:
    Dx9Device* dev = nullptr;
    void SetUp() override {
        Dx9Test::SetUp();
        g_materials.clear();
        g_resident = 0;
        callbacks.DdiGetMaterialWord = &HasData;
        callbacks.DdiGetMaterialShaderData = &ShaderData;
        callbacks.DdiGetMaterialPass = &PlainPass;
        callbacks.DdiMarkResident = &MarkResident;
        dev = Create();
        // Pixel shaders up to 1.4 and vertex shaders up to 1.1. Techniques asking for 0x101
        // therefore fit, and those asking for 0x200 do not.
        dev->adapter.pixelShaderVersion = 0xFFFF0104u;
        dev->adapter.vertexShaderVersion = 0xFFFE0101u;
        ClearCalls();
    }
    void TearDown() override {
        // The base teardown runs while the material data is still held; the references are given
        // up afterwards.
        Dx9Test::TearDown();
        for (auto& [id, m] : g_materials)
            if (m.data) m.data->Release();
        g_materials.clear();
    }
    // The material's data: the chunk's bytes (head dropped) as its shader chunk.
    void Give(uint32_t id, const std::vector<uint8_t>& chunk, uint32_t flags = 0) {
        GrMatWriterDesc desc;
        desc.withShader = true;
        // The material writer adds a chunk head of its own, so the 8 bytes of this one are left
        // out. A chunk must be at least that long.
        desc.shader.assign(chunk.begin() + 8, chunk.end());
        const std::vector<uint8_t> bytes = GrMatWrite(desc);
        auto* data = new GrMaterialData();
        data->AddRef();
        data->SetBytes(bytes.data(), uint32_t(bytes.size()), "test");
        // Use an id once in a test: the entry is replaced, and TearDown releases only the data it
        // finds there.
        g_materials[id] = {data, flags, {0x11, 0x22}};
    }
    void Give(uint32_t id, const Dx9sChunk& chunk, uint32_t flags = 0) { Give(id, Dx9sWriter().Write(chunk), flags); }
    // Null when the device fell back to a stage program, so tests check it before use.
    Dx9ShaderBinary* Binary(uint32_t id) { return dynamic_cast<Dx9ShaderBinary*>(Dx9ShaderGetObject(dev, id)); }
    // Matches the start of the call, so "SetVertexShader" takes in SetVertexShaderConstantF as
    // well.
    std::vector<std::string> CallsOf(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : Calls())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
};

TEST_F(Dx9Binary, TechniqueByQualityFirstLetterAndVersions) {
    // The first letter ranks a technique: high needs quality 3, medium 2 and low 1. The best one
    // within the quality wins, so quality 2 takes low over high. If none is within it the first
    // serves, provided its pixel version fits. Quality 0 uses no technique at all, and an unknown
    // letter is logged and settles on technique 0.
    const struct {
        uint32_t quality;
        std::vector<Dx9sTechnique> techniques;
        int32_t chosen;  // -1: a stage program
        bool badName;
    } cases[] = {
        {2, {Technique("high"), Technique("low")}, 1, false},
        {2, {Technique("high")}, 0, false},  // the fallback
        {3, {Technique("high"), Technique("low")}, 0, false},
        {1, {Technique("medium"), Technique("low")}, 1, false},
        {2, {Technique("medium"), Technique("low")}, 0, false},
        {0, {Technique("high")}, -1, false},
        {3, {Technique("ultra"), Technique("high")}, 0, true},
        {3, {Technique("high", 0x200), Technique("low")}, 1, false},  // past the device's pixel version
        {3, {Technique("high", 0x200)}, -1, false},
    };
    uint32_t id = 10;
    // The id goes up with each case, because an object once built would not notice the new
    // quality.
    for (const auto& c : cases) {
        SCOPED_TRACE(id);
        dev->shaderQuality = c.quality;
        Give(id, Chunk(c.techniques));
        LogLines log(2);
        Dx9ShaderObject* object = Dx9ShaderGetObject(dev, id);
        Dx9ShaderBinary* binary = dynamic_cast<Dx9ShaderBinary*>(object);
        if (c.chosen < 0) {
            EXPECT_EQ(binary, nullptr);
            EXPECT_NE(dynamic_cast<Dx9ShaderStage*>(object), nullptr);
        } else {
            ASSERT_NE(binary, nullptr);
            EXPECT_EQ(binary->technique, c.chosen);
            EXPECT_EQ(binary->GetPassCount(), 1u);
        }
        const std::vector<std::string> lines = log.Take();
        if (c.badName) {
            EXPECT_EQ(lines, std::vector<std::string>{"Invalid shader technique name for " + std::to_string(id) + "."});
        }
        ++id;
    }
    // Ids started at 10, so the difference is the number of cases, each marked exactly once.
    EXPECT_EQ(g_resident, id - 10);  // every material is present, by one object or the other
}

// Equal bytecode gets the same registry entry, and each material holds a reference to it. The
// entry outlives the first release and goes with the second.
TEST_F(Dx9Binary, IdenticalProgramsOfTwoMaterialsShareTheRegistry) {
    Give(4, Chunk({Technique("high")}));
    Give(5, Chunk({Technique("high")}));
    Dx9ShaderBinary* a = Binary(4);
    Dx9ShaderBinary* b = Binary(5);
    ASSERT_TRUE(a && b);
    const uint32_t pixel = a->passes[0].pixel;
    const int32_t vertex = a->passes[0].vertex;
    EXPECT_EQ(b->passes[0].pixel, pixel);
    EXPECT_EQ(b->passes[0].vertex, vertex);
    // Pixel and vertex programs are looked up in the same cache, so their indexes must differ. The
    // vertex index is signed because -1 stands for no program.
    EXPECT_NE(int32_t(pixel), vertex);
    Dx9ShaderRelease(dev, 4);
    EXPECT_TRUE(Dx9ShaderCacheHas(dev->shaderCache, pixel));
    EXPECT_TRUE(Dx9ShaderCacheHas(dev->shaderCache, uint32_t(vertex)));
    Dx9ShaderRelease(dev, 5);
    EXPECT_FALSE(Dx9ShaderCacheHas(dev->shaderCache, pixel));
    EXPECT_FALSE(Dx9ShaderCacheHas(dev->shaderCache, uint32_t(vertex)));
}

TEST_F(Dx9Binary, PassWithoutVertexProgramUsesAGeneratedShader) {
    Dx9sTechnique t = Technique("high");
    t.passes[0].vertex = 2;  // the program count
    Give(3, Chunk({t}), 0x1000);
    Dx9ShaderBinary* binary = Binary(3);
    ASSERT_NE(binary, nullptr);
    Dx9PassShape shape;
    binary->DescribePass(0, &shape);
    EXPECT_EQ(shape.precompiledIndex, -1);
    EXPECT_EQ(shape.keyFlags, 0x11u);  // + 0x10 for material flag 0x1000
    ASSERT_EQ(shape.codeCount, 1u);
    EXPECT_EQ(shape.codes[0], 0x100u);

    int32_t engine[54];
    // 0x112 is the vertex format: position, normal and one texture coordinate set.
    Dx9ShaderBindVertexShader(dev, 3, 0, 0, 0x112, 0, 0, nullptr, 0, engine);
    std::vector<uint32_t> tokens, constants;
    // The expected shader is generated directly with the key the bind should arrive at: key flags
    // 0x11 from bit 8, fog mode 2 as 0x80 because fog is off, and no lights. Its token count is
    // then compared with the shader created.
    Dx9ShaderGenRun(&tokens, &constants, 0x11 * 256 + 0x80, 0x112, 1, shape.codes, dev->skinningMatrices);
    EXPECT_EQ(CallsOf("CreateVertexShader"),
              std::vector<std::string>{"CreateVertexShader(" + std::to_string(tokens.size()) + " words)"});
    EXPECT_EQ(engine[5], 0 + (4 << 16));  // grWorldViewProj at c0
    EXPECT_EQ(engine[0], -1);
    // Bound once; the same shape again changes nothing.
    EXPECT_EQ(CallsOf("SetVertexShader").size(), 1u);
    ClearCalls();
    Dx9ShaderBindVertexShader(dev, 3, 0, 0, 0x112, 0, 0, nullptr, 0, engine);
    EXPECT_TRUE(CallsOf("SetVertexShader").empty());
    EXPECT_TRUE(CallsOf("SetFVF").empty());
    // Binding needs an object built earlier; id 99 has none, and that is fatal.
    EXPECT_FATAL(Dx9ShaderBindVertexShader(dev, 99, 0, 0, 0x112, 0, 0, nullptr, 0, engine), "");
    // Mend: a key that no lowering makes creatable clears the vertex shader, logged.
    D3dRecInject(Layer(), "CreateVertexShader", D3dErrInvalidCall, 4);
    LogLines log(2);
    ClearCalls();
    Dx9ShaderBindVertexShader(dev, 3, 0, 0x800, 0x112, 1, 0, nullptr, 0, engine);
    const std::vector<std::string> lines = log.Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Dx9ShaderBindVertexShader: no vertex shader for material 3");
    EXPECT_EQ(CallsOf("SetVertexShader"), std::vector<std::string>{"SetVertexShader(null)"});
    // Said once per material, not on every draw.
    for (int draw = 0; draw < 3; ++draw) {
        // The earlier refusals are used up, so each draw needs its own to fail again.
        D3dRecInject(Layer(), "CreateVertexShader", D3dErrInvalidCall, 4);
        Dx9ShaderBindVertexShader(dev, 3, 0, 0x800, 0x112, 1, 0, nullptr, 0, engine);
    }
    EXPECT_EQ(log.Count("Dx9ShaderBindVertexShader: no vertex shader for material 3"), 0);
}

TEST_F(Dx9Binary, PassStatesCullFogTransformsAndAnisotropy) {
    engine.Set(engine.bank, 12, 1);
    // Clears bits 1 to 3 of the capability word before setting the wanted one, so the limit does
    // not depend on the recording layer's default.
    dev->adapter.caps = (dev->adapter.caps & ~0xEu) | 0x4;  // at most 8
    dev->fogOn = true;
    dev->fogColourWord = 0xFF102030;
    Give(7, Chunk({Technique("high")}), 0x8);
    Dx9ShaderBinary* binary = Binary(7);
    ASSERT_NE(binary, nullptr);
    const Dx9ShaderBinary::Pass& pass = binary->passes[0];
    EXPECT_EQ(pass.cull, 2u);  // material flag 0x8 over pass flag 0x2
    // The chunk's block only set the anisotropy, to 2. The upgrade raises it to the device's 8 and
    // adds an anisotropic minification filter (3) and a linear mip filter (2). Values follow the
    // mask in the order of its bits, after the texture, which is 2.
    EXPECT_EQ(pass.samplerProgram,
              (std::vector<uint32_t>{1, 2, (1u << 6) | (1u << 7) | (1u << 10), 3, 2, 8}));
    EXPECT_EQ(pass.transforms[0], 0x122u);

    ClearCalls();
    Dx9PassOut out;
    binary->ApplyPass(0, &out);
    // Applied twice on purpose: the pixel shader may be created and set only once.
    binary->ApplyPass(0, &out);
    EXPECT_EQ(CallsOf("SetPixelShader").size(), 1u);
    EXPECT_EQ(CallsOf("CreatePixelShader").size(), 1u);
    const std::vector<std::string> calls = Calls();
    auto has = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) != calls.end(); };
    EXPECT_TRUE(has("SetRenderState(27, 0x1)"));
    EXPECT_TRUE(has("SetRenderState(22, 0x2)"));
    // The pass uses mid grey here instead of the device's fog colour, 0xFF102030.
    EXPECT_TRUE(has("SetRenderState(34, 0xff7f7f7f)"));
    EXPECT_TRUE(has("SetTextureStageState(0, 24, 0x100)"));
    EXPECT_TRUE(has("SetSamplerState(0, 10, 0x8)"));
    EXPECT_EQ(out.stageCount, 1u);
    EXPECT_EQ(out.textures[0], 2u);
    EXPECT_EQ(out.pixelConstantCount, 1u);
    EXPECT_EQ(out.passFlags, 0x102u);
    // An index past the last pass still resets the output, so a caller does not go on with the
    // stages of the pass before.
    binary->ApplyPass(1, &out);  // past the passes: nothing
    EXPECT_EQ(out.stageCount, 0u);
}

TEST(Dx9BinaryUpgrade, BlocksLeftAloneStopTheUpgrade) {
    const uint32_t aniso = (1u << 6) | (1u << 7) | (1u << 10);
    // Blocks are upgraded in order up to the first that asks for point filtering, no mip filter or
    // more anisotropy than the maximum. That block and those after it stay as they are, which is
    // why the last {0} of the fourth case is untouched. Settings such as the magnification filter
    // (bit 5) are kept, with the new values put in after them in bit order.
    const struct {
        std::vector<std::vector<uint32_t>> in, want;
    } cases[] = {
        {{{1u << 10, 2}}, {{aniso, 3, 2, 8}}},
        {{{0}, {1u << 5, 2}}, {{aniso, 3, 2, 8}, {(1u << 5) | aniso, 2, 3, 2, 8}}},
        {{{1u << 6, 1}, {0}}, {{1u << 6, 1}, {0}}},                     // MINFILTER POINT
        {{{0}, {1u << 7, 0}, {0}}, {{aniso, 3, 2, 8}, {1u << 7, 0}, {0}}},  // MIPFILTER NONE
        {{{1u << 10, 16}}, {{1u << 10, 16}}},                           // above the maximum
    };
    for (const auto& c : cases) {
        std::vector<std::vector<uint32_t>> blocks = c.in;
        Dx9UpgradeSamplerBlocks(&blocks, 8);
        EXPECT_EQ(blocks, c.want);
    }
}

// Reads the offset field at `at` of the chunk.
uint32_t Target(const std::vector<uint8_t>& b, uint32_t at) {
    // Offsets are signed and count from the field itself: a field at 20 holding 12 leads to 32.
    // The copy avoids reading an unaligned word.
    int32_t v;
    memcpy(&v, b.data() + at, 4);
    return uint32_t(int32_t(at) + v);
}

TEST_F(Dx9Binary, InvalidDataFallsBackToAStageProgram) {
    const std::vector<uint8_t> good = Dx9sWriter().Write(Chunk({Technique("high")}));
    std::vector<uint8_t> pastEnd = good;
    const int32_t far = 1 << 20;
    memcpy(pastEnd.data() + 28, &far, 4);  // the technique table
    std::vector<uint8_t> endsOutside = good;
    // Two steps: the field at byte 20 leads to the table of programs, and the table's first entry
    // to the program, whose token count lies 8 bytes in.
    const uint32_t program = Target(good, Target(good, 20));
    const uint32_t tokens = 1000;
    memcpy(endsOutside.data() + program + 8, &tokens, 4);  // bytecode starts inside, ends outside
    uint32_t id = 20;
    // Pointers rather than copies, so that the loop can tell the sound chunk by its address.
    const std::vector<const std::vector<uint8_t>*> chunks = {&pastEnd, &endsOutside, &good};
    for (const std::vector<uint8_t>* bytes : chunks) {
        Give(id, *bytes);
        // Mend: the sound chunk's vertex program refused by the layer.
        if (bytes == &good) D3dRecInject(Layer(), "CreateVertexShader", D3dErrInvalidCall, 1);
        LogLines log(2);
        Dx9ShaderObject* object = Dx9ShaderGetObject(dev, id);
        EXPECT_NE(dynamic_cast<Dx9ShaderStage*>(object), nullptr);
        // The fallback has to be usable, not merely present, so the material can still be drawn.
        EXPECT_TRUE(object->IsReady());
        EXPECT_EQ(log.Take(), std::vector<std::string>{"Invalid shader data for " + std::to_string(id) + "."});
        ++id;
    }
}

}  // namespace

namespace {

// Damaged chunks are refused or read within their bounds (exact-size buffers under ASan).
TEST_F(Dx9Binary, SeededMutationsLoadSafely) {
    Dx9sChunk chunk = Chunk({Technique("high"), Technique("low")});
    // Gives the second technique no vertex program, so the changed bytes also meet a pass of that
    // kind.
    chunk.techniques[1].passes[0].vertex = 2;
    const std::vector<uint8_t> good = Dx9sWriter().Write(chunk);
    // The fixed seed makes the same changes on every run, so a failure can be repeated.
    std::mt19937 rng(78);
    uint32_t ready = 0;
    for (uint32_t i = 0; i < 300; ++i) {
        std::vector<uint8_t> b = good;
        const int edits = 1 + int(rng() % 3);
        // One to three bytes change in each round. The first 8 are spared because Give drops them,
        // and a change there would test nothing.
        for (int e = 0; e < edits; ++e) b[8 + rng() % (b.size() - 8)] = uint8_t(rng());
        Give(100 + i, b);
        LogLines log(2);
        Dx9ShaderObject* object = Dx9ShaderGetObject(dev, 100 + i);
        ready += dynamic_cast<Dx9ShaderBinary*>(object) != nullptr;
        Dx9ShaderRelease(dev, 100 + i);
    }
    // Some changed chunks must still load; otherwise the loop would only show that everything is
    // refused.
    EXPECT_GT(ready, 0u);
}

}  // namespace
