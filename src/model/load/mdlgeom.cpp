// The rebuilt geometry chunk into ModelGeomData: materials, effects, geosets.
#include <algorithm>
#include <cstring>

#include "base/data/riff.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/matconst/grmatconst.h"
#include "model/fmt/mdlfmt.h"
#include "model/fvf/mdlfvf.h"
#include "model/load/mdlload_internal.h"

using LoadCursor = mdlload::Cursor;

namespace {

// A plain material of more stages than this is refused (the material builder's limit).
constexpr uint32_t kMaxStagesPerMaterial = 15;
// Emitter numbers and stage ordinals are stored in single bytes, which hold 0 to 255.
constexpr uint32_t kMaxEmitters = 256;
constexpr uint32_t kMaxPaletteBone = 4096;

// Rewrites the key times of the light animations from float seconds to integer ticks inside the
// record's own bytes. It must therefore run once per copy, as a second pass would read ticks as
// floats.
uint32_t ParseLights(ModelGeomData* g, LoadCursor* c, const uint8_t* h) {
    g->lightCount = h[48];
    g->lights = c->Take(uint64_t(g->lightCount) * 28);
    if (!g->lights) return 20;
    const uint32_t animCount = ModelReadU16(h + 80);
    for (uint32_t i = 0; i < animCount; ++i) {
        uint8_t* r = c->Take(24);
        if (!r) return 20;
        const uint32_t light = ModelReadU32(r);
        const uint64_t nc = ModelReadU32(r + 8), n1 = ModelReadU32(r + 12), n2 = ModelReadU32(r + 16),
                       n3 = ModelReadU32(r + 20);
        // A key of the first group takes 7 bytes, a 4-byte time and 3 bytes of value; the other
        // groups take 8 per key. In each group the times come first. With nc 2 and n1 1 the times
        // lie at bytes 0 to 7 and 14 to 17, of 22 in all.
        uint8_t* keys = c->Take(7 * nc + 8 * (n1 + n2 + n3));
        // The light number is 1-based; one outside the records names no light.
        if (!keys || light == 0 || light > g->lightCount) return 20;
        auto ticks = [](uint8_t* p, uint64_t n) {
            for (uint64_t k = 0; k < n; ++k, p += 4) {
                const int32_t t = mdlload::SecondsToTicks(ModelReadF32(p));
                std::memcpy(p, &t, 4);
            }
        };
        ticks(keys, nc);
        uint8_t* p = keys + 7 * nc;
        for (uint64_t n : {n1, n2, n3}) {
            ticks(p, n);
            p += 8 * n;
        }
        g->lightAnims.push_back(r);
    }
    return 0;
}

// Materials own consecutive runs of one shared stage table, which is stored as parallel arrays.
// The texture names must already be read, because stages are checked against them.
uint32_t ParsePlainMaterials(ModelGeomData* g, LoadCursor* c, const uint8_t* h) {
    const uint32_t count = h[24], stageCount = h[28];
    const bool slots = ModelReadU32(h + 32) != 0;
    const uint8_t* mats = c->Take(uint64_t(count) * 8);
    const uint8_t* st = mats ? c->Take(uint64_t(stageCount) * (slots ? 10 : 9)) : nullptr;
    if (!st) return 11;
    // Each array starts where the last ends. Four stages put uv at byte 8, value at 12, op at 28,
    // tex at 32 and slot at 36. Without stored slots the block ends at 36, so `slot` may be read
    // only when `slots` is set.
    const uint8_t *flags = st, *uv = flags + 2 * stageCount, *value = uv + stageCount, *op = value + 4 * stageCount,
                  *tex = op + stageCount, *slot = tex + stageCount;
    ModelStages& s = g->stages;
    for (auto* v : {&s.slot, &s.flags, &s.uvCode, &s.value, &s.texXform, &s.texOp, &s.texByte})
        v->assign(stageCount, 0);
    // First stage not yet owned. It cannot pass stageCount, because a material asking for more
    // than the rest is refused, so the subtraction below does not wrap.
    uint32_t next = 0;
    for (uint32_t m = 0; m < count; ++m) {
        const uint8_t* r = mats + 8 * m;
        ModelPlainMaterial pm{};
        MdlTranslateMaterialFlags(r[0], &pm.flags, &pm.subFlags);
        pm.sortOrder = MdlTranslateSortOrder(r[1]);
        pm.colorKey = ModelReadU32(r + 2);
        pm.layerKind = r[6];
        pm.stageCount = r[7];
        // Layer kinds above 2 have no builder, and a material without stages draws nothing.
        if (pm.layerKind > 2 || pm.stageCount == 0 || pm.stageCount > kMaxStagesPerMaterial ||
            pm.stageCount > stageCount - next)
            return 11;
        for (uint32_t k = next; k < next + pm.stageCount; ++k) {
            // The byte is signed: 0xFF reads as -1. Codes -1 to -3 are accepted, but only with a
            // zero stage value.
            const int32_t uvCode = int8_t(uv[k]);
            const uint32_t stageValue = ModelReadU32(value + 4 * k);
            if (uvCode < -3 || (uvCode < 0 && stageValue)) return 11;
            if (uvCode >= MdlUvSetCount) {
                LogPrintfA(2, "ModelParseGeometry: stage %u names texture-coordinate set %d", k, uvCode);
                return 11;
            }
            s.flags[k] = MdlTranslateStageFlags(ModelReadU16(flags + 2 * k));
            if (!MdlStageFlagsUsable(s.flags[k])) return 11;
            s.uvCode[k] = uint32_t(uvCode);
            s.value[k] = stageValue;
            s.texOp[k] = MdlTranslateTexOp(op[k]);
            s.texByte[k] = tex[k];
            s.slot[k] = slots ? MdlTranslateSlot(slot[k], tex[k]) : 6;
            // The low 7 bits of the texture byte index the texture names. A stage with flag
            // 0x200000 is let through without a matching name.
            if ((tex[k] & 0x7F) >= g->texNames.size() && !(s.flags[k] & 0x200000)) return 11;
            if (s.flags[k] & 0x60) pm.subFlags |= 0x1;
            if (uvCode < 0 && !(s.flags[k] & 0x800)) g->flags |= ModelGeomNegativeUv;
        }
        next += pm.stageCount;
        g->plainMaterials.push_back(pm);
    }
    // Stages left over mean the counts disagree, which is refused just like a material asking for
    // too many.
    return next == stageCount ? 0 : 11;
}

// Fills the texture references, constants and parameters as flat lists, then the materials that
// divide them up by running sums in the same order.
uint32_t ParseFileMaterials(ModelGeomData* g, LoadCursor* c, const uint8_t* h) {
    const uint32_t count = h[25], texCount = h[29], constCount = ModelReadU16(h + 26),
                   paramCount = ModelReadU16(h + 30);
    const bool slots = ModelReadU32(h + 32) != 0;
    if (constCount >= 256 || paramCount >= 256) return 11;
    const uint8_t* mats = c->Take(uint64_t(count) * 9);
    const uint8_t* refs = mats ? c->Take(uint64_t(texCount) * (slots ? 4 : 3)) : nullptr;
    const uint8_t* constFlags = refs ? c->Take(uint64_t(constCount) * 8) : nullptr;
    if (!constFlags) return 11;
    for (uint32_t k = 0; k < texCount; ++k) {
        // The references are parallel arrays too: all 2-byte flags, then the texture bytes, then
        // the slots if stored. With 5 references the texture bytes start at 10 and the slots at
        // 15.
        const uint8_t texByte = refs[2 * texCount + k];
        g->texRefs.push_back({MdlTranslateStageFlags(ModelReadU16(refs + 2 * k)), texByte,
                              slots ? MdlTranslateSlot(refs[3 * texCount + k], texByte) : 6});
    }
    for (uint32_t k = 0; k < constCount; ++k) {
        const char* name = reinterpret_cast<const char*>(c->p);
        // The search is bounded by the bytes left, so a name without its terminator fails here.
        // The name pointer kept below points into the record's bytes and lives as long as they do.
        const void* zero = std::memchr(c->p, 0, c->Left());
        if (!zero) return 11;
        c->p = static_cast<uint8_t*>(const_cast<void*>(zero)) + 1;
        g->namedConsts.push_back({ModelReadU32(constFlags + 4 * k), ModelReadU32(constFlags + 4 * (constCount + k)),
                                  0, GrMatConstRegisterOne(name), name});
    }
    const uint8_t* params = c->Take(uint64_t(paramCount) * 8);
    if (!params) return 11;
    for (uint32_t k = 0; k < paramCount; ++k) {
        // All first values are stored before all second ones. A single zero second value marks the
        // whole model.
        const uint32_t second = ModelReadU32(params + 4 * (paramCount + k));
        g->params.push_back({ModelReadU32(params + 4 * k), 0, second});
        if (!second) g->flags |= ModelGeomParamZero;
    }
    // Constant counts 2, 0, 3 give the half-open ranges 0 to 2, 2 to 2 and 2 to 5, and constCount
    // must then be 5.
    uint32_t texSum = 0, constSum = 0, paramSum = 0;
    for (uint32_t m = 0; m < count; ++m) {
        const uint8_t* r = mats + 9 * m;
        ModelFileMaterial fm{};
        MdlTranslateMaterialFlags(r[0], &fm.flags, &fm.subFlags);
        fm.subFlags |= 0x1;
        fm.nameIndex = r[1];
        fm.colorKey = ModelReadU32(r + 2);
        fm.texCount = r[6];
        fm.firstConst = constSum;
        constSum += r[7];
        fm.endConst = constSum;
        fm.paramCount = r[8];
        texSum += r[6];
        paramSum += r[8];
        g->fileMaterials.push_back(fm);
    }
    // Each material takes its texture references and parameters from running sums too.
    return constSum == constCount && texSum == texCount && paramSum == paramCount ? 0 : 11;
}

// Both sections are optional and take no bytes when their bit in the header is clear. The cloth
// section comes first.
uint32_t ParseEffects(ModelGeomData* g, LoadCursor* c, const uint8_t* h) {
    const uint32_t sectionFlags = ModelReadU32(h + 8);
    if (sectionFlags & 0x20) {
        const uint8_t* head = c->Take(8);
        if (!head) return 16;
        g->clothBytes = ModelReadU32(head);
        g->clothCount = ModelReadU32(head + 4);
        g->cloth = c->Take(g->clothBytes);
        // The byte size is stored on its own, so the count is checked against it at 46 bytes per
        // entry. More bytes than that are accepted.
        if (!g->cloth || uint64_t(g->clothCount) * 46 > g->clothBytes) return 16;
    }
    if (sectionFlags & 0x80) {
        g->lightningCount = ModelReadU16(h + 82);
        g->lightning = c->Take(uint64_t(g->lightningCount) * 48);
        if (!g->lightning) return 27;
        // Summed in 64 bits, since 65535 entries of 32-bit counts would overflow 32. Once Take has
        // found the bytes, the totals are small enough for the casts below.
        uint64_t bolts = 0, targets = 0;
        for (uint32_t i = 0; i < g->lightningCount; ++i) {
            bolts += ModelReadU32(g->lightning + 48 * i + 40);
            targets += ModelReadU32(g->lightning + 48 * i + 44);
        }
        g->bolts = c->Take(bolts * 24);
        g->targets = g->bolts ? c->Take(targets * 16) : nullptr;
        if (!g->targets) return 27;
        g->boltCount = uint32_t(bolts);
        g->targetCount = uint32_t(targets);
    }
    return 0;
}

// Keeps requiredBones one above the largest bone number seen, so bone 7 raises it to 8. The value
// 0xFFFFFFFF is split off because adding 1 would wrap it to 0; it asks for one bone and marks the
// model boneless.
void RaiseBones(ModelGeomData* g, uint32_t bone) {
    if (bone == 0xFFFFFFFFu) {
        g->requiredBones = std::max(g->requiredBones, 1u);
        g->flags |= ModelGeomBoneless;
    } else {
        g->requiredBones = std::max(g->requiredBones, bone + 1);
    }
}

// Needs both material lists, since a geoset's material number counts through the plain ones and
// then the file ones. Every stored number is checked before the geoset is kept.
uint32_t ParseGeosets(ModelGeomData* g, LoadCursor* c, const uint8_t* h) {
    const uint32_t count = ModelReadU32(h + 68);
    const uint64_t materials = g->plainMaterials.size() + g->fileMaterials.size();
    if (count >= 255) return 14;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* head = c->Take(MdlGeosetHeadSize);
        if (!head) return 14;
        ModelGeoset s{};
        s.head = head;
        s.material = ModelReadU16(head);
        for (uint32_t l = 0; l < 3; ++l) s.indexCount[l] = ModelReadU32(head + 4 + 4 * l);
        s.vertexCount = ModelReadU32(head + 16);
        const uint32_t code = ModelReadU32(head + 20);
        s.runCount = ModelReadU32(head + 24);
        s.paletteSize = ModelReadU32(head + 28);
        s.seamCount = ModelReadU32(head + 32);
        if (!s.indexCount[0] || !s.vertexCount || !s.runCount || !s.paletteSize || (code & ~0x3FFFu) ||
            !(code & 0x1) || s.material >= materials)
            return 14;
        for (uint32_t l = 0; l < 3; ++l) {
            if (s.indexCount[l] % 3) return 14;
            // A level with the same index count as the one before has no list of its own in the
            // chunk. Counts 300, 300, 120 take 600 + 0 + 240 bytes; taking a list for the second
            // level would shift everything after it.
            s.indices[l] = (l && s.indexCount[l] == s.indexCount[l - 1]) ? s.indices[l - 1]
                                                                         : c->Take(uint64_t(s.indexCount[l]) * 2);
            if (!s.indices[l]) return 14;
        }
        // The vertex size follows from the translated format, so this has to come before the
        // vertices are taken.
        s.fvf = MdlFvfToGrFvf(code);
        s.vertexSize = GrFvfGetSize(s.fvf);
        s.vertices = c->Take(uint64_t(s.vertexCount) * s.vertexSize);
        s.runs = s.vertices ? c->Take(uint64_t(s.runCount) * 4) : nullptr;
        s.palette = s.runs ? c->Take(uint64_t(s.paletteSize) * 4) : nullptr;
        s.seams = s.palette ? c->Take(uint64_t(s.seamCount) * 12) : nullptr;
        if (!s.seams) return 14;
        // Indices, blend indices, runs and seams must all stay inside the geoset.
        for (uint32_t l = 0; l < 3; ++l)
            for (uint32_t k = 0; k < s.indexCount[l]; ++k)
                if (ModelReadU16(s.indices[l] + 2 * k) >= s.vertexCount) return 14;
        // Several runs need a blend word per vertex, and a run names at least one bone.
        if (s.runCount > 1 && !(s.fvf & 0x2)) return 14;
        // The runs divide the palette among themselves: lengths 2 and 3 need exactly 5 entries.
        // The 64-bit sum keeps large lengths from wrapping round to a matching total.
        uint64_t runSum = 0;
        for (uint32_t r = 0; r < s.runCount; ++r) {
            if (!ModelReadU32(s.runs + 4 * r)) return 14;
            runSum += ModelReadU32(s.runs + 4 * r);
        }
        if (runSum != s.paletteSize) return 14;
        // A palette entry is a transform slot of the drawn model, which holds one per entry
        // up to the largest: a bone number past any skeleton would size it at will.
        for (uint32_t p = 0; p < s.paletteSize; ++p)
            if (ModelReadU32(s.palette + 4 * p) >= kMaxPaletteBone) return 14;
        // The word at byte 12 of each vertex picks its run, so it must be below the run count.
        if (s.fvf & 0x2)
            for (uint32_t v = 0; v < s.vertexCount; ++v)
                if (ModelReadU32(s.vertices + uint64_t(v) * s.vertexSize + 12) >= s.runCount) return 14;
        // Seam vertices must rise strictly: 3, 7, 9 passes, while 3, 7, 7 is refused.
        for (uint32_t t = 0; t < s.seamCount; ++t) {
            const uint32_t v = ModelReadU32(s.seams + 12 * t);
            if (v >= s.vertexCount || (t && v <= ModelReadU32(s.seams + 12 * (t - 1)))) return 14;
        }
        // The stored format word becomes its graphics code in place.
        std::memcpy(head + 20, &s.fvf, 4);
        for (uint32_t p = 0; p < s.paletteSize; ++p) RaiseBones(g, std::min(ModelReadU32(s.palette + 4 * p), 0xFFFFFFFEu));
        g->geosets.push_back(s);
    }
    return 0;
}

