// Layered, translucent and overlay materials: the way chosen by the device's
// capability flags, the device refusing a material, and the fades' order.
#include "model/matset/mdllayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/build/grbuild.h"
#include "graphics/d3d9/dx9shaderdata.h"
#include "graphics/material/grmatdata.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmatprog.h"
#include "graphics/material/grmattex.h"
#include "graphics/support/gfxtest.h"
#include "model/matset/mdlmatset.h"
#include "oslayer/d3d/d3dshader.h"

namespace {

using Way = ModelLayerWay;

// Drives the choice with no device: each row fills only the request fields set below. Under
// 0x8000, two stages at sort order 2 give Layered2Sort2, but the same request with a fade gives
// Layered2. Three stages reach Layered3 only with third op 14 and the light flag together;
// dropping either gives Stages. Under 0x8200 two stages glow while three fall to Stages, and
// 0x0200 alone is not enough for glow. A single stage gives None under both capability values
// tried.
TEST(ModelLayer, ChoiceByCapabilitiesSortOrderFadeAndLightMode) {
    struct Case {
        uint32_t caps, count, sortOrder;
        bool fade;
        uint32_t thirdOp;
        bool light;
        Way want;
    } cases[] = {
        {0x8000, 2, 0, false, 0, false, Way::Layered2},       {0x8000, 2, 2, true, 0, false, Way::Layered2},
        {0x8000, 2, 2, false, 0, false, Way::Layered2Sort2},  {0x8000, 3, 0, false, 14, true, Way::Layered3},
        {0x8000, 3, 0, false, 14, false, Way::Stages},        {0x8000, 3, 0, false, 13, true, Way::Stages},
        {0x8200, 2, 2, false, 0, false, Way::Glow},           {0x8200, 3, 0, false, 14, true, Way::Stages},
        {0x0200, 2, 0, false, 0, false, Way::Stages},         {0, 2, 0, false, 0, false, Way::Stages},
        {0x8000, 1, 0, false, 0, false, Way::None},           {0, 1, 0, true, 0, false, Way::None},
    };
    for (const Case& c : cases) {
        // The second op is 13 in every row, so only the third one varies. The array has three
        // entries whatever the count, and it must live until ModelLayerChoose returns because the
        // request refers to it.
        const uint32_t ops[3] = {0, 13, c.thirdOp};
        ModelLayerRequest r;
        r.count = c.count;
        r.ops = ops;
        r.sortOrder = c.sortOrder;
        r.fade = c.fade;
        EXPECT_EQ(ModelLayerChoose(c.caps, r, c.light), c.want)
            << std::hex << c.caps << " k=" << c.count << " o=" << c.sortOrder << " f=" << c.fade;
    }
}

TEST(ModelLayer, GlowProgramIs104BytesWithItsTwelveConstants) {
    GrMaterialProgram* p = GrMaterialProgramFromHandle(ModelGlowProgram());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->code.size(), 104u);
    ASSERT_NE(p->constNames, nullptr);
    // Vector equality compares order as well as content, so a swapped pair of names fails just as
    // a missing one does.
    EXPECT_EQ(p->constNames->names,
              (std::vector<std::string>{"grConstColor", "mdlGlowExtrude", "grCamera", "mdlGlowAnim", "mdlGlowColor",
                                        "grZhot", "grViewProjT0", "grViewProjT1", "grViewProjT2", "grViewProjT3",
                                        "grOne", "grHalf"}));
    // Comes after the last use of p, which is a bare pointer taken from the handle with no
    // reference of its own.
    ModelLayerShutdown();
}

// The shader text beside the library's sources.
std::string LayerShaderText(const char* file) {
    // Cuts the compiler's path for this source back to the tree's root:
    // "/x/tests/model/matset/mdllayer_test.cpp" becomes "/x/". The search runs from the end, so a
    // parent folder of the same name does no harm. The path must contain this folder with forward
    // slashes, or resize throws on npos.
    std::string here = __FILE__;
    here.resize(here.rfind("tests/model/matset/"));
    std::ifstream in(here + "src/model/matset/shaders/" + file);
    std::stringstream text;
    // A file that did not open adds nothing, so the result is an empty string; the caller asserts
    // on that before assembling.
    text << in.rdbuf();
    return text.str();
}

