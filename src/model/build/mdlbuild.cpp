/*
 * Turns a file's shared geometry and animation data into the graphics model of one instance. The
 * data is checked first, then the level geosets are made or reused, effect parts are added behind
 * the geosets, two material sets are acquired and the model is created from the parallel part and
 * material lists. Geosets stay with the geometry for later instances, while material sets and the
 * main model belong to the instance. Part numbers run through geosets, emitters, cloth, lightning
 * and streaks, and the material lookup depends on that order. A failed check or effect build ends
 * in a placeholder with the valid flag cleared, which turns later material switches into no-ops.
 */
#include "model/build/mdlbuild.h"

#include <cstring>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "graphics/build/grbuild.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "model/build/mdlfxobj.h"
#include "model/build/mdlresolve.h"
#include "model/debug/mdldebugview.h"
#include "model/fmt/mdlfmt.h"
#include "model/seq/mdlseqevents.h"
#include "model/texture/mdltexture.h"

namespace {

// Lights are not counted as parts, so a file holding only lights and sequences gets the
// placeholder.
bool Drawable(const ModelGeomData* g, const ModelAnimData* a) {
    const bool parts = !g->geosets.empty() || g->emitterCount || g->clothCount || g->lightningCount || g->streakCount;
    return parts && !a->sequences.empty();
}

// Copies file bytes into properly aligned, writable storage for the geoset calls; n counts
// elements, not bytes. With n of 0 the pointer is not touched.
std::vector<uint16_t> Indices(const uint8_t* p, uint32_t n) {
    std::vector<uint16_t> out(n);
    if (n) std::memcpy(out.data(), p, size_t(n) * 2);
    return out;
}

std::vector<uint32_t> Words(const uint8_t* p, uint32_t n) {
    std::vector<uint32_t> out(n);
    if (n) std::memcpy(out.data(), p, size_t(n) * 4);
    return out;
}

}  // namespace

// The three level sets; a level with the previous level's index count shares its geoset.
void ModelBuildLevelSets(ModelGeomData* g) {
    // A filled level 0 marks the work as done. Without geosets the test passes each time, but the
    // loop then has nothing to do.
    if (!g->levelSets[0].empty()) return;
    for (const ModelGeoset& s : g->geosets) {
        std::vector<uint16_t> full = Indices(s.indices[0], s.indexCount[0]);
        const std::vector<uint32_t> runs = Words(s.runs, s.runCount), palette = Words(s.palette, s.paletteSize);
        // Without the adopt flags the geoset copies the vertices it is given.
        const HGrGeoset level0 =
            GrGeosetCreateEx(s.vertexCount, s.fvf, const_cast<uint8_t*>(s.vertices), s.indexCount[0], full.data(),
                             s.runCount, runs.data(), s.paletteSize, palette.data(), 0);
        g->levelSets[0].push_back(level0);
        for (int k = 1; k < 3; ++k) {
            // Only the counts are compared, and only with the level before. Counts 300, 300, 120
            // give level 1 a duplicate of level 0's handle and level 2 a geoset of its own. Each
            // set gets one entry per geoset either way, so a geoset has the same position in all
            // three.
            if (s.indexCount[k] == s.indexCount[k - 1]) {
                g->levelSets[k].push_back(HandleDuplicate(g->levelSets[k - 1].back()));
                continue;
            }
            std::vector<uint16_t> list = Indices(s.indices[k], s.indexCount[k]);
            // Created from level 0 even for level 2, as level 0 is the one built with the
            // vertices.
            g->levelSets[k].push_back(GrGeosetCreateShared(level0, s.indexCount[k], list.data(), 0));
        }
    }
}

namespace {

void Placeholder(CModelInstance* m) {
    m->flags &= ~ModelFlagValid;
    const ArgbColor white = 0xFFFFFFFF;
    HGrMaterial material = GrBuildSolidMaterialDefault(&white);
    const float centre[2] = {0, 0}, z[2] = {-72, 0};
    m->mainModel = GrBuildColumnModel(centre, z, 36, 4, material);
    HandleCloseSafe(material);
}

// The top four bits tell named from unnamed models: an id of 0x12345678 becomes 0xF2345678, while
// a model without a name gets 0xE0000000.
uint32_t DebugId(const ModelGeomData* g) {
    if (g->name.empty()) return 0xE0000000;
    return (FileNameToId(g->name.c_str()) & 0x0FFFFFFF) | 0xF0000000;
}

}  // namespace

