// Cluster materials: the constant table and the zones' values, the programs as their
// texts, the choice by device capabilities with the one trial per zone map, and the
// light-texture transform of a cluster.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/build/grbuild.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmatstages.h"
#include "graphics/model/grmodel.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/xform/grmatrix.h"
#include "graphics/xform/grtrans.h"
#include "map/zones/znclustermat.h"
#include "map/zones/zones_internal.h"
#include "oslayer/d3d/d3dshader.h"

namespace {

// These globals hold the answers the two functions below give, and the number of times a trial was
// asked for. The functions take no context argument, so the state has to live outside them.
uint32_t g_zcmtCaps = 0;
bool g_zcmtAccept = true;
uint32_t g_zcmtPrepared = 0;

uint32_t ZcmtCaps() { return g_zcmtCaps; }
bool ZcmtPrepare(Handle) {
    ++g_zcmtPrepared;
    return g_zcmtAccept;
}

// Sets the answers first and installs the two sources after, so no call can see a previous test's
// values. The count restarts at zero, which makes g_zcmtPrepared the number of trials since this
// device was made. The destructor passes null for both sources, so a test's answers end with its
// scope.
struct ZcmtDevice {
    ZcmtDevice(uint32_t caps, bool accept) {
        g_zcmtCaps = caps;
        g_zcmtAccept = accept;
        g_zcmtPrepared = 0;
        ZnSetClusterCapsSource(&ZcmtCaps);
        ZnSetClusterPrepareSource(&ZcmtPrepare);
    }
    ~ZcmtDevice() {
        ZnSetClusterCapsSource(nullptr);
        ZnSetClusterPrepareSource(nullptr);
    }
};

// Owns one solid texture and closes it at the end of the scope. A copy would close the same handle
// a second time, so tests hand on h and never the struct.
struct ZcmtTexture {
    Handle h;
    explicit ZcmtTexture(uint32_t argb) {
        const ArgbColor c = argb;
        h = GrBuildSolidTexture(&c);
    }
    ~ZcmtTexture() { HandleClose(h); }
};

constexpr uint32_t kZcmtAll = ZnCapStages | ZnCapPixel14 | ZnCapVertexPrograms;

// Reads through the material's stages without a null check, so it suits only materials that have
// stages; the atlas-only fallback and the stored materials are read this way too.
uint32_t ZcmtStageFlags(Handle m) { return GrMaterialFromHandle(m)->stages->flags; }

}  // namespace

// A name's position is its register number: the next test looks names up here by the reg of each
// zones' constant. Moving an entry therefore changes which register a program finds its value in.
TEST(ZnClusterMat, TheConstantTableNamesRegistersZeroToSixteen) {
    const char* const want[ZnClusterConstantCount] = {
        "grConstColor",  "lightAmbient",  "lightDiffusePlusAmbient", "znAfs",         "znConst3",
        "znConst1",      "znConst2",      "grZhot",                  "grViewProjT0",  "grViewProjT1",
        "grViewProjT2",  "grViewProjT3",  "grWorldViewT0",           "grWorldViewT1", "grWorldViewT2",
        "grTexTrans0T0", "grTexTrans0T1"};
    for (uint32_t i = 0; i < ZnClusterConstantCount; ++i) EXPECT_STREQ(ZnClusterConstants[i], want[i]) << i;
}

