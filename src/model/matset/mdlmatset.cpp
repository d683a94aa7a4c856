// Material sets: the per-geometry lists, the idle list and its clock, and the
// builders for plain and file materials.
#include "model/matset/mdlmatset.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <unordered_map>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "graphics/build/grbuild.h"
#include "graphics/material/grmaterial.h"
#include "model/debug/mdlmipview.h"
#include "model/matset/mdllayer.h"
#include "model/texture/mdltexture.h"

namespace {

// Builds, shares and retires the sets of materials that draw a geometry. A request is matched
// against the geometry's list by key, material flags and six textures; a miss runs one builder per
// material, chosen by the key, and a hit only adds a reference. A set whose last reference goes is
// stamped with the clock and waits in the idle list until a trim, a flush or a new request takes
// it. This single state object holds the lists, the clock, the light mode and the default textures
// and materials the builders fall back on.
struct State {
    std::unordered_map<const ModelGeomData*, std::list<ModelMaterialSet*>> lists;
    std::list<ModelMaterialSet*> idle;  // oldest release first
    int32_t clock = 0;
    bool light = false;
    // A depth rather than a switch, so nested suspensions work; any value but zero means
    // suspended.
    int32_t textureWait = 0;
    HGrTexture textures[ModelDefaultTexCount] = {};
    HGrMaterial materials[ModelDefaultMatCount] = {};
    bool built = false;
    ModelTranslucentStep lastStep = ModelTranslucentStep::Plain;
};

State& S() {
    static State s;
    return s;
}

// Resolves one texture reference. The low 7 bits of texByte index the model's textures and the low
// 5 bits of slotCode pick a caller's slot: 0x83 with 0x22 means texture 3, slot 2. An index beyond
// the name table gives the missing texture even when the slot is filled. Otherwise a filled slot
// below 6 wins over the model's own texture, and a null own texture also gives the missing one.
HGrTexture StageTexture(const ModelGeomData* g, const HGrTexture slots[6], uint32_t texByte, uint32_t slotCode) {
    const uint32_t index = texByte & 0x7F, slot = slotCode & 0x1F;
    if (index >= g->texNames.size()) return S().textures[ModelTexMissing];
    if (slot < 6 && slots[slot]) return slots[slot];
    return index < g->textures.size() && g->textures[index] ? g->textures[index] : S().textures[ModelTexMissing];
}

// Applies the light mode to the stages, then creates the material. stageFlags is changed in place,
// so callers pass a copy, and n may not exceed 16, the size of the local arrays. A null uv or xf
// is passed on as null, not as zeros.
HGrMaterial StageMaterial(uint32_t n, const HGrTexture tex[], const uint32_t ops[], uint32_t stageFlags[],
                          const uint32_t uv[], const uint32_t xf[], uint32_t flags, uint32_t sortOrder) {
    ModelLightModeStages(n, stageFlags, &flags);
    int32_t uvs[16], xfs[16];
    for (uint32_t k = 0; k < n; ++k) uvs[k] = uv ? int32_t(uv[k]) : 0, xfs[k] = xf ? int32_t(xf[k]) : 0;
    return GrMaterialCreate(n, tex, ops, stageFlags, uv ? uvs : nullptr, xf ? xfs : nullptr, flags, sortOrder);
}

// Colours of the default textures, in ModelDefaultTex order.
constexpr ArgbColor kMatSetDefaultColours[ModelDefaultTexCount] = {
    0x00000000, 0xFFA0A0A0, 0xFFC8C8C8, 0xFF300000, 0xFF003000, 0xFFFF0000,
    0xFF00FF00, 0xFFFFFFFF, 0x99000000, 0x60FF0000, 0x6000FF00, 0x600000FF};

// The default materials, in ModelDefaultMat order: texture, op, stage flags, material flags.
struct MatSetDefault {
    ModelDefaultTex texture;
    uint32_t op, stageFlags, flags;
};
constexpr MatSetDefault kMatSetDefaults[ModelDefaultMatCount] = {
    {ModelTexRed, 0, 0, 0x80},          {ModelTexGreen, 0, 0, 0x80},
    {ModelTexWhite, 0, 0, 0x80},        {ModelTexWhite, 0, 0x400000, 0x80},
    {ModelTexWhite, 0, 0x400062, 0x80}, {ModelTexHalfRed, 7, 0, 0x80},
    {ModelTexHalfGreen, 7, 0, 0x80},    {ModelTexHalfBlue, 7, 0, 0x80},
    {ModelTexWhite, 7, 0x1A, 0},
};

// Runs its body once until ModelMaterialDefaultsShutdown clears the mark. Textures come first
// because each default material takes its handle from s.textures.
void BuildDefaults() {
    State& s = S();
    if (s.built) return;
    for (uint32_t k = 0; k < ModelDefaultTexCount; ++k) {
        ED_ASSERT_MSG(!s.textures[k], "ModelMaterialSetAcquire: default resources built twice");
        s.textures[k] = GrBuildSolidTexture(&kMatSetDefaultColours[k]);
    }
    for (uint32_t k = 0; k < ModelDefaultMatCount; ++k) {
        const MatSetDefault& d = kMatSetDefaults[k];
        uint32_t flags = d.stageFlags;
        s.materials[k] = StageMaterial(1, &s.textures[d.texture], &d.op, &flags, nullptr, nullptr, d.flags, 0);
    }
    s.built = true;
}


// One plain material's stages, resolved and copied (room for 16).
struct Stages {
    HGrTexture tex[16];
    uint32_t ops[16], flags[16], uv[16], xf[16], n;
    // Copies the stages of material m, so a builder may rewrite them without touching the geometry
    // that other sets are built from. `first` is the sum of the stage counts of the materials
    // before m, since all materials share the parallel arrays in g->stages.
    Stages(const ModelGeomData* g, uint32_t m, uint32_t first, const HGrTexture slots[6]) {
        const ModelPlainMaterial& pm = g->plainMaterials[m];
        // At most 15 stages are allowed although the arrays hold 16: OverlayMaterial writes one
        // more stage at index n.
        ED_ASSERT_MSG(pm.stageCount < 16, "ModelMaterialSetAcquire: 16 or more stages");
        ED_ASSERT_MSG(pm.layerKind <= 2, "ModelMaterialSetAcquire: layer kind above 2");
        n = pm.stageCount;
        const ModelStages& st = g->stages;
        for (uint32_t k = 0; k < n; ++k) {
            tex[k] = StageTexture(g, slots, st.texByte[first + k], st.slot[first + k]);
            ops[k] = st.texOp[first + k];
            flags[k] = st.flags[first + k];
            uv[k] = st.uvCode[first + k];
            xf[k] = st.texXform[first + k];
        }
    }
    // The request points into this object's arrays and takes the current n, so it must be used
    // while the Stages object lives and after the last change to the stages.
    ModelLayerRequest Layer(uint32_t materialFlags, uint32_t sortOrder, bool effectBit0, bool fade) const {
        ModelLayerRequest r;
        r.count = n;
        r.textures = tex;
        r.ops = ops;
        r.stageFlags = flags;
        r.uvCodes = uv;
        r.transformSlots = xf;
        r.flags = materialFlags;
        r.sortOrder = sortOrder;
        r.effectBit0 = effectBit0;
        r.fade = fade;
        return r;
    }
};

// The plain builder (keys 0 and effect keys).
HGrMaterial PlainMaterial(const ModelGeomData* g, uint32_t m, uint32_t first, const HGrTexture slots[6], uint32_t key,
                          const ModelEffectsFile* fx, uint32_t transformSlot, ModelMaterialSet* set) {
    const ModelPlainMaterial& pm = g->plainMaterials[m];
    Stages st(g, m, first, slots);
    // Materials with sort order 11 or a first op of 3 keep their own stages under an effect key,
    // so a missing effect doesn't send them to the fallback.
    const bool ignoresKey = pm.sortOrder == 11 || (st.n && st.ops[0] == 3);
    const ModelEffectRecord* record = nullptr;
    // The stage count and arrays go in by address together with the set's flags, so the effect can
    // replace the stages before anything is built from them. With key 0 nothing is looked up and
    // record stays null.
    if (key && !ignoresKey &&
        !ModelEffectFind(fx, key, &st.n, st.tex, st.ops, st.flags, st.uv, st.xf, transformSlot, &set->setFlags,
                         &record)) {
        LogPrintfA(1, "no effect found for 0x%x", key);
        // A duplicate, because Destroy closes every handle in the set while the shared default
        // must stay open for others.
        return HandleDuplicate(S().materials[ModelMatFallback]);
    }
    const uint32_t flags = pm.flags | set->materialFlags;
    // Layer kinds 1 and 2 try the layer builder first. Null from it isn't an error: the same
    // stages are then built as an ordinary material.
    if (pm.layerKind == 1 || pm.layerKind == 2) {
        HGrMaterial layered = ModelLayerBuild(st.Layer(flags, pm.sortOrder, record && (record->flags & 1), false));
        if (layered) return layered;
    }
    HGrMaterial mat = StageMaterial(st.n, st.tex, st.ops, st.flags, st.uv, st.xf, flags, pm.sortOrder);
    ED_ASSERT_MSG(mat, "ModelMaterialSetAcquire: plain material failed");
    return mat;
}

// The mip-level view of a plain material: its own stages over the tinted textures.
HGrMaterial MipMaterial(const ModelGeomData* g, uint32_t m, uint32_t first, ModelMaterialSet* set) {
    const ModelPlainMaterial& pm = g->plainMaterials[m];
    Stages st(g, m, first, set->textures);
    for (uint32_t k = 0; k < st.n; ++k) {
        // The index is read again from the geometry because Stages keeps only resolved handles.
        // Caller slots are thereby ignored: the view shows the model's own texture, or the missing
        // one when the index has no name.
        const uint32_t index = g->stages.texByte[first + k] & 0x7F;
        st.tex[k] = index < g->texNames.size() ? ModelMipViewTexture(g, index) : S().textures[ModelTexMissing];
        st.flags[k] |= 0x10000;
    }
    HGrMaterial mat =
        StageMaterial(st.n, st.tex, st.ops, st.flags, st.uv, st.xf, pm.flags | set->materialFlags, pm.sortOrder);
    ED_ASSERT_MSG(mat, "ModelMaterialSetAcquire: mip view material failed");
    return mat;
}

// Takes over the handle: a material the device can't draw is closed here and null returned, which
// sends the caller on to its next way. Null passes straight through.
HGrMaterial Accepted(HGrMaterial m) {
    if (m && !ModelDeviceAccepts(m)) {
        HandleClose(m);
        return nullptr;
    }
    return m;
}

bool OneOf(uint32_t op, std::initializer_list<uint32_t> ops) { return std::find(ops.begin(), ops.end(), op) != ops.end(); }

// A stage's flags in a fade: the mask drops the lighting selector and its modifiers; a
// stage without a texture keeps its own (the texture-less bit needs them), and a selector
// the mask leaves without a modifier goes.
uint32_t MatSetFadeFlags(uint32_t f) {
    // The mask clears bits 0x7B and 0x40000. Thus 0x24 becomes 0x04, which has no modifier left
    // and ends as 0, while 0x200022 keeps its low bits and stays 0x200022.
    uint32_t out = f & 0xFFFBFF84;
    if (out & 0x200000) out |= f & 0x7F;
    else if (!(out & 0x78)) out &= ~0x7u;
    return out;
}

// Stage ops of the fades: the first stage's alpha is its input times the texture factor
// (the draw colour, whose alpha is the opacity); later stages leave the alpha alone.
constexpr uint32_t kFadeAlpha = 13, kFadeKeepAlpha = 16, kFadeLit = 13;

// The translucent builder (key 1): fades tried in order, the plain material last.
HGrMaterial TranslucentMaterial(const ModelGeomData* g, uint32_t m, uint32_t first, const HGrTexture slots[6],
                                const ModelEffectsFile* fx, uint32_t transformSlot, ModelMaterialSet* set) {
    const ModelPlainMaterial& pm = g->plainMaterials[m];
    Stages st(g, m, first, slots);
    const uint32_t flags = pm.flags | set->materialFlags, n = st.n;
    // The faded forms replace the material's own sort order: 15 when it was 11 or the first op is
    // 1, 2, 7 or 8, else 11. A material with first op 0 and sort order 3 therefore fades at 11.
    const uint32_t fadeSort = pm.sortOrder == 11 || (n && OneOf(st.ops[0], {1, 2, 7, 8})) ? 15 : 11;
    // Each way is recorded before it is tried, so after the return this names the one that gave
    // the material.
    ModelTranslucentStep& step = S().lastStep;
    int32_t uv[16], xf[16];
    for (uint32_t k = 0; k < n; ++k) uv[k] = int32_t(st.uv[k]), xf[k] = int32_t(st.xf[k]);
    if (pm.layerKind == 1 || pm.layerKind == 2) {
        step = ModelTranslucentStep::Layer;
        if (HGrMaterial mat = ModelLayerBuild(st.Layer(flags, 15, false, true))) return mat;
    }
    // Takes one to four stages, which is what the arrays of 4 below can hold, with later ops of 13
    // or 14 only. The test of n comes first, so ops[0] isn't read for a material without stages.
    bool multi = n >= 1 && n <= 4 && OneOf(st.ops[0], {0, 1, 2, 7, 8});
    for (uint32_t k = 1; k < n; ++k) multi = multi && OneOf(st.ops[k], {13, 14});
    if (multi) {
        step = ModelTranslucentStep::MultiStage;
        bool doubled = false;
        // One stage with both 0x20 and 0x02 set is enough. It adds 0x400 to the first stage's
        // argument, and such a later stage is itself left out below, so its lighting is carried by
        // the first stage.
        for (uint32_t k = 0; k < n; ++k) doubled = doubled || (st.flags[k] & 0x22) == 0x22;
        HGrTexture tex[4];
        uint32_t args[4], ops[4], alphaOps[4], sflags[4], count = 0;
        int32_t uvs[4], xfs[4];
        // Appends source stage k at position count, so skipped stages leave no gap. The alpha op
        // depends on the position in the result: 13 for the first stage, 16 for those after it.
        auto add = [&](uint32_t k, uint32_t arg, uint32_t f) {
            tex[count] = st.tex[k], args[count] = arg, ops[count] = st.ops[k], sflags[count] = f;
            alphaOps[count] = count ? kFadeKeepAlpha : kFadeAlpha;
            uvs[count] = uv[k], xfs[count] = xf[k];
            ++count;
        };
        // The first stage's alpha: the vertex colour's for an opaque first op, else the
        // texture's; either is multiplied by the texture factor, which carries the opacity.
        add(0, (doubled ? 0x601u : 0x201u) | (st.ops[0] == 0 ? 0x20u : 0x2u), MatSetFadeFlags(st.flags[0]));
        if (doubled && ops[0] == 0) ops[0] = kFadeLit;  // keep the lighting the opaque form has
        // A later stage with any one of the bits 0x200000, 0x20 or 0x02 is dropped; only the
        // others are added. Two stages with flags 0 and 0x22 thus become a single stage.
        for (uint32_t k = 1; k < n; ++k)
            if (!(st.flags[k] & 0x200022)) add(k, 0x201, MatSetFadeFlags(st.flags[k]));
        const uint32_t blend = 7;
        if (HGrMaterial mat = Accepted(GrMaterialCreateStages(1, &blend, &count, count, args, tex, ops, alphaOps,
                                                              sflags, uvs, xfs, flags, fadeSort)))
            return mat;
    }
    // Never overlaps the multi-stage fade, which needs 13 or 14 as the second op where this needs
    // 5. Reading st.flags[1] relies on n == 2 being tested first.
    if (n == 2 && st.ops[0] == 0 && st.ops[1] == 5 && (st.flags[1] & 0x22) == 0x22) {
        step = ModelTranslucentStep::TwoStage;
        // The second stage is lit: as in the multi-stage fade, the first stage's texture
        // is modulated by the lit vertex colour, so the faded form keeps the opaque one's light.
        // The opaque form lights a lit first stage once more: a stage without texture
        // modulates by the lit colour again.
        const bool firstLit = (st.flags[0] & 0x22) == 0x22;
        // With both stages lit there are three: textures {t0, none, t1} and ops {13, 13, 5}. With
        // only the second lit there are two: {t0, t1} and {13, 5}; the third entry of each array
        // is filled but lies beyond count.
        const uint32_t blend = 7, count = firstLit ? 3 : 2;
        const HGrTexture tex[3] = {st.tex[0], firstLit ? nullptr : st.tex[1], st.tex[1]};
        const uint32_t args[3] = {0x621, firstLit ? 0x10u : 0x201u, 0x201};
        const uint32_t ops[3] = {kFadeLit, firstLit ? kFadeLit : st.ops[1], st.ops[1]};
        const uint32_t alphaOps[3] = {kFadeAlpha, kFadeKeepAlpha, kFadeKeepAlpha};
        uint32_t sflags[3] = {st.flags[0], firstLit ? 0 : st.flags[1], st.flags[1]};
        const int32_t uvs[3] = {uv[0], firstLit ? 0 : uv[1], uv[1]}, xfs[3] = {xf[0], firstLit ? 0 : xf[1], xf[1]};
        if (HGrMaterial mat = Accepted(GrMaterialCreateStages(1, &blend, &count, count, args, tex, ops, alphaOps,
                                                              sflags, uvs, xfs, flags, fadeSort)))
            return mat;
    }
    bool op4 = n > 0;
    // Every stage must have op 3 and none of the low three flag bits, and there must be at least
    // one stage. Flags 0x10 pass; 0x22 fails because of bit 0x02.
    for (uint32_t k = 0; k < n; ++k) op4 = op4 && st.ops[k] == 3 && !(st.flags[k] & 7);
    if (op4) {
        step = ModelTranslucentStep::Op4;
        // Changes the local copy in place, so a stage with op 3 and flags 0x10 becomes op 4 with
        // 0x12. If creation fails, the plain builder below still starts from the original stages,
        // as it makes its own copy.
        for (uint32_t k = 0; k < n; ++k) st.ops[k] = 4, st.flags[k] |= 0x12;
        if (HGrMaterial mat = StageMaterial(n, st.tex, st.ops, st.flags, st.uv, st.xf, flags, fadeSort)) return mat;
    }
    step = ModelTranslucentStep::Plain;
    // Key 0 skips the effect lookup. A layered material gets a second try at the layer builder
    // here, now with its own sort order and without the fade.
    return PlainMaterial(g, m, first, slots, 0, fx, transformSlot, set);
}

// The overlay builder (key 2): the clear texture added over the material's stages.
HGrMaterial OverlayMaterial(const ModelGeomData* g, uint32_t m, uint32_t first, const HGrTexture slots[6],
                            ModelMaterialSet* set) {
    const ModelPlainMaterial& pm = g->plainMaterials[m];
    Stages st(g, m, first, slots);
    const uint32_t n = st.n, flags = pm.flags | set->materialFlags | 0x10;
    // Index n is still inside the 16-entry arrays because Stages allows at most 15. The count is
    // raised only afterwards, so n keeps meaning the material's own stages in the test below.
    st.tex[n] = S().textures[ModelTexClear], st.ops[n] = 1, st.flags[n] = 0, st.uv[n] = uint32_t(-1), st.xf[n] = 0;
    ++st.n;
    if (pm.layerKind == 1 || pm.layerKind == 2) {
        if (HGrMaterial mat = ModelLayerBuild(st.Layer(flags, pm.sortOrder, false, false))) return mat;
    }
    HGrMaterial mat;
    // With first op 0 the material is cut down to one white stage that keeps the first stage's op,
    // flags and coordinates; the added clear stage isn't used. Otherwise all stages are used,
    // clear one included. Both forms take sort order 0.
    if (n && st.ops[0] == 0) {
        HGrTexture white = S().textures[ModelTexWhite];
        mat = StageMaterial(1, &white, st.ops, st.flags, st.uv, st.xf, flags, 0);
    } else {
        mat = StageMaterial(st.n, st.tex, st.ops, st.flags, st.uv, st.xf, flags, 0);
    }
    ED_ASSERT_MSG(mat, "ModelMaterialSetAcquire: overlay material failed");
    return mat;
}

// The material's own textures, one per texture reference.
std::vector<HGrTexture> OwnTextures(const ModelGeomData* g, const ModelFileMaterial& fm, uint32_t firstRef,
                                    const HGrTexture slots[6]) {
    std::vector<HGrTexture> tex;
    // Stops at the end of the reference table, so the result can be shorter than texCount. Entry k
    // belongs to reference firstRef + k, which the mip view in FileMaterial relies on.
    for (uint32_t k = 0; k < fm.texCount && firstRef + k < g->texRefs.size(); ++k)
        tex.push_back(StageTexture(g, slots, g->texRefs[firstRef + k].texByte, g->texRefs[firstRef + k].slot));
    return tex;
}

// The effect replacement of a file material under key: the record, or null after
// logging why (the caller then shows the fallback material).
const ModelEffectReplacement* Replacement(const ModelGeomData* g, const ModelFileMaterial& fm, const char16_t* name,
                                          uint32_t key, const ModelEffectsFile* fx, ModelMaterialSet* set) {
    // The key's position among the file's keys; a negative one means the key is unknown and ends
    // the search.
    const int32_t keyIndex = ModelEffectKeyIndex(fx, key);
    if (keyIndex < 0) {
        LogPrintfA(2, "no effect found for 0x%x", key);
        return nullptr;
    }
    // Flag bit 0 of the record puts 0x1000 in the set's flags, which ModelMaterialSetAcquire
    // passes to the caller. It is set even if the material turns out to have no entry.
    if (key != ModelKeyTranslucent && key != ModelKeyOverlay && (fx->records[uint32_t(keyIndex)].flags & 1))
        set->setFlags |= 0x1000;
    // The effects file names materials either by file id or by path, and its flags say which. The
    // id is made from the stored name and the path comparison uses the resolved one; a name index
    // out of range gives id 0.
    const bool ids = fx->flags & ModelEffectsIdNames;
    const uint32_t id = ids && fm.nameIndex < g->matNames.size() ? FileNameToId(g->matNames[fm.nameIndex].c_str()) : 0;
    const int32_t materialKey = ids ? ModelEffectMaterialIndexById(fx, id) : ModelEffectMaterialIndex(fx, name);
    // One row per key, one column per material: key index 2 and material index 3 in a file of 5
    // materials give entry 2 * 5 + 3 = 13.
    const ModelEffectReplacement* rep =
        materialKey < 0 ? nullptr
                        : &fx->replacements[uint32_t(keyIndex) * fx->MaterialCount() + uint32_t(materialKey)];
    // An entry that names no material counts as missing, just like an absent one.
    if (rep && rep->Names()) return rep;
    if (ids)
        LogPrintfA(1, "binary material 0x%x lacks effect entry for for 0x%x", id, key);
    else
        LogPrintfA(1, "binary material '%S' lacks effect entry for 0x%x", name, key);
    return nullptr;
}

// The file-material builder: the model's material file, or the effect's
// replacement with its own texture list.
HGrMaterial FileMaterial(const ModelGeomData* g, uint32_t m, uint32_t firstRef, const HGrTexture slots[6],
                         uint32_t key, const ModelEffectsFile* fx, ModelMaterialSet* set, uint32_t setIndex) {
    const ModelFileMaterial& fm = g->fileMaterials[m];
    std::vector<HGrTexture> tex = OwnTextures(g, fm, firstRef, slots);
    // Asks set->key because Build passes key 0 for this view, which also keeps effects out.
    // References without a name keep the missing texture from OwnTextures.
    if (set->key == ModelKeyMipView) {
        for (uint32_t k = 0; k < tex.size(); ++k) {
            const uint32_t index = g->texRefs[firstRef + k].texByte & 0x7F;
            if (index < g->texNames.size()) tex[k] = ModelMipViewTexture(g, index);
        }
    }
    char16_t name[260] = u"";
    if (fm.nameIndex < g->matNames.size())
        ModelResolveTextureName(g->name.c_str(), g->matNames[fm.nameIndex].c_str(), name, 260);
    // Without a valid effects file the key is ignored and the model's own material file is opened.
    if (key && fx && fx->Valid()) {
        const ModelEffectReplacement* rep = Replacement(g, fm, name, key, fx, set);
        if (!rep) return HandleDuplicate(S().materials[ModelMatFallback]);
        // The replacement's list takes the place of the model's. Kind 1 indexes the effects file's
        // textures, kind 2 this material's own references. Any other kind, or an index out of
        // range, gives up the replacement, since a skipped entry would shift the textures after
        // it.
        tex.clear();
        for (size_t k = 0; k < rep->texKinds.size(); ++k) {
            const uint32_t i = rep->texIndices[k];
            if (rep->texKinds[k] == 1 && i < fx->textures.size()) {
                tex.push_back(fx->textures[i]);
            } else if (rep->texKinds[k] == 2 && i < fm.texCount && firstRef + i < g->texRefs.size()) {
                const ModelTexRef& ref = g->texRefs[firstRef + i];
                tex.push_back(StageTexture(g, slots, ref.texByte, ref.slot));
            } else {
                LogPrintfA(2, "ModelMaterialSetAcquire: effect texture %u of kind %u out of range", i, rep->texKinds[k]);
                return HandleDuplicate(S().materials[ModelMatFallback]);
            }
        }
        // Kept for ConstIndices, which runs next in Build and takes the constants from this entry
        // instead of the material's own range.
        set->effects[setIndex] = rep;
        if (rep->materialId) {
            FileIdToName(rep->materialId, name);
        } else {
            char16_t root[260];
            ModelGetArtRoot(root);
            std::u16string full = std::u16string(root) + rep->materialPath;
            // The buffer holds 260 characters with the terminator, so 259 is the longest path that
            // fits.
            if (full.size() >= 260) return HandleDuplicate(S().materials[ModelMatFallback]);
            std::copy(full.begin(), full.end(), name);
            name[full.size()] = 0;
        }
    }
    uint32_t flags = fm.flags | set->materialFlags;
    if (!S().light) flags |= 0x4000;
    HGrMaterial mat = GrMaterialOpen(name, uint32_t(tex.size()), tex.data(), 0, nullptr, flags);
    ED_ASSERT_MSG(mat, "ModelMaterialSetAcquire: file material failed");
    // A material file that is missing or unreadable is shown as a missing texture is:
    // the fallback material in its place.
    if (!GrMaterialResolve(GrMaterialFromHandle(mat))) {
        LogPrintfA(2, "ModelMaterialSetAcquire: material '%S' unusable, the fallback shown", name);
        HandleClose(mat);
        return HandleDuplicate(S().materials[ModelMatFallback]);
    }
    return mat;
}

// The constant indices of file material m: the effect's kind-4 constants (key 1: only
// those inside the table; other keys: outside ones become 0), none for the overlay,
// else the material's own range.
void ConstIndices(const ModelGeomData* g, uint32_t m, const ModelEffectReplacement* rep, ModelMaterialSet* set) {
    const ModelFileMaterial& fm = g->fileMaterials[m];
    const uint32_t count = uint32_t(g->namedConsts.size());
    std::vector<uint32_t>& out = set->constIndices;
    if (set->key == ModelKeyOverlay) return;
    if (set->key != ModelKeyFlatView && rep) {
        for (const ModelEffectConst& c : rep->consts) {
            if (c.kind != 4) continue;
            // The effect's index counts from the material's first constant: index 3 with
            // firstConst 4 means constant 7. In a table of 6, key 1 drops it, while other keys
            // store 0 and so keep one entry per kind-4 constant.
            const uint32_t index = c.index + fm.firstConst;
            if (index < count) out.push_back(index);
            else if (set->key != ModelKeyTranslucent) out.push_back(0);
        }
        return;
    }
    // A translucent material without a replacement gets no constants.
    if (set->key == ModelKeyTranslucent) return;
    for (uint32_t i = fm.firstConst; i < fm.endConst; ++i) out.push_back(i);
}

// Fills the set's parallel arrays, plain materials first and file materials after them. With 3
// plain materials, file material 0 is at index 3. ModelMaterialsReady indexes the same array with
// a geoset's material number, so this order must hold.
void Build(ModelGeomData* g, ModelMaterialSet* set, uint32_t transformSlot) {
    const ModelEffectsFile* fx = g->flags & ModelGeomPlainPath ? ModelEffectsPath() : ModelEffectsArchive();
    set->effectsFile = fx;
    const uint32_t plain = uint32_t(g->plainMaterials.size());
    set->materials.assign(plain + g->fileMaterials.size(), nullptr);
    set->effects.assign(set->materials.size(), nullptr);
    set->constFirst.assign(set->materials.size(), 0);
    set->constEnd.assign(set->materials.size(), 0);
    const bool flat = set->key == ModelKeyFlatView;
    uint32_t first = 0;
    for (uint32_t m = 0; m < plain; ++m) {
        ED_ASSERT_MSG(g->plainMaterials[m].stageCount < 16, "ModelMaterialSetAcquire: 16 or more stages");
        if (flat)
            set->materials[m] = HandleDuplicate(S().materials[ModelMatFlatWhite]);
        else if (set->key == ModelKeyTranslucent)
            set->materials[m] = TranslucentMaterial(g, m, first, set->textures, fx, transformSlot, set);
        else if (set->key == ModelKeyOverlay)
            set->materials[m] = OverlayMaterial(g, m, first, set->textures, set);
        else if (set->key == ModelKeyMipView)
            set->materials[m] = MipMaterial(g, m, first, set);
        else
            set->materials[m] = PlainMaterial(g, m, first, set->textures, set->key, fx, transformSlot, set);
        // Must advance for every material whatever the key, since it is the next material's start
        // in the shared stage arrays: counts 2, 1, 3 give starts 0, 2, 3.
        first += g->plainMaterials[m].stageCount;
    }
    uint32_t ref = 0;
    for (uint32_t m = 0; m < g->fileMaterials.size(); ++m) {
        const uint32_t at = plain + m;
        set->materials[at] = flat ? HandleDuplicate(S().materials[ModelMatFlatWhite])
                                  : FileMaterial(g, m, ref, set->textures, set->key == ModelKeyMipView ? 0 : set->key,
                                                 fx, set, at);
        ref += g->fileMaterials[m].texCount;
        // All file materials append to one list; constFirst and constEnd mark each one's part, end
        // excluded. Equal values mean it has no constants.
        set->constFirst[at] = uint32_t(set->constIndices.size());
        ConstIndices(g, m, set->effects[at], set);
        set->constEnd[at] = uint32_t(set->constIndices.size());
    }
    if (set->key == ModelKeyTranslucent && !g->fileMaterials.empty()) set->setFlags |= 0x20000000;
}

// Requires that no references are left. Takes the set out of both lists before deleting it, so
// neither keeps a dangling pointer, and drops the geometry's map entry with its last set. The
// geometry serves only as a map key and isn't read.
void Destroy(ModelMaterialSet* set) {
    ED_ASSERT_MSG(set->refs == 0, "ModelMaterialSet: destroying a set in use");
    for (HGrMaterial m : set->materials) HandleCloseSafe(m);
    State& s = S();
    s.idle.remove(set);
    auto it = s.lists.find(set->geom);
    if (it != s.lists.end()) {
        it->second.remove(set);
        if (it->second.empty()) s.lists.erase(it);
    }
    delete set;
}

void ReleasePrevious(ModelGeomData* g, ModelMaterialSet** set, uint32_t* flags) {
    if (!*set) return;
    *flags &= ~(*set)->setFlags;
    ModelMaterialSetRelease(g, *set);
    *set = nullptr;
}

}  // namespace

