// Crafted model files, each changing one field of a valid file: every one is refused
// at load with its result code, or builds, updates and draws (opaque and faded) on the
// recording device, and none reaches a fatal check.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "graphics/device/grdev.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/support/gfxtest.h"
#include "graphics/xform/grtrans.h"
#include "model/instance/mdlinstance.h"
#include "model/matset/mdlmatset.h"
#include "model/modeltest.h"
#include "model/update/mdlclock.h"
#include "model/update/mdlupdate.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;

// Runs a table of single edits to the sample arm through the loader and the renderer. Each edited
// description is written to bytes once. The bytes are first parsed directly, to compare the
// geometry and animation codes, then stored under a fresh id and played with light mode off and
// on. Refused files are played as well, since creating an instance must still give a handle. A
// fatal check during play arrives as an exception and fails only that case.
struct CraftedCase {
    const char* name;
    std::function<void(MdlDescModel*)> edit;
    uint32_t geometryCode;  // the loader's answer for the geometry; 0: it loads
    uint32_t animationCode = 0;
};

// One stage on material 0, replacing the sample's.
void CraftedStage(MdlDescModel* m, uint16_t flags, int8_t uv, uint8_t texByte = 0, uint8_t op = 0) {
    MdlDescStage s;
    s.flags = flags, s.uvCode = uv, s.texByte = texByte, s.texOp = op;
    // The whole stage list is replaced, so the crafted stage is the material's only one and no
    // valid stage of the sample can hide its effect.
    m->geometry.plainMaterials[0].stages = {s};
}

// A light record: stored type, intensity 1, near and far range.
void CraftedLight(MdlDescModel* m, uint8_t type, float nearRange, float farRange, uint32_t rangeKeys) {
    MdlDescGeometry& g = m->geometry;
    g.lights = 1;
    // The record is 28 bytes: the type, three colour bytes, three floats and 12 more bytes that
    // stay zero.
    g.lightData.assign(28, 0);
    g.lightData[0] = type;
    g.lightData[1] = g.lightData[2] = g.lightData[3] = 0xFF;
    const float values[3] = {1.0f, nearRange, farRange};
    std::memcpy(&g.lightData[4], values, sizeof values);
    // The leading 1 names the light counting from one, so it means the only light here. With
    // rangeKeys at 0 no animation record is written and the range stays constant.
    if (rangeKeys) g.lightAnims = {{1, 0, 0, 0, rangeKeys, 0.5f}};
    m->animation.bones[0].flags |= 0x4000000;  // the light rides on the first bone
}

// A file material over the model's one texture, named `name`.
void CraftedFileMaterial(MdlDescModel* m, const std::u16string& name) {
    MdlDescFileMaterial fm;
    fm.texRefs = {{0, 0, 0}};
    m->geometry.fileMaterials = {fm};
    // With the plain materials gone, the file material is the only one the model has.
    m->geometry.plainMaterials.clear();
    m->matNames = {name};
}

