// Gathering parts into material groups, the combined name tables and the combined
// materials.
#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/file/path.h"
#include "graphics/fvf/grfvf.h"
#include "model/combine/mdlcombine_internal.h"
#include "model/texture/mdltexture.h"

namespace MdlCombine {

namespace {

// Checks parts, sorts their objects into material groups and writes the combined name and material
// tables. CheckPart tests a part's counts and cross references; GatherPart then walks the
// emitters, cloth and geosets and relies on those tests, so the check has to come first. For each
// object FindGroup builds a candidate group and either finds its equal in the context's table or
// adds it. Name indexes are settled during gathering. NumberMaterials and WriteMaterials later
// walk the groups in the same order, so a group's number is its material's position in the output.
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kMaxStages = 15;

// Stages of the plain materials lie end to end, so a material starts at the sum of the counts
// before it: with counts 2, 1 and 3, material 2 starts at stage 3.
uint32_t PlainFirstStage(const ModelGeomData* p, uint32_t m) {
    uint32_t first = 0;
    for (uint32_t k = 0; k < m; ++k) first += p->plainMaterials[k].stageCount;
    return first;
}

// Here m counts from the first file material, so the caller takes the number of plain materials
// off the part-wide number first.
uint32_t FileFirstRef(const ModelGeomData* p, uint32_t m) {
    uint32_t first = 0;
    for (uint32_t k = 0; k < m; ++k) first += p->fileMaterials[k].texCount;
    return first;
}

uint32_t FileFirstParam(const ModelGeomData* p, uint32_t m) {
    uint32_t first = 0;
    for (uint32_t k = 0; k < m; ++k) first += p->fileMaterials[k].paramCount;
    return first;
}

// Sets of 1 to 4 bones each whose sizes add up to the bone list's length.
bool BoneSetsFill(const uint8_t* sizes, uint32_t sets, uint32_t bones) {
    // The sum is kept in 64 bits so that a huge set count cannot wrap round to a matching total.
    // No sets at all pass only with an empty bone list.
    uint64_t total = 0;
    for (uint32_t k = 0; k < sets; ++k) {
        const uint32_t n = ModelReadU32(sizes + 4 * k);
        if (n < 1 || n > 4) return false;
        total += n;
    }
    return total == bones;
}

// The slot number is the low five bits of the code; the bits above it are masked off here just as
// in TextureIndex and MarkSlot.
bool IsInstanceSlot(uint32_t slot) { return (slot & 0x1F) < ModelTexSlotCount; }

// Keeps running totals that follow the same end-to-end layout FindGroup uses to locate stages,
// references and parameters. Returns null when everything fits, otherwise the reason that
// CombineAll logs. Entries left over behind the last material are accepted.
const char* CheckMaterials(const ModelGeomData* p) {
    uint32_t stage = 0;
    for (const ModelPlainMaterial& m : p->plainMaterials) {
        if (m.stageCount > kMaxStages) return "a material of more than 15 stages";
        if (stage + m.stageCount > p->stages.flags.size()) return "material stages missing";
        for (uint32_t k = stage; k < stage + m.stageCount; ++k) {
            if (p->stages.value[k] && !(p->stages.flags[k] & 0x800)) return "a stage value without stage flag 0x800";
            // The low seven bits are the texture number and the top bit is carried separately:
            // 0x83 names texture 3 with the top bit set.
            if ((p->stages.texByte[k] & 0x7F) >= p->texNames.size()) return "a texture number outside the names";
        }
        stage += m.stageCount;
    }
    uint32_t refs = 0, params = 0;
    for (const ModelFileMaterial& m : p->fileMaterials) {
        if (m.nameIndex >= p->matNames.size()) return "a material name number outside the names";
        if (m.texCount > kMaxStages || refs + m.texCount > p->texRefs.size())
            return "material texture references missing";
        for (uint32_t k = refs; k < refs + m.texCount; ++k)
            if ((p->texRefs[k].texByte & 0x7F) >= p->texNames.size()) return "a texture number outside the names";
        // The constants are the half-open range from firstConst to endConst. Its order is tested
        // too, because FindGroup copies it with a pair of iterators.
        if (m.firstConst > m.endConst || m.endConst > p->namedConsts.size()) return "named constants missing";
        if (params + m.paramCount > p->params.size()) return "material parameters missing";
        refs += m.texCount, params += m.paramCount;
    }
    return nullptr;
}

// Tests that the references inside each geoset stay in range: vertex to bone run, palette entry to
// skeleton bone, index to vertex and geoset to material.
const char* CheckGeosets(const ModelGeomData* p, uint32_t boneCount) {
    const uint32_t materials = uint32_t(p->plainMaterials.size() + p->fileMaterials.size());
    for (const ModelGeoset& s : p->geosets) {
        const uint32_t need = GrFvfPosition | GrFvfMatrixIndex | GrFvfNormal;
        // The low byte of the format must hold exactly these three parts. They take 28 bytes:
        // position at 0, the blend word at 12 and the normal behind it. What follows is counted by
        // GatherPart as texture coordinate sets of 8 bytes.
        if ((s.fvf & 0xFF) != need || s.vertexSize != GrFvfGetSize(s.fvf) || s.vertexSize < 28)
            return "a vertex format without position, blend index and normal or with more";
        // Material numbers run through the plain materials first and go on into the file
        // materials, so the limit is the sum of both.
        if (s.material >= materials) return "a geoset names a missing material";
        if (!BoneSetsFill(s.runs, s.runCount, s.paletteSize)) return "bone runs not using up the palette";
        for (uint32_t k = 0; k < s.paletteSize; ++k)
            if (ModelReadU32(s.palette + 4 * k) >= boneCount) return "a palette bone outside the skeleton";
        for (uint32_t v = 0; v < s.vertexCount; ++v)
            if (ModelReadU32(s.vertices + size_t(v) * s.vertexSize + 12) >= s.runCount)
                return "a blend word outside the runs";
        uint32_t last = 0;
        for (uint32_t k = 0; k < s.seamCount; ++k) {
            const uint32_t v = ModelReadU32(s.seams + 12 * k);
            // Vertex numbers must rise strictly, so a repeated vertex fails as well. The first
            // record has no predecessor, hence the test on k, which lets it name vertex 0.
            if (v >= s.vertexCount || (k && v <= last)) return "seam records out of order";
            last = v;
        }
        for (int level = 0; level < 3; ++level)
            for (uint32_t k = 0; k < s.indexCount[level]; ++k)
                if (ModelReadU16(s.indices[level] + 2 * k) >= s.vertexCount) return "an index outside the vertices";
    }
    return nullptr;
}

// Rejects the effect kinds that the combine does not carry over, then checks emitters, obstacles,
// cloth and visibility lists against the part's own counts. The emitter loop has to finish first,
// as its stage total is the limit for the obstacles.
const char* CheckEffects(const ModelGeomData* p, uint32_t boneCount) {
    if (p->lightCount || !p->lightAnims.empty()) return "a part with lights";
    if (p->lightningCount) return "a part with lightning";
    if (p->streakCount || p->segmentCount) return "a part with streaks";
    const uint32_t materials = uint32_t(p->plainMaterials.size() + p->fileMaterials.size());
    uint32_t stages = 0;
    for (uint32_t e = 0; e < p->emitterCount; ++e) {
        const uint8_t* r = p->emitters + 88 * e;
        const uint32_t bone = ModelReadU32(r + 4), count = ModelReadU32(r + 80);
        if (ModelReadF32(r + 16) < 0.0f) return "an emitter value below 0";
        if (bone != kNone && bone >= boneCount) return "an emitter bone outside the skeleton";
        if (ModelReadU32(r + 8) >= materials) return "an emitter names a missing material";
        // Compared with what remains rather than by adding, so a huge count cannot wrap; stages
        // never exceeds the list size here.
        if (count > p->emitterStages.size() - stages) return "emitter stages missing";
        stages += count;
    }
    if (stages != p->emitterStages.size()) return "emitter stages left over";
    for (uint32_t k = 0; k < p->shapeCount; ++k)
        if (ModelReadU32(p->shapes + 20 * k) >= stages) return "an obstacle names a missing stage";
    // The 80-byte stage records begin directly behind the last 88-byte emitter record; with 2
    // emitters that is byte 176.
    const uint8_t* stageBlock = p->emitters + 88 * p->emitterCount;
    for (uint32_t s = 0; s < stages; ++s) {
        const uint32_t bone = ModelReadU32(stageBlock + 80 * s);
        if (bone != kNone && bone >= boneCount) return "an emitter stage bone outside the skeleton";
    }
    const std::vector<ModelClothView> cloth = ModelClothRecords(p);
    // GatherPart indexes its per-cloth visibility by the position in this list, so the number of
    // parsed records has to equal clothCount.
    if (cloth.size() != p->clothCount) return "a cloth record that does not fit";
    for (const ModelClothView& c : cloth) {
        if (c.material >= materials) return "a cloth record names a missing material";
        if (!BoneSetsFill(c.boneCounts, c.n0, c.n1)) return "cloth bone sets not adding up";
        for (uint32_t k = 0; k < c.n1; ++k)
            if (ModelReadU32(c.bones + 4 * k) >= boneCount) return "a cloth bone outside the skeleton";
        for (uint32_t k = 0; k < c.a; ++k)
            if (ModelReadU32(c.attach + 36 * k) >= boneCount) return "a cloth bone outside the skeleton";
    }
    for (const uint8_t* v : p->visGroups) {
        const uint32_t n = ModelReadU32(v);
        for (uint32_t k = 0; k < n; ++k) {
            // A visibility list is a count followed by pairs of kind and object number, 8 bytes a
            // pair.
            const uint32_t kind = ModelReadU32(v + 4 + 8 * k), object = ModelReadU32(v + 8 + 8 * k);
            if (kind == 1) return "unsupported visobject";
            // Kind 0 is a geoset, 2 an emitter and 4 a cloth record. Kind 3 is limited only by the
            // none value, and GatherPart passes over it. Other kinds get the limit 0, so any
            // object number fails.
            const uint64_t limit = kind == 0 ? p->geosets.size() : kind == 2 ? p->emitterCount
                                 : kind == 4 ? p->clothCount : kind == 3 ? kNone : 0;
            if (object >= limit) return "a visibility group names a missing object";
        }
    }
    return nullptr;
}

void Join(const ModelGeomData* part, const std::u16string& name, std::u16string* out) {
    char16_t full[PathChars];
    ModelResolveTextureName(part->name.c_str(), name.c_str(), full, PathChars);
    *out = full;
}

// The first stage met for an instance slot settles the texture index of that slot for the whole
// combine; later stages of the slot get the same index whatever texture they name. Stages of other
// slots are looked up by their resolved name each time.
uint32_t TextureIndex(Context* c, const ModelGeomData* part, uint32_t texByte, uint32_t slotCode) {
    const uint32_t slot = slotCode & 0x1F;
    if (slot < ModelTexSlotCount && c->slotTexture[slot] >= 0) return uint32_t(c->slotTexture[slot]);
    std::u16string name;
    Join(part, part->texNames[texByte & 0x7F], &name);
    const uint32_t index = c->textures.Index(name);
    if (slot < ModelTexSlotCount) c->slotTexture[slot] = int32_t(index);
    return index;
}

// Counts distinct slots: a second stage with the same slot leaves slotsUsed as it is.
void MarkSlot(Context* c, uint32_t slotCode) {
    const uint32_t slot = slotCode & 0x1F;
    if (slot < ModelTexSlotCount && !c->slotUsed[slot]) c->slotUsed[slot] = true, ++c->slotsUsed;
}

// The group of material m for one object, or null when the object is dropped.
MaterialGroup* FindGroup(Context* c, const ModelGeomData* part, uint32_t m, uint32_t visibility, uint32_t flagWord) {
    // The candidate is filled in completely before the lookup, because both the hash and
    // GroupMatch work on its fields. It ends up either deleted or owned by c->groups, which the
    // Context destructor frees.
    auto* g = new MaterialGroup;
    g->part = part;
    g->visibility = visibility;
    const uint32_t plainCount = uint32_t(part->plainMaterials.size());
    if (m < plainCount) {
        g->kind = 0;
        g->plain = part->plainMaterials[m];
        g->stageCount = g->plain.stageCount;
        const uint32_t first = PlainFirstStage(part, m);
        const ModelStages& s = part->stages;
        for (uint32_t k = first; k < first + g->stageCount; ++k) {
            g->slot.push_back(s.slot[k]), g->stageFlags.push_back(s.flags[k]), g->uvCode.push_back(s.uvCode[k]);
            g->value.push_back(s.value[k]), g->texOp.push_back(s.texOp[k]);
            // k runs over the part's stage arrays while the group counts from 0: with first at 3
            // and two stages, entries 3 and 4 go to 0 and 1.
            g->texByte[k - first] = s.texByte[k];
        }
    } else {
        // Numbers past the plain materials go on into the file materials: with 3 plain ones, m = 5
        // is file material 2.
        g->kind = 1;
        g->file = part->fileMaterials[m - plainCount];
        g->stageCount = g->file.texCount;
        const uint32_t first = FileFirstRef(part, m - plainCount), firstParam = FileFirstParam(part, m - plainCount);
        g->texRefs.assign(part->texRefs.begin() + first, part->texRefs.begin() + first + g->stageCount);
        for (uint32_t k = 0; k < g->stageCount; ++k)
            g->slot.push_back(g->texRefs[k].slot), g->texByte[k] = g->texRefs[k].texByte;
        g->consts.assign(part->namedConsts.begin() + g->file.firstConst, part->namedConsts.begin() + g->file.endConst);
        g->params.assign(part->params.begin() + firstParam, part->params.begin() + firstParam + g->file.paramCount);
    }
    // With flag 0x10 set, an object is dropped when one of its instance slots has no texture
    // supplied; a null slotTextures counts as none supplied. This comes before any name is indexed
    // or slot marked, so a dropped object leaves no trace in those tables.
    if (flagWord & 0x10)
        for (uint32_t k = 0; k < g->stageCount; ++k) {
            const uint32_t slot = g->slot[k] & 0x1F;
            if (slot < ModelTexSlotCount && !(c->slotTextures && c->slotTextures[slot])) {
                delete g;
                return nullptr;
            }
        }
    uint32_t h;
    // The hash covers only part of what GroupMatch compares. Plain groups that differ just in
    // texture or visibility get the same hash and are told apart by the match. Any field added to
    // the hash must also be compared there, or equal groups would be missed.
    if (g->kind == 0) {
        h = g->plain.flags;
        for (uint32_t k = 0; k < g->stageCount; ++k) h = Rol3(h ^ g->stageFlags[k] ^ g->texOp[k]);
    } else {
        std::u16string name;
        Join(part, part->matNames[g->file.nameIndex], &name);
        g->materialName = c->materialNames.Index(name);
        h = g->materialName;
    }
    for (uint32_t k = 0; k < g->stageCount; ++k) {
        // Texture indexes have to be known before the lookup, since GroupMatch compares them
        // rather than the names.
        g->tex[k] = TextureIndex(c, part, g->texByte[k], g->slot[k]);
        if (IsInstanceSlot(g->slot[k])) MarkSlot(c, g->slot[k]);
        if (g->kind == 1) h = Rol3(h ^ g->tex[k]);
    }
    g->hash = h;
    // On a match the first group stays, with the part that created it, and the candidate goes.
    if (MaterialGroup* found = c->groupTable.Find(*g, h)) {
        delete g;
        return found;
    }
    c->groups.push_back(g);
    c->groupTable.Add(g, h);
    // The totals grow only for a new group, so shared materials are counted once.
    if (g->kind == 0)
        ++c->plainGroups, c->plainStages += g->stageCount;
    else
        ++c->fileGroups, c->fileTexRefs += g->stageCount, c->constants += uint32_t(g->consts.size()),
            c->paramCount += uint32_t(g->params.size());
    return g;
}

}  // namespace

// Two objects share a group only if this holds. Visibility is part of it, so one material under
// two visibility lists gives two groups. Fields that merely place data in the source part, such as
// firstConst, are not compared, as they differ between parts for the same material.
bool GroupMatch::operator()(const MaterialGroup& a, const MaterialGroup& b) const {
    if (a.kind != b.kind || a.visibility != b.visibility || a.stageCount != b.stageCount) return false;
    for (uint32_t k = 0; k < a.stageCount; ++k)
        if (a.tex[k] != b.tex[k] || a.texByte[k] != b.texByte[k] || (a.slot[k] & 0x1F) != (b.slot[k] & 0x1F))
            return false;
    if (a.kind == 0) {
        const ModelPlainMaterial &x = a.plain, &y = b.plain;
        if (x.flags != y.flags || x.subFlags != y.subFlags || x.sortOrder != y.sortOrder || x.colorKey != y.colorKey ||
            x.layerKind != y.layerKind)
            return false;
        return a.stageFlags == b.stageFlags && a.uvCode == b.uvCode && a.value == b.value && a.texOp == b.texOp;
    }
    const ModelFileMaterial &x = a.file, &y = b.file;
    // Equal sizes are settled here, so the loops below can index both sides by the lengths of a.
    if (x.flags != y.flags || x.subFlags != y.subFlags || x.nameIndex != y.nameIndex || x.texCount != y.texCount ||
        x.colorKey != y.colorKey || x.paramCount != y.paramCount || a.consts.size() != b.consts.size() ||
        a.materialName != b.materialName)
        return false;
    for (uint32_t k = 0; k < a.stageCount; ++k)
        if (a.texRefs[k].stageFlags != b.texRefs[k].stageFlags) return false;
    for (size_t k = 0; k < a.consts.size(); ++k)
        if (a.consts[k].flags != b.consts[k].flags || a.consts[k].track != b.consts[k].track) return false;
    for (size_t k = 0; k < a.params.size(); ++k)
        if (a.params[k].first != b.params[k].first || a.params[k].second != b.params[k].second) return false;
    return true;
}

// Names that compare equal here must also give the same StrHashI value, otherwise Index would miss
// an entry and add the name twice.
bool NameEqual::operator()(const NameEntry& e, const char16_t* name) const {
    return StrCmpIN(e.name.c_str(), name, 0xFFFFFFFFu) == 0;
}

NameTable::~NameTable() {
    // The entries are unlinked before they are deleted, so the table never links to freed memory.
    // The ordered list is what owns them.
    table.UnlinkAll();
    for (NameEntry* e : ordered) delete e;
}

// Returns the name's position in ordered, adding the name if it is new. Entries are not removed or
// moved here, so an index once given stays good and WriteNames can write the list as it stands.
// The spelling met first is the one kept.
uint32_t NameTable::Index(const std::u16string& name) {
    const uint32_t h = StrHashI(name.c_str(), 0xFFFFFFFFu);
    if (NameEntry* e = table.Find(name.c_str(), h)) return e->index;
    auto* e = new NameEntry;
    e->index = uint32_t(ordered.size());
    e->name = name;
    ordered.push_back(e);
    table.Add(e, h);
    totalLength += uint32_t(name.size());
    return e->index;
}

// Null means that the part may go to GatherPart; otherwise the first failure found is returned and
// the later checks do not run.
const char* CheckPart(const ModelGeomData* part, uint32_t boneCount) {
    if (const char* why = CheckMaterials(part)) return why;
    if (const char* why = CheckGeosets(part, boneCount)) return why;
    return CheckEffects(part, boneCount);
}

// Groups keep pointers to the part's geosets and views into its cloth bytes, so the part must stay
// alive and unchanged until the result is written. Groups appear in the order in which emitters,
// then cloth, then geosets first need them.
void GatherPart(Context* c, const ModelGeomData* part, uint32_t flagWord) {
    std::vector<uint32_t> geosetVis(part->geosets.size()), emitterVis(part->emitterCount), clothVis(part->clothCount);
    for (uint32_t w = 0; w < part->visGroups.size(); ++w) {
        const uint8_t* v = part->visGroups[w];
        for (uint32_t k = 0, n = ModelReadU32(v); k < n; ++k) {
            const uint32_t kind = ModelReadU32(v + 4 + 8 * k), object = ModelReadU32(v + 8 + 8 * k);
            // Lists are stored one-based so that 0 can mean no list: an object in list 0 gets 1.
            // If several lists name the object, the last one wins.
            if (kind == 0) geosetVis[object] = w + 1;
            if (kind == 2) emitterVis[object] = w + 1;
            if (kind == 4) clothVis[object] = w + 1;
        }
    }
    const uint8_t* stageBlock = part->emitters + 88 * part->emitterCount;
    uint32_t stage = 0;
    for (uint32_t e = 0; e < part->emitterCount; ++e) {
        const uint8_t* r = part->emitters + 88 * e;
        const uint32_t stages = ModelReadU32(r + 80);
        if (MaterialGroup* g = FindGroup(c, part, ModelReadU32(r + 8), emitterVis[e], flagWord)) {
            EmitterCopy copy;
            std::memcpy(copy.record, r, 88);
            for (uint32_t k = stage; k < stage + stages; ++k) {
                copy.stages.emplace_back(stageBlock + 80 * k, stageBlock + 80 * k + 80);
                // The stage's number within the part is kept, because the obstacles still refer to
                // it when WriteEmitters renumbers them.
                copy.stageSource.push_back(k);
            }
            // An emitter's obstacles are those naming one of its stages.
            for (uint32_t k = 0; k < part->shapeCount; ++k) {
                const uint8_t* o = part->shapes + 20 * k;
                const uint32_t named = ModelReadU32(o);
                // An emitter with 3 stages starting at 2 takes the obstacles that name stages 2 to
                // 4.
                if (named < stage || named >= stage + stages) continue;
                copy.obstacles.emplace_back(o, o + 16);
                copy.obstacleValues.push_back(ModelReadU32(o + 16));
                copy.obstacleTypes.push_back(part->shapeCodes[k]);
            }
            g->emitters.push_back(std::move(copy));
        }
        // This moves on even when the emitter was dropped, or the next one would read the wrong
        // stages.
        stage += stages;
    }
    const std::vector<ModelClothView> cloth = ModelClothRecords(part);
    for (uint32_t k = 0; k < cloth.size(); ++k)
        if (MaterialGroup* g = FindGroup(c, part, cloth[k].material, clothVis[k], flagWord))
            g->cloth.push_back(cloth[k]);
    for (uint32_t k = 0; k < part->geosets.size(); ++k) {
        const ModelGeoset& s = part->geosets[k];
        MaterialGroup* g = FindGroup(c, part, s.material, geosetVis[k], flagWord);
        if (!g) continue;
        // The first geoset fixes the vertex format of the group's mesh. A vertex of 44 bytes gives
        // (44 - 28) / 8 = 2 texture coordinate sets. The group may already exist through an
        // emitter or cloth record, with no format yet.
        if (g->geosets.empty() && !g->vertexSize) {
            g->fvf = s.fvf, g->vertexSize = s.vertexSize, g->uvSets = (s.vertexSize - 28) / 8;
        } else if (s.fvf != g->fvf) {
            LogPrintfA(2, "MdlCombine: a geoset of another vertex format than its material group's is left out");
            continue;
        }
        // Index lists are 16-bit: a mesh holds at most 65,536 vertices.
        if (g->vertexTotal + uint64_t(s.vertexCount) > 0x10000) {
            LogPrintfA(2, "MdlCombine: a geoset that would take its mesh past 65536 vertices is left out");
            continue;
        }
        g->geosets.push_back(&s);
        g->vertexTotal += s.vertexCount;
        for (int level = 0; level < 3; ++level) g->indexTotal[level] += s.indexCount[level];
    }
}

// Two passes give plain groups the lower numbers, as in the part files' numbering: groups of kinds
// 1, 0, 1, 0 become 2, 0, 3, 1.
void NumberMaterials(Context* c) {
    int32_t next = 0;
    for (int kind = 0; kind < 2; ++kind)
        for (MaterialGroup* g : c->groups)
            if (g->kind == uint32_t(kind)) g->number = next++;
}

void WriteNames(Context* c) {
    ModelGeomData* out = c->out;
    for (NameEntry* e : c->textures.ordered) out->texNames.push_back(e->name);
    for (NameEntry* e : c->materialNames.ordered) out->matNames.push_back(e->name);
}

// Writes plain groups first and file groups second, keeping the group order within each. This must
// stay in step with NumberMaterials, because meshes, emitters and cloth refer to materials by
// those numbers. Stages are appended in material order, so their first positions again follow from
// the counts.
void WriteMaterials(Context* c) {
    ModelGeomData* out = c->out;
    ModelStages& st = out->stages;
    for (MaterialGroup* g : c->groups) {
        if (g->kind != 0) continue;
        ModelPlainMaterial m = g->plain;
        m.colorPos = 0;
        out->plainMaterials.push_back(m);
        for (uint32_t k = 0; k < g->stageCount; ++k) {
            st.slot.push_back(g->slot[k] & 0x1F);
            st.flags.push_back(g->stageFlags[k]);
            st.uvCode.push_back(g->uvCode[k]);
            st.value.push_back(g->value[k]);
            st.texXform.push_back(0);
            st.texOp.push_back(g->texOp[k]);
            // The combined texture index replaces the low seven bits and the top bit is kept:
            // index 5 with byte 0x82 gives 0x85.
            st.texByte.push_back((g->tex[k] & 0x7F) | (g->texByte[k] & 0x80));
        }
    }
    for (MaterialGroup* g : c->groups) {
        if (g->kind != 1) continue;
        ModelFileMaterial m = g->file;
        m.nameIndex = g->materialName;
        m.colorPos = 0;
        // The range is moved to the combined list: with 4 constants already written, 2 more become
        // 4 to 6, the end excluded.
        m.firstConst = uint32_t(out->namedConsts.size());
        m.endConst = m.firstConst + uint32_t(g->consts.size());
        out->fileMaterials.push_back(m);
        for (uint32_t k = 0; k < g->stageCount; ++k)
            out->texRefs.push_back({g->texRefs[k].stageFlags, g->tex[k] | (g->texRefs[k].texByte & ~0x7Fu),
                                    g->texRefs[k].slot & 0x1F});
        for (const ModelNamedConst& k : g->consts) {
            // The part's bytes go with the part: the name gets a block of the result's own.
            const size_t n = k.name ? std::strlen(k.name) : 0;
            out->ownBlocks.emplace_back(k.name, k.name + n);
            out->ownBlocks.back().push_back(0);
            // The pointer is taken after the terminator is appended, since that append can move
            // the block's bytes. A null name ends up as an empty string.
            const char* name = reinterpret_cast<const char*>(out->ownBlocks.back().data());
            out->namedConsts.push_back({k.flags, k.track, 0, k.id, name});
        }
        for (const ModelParam& p : g->params) out->params.push_back({p.first, 0, p.second});
    }
}

}  // namespace MdlCombine
