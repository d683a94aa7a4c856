// Effect keys on a drawn instance: the file's effect constants on the parts of
// replaced materials, the effect colour and projection only when an id is added,
// parameter 0 re-applying the colour, and the materials bound again.
#include "model/instance/mdlinsteffects.h"

#include <gtest/gtest.h>

#include "base/file/fileid.h"
#include "graphics/matconst/grmatconst.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmatwriter.h"
#include "graphics/model/grmodel_internal.h"
#include "model/effects/mdleffectswrite.h"
#include "model/modeltest.h"

namespace {

using namespace mdltest;

// A material file of one stage drawing its one texture.
std::vector<uint8_t> InstFxMaterialFile() {
    GrMatWriterDesc d;
    d.header.texArrayRange = 1;
    d.header.textureCount = 1;
    d.stages.push_back({});
    return GrMatWrite(d);
}

// Geoset 0 draws plain material 0, geoset 1 file material "own" (material 1). Key
// 3 (part colours, projected) adds a stage to the plain material and replaces "own"
// by "fx" with the constant "mdlInstFxTint"; key 5 adds a stage only.
struct InstFxModel {
    std::u16string name;
    uint32_t effectsId = 0, own = FreshId(), fx = FreshId();
    InstFxModel() {
        WriteStream(own, 0, InstFxMaterialFile());
        WriteStream(fx, 0, InstFxMaterialFile());
        MdlDescModel desc = MdlSampleMinimal();
        MdlDescFileMaterial file;
        file.texRefs.push_back({0, 0, 6});
        file.constants.push_back({0, 0, "mdlInstFxOwn"});
        desc.geometry.fileMaterials.push_back(file);
        desc.geometry.geosets.push_back(desc.geometry.geosets[0]);
        desc.geometry.geosets[1].material = 1;
        char16_t material[3];
        FileIdToName(own, material);
        desc.matNames = {material};
        name = WriteModel(desc);

        ModelEffectsDesc d;
        d.flags = ModelEffectsIdNames;
        d.colours = {0xFFFFFFFF};
        d.materialIds = {own};
        d.constNames = {"mdlInstFxTint"};
        d.constValues = {{{1, 2, 3, 4}}};
        ModelEffectsDesc::Replacement rep;
        rep.materialId = fx;
        rep.texKinds = {2};
        rep.texIndices = {0};
        rep.consts = {{0, ModelEffectConstValue, 0}, {0, ModelEffectConstModel, 0}};
        d.effects.push_back({1, 0, {}, {{}}});
        d.effects.push_back({3, ModelEffectPartColours | ModelEffectProjected, {{1, ModelEffectColour, 0, 0, 0}}, {rep}});
        d.effects.push_back({5, 0, {{1, ModelEffectColour, 0, 0, 0}}, {{}}});
        effectsId = FreshId();
        WriteStream(effectsId, 0, ModelEffectsWrite(d));
        ModelEffectsLoad(effectsId, nullptr);
    }
    ~InstFxModel() { ModelEffectsReleaseAll(); }
};

GrModel* InstFxGraphics(const TestInstance& m) { return GrModelFromHandle(m->mainModel); }

uint32_t InstFxConstant(const GrModel* g, uint32_t part, const char* name, float out[4]) {
    const uint32_t key = GrMatConstRegisterOne(name);
    const TArray<GrModelConstant>& c = g->parts[part].constants;
    for (uint32_t k = 0; k < c.Count(); ++k)
        if (c[k].key == key) {
            for (int i = 0; i < 4; ++i) out[i] = c[k].value[i];
            return 1;
        }
    return 0;
}

TEST(ModelInstanceEffects, AddingAKeyAppliesConstantsColourAndProjection) {
    InstFxModel model;
    TestInstance m(model.name, 0x20);
    ASSERT_TRUE(ModelIsValid(m.h));
    const float tint[4] = {0.5f, 0.25f, 1.0f, 0.0f};
    ModelSetEffectParam(m.h, 0, tint);
    const uint32_t before = InstFxGraphics(m)->parts[0].color;

    ModelAddEffect(m.h, 3);
    ASSERT_EQ(m->effectKey, 3u);
    EXPECT_EQ(m->flags & 0x1800, 0x1800u);  // the record's part colours and projection
    GrModel* g = InstFxGraphics(m);
    float value[4] = {};
    EXPECT_FALSE(InstFxConstant(g, 0, "mdlInstFxTint", value));  // plain material: no record
    ASSERT_TRUE(InstFxConstant(g, 1, "mdlInstFxTint", value));
    EXPECT_EQ(value[0], 1.0f);
    EXPECT_EQ(value[3], 4.0f);
    EXPECT_EQ(g->parts[0].color, 0xFF7F3FFFu);
    EXPECT_EQ(g->parts[1].color, 0xFF7F3FFFu);
    EXPECT_NE(before, 0xFF7F3FFFu);
    // The projection: (u, v) -> (u / 2 + 1/2, 1/2 - v / 2) in slot "bones".
    const uint32_t slot = ModelEffectProjectionSlot(m.operator->());
    EXPECT_EQ(slot, 1u);
    ASSERT_GT(g->texTransforms.Count(), slot);
    const GrMatrix& p = g->texTransforms[slot];
    EXPECT_FLOAT_EQ(p.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(p.m[1][1], -0.5f);
    EXPECT_FLOAT_EQ(p.m[2][2], 1.0f);
    EXPECT_FLOAT_EQ(p.m[0][3], 0.5f);
    EXPECT_FLOAT_EQ(p.m[1][3], 0.5f);
    // The new set's materials are the ones drawn.
    EXPECT_EQ(g->parts[0].material, static_cast<RefObject*>(GrMaterialFromHandle(m->mainSet->materials[0])));
    EXPECT_EQ(g->parts[1].material, static_cast<RefObject*>(GrMaterialFromHandle(m->mainSet->materials[1])));

    // Parameter 0 re-applies the colour while the effect holds the part colours.
    const float red[4] = {1, 0, 0, 1};
    ModelSetEffectParam(m.h, 0, red);
    EXPECT_EQ(g->parts[1].color, 0xFFFF0000u);

    // Removing gives back the plain set; colour and projection are not applied again.
    ModelRemoveEffect(m.h, 3);
    EXPECT_EQ(m->effectKey, 0u);
    EXPECT_EQ(m->flags & 0x1800, 0u);
    EXPECT_EQ(g->parts[1].color, 0xFFFF0000u);
    EXPECT_EQ(g->parts[1].material, static_cast<RefObject*>(GrMaterialFromHandle(m->mainSet->materials[1])));
    ModelSetEffectParam(m.h, 0, tint);
    EXPECT_EQ(g->parts[1].color, 0xFFFF0000u);  // no longer the effect's colour
}

TEST(ModelInstanceEffects, KeyWithoutFlagsAppliesNeitherColourNorProjection) {
    InstFxModel model;
    TestInstance m(model.name, 0x20);
    const float tint[4] = {0.5f, 0.25f, 1.0f, 0.0f};
    ModelSetEffectParam(m.h, 0, tint);
    GrModel* g = InstFxGraphics(m);
    const uint32_t colour = g->parts[0].color, transforms = g->texTransforms.Count();
    ModelAddEffect(m.h, 5);
    EXPECT_EQ(m->effectKey, 5u);
    EXPECT_EQ(g->parts[0].color, colour);
    EXPECT_EQ(g->texTransforms.Count(), transforms);
    float value[4];
    EXPECT_FALSE(InstFxConstant(g, 1, "mdlInstFxTint", value));  // no replacement named
}

TEST(ModelInstanceEffects, ProjectionSlotAndFlippedGeometry) {
    InstFxModel model;
    TestInstance m(model.name, 0x20);
    CModelInstance* inst = m.operator->();
    const uint32_t saved = inst->geom->flags;
    inst->geom->flags = saved | ModelGeomParamZero;
    EXPECT_EQ(ModelEffectProjectionSlot(inst), 2u);  // one past the identity transform
    inst->geom->flags = saved | ModelGeomNegativeUv;
    const uint32_t transforms = InstFxGraphics(m)->texTransforms.Count();
    ModelApplyEffectProjection(inst);
    EXPECT_EQ(InstFxGraphics(m)->texTransforms.Count(), transforms);  // nothing stored
    inst->geom->flags = saved;
}

}  // namespace
