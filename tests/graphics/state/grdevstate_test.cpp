// Device state operations: the fog stack, apply words and dirty flags, viewport
// checks, constants read back through the callbacks, render-target scene rules,
// the title, captures, and the operations refused inside a scene.
#include "graphics/state/grdevstate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/build/grbuild.h"
#include "graphics/device/grdevcallbacks.h"
#include "graphics/material/grmaterial.h"
#include "graphics/texture/grtex.h"
#include "graphics/support/gfxtest.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using Codes = std::vector<std::vector<uint32_t>>;
using Bytes = std::vector<uint8_t>;

// Each test starts with a device that has already been through one GrDevValidate, with the
// recorder emptied, so the blocks of creation and first validation don't show up among the
// commands a test checks.
class GrDevStateTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        device = Device();
        GrDevValidate(device);
        Take();
    }
    // Submits what is queued, then flattens the recorded blocks into one list of commands. Block
    // boundaries are lost here, so tests that check them use RecCodeLists(Take()) instead. Taking
    // empties the recorder, so a second call returns only newer commands.
    std::vector<Bytes> Commands() {
        GrDevSubmit(device);
        std::vector<Bytes> out;
        for (const RecBlock& b : Take())
            for (const Bytes& c : RecCommands(b.bytes)) out.push_back(c);
        return out;
    }
    // The offset is in bytes: 0 reads a command's size, 4 its code and 8 the first word after the
    // header. There is no bounds check, so a test needs to know the command is long enough.
    static uint32_t Word(const Bytes& c, size_t offset) {
        uint32_t w;
        std::memcpy(&w, &c[offset], 4);
        return w;
    }
    HGrDevice device = nullptr;
};

// The first push returns 2, so the depth counts the state the device starts with. One pop goes
// back to that state, and a second has nothing left to remove.
TEST_F(GrDevStateTest, FogStackPushPopAndUnderflow) {
    EXPECT_EQ(GrDevPushFogState(device), 2u);
    const uint32_t red = 0xFFFF0000;
    GrDevSetFog(device, &red, 1, 2);
    Commands();
    GrDevPopFogState(device);
    const std::vector<Bytes> cmds = Commands();
    ASSERT_EQ(cmds.size(), 2u);
    // Words are little-endian: 18000000 is 24 bytes, an 8-byte header and four words. Popping
    // sends the restored state again as two commands, codes 9 and 0x0A.
    EXPECT_EQ(cmds[0], RecHex("18000000 09000000 00000000 00000000 00000000 00000000"));
    EXPECT_EQ(cmds[1], RecHex("14000000 0A000000 00000000 00000000 00000000"));
    EXPECT_FATAL(GrDevPopFogState(device), "Fog state stack underflow");
}

TEST_F(GrDevStateTest, FogOutsideAFrameWaitsForTheSettingsPassInsideItApplies) {
    // Cleared so that the 0x40 expected below can come only from GrDevSetFog.
    Dev(device)->dirtyFlags = 0;
    const uint32_t c = 0xFF102030;
    GrDevSetFog(device, &c, 3, 4);
    std::vector<Bytes> cmds = Commands();
    ASSERT_EQ(cmds.size(), 1u);
    // Offset 20 is the last word of the 24-byte fog command: 0 while no frame is open, 1 inside
    // one.
    EXPECT_EQ(Word(cmds[0], 20), 0u);
    EXPECT_EQ(Dev(device)->dirtyFlags, 0x40u);
    GrDevValidate(device);
    cmds = Commands();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(Word(cmds[0], 4), uint32_t{DdiCmdApplySettings});
    EXPECT_EQ(Word(cmds[0], 8) & 0x40, 0x40u);
    GrDevClear(device, 1, &c);  // opens the frame
    Commands();
    GrDevSetFog(device, &c, 3, 4);
    cmds = Commands();
    EXPECT_EQ(Word(cmds[0], 20), 1u);
    // Still zero after the second GrDevSetFog, so GrDevValidate cleared 0x40 and a change inside
    // the frame does not set it again.
    EXPECT_EQ(Dev(device)->dirtyFlags, 0u);
    GrDevPresent(device);
    Take();
}

