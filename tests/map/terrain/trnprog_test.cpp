/*
 * Tests the terrain's shader programs and material choices against a fake device whose
 * capabilities and accept-or-refuse answer are set per case. One test compares the assembled
 * shader texts with the built-in arrays, then follows each array through decoding, translation and
 * the engine's program object. The others request high and low materials and judge the result by
 * stage flags, shared stage pointers and the number of prepare calls. The fake's state is global,
 * so only one device may be alive at a time.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/build/grbuild.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmatprog.h"
#include "graphics/material/grmatstages.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnmaterial.h"
#include "map/terrain/trnprog.h"
#include "map/terrain/trnptr.h"
#include "oslayer/d3d/d3dshader.h"

namespace {

uint32_t g_progCaps = 0;
bool g_progAccept = true;
uint32_t g_progPrepared = 0;

uint32_t ProgCaps() { return g_progCaps; }
// Counts before answering, so a refused trial counts too; the refusing case needs this to reach
// its total of 2.
bool ProgPrepare(Handle) {
    ++g_progPrepared;
    return g_progAccept;
}

// Installs the fake for one scope. Declared ahead of the terrain and textures, it is destroyed
// after them, so the fake stays in place while they are torn down. The destructor sets the sources
// to null, not to earlier ones, so two of these must not overlap.
struct ProgDevice {
    ProgDevice(uint32_t caps, bool accept) {
        g_progCaps = caps;
        g_progAccept = accept;
        g_progPrepared = 0;
        TrnSetCapsSource(&ProgCaps);
        TrnSetPrepareSource(&ProgPrepare);
    }
    ~ProgDevice() {
        TrnSetCapsSource(nullptr);
        TrnSetPrepareSource(nullptr);
    }
};

constexpr uint32_t kProgAllCaps = TrnCapStages | TrnCapPixel14 | TrnCapPixelPrograms | TrnCapVertexPrograms;

uint32_t ProgFlags(Handle m) { return GrMaterialFromHandle(m)->stages->flags; }

// A small solid texture standing for a chunk's light, colour or cube texture.
struct ProgTexture {
    // Owned and closed by the destructor; copying the struct would close the same handle twice.
    Handle h;
    ProgTexture() {
        const ArgbColor grey = 0xFF808080;
        h = GrBuildSolidTexture(&grey);
    }
    ~ProgTexture() { HandleClose(h); }
};

}  // namespace

TEST(TrnPrograms, TheArraysAreTheirTextsAndTranslate) {
    // Three levels up from tests/map/terrain is the root that holds src. The texts are read at run
    // time, so the source tree must still be at the path recorded at build.
    const std::string dir =
        std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/../../../src/map/terrain/shaders/";
    for (uint32_t i = 0; i < TrnProgramCount; ++i) {
        const TrnProgramText p = TrnProgramTextOf(static_cast<TrnProgramId>(i));
        SCOPED_TRACE(p.text);
        std::ifstream in(dir + p.text);
        std::ostringstream text;
        text << in.rdbuf();
        // A text that cannot be opened reads as empty, so a wrong path stops here and not as an
        // assembler error.
        ASSERT_FALSE(text.str().empty());
        std::vector<uint32_t> assembled;
        std::string error;
        ASSERT_TRUE(D3dShaderAssemble(text.str(), &assembled, &error)) << error;
        EXPECT_EQ(assembled, std::vector<uint32_t>(p.tokens, p.tokens + p.words)) << "run tools/trnshaders";
        D3dShaderProgram program;
        ASSERT_TRUE(D3dShaderDecode(p.tokens, p.words, true, &program, &error)) << error;
        D3dShaderGlslOptions options;
        for (uint8_t& kind : options.samplerKind) kind = 2;
        options.inputLocation = [](uint8_t usage, uint8_t) { return usage == 0 ? 0 : usage == 3 ? 1 : -1; };
        std::string glsl;
        EXPECT_TRUE(D3dShaderTranslate(program, options, &glsl, &error)) << error;
        // The engine's program carries the fifteen names; vertex programs end with its
        // fog step before the end token.
        Handle h = TrnProgram(static_cast<TrnProgramId>(i));
        ASSERT_NE(h, nullptr);
        const GrMaterialProgram* made = GrMaterialProgramFromHandle(h);
        const auto* code = reinterpret_cast<const uint32_t*>(made->code.data());
        const size_t words = made->code.size() / 4;
        EXPECT_EQ(made->kind, p.vertex ? 1u : 0u);
        // A vertex program of 20 words becomes 23: the fog step starts at word 19, where the end
        // token was, and the end token moves to word 22.
        EXPECT_EQ(words, p.words + (p.vertex ? 3u : 0u));
        if (p.vertex) {
            EXPECT_EQ(code[words - 4], 0xF000u);
        }
        EXPECT_EQ(code[words - 1], 0x0000FFFFu);
        EXPECT_EQ(TrnProgram(static_cast<TrnProgramId>(i)), h) << "made once";
    }
    EXPECT_STREQ(TrnProgramConstants[7], "trnShinyHeight");
    EXPECT_STREQ(TrnProgramConstants[14], "trnNScale");
}

TEST(TrnPrograms, ProgrammedChoicesOnTrialThenStagesThenBasic) {
    struct Case {
        uint32_t caps;
        bool accept;
        bool programmed;
        uint32_t prepared;  // the first material; the second is never prepared again
    };
    const Case cases[] = {
        {kProgAllCaps, true, true, 1},
        {kProgAllCaps, false, false, 2},  // program refused, then the staged one refused
        {TrnCapStages | TrnCapPixel14, true, false, 1},  // no pixel programs: staged
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.caps);
        ProgDevice dev(k.caps, k.accept);
        TerrainPtr t(TrnCreate({0, -6144, 6144, 0}, 0));
        ProgTexture light, colour;
        Handle high = TrnMaterialHigh(&t->tex, light.h, nullptr, false);
        EXPECT_EQ(g_progPrepared, k.prepared);
        EXPECT_EQ((ProgFlags(high) & GrStagesProgrammed) != 0, k.programmed);
        Handle again = TrnMaterialHigh(&t->tex, light.h, nullptr, false);
        EXPECT_EQ(g_progPrepared, k.prepared);
        EXPECT_EQ(GrMaterialFromHandle(again)->stages, GrMaterialFromHandle(high)->stages);
        g_progPrepared = 0;
        Handle low = TrnMaterialLow(&t->tex, colour.h, light.h, nullptr, false);
        EXPECT_EQ((ProgFlags(low) & GrStagesProgrammed) != 0, k.programmed);
        // With pixel programs the low material's program gets one trial of its own. If that is
        // refused the count still stays at 1, because the staged fallback, already refused for the
        // high material, is not tried again.
        EXPECT_EQ(g_progPrepared, k.caps & TrnCapPixelPrograms ? 1u : 0u);
        for (Handle h : {high, again, low}) HandleClose(h);
    }
}

TEST(TrnPrograms, ShinyChunksTakeTwoProgrammedPasses) {
    for (int32_t detail : {2, 3}) {
        for (bool high : {true, false}) {
            SCOPED_TRACE(std::to_string(detail) + (high ? " high" : " low"));
            ProgDevice dev(kProgAllCaps, true);
            TerrainPtr t(TrnCreate({0, -6144, 6144, 0}, 0));
            t->tex.detail = detail;
            ProgTexture light, colour, cube;
            Handle m = high ? TrnMaterialHigh(&t->tex, light.h, cube.h, true)
                            : TrnMaterialLow(&t->tex, colour.h, light.h, cube.h, true);
            EXPECT_EQ(ProgFlags(m) & (GrStagesProgrammed | GrStagesVertexPrograms),
                      GrStagesProgrammed | GrStagesVertexPrograms);
            EXPECT_EQ(t->tex.shiny.texture != nullptr, detail > 2) << "the bumped pass makes the shiny texture";
            HandleClose(m);
        }
    }
    // Without vertex programs a shiny chunk gets the base material.
    ProgDevice dev(kProgAllCaps & ~TrnCapVertexPrograms, true);
    TerrainPtr t(TrnCreate({0, -6144, 6144, 0}, 0));
    ProgTexture light, cube;
    t->tex.detail = 3;
    Handle m = TrnMaterialHigh(&t->tex, light.h, cube.h, true);
    Handle base = TrnMaterialHigh(&t->tex, light.h, nullptr, false);
    // The cube and the shiny argument make no difference here: both calls end on the same stages,
    // and the shiny texture stays null even at detail 3, where the loop above expects one.
    EXPECT_EQ(GrMaterialFromHandle(m)->stages, GrMaterialFromHandle(base)->stages);
    EXPECT_EQ(t->tex.shiny.texture, nullptr);
    HandleClose(m);
    HandleClose(base);
}
