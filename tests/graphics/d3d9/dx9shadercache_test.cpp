/*
 * Drives the shader cache against a layer that records its calls, so a test can check both the
 * shader returned and the creation calls behind it. Shaders come from two sources: records
 * registered under a counted index, and vertex shaders generated from a key, a layout and
 * coordinate codes when the index is -1. Refusals are injected into the layer to reach the retry
 * and reduction paths. Expected call texts come from running the generator a second time in the
 * test.
 */
#include "graphics/d3d9/dx9shadercache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/d3d9/dx9chunk.h"
#include "graphics/d3d9/dx9shadergen.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/matconst/grmatconst.h"
#include "support/loglines.h"

namespace {

class Dx9Cache : public Dx9Test {
protected:
    Dx9Device* dev = nullptr;
    Dx9ShaderCache* cache = nullptr;
    void SetUp() override {
        Dx9Test::SetUp();
        dev = Create();
        ASSERT_NE(dev->shaderCache, nullptr);
        cache = dev->shaderCache;
        // Calls recorded while the device was made are dropped, so the counts in the tests start
        // from zero.
        ClearCalls();
    }
    // The layer calls whose text starts with `prefix`.
    std::vector<std::string> CallsOf(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : Calls())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // Runs the generator for one key without codes and formats the call text expected from the
    // layer. The text holds only the token count, so two streams of equal length would compare
    // equal.
    static std::string Words(uint32_t key, uint32_t layout) {
        std::vector<uint32_t> tokens, constants;
        Dx9ShaderGenRun(&tokens, &constants, key, layout, 0, nullptr, 14);
        return "CreateVertexShader(" + std::to_string(tokens.size()) + " words)";
    }
};

// Another name changes the record but not the bytecode. The number beside a name packs the first
// register in the low 16 bits and the register count above them: 1 + (1 << 16) is one register at
// c1.
Dx9sProgram PixelProgram(const char* name = "grTime") {
    return {Dx9sAssemble("ps_1_1\nmov r0, c0\n"), {{name, 0 + (1 << 16)}, {"cacheTestTint", 1 + (1 << 16)}}};
}
Dx9sProgram VertexProgram() {
    return {Dx9sAssemble("vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n"), {{"grWorldViewProj", 4 << 16}}};
}

TEST_F(Dx9Cache, IdenticalProgramsShareOneIndexUntilTheLastRelease) {
    Dx9sWriter w;
    // Two buffers with equal contents, so a shared index can come only from comparing contents,
    // not addresses.
    const std::vector<uint8_t> a = w.Record(PixelProgram()), b = w.Record(PixelProgram());
    const std::vector<uint8_t> other = w.Record(PixelProgram("grHazeColor"));
    const uint32_t first = Dx9ShaderCacheRegister(cache, a.data());
    EXPECT_EQ(Dx9ShaderCacheRegister(cache, b.data()), first);
    const uint32_t second = Dx9ShaderCacheRegister(cache, other.data());
    EXPECT_NE(second, first);

    // Two registrations hold this index, so the first release leaves one reference and the program
    // can still produce a shader.
    Dx9ShaderCacheRelease(cache, first);
    EXPECT_TRUE(Dx9ShaderCacheHas(cache, first));
    Dx9ConstList constants;
    EXPECT_NE(Dx9ShaderCacheGetPixelShader(cache, first, &constants), nullptr);
    Dx9ShaderCacheRelease(cache, first);
    EXPECT_FALSE(Dx9ShaderCacheHas(cache, first));
    // The freed index is given out again.
    EXPECT_EQ(Dx9ShaderCacheRegister(cache, a.data()), first);
    EXPECT_TRUE(Dx9ShaderCacheHas(cache, second));
}

TEST_F(Dx9Cache, PixelShadersAreMadeOnFirstRequestWithSortedConstants) {
    Dx9sWriter w;
    const std::vector<uint8_t> record = w.Record(PixelProgram());
    const uint32_t index = Dx9ShaderCacheRegister(cache, record.data());
    EXPECT_TRUE(CallsOf("CreatePixelShader").empty());
    Dx9ConstList constants;
    CD3d9PixelShader* shader = Dx9ShaderCacheGetPixelShader(cache, index, &constants);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(Dx9ShaderCacheGetPixelShader(cache, index, &constants), shader);
    EXPECT_EQ(CallsOf("CreatePixelShader").size(), 1u);
    ASSERT_EQ(constants.count, 2u);
    EXPECT_EQ(constants.pairs[0], 49u);  // grTime
    EXPECT_EQ(constants.pairs[1], 0u + (1u << 16));
    // This name's id is 54 plus its GrMatConstRegister number, which puts it behind grTime's 49.
    EXPECT_EQ(constants.pairs[2], 54u + GrMatConstRegister("cacheTestTint", 1));
    EXPECT_EQ(constants.pairs[3], 1u + (1u << 16));
}

// Mend: a refusal is said once per program; creation is tried again on each request.
TEST_F(Dx9Cache, RefusedPixelShaderIsRetriedAndLoggedOnce) {
    Dx9sWriter w;
    const std::vector<uint8_t> record = w.Record(PixelProgram());
    const uint32_t index = Dx9ShaderCacheRegister(cache, record.data());
    // The two refused calls are recorded as well, so the third request, which succeeds, brings the
    // count to three.
    D3dRecInject(Layer(), "CreatePixelShader", D3dErrInvalidCall, 2);
    LogLines log(2);
    Dx9ConstList constants;
    EXPECT_EQ(Dx9ShaderCacheGetPixelShader(cache, index, &constants), nullptr);
    EXPECT_EQ(Dx9ShaderCacheGetPixelShader(cache, index, &constants), nullptr);
    EXPECT_EQ(log.Take().size(), 1u);
    EXPECT_NE(Dx9ShaderCacheGetPixelShader(cache, index, &constants), nullptr);
    EXPECT_EQ(CallsOf("CreatePixelShader").size(), 3u);
}

TEST_F(Dx9Cache, KeyIsReducedUntilNothingIsLeft) {
    const uint32_t key = 0x100 | (1 << 3) | 1;  // one point, one directional, linear fog
    const uint32_t layout = 0x12;
    // The key is 0x109, and four refusals use up its whole path: 0x109, 0x101, 0x100, 0x180. With
    // one fewer, the last attempt would succeed.
    D3dRecInject(Layer(), "CreateVertexShader", D3dErrInvalidCall, 4);
    LogLines log(2);
    Dx9ConstList constants;
    EXPECT_EQ(Dx9ShaderCacheCreate(cache, -1, key, layout, 0, nullptr, 14, &constants), nullptr);
    const std::string line = "Failed to create vertex shader, reducing complexity.\n";
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& l : lines) EXPECT_EQ(l.substr(0, l.find('\n')), line.substr(0, line.size() - 1));
    // Point light less, directional less, fog 2 without lights; fog 2 leaves nothing.
    EXPECT_EQ(CallsOf("CreateVertexShader"), (std::vector<std::string>{Words(key, layout), Words(0x101, layout),
                                                                       Words(0x100, layout), Words(0x180, layout)}));
    // The entry stays filed under the key asked for, without a shader.
    ClearCalls();
    // The failure is remembered: unlike a refused pixel shader, a second request makes no creation
    // call, although the injected refusals are used up.
    EXPECT_EQ(Dx9ShaderCacheCreate(cache, -1, key, layout, 0, nullptr, 14, &constants), nullptr);
    EXPECT_TRUE(CallsOf("CreateVertexShader").empty());
}