TEST(ZnClusterMat, TheZonesConstantsHoldTheirValues) {
    struct Case {
        const char* name;
        float value[4];
    };
    const Case cases[ZnClusterOwnConstantCount] = {
        {"znAfs", {0.0f, 0.0f, 0.0f, 0.0f}},
        {"znConst3", {0.15915494f, 0.25f, 0.001f, 0.0f}},
        {"znConst1", {6.2831855f, -3.1415927f, 1.0f, -0.5f}},
        {"znConst2", {-2.523985e-07f, 2.47609e-05f, -0.0013888397f, 0.041666642f}},
    };
    // Compares in table order and without tolerance. The sway test below picks its rows by index,
    // 1 for znConst3, 2 for znConst1 and 3 for znConst2, so reordering the table breaks both
    // tests.
    for (uint32_t i = 0; i < ZnClusterOwnConstantCount; ++i) {
        const ZnClusterConstantValue& c = ZnClusterOwnConstants[i];
        SCOPED_TRACE(cases[i].name);
        ASSERT_LT(c.reg, ZnClusterConstantCount);
        EXPECT_STREQ(ZnClusterConstants[c.reg], cases[i].name);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(c.value[k], cases[i].value[k]) << k;
    }
    EXPECT_EQ(ZnSwayAmplitude, 16.0f);
    EXPECT_EQ(ZnSwayFrequency, 0.2f);
}

// The polynomial the sway program evaluates, with the table's constants, is the sine.
TEST(ZnClusterMat, TheSwayPolynomialIsTheSine) {
    const float* c1 = ZnClusterOwnConstants[2].value;
    const float* c2 = ZnClusterOwnConstants[3].value;
    const float* c3 = ZnClusterOwnConstants[1].value;
    for (float theta : {0.0f, 0.5f, 1.5707964f, 2.0f, 3.1415927f, 4.0f, 6.0f, 17.3f, -2.5f}) {
        // Shifts by a quarter turn so that a cosine series can give the sine. For theta = pi/2, x
        // is 0.25 + 0.25 = 0.5, which the steps below turn into 0.5 * 2pi - pi = 0; the polynomial
        // then leaves its last constant, 1.
        float x = theta * c3[0] + c3[1];
        // Keeps the fraction of a turn, so the series only sees angles from -pi to pi, where it is
        // accurate. Floor rounds down, so negatives wrap as well: -2.5 gives about -0.148 here,
        // which becomes 0.852.
        x -= std::floor(x);
        x = x * c1[0] + c1[1];
        const float s = x * x;
        // Horner's scheme in the square of the angle, from the highest power down; even powers
        // alone suffice because the cosine is symmetric.
        float p = s * c2[0] + c2[1];
        p = p * s + c2[2];
        p = p * s + c2[3];
        p = p * s + c1[3];
        p = p * s + c1[2];
        EXPECT_NEAR(p, std::sin(theta), 2e-4f) << theta;
    }
}

TEST(ZnClusterMat, TheArraysAreTheirTextsAndTranslate) {
    // The shader texts are found relative to this source file's own path, so the source tree must
    // still be reachable at that path when the test runs.
    const std::string dir =
        std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/../../../src/map/zones/shaders/";
    for (uint32_t i = 0; i < ZnClusterProgramCount; ++i) {
        const ZnClusterProgramText p = ZnClusterProgramTextOf(i);
        SCOPED_TRACE(p.name);
        std::ifstream in(dir + p.name);
        std::ostringstream text;
        text << in.rdbuf();
        // A file that could not be opened also reads as empty text, so this stops a missing shader
        // with a clear failure before the assembler sees it.
        ASSERT_FALSE(text.str().empty());
        std::vector<uint32_t> assembled;
        std::string error;
        ASSERT_TRUE(D3dShaderAssemble(text.str(), &assembled, &error)) << error;
        // The stored words must equal a fresh assembly of the text, so editing a shader text
        // without regenerating its array fails here.
        EXPECT_EQ(assembled, std::vector<uint32_t>(p.tokens, p.tokens + p.words)) << "run tools/znshaders";
        D3dShaderProgram program;
        ASSERT_TRUE(D3dShaderDecode(p.tokens, p.words, true, &program, &error)) << error;
        D3dShaderGlslOptions options;
        for (uint8_t& kind : options.samplerKind) kind = 2;
        // Usage 0 goes to location 0 and usage 5 to 1 plus its index, so usage 5 with index 1
        // lands at location 2. Other usages get -1.
        options.inputLocation = [](uint8_t usage, uint8_t index) { return usage == 0 ? 0 : usage == 5 ? 1 + index : -1; };
        std::string glsl;
        EXPECT_TRUE(D3dShaderTranslate(program, options, &glsl, &error)) << error;
    }
}