// Builds a graphics geoset for each mesh when the load operations supply a creator; without one
// the handle stays null and the mesh is still kept.
uint32_t ParseCollisionMeshes(ModelGeomData* g, LoadCursor* c, const uint8_t* h) {
    const uint32_t count = ModelReadU16(h + 76);
    const MdlLoadOps& ops = mdlload::Ops();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = c->Take(8);
        if (!head) return 14;
        ModelCollisionMesh m{};
        m.indexCount = ModelReadU32(head);
        m.vertexCount = ModelReadU32(head + 4);
        m.indices = c->Take(uint64_t(m.indexCount) * 2);
        m.positions = m.indices ? c->Take(uint64_t(m.vertexCount) * 12) : nullptr;
        if (!m.positions || !m.indexCount || !m.vertexCount) return 14;
        for (uint32_t k = 0; k < m.indexCount; ++k)
            if (ModelReadU16(m.indices + 2 * k) >= m.vertexCount) return 14;
        if (ops.geosetCreate) {
            // The stored list may begin at an odd address, so it is copied into aligned 16-bit
            // storage before being passed on.
            std::vector<uint16_t> indices(m.indexCount);
            std::memcpy(indices.data(), m.indices, indices.size() * 2);
            m.geoset = ops.geosetCreate(m.vertexCount, GrFvfPosition, m.positions, m.indexCount, indices.data(), 0);
            // The geosets of earlier meshes are already in the list, where EmptyGeom finds and
            // closes them.
            if (!m.geoset) return 14;
        }
        g->collisionMeshes.push_back(m);
    }
    return 0;
}