// Translates request flags into material flags: 0xC0 gives 0x1102 while texture waiting is on and
// 0x1100 while it is suspended. The result is part of the lookup, so the two states don't share
// sets.
uint32_t ModelMaterialRequestFlags(uint32_t f) {
    uint32_t m = 0;
    if (!(f & 0x20) && !S().textureWait) m |= 0x2;
    if (f & 0x40) m |= 0x1000;
    if (f & 0x80) m |= 0x100;
    if (f & 0x100) m |= 0x800;
    return m;
}

// Works only in light mode, where a stage with both bits of 0x22 trades 0x02 for 0x04: 0x62
// becomes 0x64. A changed stage no longer matches, so a second pass leaves it alone. The material
// gains 0x2000 even if no stage changed.
void ModelLightModeStages(uint32_t count, uint32_t stageFlags[], uint32_t* materialFlags) {
    if (!S().light) return;
    for (uint32_t k = 0; k < count; ++k)
        if ((stageFlags[k] & 0x22) == 0x22) stageFlags[k] = (stageFlags[k] & ~2u) | 4u;
    *materialFlags |= 0x2000;
}

void ModelMaterialSetAcquire(ModelGeomData* g, uint32_t key, const HGrTexture textures[6], uint32_t transformSlot,
                             ModelMaterialSet** set, uint32_t* flags) {
    ED_ASSERT_MSG(textures, "ModelMaterialSetAcquire: no texture array");
    BuildDefaults();
    // Taken before ReleasePrevious removes the old set's flags from *flags.
    const uint32_t matFlags = ModelMaterialRequestFlags(*flags);
    State& s = S();
    auto& list = s.lists[g];
    for (ModelMaterialSet* found : list) {
        if (found->key != key || found->materialFlags != matFlags ||
            !std::equal(textures, textures + 6, found->textures))
            continue;
        // A set without references is in the idle list and must leave it now, or a later trim
        // would destroy it in use.
        if (!found->refs) s.idle.remove(found);
        ++found->refs;
        // The old set goes only after the new reference is counted, so asking again for the set
        // already held never makes it idle. Its flags are cleared before the new ones are added,
        // so bits common to both survive.
        ReleasePrevious(g, set, flags);
        *set = found;
        *flags |= found->setFlags;
        return;
    }
    auto* fresh = new ModelMaterialSet;
    fresh->geom = g;
    fresh->key = key;
    std::copy(textures, textures + 6, fresh->textures);
    fresh->materialFlags = matFlags;
    Build(g, fresh, transformSlot);
    s.lists[g].push_back(fresh);
    ReleasePrevious(g, set, flags);
    *set = fresh;
    *flags |= fresh->setFlags;
}