TEST(ZnClusterMat, TheProgrammedMaterialIsTriedOnceAndThenKept) {
    ZcmtDevice device(kZcmtAll, true);
    ZcmtTexture atlas(0xFFFFFFFF), light(0xFF000000);
    ZoneMap map;
    // Starts with all bits set, so a call that leaves the flags unwritten cannot pass for one that
    // cleared them.
    uint8_t flags = 0xFF;
    Handle m = ZnClusterMaterial(&map, atlas.h, light.h, true, &flags);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(g_zcmtPrepared, 1u);
    EXPECT_EQ(map.materialTrial, ZnTrialWorks);
    EXPECT_EQ(flags, ZnClusterLightTexture | ZnClusterSecondProgram);
    EXPECT_TRUE(ZcmtStageFlags(m) & GrStagesProgrammed);
    EXPECT_TRUE(ZcmtStageFlags(m) & GrStagesVertexPrograms);
    HandleClose(m);
    // Proven: used without another trial; without the sway bit no vertex program.
    m = ZnClusterMaterial(&map, atlas.h, light.h, false, &flags);
    EXPECT_EQ(g_zcmtPrepared, 1u);
    EXPECT_EQ(flags, ZnClusterLightTexture);
    EXPECT_TRUE(ZcmtStageFlags(m) & GrStagesProgrammed);
    EXPECT_FALSE(ZcmtStageFlags(m) & GrStagesVertexPrograms);
    HandleClose(m);
}

// The refusal is remembered in the zone map: the second round gets the plain material again, yet
// the trial count stays at 1. The map must outlive both rounds for this to be tested.
TEST(ZnClusterMat, ARefusedTrialFallsBackToTheAtlasAloneForGood) {
    ZcmtDevice device(kZcmtAll, false);
    ZcmtTexture atlas(0xFFFFFFFF), light(0xFF000000);
    ZoneMap map;
    uint8_t flags = 0xFF;
    for (int round = 0; round < 2; ++round) {
        Handle m = ZnClusterMaterial(&map, atlas.h, light.h, true, &flags);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(flags, 0);
        EXPECT_FALSE(ZcmtStageFlags(m) & GrStagesProgrammed);
        HandleClose(m);
    }
    EXPECT_EQ(g_zcmtPrepared, 1u);
    EXPECT_EQ(map.materialTrial, 0u);
}