bool LayerChunkHas(const uint8_t* chunk, uint32_t size, const std::string& text) {
    // Copied to unsigned bytes because a signed char of 0x80 or more would compare as a negative
    // number and never equal the chunk's byte.
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    return std::search(chunk, chunk + size, bytes.begin(), bytes.end()) != chunk + size;
}

// Ties three forms of each shader together: the text is assembled to tokens, the tokens must equal
// the built-in array, and the same tokens must then appear as bytes inside the material image.
// Changing one form without the others fails here.
TEST(ModelLayer, BuiltInMaterialsCarryTheirAssembledShader) {
    struct Case {
        Way way;
        bool light;
        const char* text;
        uint32_t textures;
    } cases[] = {
        {Way::Layered2, false, "layer2.psh", 2},           {Way::Layered2, true, "layer2light.psh", 2},
        {Way::Layered2Sort2, false, "layer2opaque.psh", 2}, {Way::Layered2Sort2, true, "layer2opaquelight.psh", 2},
        {Way::Layered3, true, "layer3light.psh", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = LayerShaderText(c.text);
        ASSERT_FALSE(text.empty());
        std::vector<uint32_t> tokens;
        std::string error;
        ASSERT_TRUE(D3dShaderAssemble(text, &tokens, &error)) << error;
        EXPECT_EQ(ModelLayerShader(c.way, c.light), tokens);  // the checked-in array is the text's

        const std::vector<uint8_t>& image = ModelLayerImage(c.way, c.light);
        auto* data = new GrMaterialData();
        // Pairs with the Release at the end of the loop body; the object is counted and is not
        // deleted directly.
        data->AddRef();
        data->SetBytes(image.data(), uint32_t(image.size()), "test");
        uint32_t size = 0;
        const uint8_t* chunk = data->FindChunk(GrMatChunkShader, &size);
        ASSERT_NE(chunk, nullptr);
        // The found pointer is treated as starting at the chunk's eight header bytes, which size
        // leaves out. The whole chunk is therefore size + 8 bytes, and its first payload word is
        // at chunk + 8.
        EXPECT_TRUE(Dx9ShaderDataValid(chunk, size + 8));
        // The explicit length keeps the closing zero: 4 letters plus 1 here, 12 plus 1 below.
        // Without it the string would end at the zero, and a longer name that merely starts the
        // same way would match.
        EXPECT_TRUE(LayerChunkHas(chunk, size + 8, std::string("high\0", 5)));
        EXPECT_TRUE(LayerChunkHas(chunk, size + 8, std::string("grModelColor\0", 13)));
        std::vector<uint8_t> program(tokens.size() * 4);
        std::memcpy(program.data(), tokens.data(), program.size());
        EXPECT_TRUE(LayerChunkHas(chunk, size + 8, std::string(program.begin(), program.end())));
        uint32_t samplers = 0;
        std::memcpy(&samplers, chunk + 8, 4);
        EXPECT_EQ(samplers, c.textures);  // one sampler per texture
        data->Release();
    }
}

// A device whose capability value 19 the test sets; the recording back end answers.
class ModelLayerDevice : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        device = Device();
        const ArgbColor a = 0xFF102030, b = 0xFF405060;
        tex[0] = GrBuildSolidTexture(&a);
        tex[1] = GrBuildSolidTexture(&b);
        // Shares the second texture's handle, so only two handles are owned and TearDown closes
        // just those two.
        tex[2] = tex[1];
    }
    void TearDown() override {
        ModelMaterialSetFlushIdle();
        ModelMaterialDefaultsShutdown();
        HandleClose(tex[0]);
        HandleClose(tex[1]);
        GfxTest::TearDown();
    }
    // Stores the value for mode 0, then sets that mode, then reads the capabilities back. A failed
    // ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    void Caps(uint32_t caps) {
        GrDevSetModeValue(device, 0, 19, caps);
        GrDevSetMode(device, 0);
        ASSERT_EQ(ModelDeviceCaps(), caps);
    }
    // The request points into the fixture's arrays, so count may be at most 3 and later changes to
    // those arrays show through. Two stages use ops 0 and 13; a third adds 14.
    ModelLayerRequest Request(uint32_t count, uint32_t sortOrder, bool fade) {
        ModelLayerRequest r;
        r.count = count;
        r.textures = tex;
        r.ops = ops;
        r.stageFlags = flags;
        r.uvCodes = uv;
        r.transformSlots = xf;
        r.flags = 0x80;
        r.sortOrder = sortOrder;
        r.fade = fade;
        return r;
    }
    HGrDevice device = nullptr;
    HGrTexture tex[3] = {};
    uint32_t ops[3] = {0, 13, 14}, flags[3] = {0, 0, 0}, uv[3] = {0, 0, 0}, xf[3] = {0, 0, 0};
};

