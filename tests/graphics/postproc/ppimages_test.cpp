// The built-in pass materials: each program's checked-in tokens are what its text
// assembles to, every program passes the version's limits and translates for the
// GL layer, and each image's data carries a shader chunk the back end accepts,
// naming the constants its pass sets.
#include "graphics/postproc/ppimages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "graphics/d3d9/dx9shaderdata.h"
#include "graphics/material/grmatdata.h"
#include "oslayer/d3d/d3dshader.h"

namespace {

// One image's expectations. The two text names are files in the shaders directory, and images may
// share one: both blurs name blur.psh, so a change to that text touches two rows.
struct PpImageCase {
    PostProcImage image;
    const char* vertexText;
    const char* pixelText;
    uint32_t textures;
    // Each name has to occur in the shader chunk; further names there do not fail the test.
    std::vector<const char*> constants;
};

// Both tests walk this table, so an image is covered only while it has a row here.
const PpImageCase kPpImageCases[] = {
    {PostProcImageMotionBlur, "motionblur.vsh", "motionblur.psh", 1, {"ScreenDimsInv", "MotionBlur"}},
    {PostProcImageCopy, "copy.vsh", "copy.psh", 1, {"ScreenDimsInv"}},
    {PostProcImageDownsample, "downsample.vsh", "downsample.psh", 1, {"ScreenDimsInv"}},
    {PostProcImageBlurX, "blurx.vsh", "blur.psh", 1, {"BlurParams"}},
    {PostProcImageBlurY, "blury.vsh", "blur.psh", 1, {"BlurParams"}},
    {PostProcImageAdditive, "composite.vsh", "additive.psh", 2, {"ScreenDimsInv", "BloomAmount"}},
    {PostProcImageScreen, "composite.vsh", "screen.psh", 2, {"ScreenDimsInv", "BloomAmount"}},
    {PostProcImageSaturation, "composite.vsh", "saturation.psh", 2,
     {"ScreenDimsInv", "BloomAmount", "PostProcSaturation"}},
    {PostProcImageTint, "composite.vsh", "tint.psh", 2,
     {"ScreenDimsInv", "BloomAmount", "PostProcSaturation", "PostProcTintColor", "PostProcTintColorComp"}},
    {PostProcImageDistortion, "distortion.vsh", "tint.psh", 2,
     {"ScreenDimsInv", "DistortAFT", "BloomAmount", "PostProcSaturation", "PostProcTintColor",
      "PostProcTintColorComp"}},
};

// Reads the source tree at run time. A file that cannot be opened yields an empty string, not an
// error, so the caller checks for that before assembling.
std::string PpShaderText(const char* name) {
    std::ifstream in(std::string(VL_GOLDEN_DIR) + "/../../../src/graphics/postproc/shaders/" + name);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The words argument counts 32-bit tokens, not bytes. A failed ASSERT leaves only this function,
// so the caller still goes on to the next program.
void PpExpectProgram(const char* name, const uint32_t* tokens, uint32_t words, bool pixel) {
    SCOPED_TRACE(name);
    const std::string text = PpShaderText(name);
    ASSERT_FALSE(text.empty()) << "the text beside the tokens";
    std::vector<uint32_t> assembled;
    std::string error;
    ASSERT_TRUE(D3dShaderAssemble(text, &assembled, &error)) << error;
    // Compares length as well as content, and lets the run continue, so stale tokens are still
    // decoded and translated below.
    EXPECT_EQ(assembled, std::vector<uint32_t>(tokens, tokens + words)) << "run tools/ppshaders";
    D3dShaderProgram program;
    ASSERT_TRUE(D3dShaderDecode(tokens, words, true, &program, &error)) << error;
    EXPECT_EQ(program.pixel, pixel);
    EXPECT_EQ(program.major, 1);
    EXPECT_EQ(program.minor, 1);
    D3dShaderGlslOptions options;
    for (uint8_t& kind : options.samplerKind) kind = 2;
    // Usage 0 gets location 0 whatever its index; every other usage gets -1.
    options.inputLocation = [](uint8_t usage, uint8_t) { return usage == 0 ? 0 : -1; };
    std::string glsl;
    EXPECT_TRUE(D3dShaderTranslate(program, options, &glsl, &error)) << error;
}

TEST(PostProcImages, ProgramsAreTheirTextsAndPassTheLimits) {
    for (const PpImageCase& c : kPpImageCases) {
        const PostProcImagePrograms p = PostProcImageProgramsOf(c.image);
        PpExpectProgram(c.vertexText, p.vertex, p.vertexWords, false);
        PpExpectProgram(c.pixelText, p.pixel, p.pixelWords, true);
    }
}

TEST(PostProcImages, DataCarriesAValidShaderChunkNamingThePassConstants) {
    for (const PpImageCase& c : kPpImageCases) {
        SCOPED_TRACE(c.vertexText);
        EXPECT_EQ(PostProcImageTextureCount(c.image), c.textures);
        const std::vector<uint8_t>& data = PostProcImageData(c.image);
        GrMaterialData* material = GrMaterialDataIntern(data.data(), static_cast<uint32_t>(data.size()));
        ASSERT_NE(material, nullptr);
        // Paired with the Release at the end of the loop body; the chunk pointer is read only
        // between the two.
        material->AddRef();
        EXPECT_TRUE(material->hasHeader);
        EXPECT_EQ(material->header.textureCount, c.textures);
        EXPECT_TRUE(material->hasStages) << "a stage program for back ends without the programs";
        uint32_t size = 0;
        const uint8_t* chunk = material->FindChunk(GrMatChunkShader, &size);
        ASSERT_NE(chunk, nullptr);
        // The reported size leaves out 8 bytes that are part of what is checked: a size of 100 is
        // passed on as 108. Widening first keeps the sum from wrapping at 32 bits.
        EXPECT_TRUE(Dx9ShaderDataValid(chunk, size_t{size} + 8));
        const std::string bytes(reinterpret_cast<const char*>(chunk), size + 8);
        EXPECT_NE(bytes.find(std::string("high") + '\0'), std::string::npos);
        // The appended zero byte pins the end of the name: PostProcTintColor is not found inside
        // PostProcTintColorComp, so each needs its own entry.
        for (const char* name : c.constants) EXPECT_NE(bytes.find(std::string(name) + '\0'), std::string::npos) << name;
        material->Release();
    }
}

}  // namespace