TEST(ZnClusterMat, TheChoiceFollowsTheCapabilitiesAndTheLightTexture) {
    ZcmtTexture atlas(0xFFFFFFFF), light(0xFF000000);
    struct Case {
        const char* what;
        uint32_t caps;
        bool light, sway;
        uint8_t flags;
        bool programmed, data;
    };
    // With stages, losing the light texture or either kind of program leaves the atlas alone and
    // flags 0. Without stages, a light texture selects the stored data, and sway only decides
    // whether ZnClusterSecondProgram joins ZnClusterLightTexture.
    const Case cases[] = {
        {"no light texture", kZcmtAll, false, true, 0, false, false},
        {"no vertex programs", ZnCapStages | ZnCapPixel14, true, true, 0, false, false},
        {"no pixel programs", ZnCapStages | ZnCapVertexPrograms, true, true, 0, false, false},
        {"no stages: stored data, swaying", ZnCapPixel14 | ZnCapVertexPrograms, true, true,
         ZnClusterLightTexture | ZnClusterSecondProgram, false, true},
        {"no stages: stored data, still", ZnCapPixel14 | ZnCapVertexPrograms, true, false, ZnClusterLightTexture,
         false, true},
        {"no stages, no light: the atlas", ZnCapPixel14 | ZnCapVertexPrograms, false, true, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new device and a new map for each case keep one case's count and trial result out of
        // the next. The device would accept a trial, so a count of zero means that none was asked
        // for.
        ZcmtDevice device(c.caps, true);
        ZoneMap map;
        uint8_t flags = 0xFF;
        Handle m = ZnClusterMaterial(&map, atlas.h, c.light ? light.h : nullptr, c.sway, &flags);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(bool(ZcmtStageFlags(m) & GrStagesProgrammed), c.programmed);
        EXPECT_EQ(g_zcmtPrepared, 0u);
        // The stored data leaves the trial alone.
        EXPECT_EQ(map.materialTrial, ZnTrialUntried);
        HandleClose(m);
    }
}

// Keeps the addresses of the returned references, so the byte vectors must live on after the
// calls. The last check asks for the same object again, not merely equal bytes.
TEST(ZnClusterMat, TheFourStoredMaterialsDiffer) {
    const std::vector<uint8_t>* v[4] = {&ZnClusterDataBytes(false, false), &ZnClusterDataBytes(false, true),
                                        &ZnClusterDataBytes(true, false), &ZnClusterDataBytes(true, true)};
    for (int i = 0; i < 4; ++i) {
        ASSERT_GE(v[i]->size(), 8u);
        EXPECT_EQ(std::memcmp(v[i]->data(), "AMAT", 4), 0) << i;
        for (int j = 0; j < i; ++j) EXPECT_NE(*v[i], *v[j]) << i << " " << j;
    }
    // The same bytes each time they are asked for.
    EXPECT_EQ(&ZnClusterDataBytes(true, true), v[3]);
}

// With the view at identity, view space is world space: the chunk's north-west corner
// maps to (0, 0), its south-east corner to (1, 1), u from the west edge, v from the north.
TEST(ZnClusterMat, TheLightTransformMapsTheChunkOntoItsLightTexture) {
    const ArgbColor white = 0xFFFFFFFF;
    Handle material = GrBuildSolidMaterialDefault(&white);
    const float centre[2] = {0, 0}, range[2] = {0, 10};
    Handle box = GrBuildColumnModel(centre, range, 5, 4, material);
    HandleClose(material);
    ASSERT_NE(box, nullptr);
    ZoneCluster c;
    // The cluster and its later copy only borrow the box; the single HandleClose at the end
    // releases it.
    c.model = box;
    c.flags = ZnClusterLightTexture;
    // The chunk from x = 3072 to 6144 and from y = -3072 (south) to 0 (north).
    c.lightOffset[0] = -3072.0f, c.lightOffset[1] = 3072.0f;
    // The view matrix is global state that the light transform reads, so it has to be set before
    // the call.
    GrTransLoadIdentity(GrTransView);
    ZnClusterLightTransform(&c);
    const GrModel* m = GrModelFromHandle(box);
    ASSERT_GE(m->texTransforms.Count(), 1u);
    struct Case {
        Vec3 world;
        float u, v;
    };
    // A chunk is 3072 wide, so the third point gives u = (4608 - 3072) / 3072 = 0.5 and v = 768 /
    // 3072 = 0.25. Unequal values would expose swapped or flipped axes, which the corners alone
    // could miss.
    const Case cases[] = {{{3072, 0, 0}, 0, 0}, {{6144, -3072, 0}, 1, 1}, {{4608, -768, 0}, 0.5f, 0.25f}};
    for (const Case& k : cases) {
        const Vec3 uv = GrMatrixTransformPoint(&m->texTransforms[0], k.world);
        EXPECT_NEAR(uv.x, k.u, 1e-5f) << k.world.x << "," << k.world.y;
        EXPECT_NEAR(uv.y, k.v, 1e-5f) << k.world.x << "," << k.world.y;
    }
    // A cluster that does not sample the light texture keeps its transforms.
    ZoneCluster plain = c;
    plain.flags = 0;
    const uint32_t before = m->texTransforms.Count();
    ZnClusterLightTransform(&plain);
    EXPECT_EQ(m->texTransforms.Count(), before);
    HandleClose(box);
}