TEST_F(ModelLayerDevice, EachWayBuildsWhatItNames) {
    struct Case {
        uint32_t caps, count, sortOrder;
        bool fade;
        Way want;
        bool fromData;
        uint32_t flagsAdded, sortOrderWanted;
    } cases[] = {
        {0x8000, 2, 4, false, Way::Layered2, true, 0, 0},
        {0x8000, 2, 2, false, Way::Layered2Sort2, true, 0, 0},
        {0x8200, 2, 2, false, Way::Glow, false, ModelGlowMaterialFlags, 2},
        {0x8200, 2, 5, true, Way::Glow, false, ModelGlowMaterialFlags, 5},
        {0, 2, 3, false, Way::Stages, false, 0, 3},
        {0, 3, 3, false, Way::Stages, false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.want));
        Caps(c.caps);
        Way way = Way::None;
        HGrMaterial m = ModelLayerBuild(Request(c.count, c.sortOrder, c.fade), &way);
        EXPECT_EQ(way, c.want);
        ASSERT_NE(m, nullptr);
        GrMaterial* object = GrMaterialFromHandle(m);
        EXPECT_EQ(object->fileBased, c.fromData);
        // Compares the glow bits alone: the glow rows must have all of them, the others none.
        EXPECT_EQ(object->flags & ModelGlowMaterialFlags, c.flagsAdded);
        // For materials made from data the table's sort order is only a filler 0 and is not
        // compared.
        if (!c.fromData) {
            EXPECT_EQ(object->sortOrder, c.sortOrderWanted);
        }
        // The third texture is the same handle as the second, yet three stages must still give
        // three entries: equal textures are not merged.
        EXPECT_EQ(object->textures->Count(), c.count == 3 ? 3u : 2u);
        HandleClose(m);
    }
    Caps(0);
    // Starts as Stages so that None can only come from the call writing it.
    Way way = Way::Stages;
    EXPECT_EQ(ModelLayerBuild(Request(1, 0, false), &way), nullptr);  // one stage has no layers
    EXPECT_EQ(way, Way::None);
    Take();
}

// Sends the same request twice for each capability value, first refused and then accepted, so the
// null can only come from the device's answer, and a refusal must not spoil the next build.
TEST_F(ModelLayerDevice, MaterialTheDeviceRefusesIsClosedAndTheBuilderFails) {
    for (uint32_t caps : {0x8000u, 0x8200u, 0u}) {
        Caps(caps);
        rec.result = DdiOk + 1;
        EXPECT_EQ(ModelLayerBuild(Request(2, 0, false)), nullptr) << caps;
        rec.result = DdiOk;
        HGrMaterial m = ModelLayerBuild(Request(2, 0, false));
        EXPECT_NE(m, nullptr) << caps;
        HandleClose(m);
    }
    Take();
}

// One plain material of two stages of the model's own texture.
struct OneMaterial {
    ModelGeomData g;
    OneMaterial(uint32_t layerKind, uint32_t op0, uint32_t op1, uint32_t flags1, uint32_t sortOrder = 0) {
        g.name = u"/data/models/fade.mdl";
        g.texNames = {u"own.tex"};
        const ArgbColor c = 0xFF808080;
        g.textures = {GrBuildSolidTexture(&c)};
        g.plainMaterials.push_back({0, 0, 2, sortOrder, 0, 0, layerKind});
        // These arrays run in parallel: entry 0 of each describes the first stage and entry 1 the
        // second, so all must keep the same length.
        g.stages.slot = {6, 6};
        g.stages.texByte = {0, 0};
        g.stages.texOp = {op0, op1};
        g.stages.flags = {0, flags1};
        g.stages.uvCode = {0, 0};
        g.stages.texXform = {0, 0};
        g.stages.value = {0, 0};
    }
    // Material sets go before the texture they were built with. The set calls identify the model
    // by the address of g, which the next loop pass may reuse, so none may outlive this object.
    ~OneMaterial() {
        ModelMaterialSetFlushIdle();
        ModelMaterialSetsDestroyFor(&g);
        HandleClose(g.textures[0]);
    }
    // Releases the set before returning, so the pointer is borrowed: the tests rely on the
    // released set staying until idle sets are flushed, and must not use it after this object is
    // destroyed. The flags go through a local because the call takes their address.
    GrMaterial* Acquire(uint32_t key, uint32_t instanceFlags = 0x20) {
        HGrTexture none[6] = {};
        ModelMaterialSet* set = nullptr;
        uint32_t f = instanceFlags;
        ModelMaterialSetAcquire(&g, key, none, 0, &set, &f);
        GrMaterial* m = GrMaterialFromHandle(set->materials[0]);
        ModelMaterialSetRelease(&g, set);
        return m;
    }
};