// g must be the geometry the set was acquired for, because the set is put back into g's list. It
// moves to the front, where the next lookup finds it first.
void ModelMaterialSetRelease(ModelGeomData* g, ModelMaterialSet* set) {
    ED_ASSERT_MSG(set && set->refs, "ModelMaterialSetRelease: set without references");
    State& s = S();
    auto& list = s.lists[g];
    list.remove(set);
    list.push_front(set);
    if (--set->refs == 0) {
        // Stamping and appending together keep the idle list ordered by release time, which lets
        // ModelMaterialSetTrim look only at its front.
        set->released = s.clock;
        s.idle.push_back(set);
    }
}

void ModelMaterialSetTrim(int32_t ticks) {
    State& s = S();
    // Added as unsigned because signed overflow is undefined. A clock of 0x7FFFFFF0 plus 0x20
    // turns negative; it then restarts at 0 and all idle sets go, since their stamps would lie
    // ahead of it.
    s.clock = int32_t(uint32_t(s.clock) + uint32_t(ticks));
    if (s.clock < 0) {
        s.clock = 0;
        ModelMaterialSetFlushIdle();
        return;
    }
    while (!s.idle.empty() && s.clock - s.idle.front()->released >= ModelMaterialIdleTicks) Destroy(s.idle.front());
}