uint32_t ModelEmitterShape(uint32_t code) {
    static constexpr uint32_t kShapes[5] = {0, 1, 2, 4, 3};
    return code < 5 ? kShapes[code] : 4;
}

uint32_t ModelLightningKind(uint32_t kind) { return kind <= 2 ? kind : 0; }
uint32_t ModelLightType(uint32_t type) { return type == 1 ? 0 : 1; }

uint32_t ModelBaseColour(const CModelInstance* m) {
    const float* c = m->effectParams[3];
    // Truncates instead of rounding: 0.5 gives 127. Parameters 1, 0.5, 0 at opacity 255 make
    // 0xFFFF7F00.
    auto channel = [](float v) { return uint32_t(v * 255.0f) & 0xFF; };
    return (m->opacity & 0xFF) << 24 | channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]);
}

// Peels off one kind of part after another until the number falls inside one. With 2 geosets and 3
// emitters, part 4 becomes emitter 2, whose material number is read at byte 88 * 2 + 8 = 184. A
// number past the last streak gives 0xFFFFFFFF.
uint32_t ModelPartMaterial(const CModelInstance* m, uint32_t part) {
    const ModelGeomData* g = m->geom;
    if (part < g->geosets.size()) return g->geosets[part].material;
    part -= uint32_t(g->geosets.size());
    if (part < g->emitterCount) return ModelReadU32(g->emitters + 88 * part + 8);
    part -= g->emitterCount;
    if (part < m->fx.cloths.size()) return m->fx.clothMaterials[part];
    part -= uint32_t(m->fx.cloths.size());
    if (part < g->lightningCount) return ModelReadU32(g->lightning + 48 * part);
    part -= g->lightningCount;
    return part < g->streakCount ? ModelReadU32(g->streaks + 16 * part) : 0xFFFFFFFF;
}

// Counts the effect objects the instance holds, whereas ModelPartMaterial takes emitters,
// lightning and streaks from the file's counts; the two agree only while each record has one
// object.
uint32_t ModelPartCount(const CModelInstance* m) {
    const ModelGeomData* g = m->geom;
    return uint32_t(g->geosets.size() + m->fx.clouds.size() + m->fx.cloths.size() + m->fx.lightnings.size() +
                    m->fx.streaks.size());
}

void ModelApplySetMaterials(CModelInstance* m) {
    if (!m->mainModel || !(m->flags & ModelFlagValid)) return;
    const bool translucent = m->opacity < 255 && !(m->flags & ModelFlagKeepMainSet);
    const ModelMaterialSet* set = translucent ? m->translucentSet : m->mainSet;
    if (!set) return;
    // Geosets and cloth change sets; the other effects keep their main material.
    const uint32_t geosets = uint32_t(m->geom->geosets.size()), cloth = geosets + uint32_t(m->fx.clouds.size());
    for (uint32_t i = 0, n = cloth + uint32_t(m->fx.cloths.size()); i < n; ++i) {
        // Jumps over the clouds. With 2 geosets, 3 clouds and 1 cloth, i runs 0, 1, 5. Without
        // cloth the jump lands on n, which the next test catches.
        if (i == geosets) i = cloth;
        if (i >= n) break;
        const uint32_t number = ModelPartMaterial(m, i);
        // A part whose number is out of range or whose slot is empty keeps the material it has.
        if (number < set->materials.size() && set->materials[number])
            GrModelSetMaterial(m->mainModel, i, set->materials[number]);
    }
}