// Gives each test a device and a view set up for drawing, and plays a stored file on it. The base
// fixture is set up first and torn down last, so the model cleanup runs while the base is still in
// place.
class ModelCraftedFile : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        Archive();
        device_ = Device();
        // The same position as the eye in Play, facing along +y towards the origin where the model
        // stands.
        ModelViewChanged(0, -50, 0, 0, 1, 0);
    }
    void TearDown() override {
        ModelMaterialSetFlushIdle();
        ModelMaterialDefaultsShutdown();
        GrTransLoadIdentity(GrTransWorld);
        GfxTest::TearDown();
    }
    // Creates an instance of the file and draws it for a few frames, the last ones faded.
    void Play(const std::u16string& name) {
        const Vec3 origin{0, 0, 0};
        HModel h = ModelCreate(name.c_str(), &origin, 0);
        // A refused file must also give a handle. On failure this leaves only Play, so the caller
        // goes on with the next step.
        ASSERT_NE(h, nullptr);
        for (uint32_t frame = 0; frame < 6; ++frame) {
            // Set once and kept: frames 0 to 2 draw opaque and frames 3 to 5 at opacity 128, so
            // both paths run for the same instance.
            if (frame == 3) ModelSetOpacity(h, 128);
            TArray<HGrModel> list;
            ModelAdvanceClock(0.05f);
            ModelUpdate(h, &list, 0.05f, 0);
            // A model may add nothing to the list, and &list[0] below needs at least one element.
            if (list.Count()) {
                // Both transforms are pushed here and popped after drawing, so a frame leaves the
                // stacks as it found them.
                GrTransPush(GrTransProjection);
                GrTransPush(GrTransView);
                const Vec3 eye{0, -50, 0}, target{0, 0, 0}, up{0, 0, -1};
                // The view and the projection are each reset to identity before being built,
                // because a push alone does not promise a clean start.
                GrTransLoadIdentity(GrTransView);
                GrTransLookAt(GrTransView, &eye, &target, &up);
                GrTransLoadIdentity(GrTransProjection);
                GrTransPerspective(GrTransProjection, 1.0f, 500.0f);
                GrModelCaptureViewMany(list.Count(), &list[0]);
                GrDevRenderModels(nullptr, list.Count(), &list[0], 0);
                GrTransPop(GrTransView, 1);
                GrTransPop(GrTransProjection, 1);
            }
            // Presented even when nothing was drawn, so each frame is completed.
            GrDevPresent(device_);
        }
        HandleClose(h);
    }
    HGrDevice device_ = nullptr;
};