void ModelMaterialSetFlushIdle() {
    while (!S().idle.empty()) Destroy(S().idle.front());
}

void ModelMaterialSetsDestroyFor(const ModelGeomData* g) {
    auto it = S().lists.find(g);
    if (it == S().lists.end()) return;
    // A copy, because Destroy removes each set from the real list and erases the map entry with
    // the last one. No set of this geometry may still be referenced.
    const std::list<ModelMaterialSet*> sets = it->second;
    for (ModelMaterialSet* set : sets) Destroy(set);
}

uint32_t ModelMaterialSetCount(const ModelGeomData* g) {
    auto it = S().lists.find(g);
    return it == S().lists.end() ? 0 : uint32_t(it->second.size());
}

uint32_t ModelMaterialSetIdleCount() { return uint32_t(S().idle.size()); }

uint32_t ModelMaterialSetInUseCount() {
    uint32_t n = 0;
    for (const auto& [geom, sets] : S().lists)
        for (const ModelMaterialSet* set : sets) n += set->refs != 0;
    return n;
}

// Checks only materials that a geoset uses, so an unused one can't hold up drawing. While waiting
// is suspended everything counts as ready and set isn't looked at.
bool ModelMaterialsReady(const ModelGeomData* g, const ModelMaterialSet* set) {
    if (S().textureWait) return true;
    for (const ModelGeoset& geoset : g->geosets) {
        ED_ASSERT_MSG(set && geoset.material < set->materials.size() && set->materials[geoset.material],
                      "ModelMaterialsReady: missing material");
        if (!GrMaterialIsReady(set->materials[geoset.material])) return false;
    }
    return true;
}