TEST_F(Dx9Cache, ReducedShaderServesTheKeyAskedFor) {
    // 0x113 is two point and three directional lights; one refusal takes a point light away and
    // leaves 0x10B.
    const uint32_t key = 0x100 | (2 << 3) | 3;
    D3dRecInject(Layer(), "CreateVertexShader", D3dErrInvalidCall, 1);
    Dx9ConstList constants;
    CD3d9VertexShader* shader = Dx9ShaderCacheCreate(cache, -1, key, 0x12, 0, nullptr, 14, &constants);
    ASSERT_NE(shader, nullptr);
    std::vector<uint32_t> tokens, want;
    Dx9ShaderGenRun(&tokens, &want, key - 0x8, 0x12, 0, nullptr, 14);
    // The list must be the reduced shader's own, because the generator assigns registers per key
    // and values uploaded by the full key's list could land elsewhere.
    EXPECT_EQ(std::vector<uint32_t>(constants.pairs, constants.pairs + 2 * constants.count), want);
    EXPECT_EQ(Dx9ShaderCacheCreate(cache, -1, key, 0x12, 0, nullptr, 14, &constants), shader);
    // Codes take part in the key.
    const uint32_t code = 0;
    EXPECT_NE(Dx9ShaderCacheCreate(cache, -1, key, 0x12, 1, &code, 14, &constants), shader);
    // The refused attempt, the reduced shader and the one with a code make three; the repeated
    // request added none.
    EXPECT_EQ(CallsOf("CreateVertexShader").size(), 3u);
}

TEST_F(Dx9Cache, PrecompiledVertexShadersDieWithTheirProgram) {
    Dx9sWriter w;
    const std::vector<uint8_t> record = w.Record(VertexProgram());
    const uint32_t index = Dx9ShaderCacheRegister(cache, record.data());
    Dx9ConstList constants;
    const uint32_t code = 5;
    // Key, layout and codes are not read for a program.
    CD3d9VertexShader* shader = Dx9ShaderCacheCreate(cache, int32_t(index), 0x123, 0x12, 1, &code, 14, &constants);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(Dx9ShaderCacheCreate(cache, int32_t(index), 0, 0, 0, nullptr, 14, &constants), shader);
    ASSERT_EQ(constants.count, 1u);
    EXPECT_EQ(constants.pairs[0], 5u);
    EXPECT_EQ(CallsOf("CreateVertexShader").size(), 1u);
    Dx9ShaderCacheRelease(cache, index);
    // The new registration gets the old index back, so a shader left over from the released
    // program would be found under it. The second creation call shows that it was dropped.
    EXPECT_EQ(Dx9ShaderCacheRegister(cache, record.data()), index);
    EXPECT_NE(Dx9ShaderCacheCreate(cache, int32_t(index), 0, 0, 0, nullptr, 14, &constants), nullptr);
    EXPECT_EQ(CallsOf("CreateVertexShader").size(), 2u);
    Dx9ShaderCacheDelete(nullptr);
}

}  // namespace