TEST_F(ModelCraftedFile, EachIsRefusedOrBuildsAndDraws) {
    // No stream is written under this id, which makes it a well-formed name of a file that does
    // not exist.
    const std::u16string missingId = FileIdName(FreshId());
    // The first case changes nothing and shows that the sample itself loads. Several others come
    // in pairs around a limit: texture set 7 loads and 8 gives 11, and a bone flag value of 5
    // loads while 40 gives 12. A case without a second number expects the animation to load.
    const CraftedCase cases[] = {
        {"valid file", [](MdlDescModel*) {}, 0},
        {"stage without a texture (stored 0x1A, index past an empty table)",
         [](MdlDescModel* m) {
             // Texture index 5 refers to a table emptied on the next line, yet the file must load,
             // so the index may not be followed for this stage.
             CraftedStage(m, 0x1A, 0, 5);
             m->texNames.clear();
         },
         0},
        {"lit stage in light mode's fade",
         [](MdlDescModel* m) { CraftedStage(m, 0xA, 0, 0, 1); }, 0},
        {"layer kind 3", [](MdlDescModel* m) { m->geometry.plainMaterials[0].layerKind = 3; }, 11},
        {"layer kind 7", [](MdlDescModel* m) { m->geometry.plainMaterials[0].layerKind = 7; }, 11},
        {"stored flag 0x10 without a blend selector", [](MdlDescModel* m) { CraftedStage(m, 0x10, 0); }, 11},
        {"plain material with no stages", [](MdlDescModel* m) { m->geometry.plainMaterials[0].stages.clear(); },
         11},
        {"only stage on texture set 1", [](MdlDescModel* m) { CraftedStage(m, 0, 1); }, 0},
        {"texture set 7", [](MdlDescModel* m) { CraftedStage(m, 0, 7); }, 0},
        {"texture set 8", [](MdlDescModel* m) { CraftedStage(m, 0, 8); }, 11},
        {"texture set 13", [](MdlDescModel* m) { CraftedStage(m, 0, 13); }, 11},
        {"texture set 14", [](MdlDescModel* m) { CraftedStage(m, 0, 14); }, 11},
        {"texture set 127", [](MdlDescModel* m) { CraftedStage(m, 0, 127); }, 11},
        {"file material whose file is missing (path)",
         [](MdlDescModel* m) { CraftedFileMaterial(m, u"nothere.mat"); }, 0},
        {"file material whose file is missing (id)",
         [missingId](MdlDescModel* m) { CraftedFileMaterial(m, missingId); }, 0},
        {"bone palette entry past any skeleton",
         [](MdlDescModel* m) { m->geometry.geosets[0].palette = {1000000}; }, 14},
        {"directional light with a range", [](MdlDescModel* m) { CraftedLight(m, 1, 10.0f, 100.0f, 0); }, 0},
        {"directional light with a range track", [](MdlDescModel* m) { CraftedLight(m, 1, 0.0f, 0.0f, 2); }, 0},
        {"point light with a range", [](MdlDescModel* m) { CraftedLight(m, 0, 10.0f, 100.0f, 2); }, 0},
        {"sequence ending before it starts",
         [](MdlDescModel* m) { m->animation.sequences[0].start = 200000, m->animation.sequences[0].end = -5; }, 0, 8},
        {"bone going back past the skeleton's start",
         [](MdlDescModel* m) { m->animation.bones[1].flags = 5; }, 0, 0},
        {"bone going back past every level the stack holds",
         [](MdlDescModel* m) { m->animation.bones[1].flags = 40; }, 0, 12},
        {"skeleton depth deeper than its bones", [](MdlDescModel* m) { m->animation.skeletonWord = 40; }, 0, 12},
        {"skeleton deeper than the transform stack",
         [](MdlDescModel* m) {
             // Copies of the first bone bring the count up to 40, matching the skeleton word. The
             // case above has the same word with too few bones, so here only the depth itself is
             // left to be refused.
             m->animation.bones.resize(40, m->animation.bones[0]);
             m->animation.skeletonWord = 40;
         },
         0, 12},
    };
    for (const CraftedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new description for each case keeps one edit from carrying over into the next.
        MdlDescModel desc = MdlSampleArm();
        c.edit(&desc);
        const std::vector<uint8_t> bytes = MdlWriteModel(desc);
        {
            ModelGeomData geom;
            ModelAnimData anim;
            // Geometry and animation are parsed separately from the same bytes, so a file refused
            // for its bones can still have geometry that loads with 0.
            EXPECT_EQ(ParseGeom(bytes, &geom), c.geometryCode);
            EXPECT_EQ(ParseAnim(bytes, &anim), c.animationCode);
            ModelDataCacheClear();
        }
        // Geometry is shared between instances of the same file, so reusing an id could play an
        // earlier case's data.
        const uint32_t id = FreshId();
        WriteStream(id, MDL_STREAM_BLOATED_MODEL, bytes);
        ScopedFatalCatcher catcher;
        try {
            Play(FileIdName(id));
            // The light mode belongs to no instance, so it would stay on for later cases if it
            // were not switched back.
            ModelSetLightMode(true);
            Play(FileIdName(id));
            ModelSetLightMode(false);
        } catch (const EdAssertFailure& failure) {
            // This records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "fatal check: " << failure.what() << " at " << failure.file << ":" << failure.line;
            // The exception may have skipped the reset at the end of the try block.
            ModelSetLightMode(false);
        }
    }
}

// A set of 8 or more is refused with one line naming the set.
TEST_F(ModelCraftedFile, TextureSetBeyondSevenIsLoggedOnce) {
    MdlDescModel desc = MdlSampleArm();
    CraftedStage(&desc, 0, 9);
    const std::vector<uint8_t> bytes = MdlWriteModel(desc);
    // Created after the model is written and just before parsing, so the lines taken below come
    // from the parse.
    LogLines log(2);
    ModelGeomData geom;
    EXPECT_EQ(ParseGeom(bytes, &geom), 11u);
    uint32_t lines = 0;
    // The comparison adds 1 for each line naming set 9. Other lines are allowed, but a repeat of
    // this one would make the count 2.
    for (const std::string& line : log.Take()) lines += line.find("texture-coordinate set 9") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

}  // namespace