uint32_t ParseEmitters(ModelGeomData* g, LoadCursor* c, const uint8_t* h) {
    const uint32_t bytes = ModelReadU32(h + 52);
    if (!bytes) return 0;
    const uint32_t emitters = ModelReadU32(h + 56), stages = ModelReadU32(h + 60), shapes = ModelReadU32(h + 64);
    if (!emitters || !stages || emitters > kMaxEmitters || stages > kMaxEmitters) return 15;
    // A shape counts 24 bytes: a 20-byte record, and a 4-byte code in an array behind all the
    // records. Two emitters, three stages and one shape make 176 + 240 + 24 = 440, with the shape
    // at 416 and its code at 436.
    if (uint64_t(emitters) * 88 + uint64_t(stages) * 80 + uint64_t(shapes) * 24 != bytes) return 15;
    const uint8_t* block = c->Take(bytes);
    if (!block) return 15;
    g->emitterCount = emitters;
    g->emitters = block;
    g->shapeCount = shapes;
    g->shapes = block + 88 * emitters + 80 * stages;
    const uint8_t* stageBlock = block + 88 * emitters;
    const uint32_t plain = uint32_t(g->plainMaterials.size()), files = uint32_t(g->fileMaterials.size());
    uint32_t next = 0;
    for (uint32_t e = 0; e < emitters; ++e) {
        const uint8_t* em = block + 88 * e;
        // Each emitter owns the next `own` stages, and the stages must come out used up exactly.
        // The material number is checked here, so the last loop can index with it.
        const uint32_t own = ModelReadU32(em + 80);
        if (own > stages - next || ModelReadU32(em + 8) >= plain + files) return 15;
        RaiseBones(g, ModelReadU32(em + 4));
        for (uint32_t k = 0; k < own; ++k) g->emitterStages.push_back({stageBlock + 80 * (next + k), uint8_t(e), 0});
        next += own;
    }
    if (next != stages) return 15;
    // Stages of equal key must keep their stored order, hence the stable sort. Ordinals are given
    // afterwards and count within each emitter: sorted emitters 1, 0, 1 get ordinals 0, 0, 1.
    std::stable_sort(g->emitterStages.begin(), g->emitterStages.end(),
                     [](const ModelEmitterStage& a, const ModelEmitterStage& b) { return a.stage[16] < b.stage[16]; });
    uint32_t ordinals[kMaxEmitters] = {};
    for (ModelEmitterStage& s : g->emitterStages) s.ordinal = uint8_t(ordinals[s.emitter]++);
    for (uint32_t k = 0; k < shapes; ++k)
        g->shapeCodes.push_back(MdlTranslateShape(ModelReadU32(g->shapes + 20 * shapes + 4 * k)));
    // Marks every material an emitter uses, and moves plain ones of sort order 0 or 11 to 15.
    // Several emitters may share a material, as repeating the change alters nothing.
    for (uint32_t e = 0; e < emitters; ++e) {
        const uint32_t m = ModelReadU32(block + 88 * e + 8);
        if (m < plain) {
            ModelPlainMaterial& pm = g->plainMaterials[m];
            pm.subFlags |= 0x8;
            if (pm.sortOrder == 0 || pm.sortOrder == 11) pm.sortOrder = 15;
        } else {
            g->fileMaterials[m - plain].subFlags |= 0x8;
        }
    }
    return 0;
}

}  // namespace