TEST_F(GrDevStateTest, ViewportBounds) {
    const float whole[4] = {0, 0, 1, 1};
    GrDevSetViewport(device, whole);
    const std::vector<Bytes> cmds = Commands();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0], RecHex("1C000000 14000000 00000000 00000000 0000803F 0000803F 00000000"));
    // The four values are edges, not an origin and a size: 0.5 with a width of 0.25 would end at
    // 0.75 and fit, but a right edge of 0.25 lies left of 0.5. The last row does the same
    // vertically.
    const float bad[][4] = {{0.5f, 0, 0.25f, 1}, {-0.1f, 0, 1, 1}, {0, 0, 1.5f, 1}, {0, 0.5f, 1, 0.25f}};
    for (const auto& r : bad) EXPECT_FATAL(GrDevSetViewport(device, r), "Viewport outside the target");
}

TEST_F(GrDevStateTest, ConstantsGrowWithZerosAndReachTheBackEnd) {
    const float v[4] = {1, 2, 3, 4};
    GrDevSetConstant(device, 5, v);
    // Setting a constant queues no command; the back end reads the table through
    // DdiGetConstantTable.
    EXPECT_TRUE(Commands().empty());
    const GrDevice* dev = Dev(device);
    ASSERT_EQ(dev->constants.Count(), 6u);
    for (uint32_t i = 0; i < 5; ++i)
        for (float f : dev->constants[i].value) EXPECT_EQ(f, 0.0f);
    uint32_t count = 0;
    const float* values = nullptr;
    rec.callbacks.DdiGetConstantTable(dev->Id(), &count, &values);
    ASSERT_EQ(count, 6u);
    // The table is flat with four floats to a constant, so constant 5 starts at float 5 * 4 = 20.
    EXPECT_EQ(std::vector<float>(values + 20, values + 24), std::vector<float>(v, v + 4));
}

TEST_F(GrDevStateTest, ConstantIndexPastTheTableLimitIsFatal) {
    const float v[4] = {1, 2, 3, 4};
    // 0xFFFF is the highest index accepted and grows the table to 65536 entries. The loop below
    // starts one past it and ends at 0xFFFFFFFF, where index + 1 would wrap to 0 in 32 bits.
    GrDevSetConstant(device, 0xFFFF, v);
    EXPECT_EQ(Dev(device)->constants.Count(), 0x10000u);
    for (uint32_t index : {0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        EXPECT_FATAL(GrDevSetConstant(device, index, v), "Constant index out of range");
    EXPECT_EQ(Dev(device)->constants.Count(), 0x10000u);
}

TEST_F(GrDevStateTest, RenderTargetBackBufferLeavesTheFrameOpenWithoutAScene) {
    EXPECT_FATAL(GrDevSetRenderTarget(device, nullptr, 0), "Render target needs a texture or flags");
    GrDevSetRenderTarget(device, nullptr, 1);
    EXPECT_EQ(Dev(device)->frameOpen, 1u);
    EXPECT_EQ(Dev(device)->sceneOpen, 0u);
    const std::vector<Bytes> cmds = Commands();
    // With no texture the command carries FFFFFFFF in the texture's place, followed by the flags
    // word 1.
    EXPECT_EQ(cmds.at(0), RecHex("10000000 12000000 FFFFFFFF 01000000"));
    GrDevPresent(device);
    Take();
}

TEST_F(GrDevStateTest, RenderTargetTextureLeavesTheDeviceInsideAScene) {
    const ArgbColor white = 0xFFFFFFFF;
    HGrTexture texture = GrBuildSolidTexture(&white);
    GrDevSetRenderTarget(device, texture, 0);
    EXPECT_EQ(Dev(device)->sceneOpen, 1u);
    EXPECT_EQ(Dev(device)->renderTarget, GrTextureFromHandle(texture));
    EXPECT_FATAL(GrDevSetRenderTarget(device, texture, 0), "Operation not allowed inside a scene");
    // Closed while the device still has the texture as its target; the back-buffer call that
    // follows ends that use.
    HandleClose(texture);
    GrDevSetRenderTarget(device, nullptr, 1);  // allowed inside a scene; drops the texture
    EXPECT_EQ(Dev(device)->renderTarget, nullptr);
    const std::vector<Bytes> cmds = Commands();
    ASSERT_FALSE(cmds.empty());
    // Checks the last command because the earlier switch to the texture has queued commands of its
    // own.
    EXPECT_EQ(cmds.back(), RecHex("10000000 12000000 FFFFFFFF 01000000"));
    GrDevPresent(device);
    Take();
}

TEST_F(GrDevStateTest, PrepareMaterialSendsItsStages) {
    const ArgbColor white = 0xFFFFFFFF;
    HGrTexture texture = GrBuildSolidTexture(&white);
    const uint32_t op = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 4);
    HandleClose(texture);
    EXPECT_TRUE(GrDevPrepareMaterial(device, material));
    const uint32_t stages = GrMaterialGetDrawInfo(GrMaterialFromHandle(material)).stagesId;
    std::vector<Bytes> prepared;
    // Takes without submitting, so the prepare command must have reached the back end during the
    // call itself. The filter skips other commands recorded since SetUp.
    for (const RecBlock& b : Take())
        for (const Bytes& c : RecCommands(b.bytes))
            if (Word(c, 4) == DdiCmdPrepareMaterial) prepared.push_back(c);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0], RecHex("0C000000 20000000") + RecLe(stages));
    // The recorder uses this answer for the next block it receives, so it must be queued just
    // before the call that should fail.
    rec.results.push_back(DdiOk + 1);  // the back end cannot build it
    EXPECT_FALSE(GrDevPrepareMaterial(device, material));
    Take();
    HandleClose(material);
}