void ModelBuildInstance(CModelInstance* m) {
    ED_ASSERT_MSG(!m->mainModel, "ModelBuildInstance: the instance has a main model");
    ModelGeomData* g = m->geom;
    const ModelAnimData* a = m->anim;
    if (!Drawable(g, a)) {
        Placeholder(m);
        return;
    }
    // The loader refuses geosets naming materials the file lacks.
    const size_t materialCount = g->plainMaterials.size() + g->fileMaterials.size();
    for (const ModelGeoset& s : g->geosets) ED_ASSERT(s.material < materialCount);
    // Both checks return null for success and run before any geometry is made. The key check is
    // skipped once the effect check has given a reason.
    const char* why = ModelFxCheck(g, a);
    if (!why) why = ModelResolveKeys(g, a);
    if (why) {
        char16_t shown[260];
        MdlDisplayName(g->name.c_str(), shown);
        LogPrintfA(2, "Model %S: %s", shown, why);
        Placeholder(m);
        return;
    }
    // Set only after the checks; Placeholder takes it back if the effects cannot be built.
    m->flags |= ModelFlagValid;
    const bool animated = ((a->flags | g->flags) & ModelAnimAnimated) || g->lightCount || !g->lightAnims.empty() ||
                          g->clothCount || g->segmentCount || !a->uvAnims.empty();
    if (animated) m->flags |= ModelFlagAlwaysAnimate;
    if (!a->colorTracks.empty()) m->flags |= ModelFlagColourTracks | ModelFlagAlwaysAnimate;
    for (const ModelNamedConst& c : g->namedConsts)
        if (c.track) m->flags |= ModelFlagConstTracks | ModelFlagAlwaysAnimate;

    ModelBuildLevelSets(g);
    // Entry i of partList and of numbers describe the same part. Both must leave ModelFxBuild
    // equally long, because the material loop below indexes numbers by part.
    std::vector<Handle> partList(g->levelSets[0]);
    std::vector<uint32_t> numbers;
    for (const ModelGeoset& s : g->geosets) numbers.push_back(s.material);
    if (!ModelFxBuild(m, &partList, &numbers)) {
        Placeholder(m);
        return;
    }
    // Comes before the two acquisitions, which both take the slot textures.
    ModelResolveSlotTextures(g, m->flags & 0x80, m->slotTextures, m->flags);
    const uint32_t nodes = uint32_t(a->bones.size());
    ModelMaterialSetAcquire(g, m->effectKey, m->slotTextures, nodes, &m->mainSet, &m->flags);
    uint32_t none = 0;
    // The flags reported for the translucent set go to a throwaway variable, so only the main set
    // can change the instance's flags.
    ModelMaterialSetAcquire(g, ModelKeyTranslucent, m->slotTextures, nodes, &m->translucentSet, &none);

    const uint32_t parts = uint32_t(partList.size());
    if (parts) {
        std::vector<HGrMaterial> materials(parts);
        std::vector<uint32_t> colours(parts, ModelBaseColour(m));
        for (uint32_t i = 0; i < parts; ++i) {
            // Creation demands a main-set material for every part, unlike ModelApplySetMaterials,
            // which passes over empty slots.
            ED_ASSERT(numbers[i] < m->mainSet->materials.size() && m->mainSet->materials[numbers[i]]);
            materials[i] = m->mainSet->materials[numbers[i]];
        }
        m->mainModel = GrModelCreate(parts, partList.data(), materials.data(), nullptr, colours.data());
        ModelFxAttach(m);
        // Must follow GrModelCreate, since the switch does nothing without a main model. At full
        // opacity the materials given at creation are already right.
        if (m->opacity != 255) ModelApplySetMaterials(m);
        GrModelSetDebugId(m->mainModel, DebugId(g));
        // After the animated texture transforms: the identity one, then the
        // environment-mapping one.
        uint32_t next = uint32_t(a->uvAnims.size());
        // The index advances only if this transform is present. With 3 animated transforms and
        // both flags set, identity takes 3 and environment mapping 4; without this flag
        // environment mapping takes 3.
        if (g->flags & ModelGeomParamZero) {
            GrTransLoadIdentity(GrTransTexture);
            GrModelSetTexTransform(m->mainModel, next++);
        }
        if (g->flags & ModelGeomNegativeUv) {
            GrTransLoadIdentity(GrTransTexture);
            const Vec3 half{0.5f, 0.5f, 0};
            const float flip[3] = {0.5f, -0.5f, 1};
            GrTransTranslate(GrTransTexture, &half);
            GrTransScale(GrTransTexture, flip);
            GrModelSetTexTransform(m->mainModel, next);
        }
    }
    // The placeholder paths have returned by now, so the state flags, sounds and permanent
    // attachments are set up only for a built instance.
    m->stateFlags = (m->stateFlags & ~ModelStateLevels) | 1;
    if (m->flags & ModelFlagNoFade) m->stateFlags |= ModelStateTexturesReady;
    ModelStartModelSounds(m);
    if (m->debugView) ModelRebuildDebugView(m);
    ModelSeqRunPermanentAttach(m);
}
