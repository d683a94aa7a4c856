// Post-processing's frame on the recording back end: which devices qualify, the
// geosets of the passes, the constants' registration, and the targets each kind of
// frame draws into, in order, read from the recorded command blocks.
#include "graphics/postproc/postproc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/time/handle.h"
#include "graphics/build/grbuild.h"
#include "graphics/geom/grgeoset_internal.h"
#include "graphics/id/grid.h"
#include "graphics/material/grmaterial.h"
#include "graphics/matconst/grmatconst.h"
#include "graphics/postproc/pppass.h"
#include "graphics/render/grrender.h"
#include "graphics/support/stacktest.h"
#include "graphics/texture/grtex.h"

namespace {

// Both bits are needed. Going by the cases further down, 0x80000 stands for the render-target
// format and 0x4000 for textures whose sides are not powers of two.
constexpr uint32_t kQualifies = 0x80000 | 0x4000;

class PostProcTest : public GrStackTest {
protected:
    void SetUp() override {
        GrStackTest::SetUp();
        // The effects' state is global and outlives a test. The reset is followed by a fade-out of
        // no length and one huge time step, so that no fade from an earlier test is still running.
        PostProcReset();
        PostProcFadeOut(0);
        PostProcUpdate(1000);
    }
    void TearDown() override {
        // Shut down first, while the device still exists, as the loops below do before they close
        // theirs.
        PostProcShutdown();
        PostProcFadeOut(0);
        PostProcUpdate(1000);
        GrStackTest::TearDown();
    }
    // The default device with the given capabilities, memory and back buffer.
    HGrDevice Qualified(uint32_t caps = kQualifies, uint32_t memory = 64u << 20, uint32_t width = 64,
                        uint32_t height = 48) {
        HGrDevice h = Device();
        GrDevSetDefault(h);
        GrDevSetMode(h, 2);
        // In mode 2, values 10 and 11 are the back buffer's width and height, 19 the capabilities
        // and 24 the memory in bytes. They are set before GrDevValidate, which applies them.
        for (auto [index, value] : {std::pair{10u, width}, {11u, height}, {19u, caps}, {24u, memory}})
            GrDevSetModeValue(h, 2, index, value);
        GrDevValidate(h);
        // Discards the commands of the set-up, so that a test reads only those of its own frame.
        Take();
        return h;
    }
    // Gives the id that a recorded command would carry for a slot: -1 for the back buffer. A
    // missing target gives -2, so that it cannot pass for the back buffer.
    static int32_t IdOf(uint32_t slot) {
        if (!slot) return -1;
        if (!PostProcGetTarget(slot)) return -2;
        return static_cast<int32_t>(GrTextureFromHandle(PostProcGetTarget(slot))->data->Id());
    }
    // The render targets selected in the recorded blocks, as slots (0 the back buffer),
    // and whether a copy into target 3 came between.
    std::vector<std::string> Targets() {
        // Take hands over the recorded blocks, so a second call reports only what was drawn since
        // the first. The slots are matched against the live targets, which means calling this
        // before PostProcShutdown.
        std::vector<std::string> out;
        for (const RecBlock& b : Take())
            for (const std::vector<uint8_t>& c : RecCommands(b.bytes)) {
                // A command's code lies at byte 4 and its first argument at byte 8. They are
                // copied out because the byte buffer promises no alignment for wider reads.
                uint32_t code;
                memcpy(&code, c.data() + 4, 4);
                int32_t id;
                if (code == DdiCmdSetRenderTarget) {
                    memcpy(&id, c.data() + 8, 4);
                    // Stays "?" when the id belongs to none of the five slots, which makes the
                    // comparison fail with a readable name.
                    std::string name = "?";
                    for (uint32_t slot = 0; slot < 5; ++slot)
                        if (id == IdOf(slot)) name = "t" + std::to_string(slot);
                    out.push_back(name);
                } else if (code == DdiCmdCopyToTexture) {
                    memcpy(&id, c.data() + 8, 4);
                    out.push_back(id == IdOf(3) ? "copy>t3" : "copy>?");
                } else if (code == DdiCmdDrawBatch) {
                    out.push_back("draw");
                }
            }
        return out;
    }
    void Bloom() {
        PostProcSetBloomBase(0, 0.5f);
        // The setters alone are not enough: the update works out the outputs that the render
        // reads. Equality with PostProcBloom also shows that no other effect is left on.
        PostProcUpdate(1.0f / 64);
        ASSERT_EQ(PostProcGetOutputs().active, PostProcBloom);
    }
    // Passed by pointer to PostProcRender, which may change the list, so the tests fill or clear
    // it before each frame.
    std::vector<HGrModel> scene;
};

using Strings = std::vector<std::string>;

TEST_F(PostProcTest, GeosetsOfThePasses) {
    Device();
    // The grid has 40 x 40 = 1600 vertices and 39 x 39 cells of two triangles, 1521 * 6 = 9126
    // indices. The first cell is 0, 1, 40 and 40, 1, 41; the next one starts at vertex 1.
    struct Case {
        const char* name;
        HGrGeoset geoset;
        uint32_t vertices, indices;
        std::vector<uint16_t> first;
    } cases[] = {
        {"quad", PostProcQuadGeoset(), 4, 6, {0, 1, 2, 2, 1, 3}},
        {"grid", PostProcGridGeoset(), 1600, 9126, {0, 1, 40, 40, 1, 41, 1, 2, 41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GrGeoset* g = GrIdFromHandleAs<GrGeoset>(GrIdTypeGeoset, c.geoset);
        EXPECT_EQ(g->vertexCount, c.vertices);
        ASSERT_EQ(g->indices.Count(), c.indices);
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(g->indices[static_cast<uint32_t>(i)], c.first[i]) << i;
    }
    const GrGeoset* grid = GrIdFromHandleAs<GrGeoset>(GrIdTypeGeoset, PostProcGridGeoset());
    float last[3];
    // A vertex is three floats, 12 bytes, and 1599 is the last one, which must lie at the corner
    // (1, 1).
    memcpy(last, grid->vertices->bytes.Data() + 1599 * 12, 12);
    EXPECT_FLOAT_EQ(last[0], 1);
    EXPECT_FLOAT_EQ(last[1], 1);
    PostProcReleasePasses();
}

TEST_F(PostProcTest, TenConstantsInOrder) {
    Qualified();
    PostProcInitialize();
    uint32_t previous = 0;
    for (const char* n : {"BloomAmount", "BlurParams", "DistortAFT", "MotionBlur", "Levels", "PostProcSaturation",
                          "ScreenDimsInv", "PostProcTintColor", "PostProcTintColorComp", "TransferAmount"}) {
        const uint32_t id = GrMatConstRegisterOne(n);  // already there: the same id
        EXPECT_STREQ(DdiGetMatConst(id), n);
        EXPECT_EQ(GrMatConstRegisterCount(id), 1u);
        // The first id depends on what was registered earlier, so it only starts the chain; the
        // other nine must each follow the one before.
        if (strcmp(n, "BloomAmount") != 0) {
            EXPECT_EQ(id, previous + 1) << n;
        }
        previous = id;
    }
}

TEST_F(PostProcTest, OnlyACapableDeviceEnablesThePasses) {
    // Each failing row spoils one requirement. The memory limit is inclusive: exactly 32 MB passes
    // and one byte less does not.
    struct Case {
        const char* name;
        uint32_t caps, memory;
        bool enabled;
    } cases[] = {
        {"capable", kQualifies, 32u << 20, true},
        {"too little memory", kQualifies, (32u << 20) - 1, false},
        {"no render-target format", 0x4000, 64u << 20, false},
        {"powers of two only", 0x80000, 64u << 20, false},
        {"the other back end", kQualifies | 0x200, 64u << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrDevice h = Qualified(c.caps, c.memory);
        PostProcInitialize();
        // Initialising switches post-processing on even for a device that does not qualify.
        // Whether target 3 exists is what tells the full path from the plain one.
        EXPECT_TRUE(PostProcIsEnabled());
        EXPECT_EQ(PostProcGetTarget(3) != nullptr, c.enabled);
        EXPECT_EQ(PostProcGetTarget(0), nullptr);
        Bloom();
        const uint32_t colour = 0xFF000000;
        scene.clear();
        PostProcRender(&scene, nullptr, 1, &colour);
        // The plain path adds the brightening quad to the models.
        EXPECT_EQ(scene.size(), c.enabled ? 0u : 1u);
        PostProcShutdown();
        EXPECT_FALSE(PostProcIsEnabled());
        HandleClose(h);
        // The handle was just closed, so it must not stay in the fixture's list.
        devices.clear();
    }
}

TEST_F(PostProcTest, FramesDrawIntoTheirTargetsInOrder) {
    const uint32_t colour = 0xFF102030;
    // In the bloom row the scene goes to t3, the glow starts in t1, moves between t1 and t2
    // through the blurs and ends in t1, and t0 takes the composite. An overlay adds a last draw
    // with no change of target. Motion blur selects no target at all, since the back buffer is
    // already current.
    struct Case {
        const char* name;
        void (*effects)();
        bool overlay;
        Strings targets;
    } cases[] = {
        {"bloom",
         [] { PostProcSetBloomBase(0, 0.5f); },
         false,
         {"t3", "draw", "t1", "draw", "t2", "draw", "t1", "draw", "t2", "draw", "t1", "draw", "t0", "draw"}},
        {"overlay alone: the scene through target 3 and copied",
         [] {},
         true,
         {"t3", "draw", "t0", "draw", "draw"}},
        {"motion blur: the scene in the back buffer, blurred over the last frame, then kept",
         [] {
             // The fade is shorter than the 1/64 step of the update below, so the blur is fully in
             // when the frame is drawn.
             PostProcFadeIn(1e-3f);
             PostProcSetMotionBlur(0.5f, 1.0f);
         },
         false,
         {"draw", "draw", "copy>t3"}},
        {"colour grading and bloom: the glow, then the composite",
         [] {
             const ArgbColor white = 0xFFFFFFFF;
             PostProcSetColorBase(&white, 0, 0.97f);
             PostProcSetBloomBase(0, 0.5f);
         },
         true,
         {"t3", "draw", "t1", "draw", "t2", "draw", "t1", "draw", "t2", "draw", "t1", "draw", "t0", "draw", "draw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrDevice h = Qualified();
        PostProcInitialize();
        c.effects();
        PostProcUpdate(1.0f / 64);
        const ArgbColor grey = 0xFF808080;
        HGrMaterial material = GrBuildSolidMaterialDefault(&grey);
        const Vec3 lo{-1, -1, -1}, hi{1, 1, 1};
        HGrGeoset box = GrBuildBoxGeoset(&lo, &hi);
        HGrModel model = GrModelCreate(1, &box, &material, nullptr, nullptr);
        GrModelCaptureView(model);
        // The overlay's parts are translucent, of sort order 16.
        const ArgbColor glass = 0x80808080;
        HGrTexture texture = GrBuildSolidTexture(&glass);
        const uint32_t op = GrBuildSolidTextureOp(&glass);
        HGrMaterial top = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 16);
        HGrModel label = GrModelCreate(1, &box, &top, nullptr, nullptr);
        GrModelCaptureView(label);
        std::vector<HGrModel> overlay{label};
        // Building the models and textures may have recorded commands; they are no part of the
        // frame.
        Take();
        scene = {model};
        PostProcRender(&scene, c.overlay ? &overlay : nullptr, 1, &colour);
        EXPECT_EQ(Targets(), c.targets);
        for (Handle x : {model, label, box, material, top, texture}) HandleClose(x);
        PostProcShutdown();
        // The next row sets only its own effects, so this row's fade has to be over.
        PostProcFadeOut(0);
        PostProcUpdate(1000);
        HandleClose(h);
        devices.clear();
    }
}

TEST_F(PostProcTest, TheEffectsPickTheirComposite) {
    const ArgbColor white = 0xFFFFFFFF;
    struct Case {
        const char* name;
        std::function<void()> effects;
        // Slot 0 is the pass drawn with the quad, slot 1 the one drawn with the grid. A frame
        // fills one of them, and the other reads -1.
        uint32_t slot;
        PostProcImage image;
    } cases[] = {
        {"bloom", [] { PostProcSetBloomBase(0, 0.5f); }, 0, PostProcImageAdditive},
        {"bloom in the screen mode", [] { PostProcSetBloomBase(1, 0.5f); }, 0, PostProcImageScreen},
        {"saturation 0.97 alone", [&] { PostProcSetColorBase(&white, 0, 0.97f); }, 0, PostProcImageSaturation},
        {"a tint", [&] { PostProcSetColorBase(&white, 0.5f, 1); }, 0, PostProcImageTint},
        {"a ripple over bloom",
         [] {
             PostProcSetBloomBase(0, 0.5f);
             // After 1/64 of this fade the ripple is barely in, yet it already decides the
             // composite, even with bloom on.
             PostProcFadeIn(1);
             PostProcSetDistortion(0.1f, 2, 1);
         },
         1, PostProcImageDistortion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrDevice h = Qualified();
        PostProcInitialize();
        c.effects();
        PostProcUpdate(1.0f / 64);
        const uint32_t colour = 0xFF000000;
        scene.clear();
        PostProcRender(&scene, nullptr, 1, &colour);
        EXPECT_EQ(PostProcPassImageOf(c.slot), static_cast<int32_t>(c.image));
        EXPECT_EQ(PostProcPassImageOf(c.slot ? 0 : 1), -1) << "one composite a frame";
        PostProcShutdown();
        PostProcFadeOut(0);
        PostProcUpdate(1000);
        // The base settings, such as the screen mode or a tint, would otherwise carry over into
        // the next row.
        PostProcReset();
        HandleClose(h);
        devices.clear();
    }
}

TEST_F(PostProcTest, AZeroSizedBackBufferTakesThePlainPath) {
    HGrDevice h = Qualified();
    PostProcInitialize();
    ASSERT_NE(PostProcGetTarget(3), nullptr);
    Bloom();
    // The targets already exist when the width drops to 0, so the frame itself has to notice the
    // size. It then adds the quad to the empty scene and draws once, with no target selected.
    GrDevSetModeValue(h, 2, 10, 0);
    GrDevValidate(h);
    Take();
    const uint32_t colour = 0xFF000000;
    PostProcRender(&scene, nullptr, 1, &colour);
    EXPECT_EQ(scene.size(), 1u) << "the brightening quad";
    EXPECT_EQ(Targets(), (Strings{"draw"}));
}

}  // namespace