TEST_F(GrDevStateTest, PrepareMaterialThatDoesNotResolveQueuesNothing) {
    const uint8_t noChunks[15] = {};
    LogLines log(2);
    HGrMaterial material = GrMaterialCreateFromData(sizeof noChunks, noChunks, 0, nullptr, 0, nullptr, 0);
    // Resolving is checked on its own first, which ties the refusal below to the material and not
    // to the back end's answer.
    ASSERT_FALSE(GrMaterialResolve(GrMaterialFromHandle(material)));
    EXPECT_FALSE(GrDevPrepareMaterial(device, material));
    EXPECT_TRUE(Commands().empty());
    HandleClose(material);
}

TEST_F(GrDevStateTest, TitleIsNarrowedAndMarksItsFlag) {
    EXPECT_STREQ(rec.callbacks.DdiGetTitle(Dev(device)->Id()), "Untitled");
    Dev(device)->dirtyFlags = 0;
    GrDevSetTitle(device, u"Velm\u00f6ra");
    EXPECT_EQ(Dev(device)->dirtyFlags, 0x10000u);
    // U+00F6 becomes the two UTF-8 bytes C3 B6. The title is read back through the callback, not
    // from a command.
    EXPECT_STREQ(rec.callbacks.DdiGetTitle(Dev(device)->Id()), "Velm\xc3\xb6ra");
    EXPECT_FATAL(GrDevSetTitle(device, nullptr), "Null window title");
}

TEST_F(GrDevStateTest, CaptureCarriesTheConversionAndRefusesBlockFormats) {
    uint32_t image[4] = {1, 2, 3, 4};
    const ImgSize size{2, 2};
    EXPECT_FATAL(GrDevCaptureScreen(device, ImgFormatDxt1, &size, image), "Cannot capture into a block-compressed format");
    // Plays the back end's part: the recorder runs this while GrDevCaptureScreen is still in
    // progress, and it calls the conversion function carried in the command with an empty source.
    rec.onBlock = [](const RecBlock& b) {
        for (const Bytes& c : RecCommands(b.bytes)) {
            DdiCaptureCmd cmd;
            std::memcpy(&cmd, c.data(), sizeof cmd);
            if (cmd.header.code != DdiCmdCaptureBackBuffer) continue;
            DdiCaptureConvertFn fn;
            std::memcpy(&fn, cmd.convert.bytes, sizeof fn);
            fn(DdiPtrGet(cmd.target), cmd.format, cmd.width, cmd.height, nullptr, 0, 0, 0, 0);
        }
    };
    GrDevCaptureScreen(device, ImgFormatArgb8888, &size, image);
    rec.onBlock = nullptr;
    // The image began as 1, 2, 3, 4, so zeros show that the conversion wrote to the caller's
    // buffer.
    for (uint32_t w : image) EXPECT_EQ(w, 0u);
    EXPECT_EQ(RecCodeLists(Take()), Codes{{DdiCmdCaptureBackBuffer}});
}

TEST_F(GrDevStateTest, SceneOnlyOperationsAreFatalInsideAScene) {
    // Set by hand so the check is tested without opening a real scene; it must be reset before the
    // permitted call below.
    Dev(device)->sceneOpen = 1;
    EXPECT_FATAL(GrDevGetWindow(device), "Operation not allowed inside a scene");
    EXPECT_FATAL(GrDevImeCommand(device, 1, 0, 0), "Operation not allowed inside a scene");
    Dev(device)->sceneOpen = 0;
    GrDevImeCommand(device, 3, 4, 5);
    EXPECT_EQ(RecCodeLists(Take()), Codes{{DdiCmdImeCommand}});
}

}  // namespace