TEST_F(ModelLayerDevice, TranslucentBuilderTriesEachFadeInOrder) {
    using Step = ModelTranslucentStep;
    struct Case {
        uint32_t layerKind, op0, op1, flags1;
        bool refuse;
        Step want;
        uint32_t sortOrder;
    } cases[] = {
        // Sort orders as the engine settles them: an opaque material asking for 0 or
        // 15 draws in list 2, a translucent one asking for 0 in list 11.
        {1, 0, 13, 0, false, Step::Layer, 2},        // the layer builder first
        {1, 0, 13, 0, true, Step::Plain, 2},         // layer, then multi-stage refused: plain
        {0, 0, 13, 0, false, Step::MultiStage, 11},  //
        {0, 7, 14, 0, false, Step::MultiStage, 15},  // first op 7: fade sort order 15
        {0, 0, 5, 0x22, false, Step::TwoStage, 11},  //
        {0, 0, 5, 0x22, true, Step::Plain, 2},       // refused: op-4 does not fit, plain
        {0, 3, 3, 0, false, Step::Op4, 11},          // no device needed
        {0, 3, 3, 0, true, Step::Op4, 11},           //
        {0, 3, 3, 0x22, false, Step::Plain, 11},     // a stage with flags 7 keeps op 3
        {0, 0, 1, 0, false, Step::Plain, 2},         //
    };
    Caps(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.layerKind << " " << c.op0 << "," << c.op1 << " refuse " << c.refuse);
        OneMaterial m(c.layerKind, c.op0, c.op1, c.flags1);
        // Set only after the model exists, so its texture is built while the device still accepts,
        // and put back right after Acquire. Rows 1 and 2 differ in this answer alone: accepted
        // ends at Layer, refused at Plain.
        rec.result = c.refuse ? DdiOk + 1 : DdiOk;
        GrMaterial* made = m.Acquire(ModelKeyTranslucent);
        rec.result = DdiOk;
        EXPECT_EQ(ModelTranslucentLastStep(), c.want);
        EXPECT_EQ(made->sortOrder, c.sortOrder);
    }
    Take();
}

TEST_F(ModelLayerDevice, OverlayAddsTheClearStageOrDrawsTheFirstStageWhite) {
    Caps(0);
    // The two models differ only in the first op, 0 against 1, which decides between one white
    // texture and three entries. Both carry sort order 6, yet the overlay comes out in list 2, so
    // the material's own order is not used.
    OneMaterial firstOpZero(0, 0, 1, 0, 6), firstOpOne(0, 1, 1, 0, 6);
    GrMaterial* white = firstOpZero.Acquire(ModelKeyOverlay);
    GrMaterial* over = firstOpOne.Acquire(ModelKeyOverlay);
    EXPECT_EQ(white->sortOrder, 2u);  // 0 asked: the engine's opaque list
    EXPECT_EQ(over->sortOrder, 2u);
    EXPECT_EQ(white->flags & 0x10, 0x10u);
    EXPECT_EQ(over->flags & 0x10, 0x10u);
    EXPECT_EQ(white->textures->Count(), 1u);  // the white texture alone
    EXPECT_EQ(over->textures->Count(), 3u);   // both stages and the clear texture
    // The first op is 0 again, but layer kind 2 takes the layer builder, so three textures come
    // back and not the single white one.
    OneMaterial layered(2, 0, 13, 0, 6);
    EXPECT_EQ(layered.Acquire(ModelKeyOverlay)->textures->Count(), 3u);  // the layer builder with three stages
    Take();
}

}  // namespace
