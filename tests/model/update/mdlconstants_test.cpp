// Animated material constants from a model file to the graphics model: a file material
// lists a named constant whose track the animation chunk holds; updating an instance
// at a sequence time hands the part the track's value there.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/material/grmatwriter.h"
#include "graphics/model/grmodel.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/xform/grtrans.h"
#include "model/build/mdlresolve.h"
#include "model/fmt/mdlfmt.h"
#include "model/instance/mdlinstance.h"
#include "model/modeltest.h"
#include "model/update/mdlupdate.h"

namespace {

using namespace mdltest;

constexpr uint32_t kConstTrackKey = 1;

// A material file of one layer drawing its one texture.
std::vector<uint8_t> ConstMaterialFile() {
    GrMatWriterDesc d;
    d.header.texArrayRange = 1;
    d.header.textureCount = 1;
    d.header.sortCode = 3;
    d.header.flags = 0x80;
    for (uint32_t& m : d.header.textureMasks) m = 1;
    d.stages = {GrMatWriterStage{}};
    return GrMatWrite(d);
}

// The minimal model with its one geoset drawn by a file material (material file
// `material`) whose constant "mdlConstWave" follows the first 16-byte track on the sequence's time:
// {1, 2, 3, 4} at 0 and {3, 4, 5, 6} at 1000 ticks.
std::vector<uint8_t> ConstModelFile(uint32_t material) {
    MdlDescModel m = MdlSampleMinimal();
    MdlDescFileMaterial fm;
    fm.texRefs = {{0x1, 0, 0}};
    fm.constants = {{ModelConstSequenceTime, kConstTrackKey, "mdlConstWave"}};
    m.geometry.fileMaterials = {fm};
    m.geometry.geosets[0].material = 1;  // after the one plain material
    m.matNames = {FileIdName(material)};
    m.animation.vec16Tracks = {2};
    std::vector<MdlSectionEnd> ends;
    std::vector<uint8_t> anim = MdlWriteAnimation(m.animation, &ends);
    uint32_t start = 0;
    for (const MdlSectionEnd& e : ends)
        if (e.code == 31) start = e.end;  // the 16-byte tracks follow
    const float values[8] = {1, 2, 3, 4, 3, 4, 5, 6};
    // After the key, the key count and the two times.
    EXPECT_LE(start + 16 + sizeof values, anim.size());
    std::memcpy(anim.data() + start + 16, values, sizeof values);
    return MdlWriteChunkFile(m.type, {{MdlChunkGeometry, MdlWriteGeometry(m.geometry)},
                                      {MdlChunkAnimation, anim},
                                      {MdlChunkTexNames, MdlWriteNameList(m.texNames)},
                                      {MdlChunkMatNames, MdlWriteNameList(m.matNames)}});
}

TEST(ModelConstants, AFileMaterialsConstantFollowsItsTrack) {
    const uint32_t material = FreshId(), id = FreshId();
    WriteStream(material, 0, ConstMaterialFile());
    WriteStream(id, MDL_STREAM_BLOATED_MODEL, ConstModelFile(material));
    TestInstance model(FileIdName(id));
    ASSERT_TRUE(ModelIsValid(model.h));
    EXPECT_TRUE(model->flags & ModelFlagConstTracks);
    TArray<HGrModel> drawList;
    ModelUpdate(model.h, &drawList, 0.005f, 0);  // about 500 ticks into the sequence
    GrTransLoadIdentity(GrTransWorld);
    const int32_t t = model->current.time;
    ASSERT_GT(t, 400);
    ASSERT_LT(t, 600);
    const GrModel* gm = GrModelFromHandle(model->mainModel);
    ASSERT_EQ(gm->parts.Count(), 1u);
    const GrModelPart& part = gm->parts[0];
    ASSERT_EQ(part.constants.Count(), 1u);
    EXPECT_EQ(part.constants[0].key, model->geom->namedConsts[0].id);
    // Between the keys, each component from its first to its second value.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(part.constants[0].value[i], float(i + 1) + 2.0f * float(t) / 1000, 1e-5f) << i;
}

}  // namespace
