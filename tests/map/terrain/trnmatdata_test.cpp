/*
 * Checks the ready-made material blocks that terrain uses on devices without stages. The tests go
 * from the parts to the whole: the shader programs against their source texts, the layout of each
 * block as its two readers see it, the block picked for given capabilities and settings, and last
 * the tile atlas. Where materials are requested, a DataDevice stands in for the graphics device
 * and must exist before the first request. The terrain's own texture settings (variant, detail)
 * are then changed between requests to steer the choice.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/build/grbuild.h"
#include "graphics/d3d9/dx9shaderdata.h"
#include "graphics/material/grmatdata.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmatstages.h"
#include "graphics/material/grmattex.h"
#include "graphics/texture/grtex2d.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnmatdata.h"
#include "map/terrain/trnmaterial.h"
#include "map/terrain/trnptr.h"
#include "oslayer/d3d/d3dshader.h"

namespace {

// The capability source is a plain function without arguments, so the value it reports has to live
// in a global.
uint32_t g_dataCaps = 0;
uint32_t DataCaps() { return g_dataCaps; }

// Installs the fake capabilities for its scope. The destructor removes the source altogether and
// does not put back an earlier one, so once a nested DataDevice ends, the outer one no longer has
// any effect.
struct DataDevice {
    explicit DataDevice(uint32_t caps) {
        g_dataCaps = caps;
        TrnSetCapsSource(&DataCaps);
    }
    ~DataDevice() { TrnSetCapsSource(nullptr); }
};

struct DataTexture {
    Handle h;
    DataTexture() {
        const ArgbColor grey = 0xFF808080;
        h = GrBuildSolidTexture(&grey);
    }
    ~DataTexture() { HandleClose(h); }
};

// Copies the bytes because a field inside a byte block need not be aligned for a 32-bit read.
uint32_t DataRead32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
// Offsets in the block are signed and count from the field that holds them, not from the start of
// the block.
const uint8_t* DataFollow(const uint8_t* field) { return field + static_cast<int32_t>(DataRead32(field)); }

// Tells a material made from a data block from the basic one, which is not file based.
bool DataFromBlock(Handle m) { return GrMaterialFromHandle(m)->stages->IsFileBased(); }
uint32_t DataTextures(Handle m) { return GrMaterialFromHandle(m)->textures->Count(); }

}  // namespace

TEST(TrnMaterialData, TheProgramArraysAreTheirTextsAndTranslate) {
    // The shader texts are found relative to this source file, so the source tree must be present
    // when the test runs.
    const std::string dir =
        std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/../../../src/map/terrain/shaders/";
    for (uint32_t i = 0; i < TrnDataProgramCount; ++i) {
        const TrnProgramText p = TrnDataProgramTextOf(i);
        SCOPED_TRACE(p.text);
        std::ifstream in(dir + p.text);
        std::ostringstream text;
        text << in.rdbuf();
        // A file that could not be opened also reads as empty and stops here, before the assembler
        // sees it.
        ASSERT_FALSE(text.str().empty());
        std::vector<uint32_t> assembled;
        std::string error;
        ASSERT_TRUE(D3dShaderAssemble(text.str(), &assembled, &error)) << error;
        // The compiled-in tokens must match the text word for word; after a shader text is edited,
        // the named tool has to be run again.
        EXPECT_EQ(assembled, std::vector<uint32_t>(p.tokens, p.tokens + p.words)) << "run tools/trnshaders";
        D3dShaderProgram program;
        ASSERT_TRUE(D3dShaderDecode(p.tokens, p.words, true, &program, &error)) << error;
        D3dShaderGlslOptions options;
        for (uint8_t& kind : options.samplerKind) kind = 2;
        // In Direct3D 9's numbering usage 0 is position and usage 3 is normal. They get locations
        // 0 and 1; any other usage gets -1.
        options.inputLocation = [](uint8_t usage, uint8_t) { return usage == 0 ? 0 : usage == 3 ? 1 : -1; };
        std::string glsl;
        EXPECT_TRUE(D3dShaderTranslate(program, options, &glsl, &error)) << error;
    }
}

// Each block as the engine and the back end read it: the header's textures, sets and
// lit bit, the stage entries of the tile layers, and a shader chunk the back end
// accepts, with the technique and passes of its kind.
TEST(TrnMaterialData, BlocksAsTheEngineAndTheBackEndReadThem) {
    struct Case {
        TrnDataBlock block;
        // textures counts every texture in the block, sets only the tile layers' coordinate sets,
        // and stages the fixed stage entries. Two passes mark the shiny blocks.
        uint32_t textures, sets, stages;
        const char* technique;
        uint32_t passes;
    };
    const Case cases[] = {
        {TrnDataBlock::HighBase, 4, 4, 3, "medium", 1},    {TrnDataBlock::HighBaseVariant, 4, 4, 3, "medium", 1},
        {TrnDataBlock::LowBase, 2, 1, 1, "medium", 1},     {TrnDataBlock::LowBaseVariant, 2, 1, 1, "medium", 1},
        {TrnDataBlock::HighBump, 6, 4, 3, "high", 2},      {TrnDataBlock::HighReflect, 5, 4, 3, "high", 2},
        {TrnDataBlock::LowBump, 4, 1, 1, "high", 2},       {TrnDataBlock::LowReflect, 3, 1, 1, "high", 2},
    };
    std::vector<std::vector<uint8_t>> seen;
    for (const Case& k : cases) {
        for (bool cube : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<uint32_t>(k.block)) + (cube ? " cube" : ""));
            const std::vector<uint8_t>& bytes = TrnDataBytes(k.block, cube);
            EXPECT_EQ(TrnDataTextureCount(k.block), k.textures);
            GrMaterialData* d = GrMaterialDataIntern(bytes.data(), uint32_t(bytes.size()));
            // Held while the block is examined and given back by the Release below, after which d
            // must not be used.
            d->AddRef();
            ASSERT_TRUE(d->hasHeader && d->hasStages);
            EXPECT_EQ(d->header.textureCount, k.textures);
            EXPECT_EQ(d->header.texArrayRange, k.sets);
            EXPECT_NE(GrMatDescFlagsFromFile(d->header.flags) & 0x80000, 0u) << "lit by the device's lights";
            const bool shiny = k.passes == 2;
            // The cube map is the last texture of a shiny block: with 6 textures its bit is 1 <<
            // 5. Base blocks and shiny ones without a cube have no bit set.
            EXPECT_EQ(d->header.cubeMask, shiny && cube ? 1u << (k.textures - 1) : 0u);
            EXPECT_EQ(d->ops.size(), k.stages);
            // The stages draw as the basic material does: the first tile set, then each
            // further set over it by its texture's alpha (engine op 7, never the reversed 8).
            for (uint32_t i = 0; i < d->ops.size(); ++i) EXPECT_EQ(d->ops[i], i ? 7u : 0u) << "layer " << i;
            // The first is lit by the vertex colour, twice over for the second look (as
            // its programs double the light).
            const bool variant = k.block == TrnDataBlock::HighBaseVariant || k.block == TrnDataBlock::LowBaseVariant;
            EXPECT_EQ(d->stageFlags[0] & 0x66, variant ? 0x64u : 0x62u);
            uint32_t size = 0;
            const uint8_t* chunk = d->FindChunk(GrMatChunkShader, &size);
            ASSERT_NE(chunk, nullptr);
            // The size from FindChunk leaves out 8 bytes that chunk itself covers, so they are
            // added back for the validity check.
            EXPECT_TRUE(Dx9ShaderDataValid(chunk, size_t{size} + 8));
            ASSERT_EQ(DataRead32(chunk + 24), 1u);
            // Two hops: the field at 28 leads to another offset, and that one leads to the
            // technique. There the name's offset is at 8 and the pass count at 16.
            const uint8_t* tech = DataFollow(DataFollow(chunk + 28));
            EXPECT_STREQ(reinterpret_cast<const char*>(DataFollow(tech + 8)), k.technique);
            EXPECT_EQ(DataRead32(tech + 16), k.passes);
            d->Release();
            // Both forms of a base block are the same bytes, so the second would be reported as a
            // duplicate of the first.
            if (!shiny && cube) continue;  // one form serves base blocks
            for (const auto& other : seen) EXPECT_NE(other, bytes) << "each block its own";
            seen.push_back(bytes);
        }
    }
    // Compares addresses: for a base block both calls return the very same vector.
    EXPECT_EQ(&TrnDataBytes(TrnDataBlock::LowBase, true), &TrnDataBytes(TrnDataBlock::LowBase, false));
}

// A device without stages gets the material data: the variant look from its own
// blocks, the shiny blocks with vertex programs (bumped from detail 3, plain below),
// the base otherwise; a chunk without its light texture gets the basic material.
TEST(TrnMaterialData, DevicesWithoutStagesTakeTheBlocks) {
    DataDevice dev(TrnCapPixel14 | TrnCapVertexPrograms);
    TerrainPtr t(TrnCreate({0, -6144, 6144, 0}, 0));
    DataTexture light, colour, cube;
    Handle high = TrnMaterialHigh(&t->tex, light.h, nullptr, false);
    Handle low = TrnMaterialLow(&t->tex, colour.h, light.h, nullptr, false);
    EXPECT_TRUE(DataFromBlock(high));
    // The counts match the block table of the test above: 4 for the high base, 2 for the low base.
    EXPECT_EQ(DataTextures(high), 4u);
    EXPECT_TRUE(DataFromBlock(low));
    EXPECT_EQ(DataTextures(low), 2u);
    t->tex.variant = 1;
    Handle highVariant = TrnMaterialHigh(&t->tex, light.h, nullptr, false);
    Handle lowVariant = TrnMaterialLow(&t->tex, colour.h, light.h, nullptr, false);
    EXPECT_TRUE(DataFromBlock(highVariant));
    EXPECT_NE(GrMaterialFromHandle(highVariant)->stages, GrMaterialFromHandle(high)->stages);
    EXPECT_NE(GrMaterialFromHandle(lowVariant)->stages, GrMaterialFromHandle(low)->stages);
    // Returns to the first look so that only detail, size and device decide the blocks below.
    t->tex.variant = 0;
    for (Handle h : {high, low, highVariant, lowVariant}) HandleClose(h);

    struct Case {
        int32_t detail;
        bool high;
        uint32_t textures;
    };
    // Each count belongs to one shiny block: 6 and 4 are the bumped ones, 5 and 3 the reflecting
    // ones. Leaving out the bump map saves one texture.
    const Case cases[] = {{3, true, 6}, {2, true, 5}, {3, false, 4}, {2, false, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.detail) + (k.high ? " high" : " low"));
        t->tex.detail = k.detail;
        Handle m = k.high ? TrnMaterialHigh(&t->tex, light.h, cube.h, true)
                          : TrnMaterialLow(&t->tex, colour.h, light.h, cube.h, true);
        EXPECT_TRUE(DataFromBlock(m));
        EXPECT_EQ(DataTextures(m), k.textures);
        HandleClose(m);
    }
    {
        // Replaces the outer device's capabilities until the scope ends. It comes last because the
        // outer ones do not return afterwards.
        DataDevice plain(TrnCapPixel14);
        Handle m = TrnMaterialHigh(&t->tex, light.h, cube.h, true);
        EXPECT_EQ(DataTextures(m), 4u) << "no vertex programs: the base block";
        HandleClose(m);
        Handle basic = TrnMaterialHigh(&t->tex, nullptr, nullptr, false);
        EXPECT_FALSE(DataFromBlock(basic));
        HandleClose(basic);
    }
}

// The atlas the high materials sample: 6 levels, and at every level the blank slot
// (slot 0) is alpha 0 over mid grey 0x8410, not black.
TEST(TrnMaterialData, TheAtlasHasSixLevelsAndAGreyTransparentBlankSlot) {
    DataDevice dev(TrnCapPixel14 | TrnCapVertexPrograms);
    TerrainPtr t(TrnCreate({0, -6144, 6144, 0}, 0));
    DataTexture light;
    Handle high = TrnMaterialHigh(&t->tex, light.h, nullptr, false);
    ASSERT_NE(high, nullptr);
    ASSERT_NE(t->tex.atlasTexture, nullptr);
    const GrTextureState atlas = GrTextureInspect(t->tex.atlasTexture);
    EXPECT_EQ(atlas.levelCount, 6u);
    ASSERT_NE(atlas.pixels, nullptr);
    // One compressed block of 4 x 4 texels: eight alpha bytes, the colour 0x8410 twice with the
    // low byte first, and index bits that are all 0 and so pick the first colour.
    const uint8_t blank[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0};
    for (uint32_t l = 0; l < atlas.levelCount; ++l) {
        const auto* level = static_cast<const uint8_t*>(atlas.pixels[l]);
        // rowBlocks is the stride of the whole atlas, slotBlocks the side of one slot. A slot is
        // 256 texels or 64 blocks wide at level 0, and 8 texels or 2 blocks at level 5, so it is
        // made of whole blocks at all six levels.
        const uint32_t rowBlocks = (atlas.size.width >> l) / 4, slotBlocks = (256u >> l) / 4;
        for (uint32_t by = 0; by < slotBlocks; ++by)
            for (uint32_t bx = 0; bx < slotBlocks; ++bx)
                ASSERT_EQ(memcmp(level + (size_t{by} * rowBlocks + bx) * 16, blank, 16), 0)
                    << "level " << l << " block " << bx << "," << by;
    }
    HandleClose(high);
}