namespace mdlload {

// Closes what the record holds before the reset drops the handles. Collision geosets go back
// through the load operations that made them; the other handles are closed directly.
void EmptyGeom(ModelGeomData* g) {
    const MdlLoadOps& ops = Ops();
    for (ModelCollisionMesh& m : g->collisionMeshes)
        if (m.geoset && ops.geosetClose) ops.geosetClose(m.geoset);
    for (Handle t : g->textures) HandleCloseSafe(t);
    for (int k = 0; k < 6; ++k) HandleCloseSafe(g->slotTextures[k]), HandleCloseSafe(g->blitSources[k]);
    for (auto& set : g->levelSets)
        for (Handle h : set) HandleCloseSafe(h);
    for (Handle h : g->mipViewTextures) HandleCloseSafe(h);
    for (auto* list : {&g->normalLines, &g->influences, &g->hulls})
        for (Handle h : *list) HandleCloseSafe(h);
    for (Handle& h : g->walls) HandleCloseSafe(h);
    for (Handle& h : g->routes) HandleCloseSafe(h);
    static_cast<ModelGeomFields&>(*g) = ModelGeomFields{};
    g->flags = 0;
}

// Returns 0 or the code of the section that failed, leaving the record partly filled for
// ModelParseGeometry to empty. The order is that of the stored bytes, and later sections also
// check against earlier ones: geosets and emitters against materials, visibility groups against
// geosets.
uint32_t ParseGeomChunk(ModelGeomData* g, const void* data, uint32_t size) {
    if (size == 0) return 0;
    g->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    LoadCursor c{g->bytes.data(), g->bytes.data() + size};
    const uint8_t* h = c.Take(MdlGeomHeaderSize);
    if (!h) return 3;
    if (uint32_t r = ParseLights(g, &c, h)) return r;
    if (h[24] == 255 || h[28] >= 128 || ModelReadU32(h + 32) > 7) return 11;
    if (uint32_t r = ParsePlainMaterials(g, &c, h)) return r;
    if (uint32_t r = ParseFileMaterials(g, &c, h)) return r;
    if (uint32_t r = ParseEffects(g, &c, h)) return r;
    if (uint32_t r = ParseGeosets(g, &c, h)) return r;
    if (uint32_t r = ParseCollisionMeshes(g, &c, h)) return r;
    // Records the expansion writes that nothing here uses: skipped whole.
    const uint32_t extraCount = ModelReadU16(h + 78);
    for (uint32_t i = 0; i < extraCount; ++i) {
        const uint8_t* r = c.Take(12);
        if (!r) return 4;
        // Such a record has a 12-byte head, then 2 bytes per item of the first count and 12 per
        // item of the second. Counts 3 and 2 span 12 + 6 + 24 = 42 bytes.
        const uint64_t na = ModelReadU32(r + 4), nb = ModelReadU32(r + 8);
        if (!na || !nb || !c.Take(2 * na + 12 * nb)) return 4;
    }
    g->streakCount = h[49];
    g->segmentCount = h[50];
    g->streaks = c.Take(uint64_t(g->streakCount) * 16);
    g->segments = g->streaks ? c.Take(uint64_t(g->segmentCount) * 84) : nullptr;
    if (!g->segments) return 29;
    for (uint32_t i = 0; i < g->streakCount; ++i) RaiseBones(g, ModelReadU32(g->streaks + 16 * i + 8));
    const uint32_t groups = ModelReadU32(h + 72);
    // Each group takes at least its 4-byte count, which caps the reservation whatever the header
    // claims.
    g->visGroups.reserve(std::min<uint64_t>(groups, c.Left() / 4));
    for (uint32_t i = 0; i < groups; ++i) {
        uint8_t* r = c.Take(4);
        const uint32_t k = r ? ModelReadU32(r) : 0;
        const uint8_t* objects = r ? c.Take(uint64_t(k) * 8) : nullptr;
        if (!objects) return 28;
        for (uint32_t j = 0; j < k; ++j) {
            const uint32_t kind = ModelReadU32(objects + 8 * j);
            // Kinds 0 to 5 are the objects a visibility track switches; others mean nothing.
            if (kind > 5 || (kind == 0 && ModelReadU32(objects + 8 * j + 4) >= g->geosets.size())) return 28;
        }
        g->visGroups.push_back(r);
    }
    if (uint32_t r = ParseEmitters(g, &c, h)) return r;
    // Bytes left at the end mean some count was misread, so the chunk is refused.
    if (c.Left()) return 4;
    if (g->emitterCount || g->cloth || g->lightning) g->flags |= ModelGeomEffects;
    // The class flags only add to the marks the sections have already set; a clear bit does not
    // take one back.
    g->classFlags = ModelReadU32(h + 36);
    if (g->classFlags & 0x1000) g->flags |= ModelGeomClass1000;
    if (g->classFlags & 0x8000) g->flags |= ModelGeomParamZero;
    if (g->classFlags & 0x10000) g->flags |= ModelGeomNegativeUv;
    g->word1 = ModelReadU32(h + 12);
    g->word2 = ModelReadU32(h + 16);
    return 0;
}

}  // namespace mdlload

uint32_t ModelParseGeometry(ModelGeomData* geom, const char16_t* name, Handle riff) {
    // The names come before the geometry chunk because its plain stages are checked against the
    // number of texture names.
    mdlload::ReadNames(riff, MdlChunkTexNames, name, &geom->texNames);
    mdlload::ReadNames(riff, MdlChunkMatNames, name, &geom->matNames);
    const uint32_t result = mdlload::ParseRebuiltChunk(
        riff, MdlChunkGeometry, [geom](const void* data, uint32_t size) { return mdlload::ParseGeomChunk(geom, data, size); });
    if (result) {
        ModelLogLoadFailure(name, result);
        mdlload::EmptyGeom(geom);
    }
    // Set after the failure branch, since EmptyGeom clears the flags; a record that failed to load
    // therefore carries this mark too.
    if (!FileNameToId(name)) geom->flags |= ModelGeomPlainPath;
    return result;
}