void ModelSetLightMode(bool on) {
    if (on == S().light) return;
    // The light mode isn't part of the lookup in ModelMaterialSetAcquire, so idle sets built under
    // the old mode are destroyed before they can be handed out under the new one.
    ModelMaterialSetFlushIdle();
    S().light = on;
}

bool ModelGetLightMode() { return S().light; }

// Each push needs a matching call with false, or waiting stays suspended.
void ModelSuspendTextureWait(bool push) { S().textureWait += push ? 1 : -1; }
bool ModelTextureWaitSuspended() { return S().textureWait != 0; }

HGrMaterial ModelMaterialFallback() { return ModelDefaultMaterial(ModelMatFallback); }

HGrTexture ModelDefaultTexture(ModelDefaultTex which) {
    BuildDefaults();
    return S().textures[which];
}

HGrMaterial ModelDefaultMaterial(ModelDefaultMat which) {
    BuildDefaults();
    return S().materials[which];
}

// Clears the handles as well as the built mark: BuildDefaults asserts that the texture entries are
// null, and the next use builds everything anew.
void ModelMaterialDefaultsShutdown() {
    State& s = S();
    for (HGrMaterial& h : s.materials) {
        HandleCloseSafe(h);
        h = nullptr;
    }
    for (HGrTexture& h : s.textures) {
        HandleCloseSafe(h);
        h = nullptr;
    }
    s.built = false;
    ModelLayerShutdown();
}

// Changes only when a translucent set is built; a request answered from the list runs no builder
// and leaves the earlier value.
ModelTranslucentStep ModelTranslucentLastStep() { return S().lastStep; }
