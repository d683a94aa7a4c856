// MdlCombineModels: the steps in order, the visibility lists, emitters, cloth and
// the combined meshes.
#include "model/combine/mdlcombine.h"

#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "model/build/mdlbuild.h"
#include "model/combine/mdlcombine_internal.h"
#include "model/fmt/mdlfmt.h"

namespace MdlCombine {

namespace {

// Runs the whole combine and writes visibility lists, emitters, cloth and meshes into the result.
// CombineAll gathers the accepted parts into one Context, works out bones, vertices and links
// there, and then calls the writers. These share the group order, each group's material number and
// the bones' deforming numbers, so those must be final before the first writer runs. Bytes they
// produce live in the result's ownBlocks. The record pools are emptied once the Context is gone.
constexpr uint32_t kNone = 0xFFFFFFFF;

// Copies bytes instead of storing through a cast pointer, because the target inside a record need
// not be aligned for a 32-bit word.
void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The block belongs to the result and starts out zeroed; CreateGeosets relies on that for the
// parts of a mesh head it does not write.
uint8_t* NewBlock(ModelGeomData* g, size_t size) {
    g->ownBlocks.emplace_back(size, 0);
    return g->ownBlocks.back().data();
}

// Maps a base skeleton bone to its deforming number. A bone without one gives the none value, and
// so does a number past the skeleton, including none itself.
uint32_t Deforming(const Context* c, uint32_t bone) {
    return bone < c->bones.size() && c->bones[bone].deforming >= 0 ? uint32_t(c->bones[bone].deforming) : kNone;
}

// Objects are numbered by walking the groups in the order that CreateGeosets, WriteCloth and
// WriteEmitters use. A change of order or of skipped groups there has to be made here too, or the
// lists would name the wrong objects.
void WriteVisibility(Context* c) {
    const ModelAnimData* a = c->base;
    std::vector<std::vector<uint32_t>> lists(a->visTracks.size());
    const bool noLinks = c->out->flags & 0x10;
    for (uint32_t k = 0; k < c->links.size() && !noLinks; ++k) {
        const LinkEntry& l = c->links[k];
        // Visibility is one-based, so 0 means no list and list 1 is lists[0]. The link's object
        // number is its position in c->links.
        if (l.stage < 0 && l.id && l.visibility && l.visibility <= lists.size())
            lists[l.visibility - 1].insert(lists[l.visibility - 1].end(), {3u, k});
    }
    uint32_t mesh = 0, cloth = 0, emitter = 0;
    for (MaterialGroup* g : c->groups) {
        const bool meshed = g->outputVertices != 0;
        if (meshed) g->mesh = int32_t(mesh);
        if (g->visibility && g->visibility <= lists.size()) {
            std::vector<uint32_t>& l = lists[g->visibility - 1];
            if (meshed) l.insert(l.end(), {0u, mesh});
            for (uint32_t k = 0; k < g->cloth.size(); ++k) l.insert(l.end(), {4u, cloth + k});
            for (uint32_t k = 0; k < g->emitters.size(); ++k) l.insert(l.end(), {2u, emitter + k});
        }
        // The counters also move on for groups without a list, since their objects take up numbers
        // in the output. A group without output vertices gets no mesh number, just as
        // CreateGeosets skips it.
        mesh += meshed, cloth += uint32_t(g->cloth.size()), emitter += uint32_t(g->emitters.size());
    }
    for (const std::vector<uint32_t>& l : lists) {
        // Each object takes two words: two objects make 4 words, a block of 20 bytes and a stored
        // count of 2. A track without objects still gets a record, which keeps record and track
        // numbers equal.
        uint8_t* r = NewBlock(c->out, 4 + 4 * l.size());
        PutU32(r, uint32_t(l.size() / 2));
        for (size_t k = 0; k < l.size(); ++k) PutU32(r + 4 + 4 * k, l[k]);
        c->out->visGroups.push_back(r);
    }
}

// Puts the emitter, stage and obstacle records one behind the other in a single block, so it
// counts first and then writes through three pointers. With 2 emitters, 3 stages and 1 obstacle
// that is 176 + 240 + 20 = 436 bytes.
void WriteEmitters(Context* c) {
    ModelGeomData* out = c->out;
    uint32_t emitters = 0, stages = 0, obstacles = 0;
    for (MaterialGroup* g : c->groups)
        for (const EmitterCopy& e : g->emitters)
            ++emitters, stages += uint32_t(e.stages.size()), obstacles += uint32_t(e.obstacles.size());
    if (!emitters) return;
    uint8_t* block = NewBlock(out, 88 * size_t(emitters) + 80 * size_t(stages) + 20 * size_t(obstacles));
    uint8_t *er = block, *sr = block + 88 * size_t(emitters), *orr = sr + 80 * size_t(stages);
    uint32_t stage = 0, emitter = 0;
    std::vector<std::pair<uint32_t, uint32_t>> order;  // (sort key, stage) for the sorted list
    std::vector<uint8_t> stageEmitter;
    for (MaterialGroup* g : c->groups)
        for (const EmitterCopy& e : g->emitters) {
            std::memcpy(er, e.record, 88);
            const int32_t bone = int32_t(ModelReadU32(e.record + 4));
            // A negative bone word means no bone and is left as copied.
            if (bone >= 0) PutU32(er + 4, Deforming(c, uint32_t(bone)));
            PutU32(er + 8, uint32_t(g->number));
            PutU32(er + 84, uint32_t(e.obstacles.size()));
            er += 88;
            const uint32_t first = stage;
            for (uint32_t k = 0; k < e.stages.size(); ++k, ++stage, sr += 80) {
                std::memcpy(sr, e.stages[k].data(), 80);
                const uint32_t sb = ModelReadU32(sr);
                if (sb != kNone) PutU32(sr, Deforming(c, sb));
                // stageLinks must hold an entry for each of the emitter's stages by now; a
                // negative entry is written as none.
                PutU32(sr + 16, e.stageLinks[k] < 0 ? kNone : uint32_t(e.stageLinks[k]));
                // The sort key is the low byte of the link word: 0x102 sorts as 2, and none sorts
                // as 255, at the end.
                order.push_back({ModelReadU32(sr + 16) & 0xFF, stage});
                stageEmitter.push_back(uint8_t(emitter));
            }
            for (uint32_t k = 0; k < e.obstacles.size(); ++k, orr += 20) {
                std::memcpy(orr, e.obstacles[k].data(), 16);
                // The obstacle's stage, numbered within the combined stage block.
                const uint32_t source = ModelReadU32(orr);
                // The part's stage number is looked up among the emitter's sources. If these were
                // 4 and 5 and the emitter now starts at stage 7, an obstacle naming 5 gets 7 + 1 =
                // 8.
                for (uint32_t s = 0; s < e.stageSource.size(); ++s)
                    if (e.stageSource[s] == source) PutU32(orr, first + s);
                PutU32(orr + 16, e.obstacleValues[k]);
                out->shapeCodes.push_back(e.obstacleTypes[k]);
            }
            ++emitter;
        }
    out->emitterCount = emitters;
    out->emitters = block;
    out->shapeCount = obstacles;
    out->shapes = block + 88 * size_t(emitters) + 80 * size_t(stages);
    // The sort is stable, so stages with equal keys stay in block order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<uint8_t> ordinal(emitters, 0);
    const uint8_t* stageBlock = block + 88 * size_t(emitters);
    for (const auto& o : order) {
        const uint8_t e = stageEmitter[o.second];
        // The ordinal counts an emitter's stages in sorted order, not in block order: if its
        // stages 0 and 1 have keys 5 and 2, stage 1 gets ordinal 0.
        out->emitterStages.push_back({stageBlock + 80 * size_t(o.second), e, ordinal[e]++});
    }
    out->flags |= ModelGeomEffects;
}

// Copies each record whole and then replaces the material and bone numbers in the copy; the part's
// own bytes are only read.
void WriteCloth(Context* c) {
    ModelGeomData* out = c->out;
    size_t bytes = 0;
    uint32_t count = 0;
    for (MaterialGroup* g : c->groups)
        for (const ModelClothView& v : g->cloth) bytes += v.size, ++count;
    if (!count) return;
    uint8_t* block = NewBlock(out, bytes);
    uint8_t* at = block;
    for (MaterialGroup* g : c->groups)
        for (const ModelClothView& v : g->cloth) {
            // The record begins 46 bytes before its bone counts. Distances from this head locate
            // the same fields in the copy, as with the bones and attachments below.
            const uint8_t* head = v.boneCounts - 46;
            std::memcpy(at, head, v.size);
            PutU32(at + 8, uint32_t(g->number));
            uint8_t* bones = at + (v.bones - head);
            for (uint32_t k = 0; k < v.n1; ++k) PutU32(bones + 4 * k, Deforming(c, ModelReadU32(bones + 4 * k)));
            uint8_t* attach = at + (v.attach - head);
            for (uint32_t k = 0; k < v.a; ++k) PutU32(attach + 36 * k, Deforming(c, ModelReadU32(attach + 36 * k)));
            at += v.size;
        }
    out->cloth = block;
    out->clothCount = count;
    out->clothBytes = uint32_t(bytes);
    out->flags |= ModelGeomEffects;
}

}  // namespace

Context::~Context() {
    // Tables are unlinked before the groups are deleted and before MdlCombineModels empties the
    // pools, so no link is left to a freed record.
    groupTable.UnlinkAll();
    for (MaterialGroup* g : groups) {
        g->boneGroups.UnlinkAll();
        delete g;
    }
    seams.UnlinkAll();
}

// Makes one geoset for each group with output vertices. It needs the material numbers, deforming
// bones, final vertices and index lists, and it takes the vertex bytes away from the group, so it
// can run only once.
void CreateGeosets(Context* c) {
    ModelGeomData* out = c->out;
    ED_ASSERT(out->geosets.empty());
    for (MaterialGroup* g : c->groups) {
        if (!g->outputVertices) {
            ED_ASSERT(!g->cloth.empty() || !g->emitters.empty() || !g->geosets.empty());
            continue;
        }
        std::vector<uint32_t> runs, palette;
        for (GroupData* b = g->boneGroups.First(); b; b = g->boneGroups.Next(b)) {
            // Bone groups not in use are passed over. The others add their size to the runs and
            // their bones to the palette: sizes 2 and 3 give runs 2, 3 and a palette of 5.
            if (!b->use) continue;
            runs.push_back(b->count);
            for (uint32_t k = 0; k < b->count; ++k) {
                ED_ASSERT(c->bones[b->bones[k]].deforming >= 0);
                palette.push_back(uint32_t(c->bones[b->bones[k]].deforming));
            }
        }
        uint8_t* head = NewBlock(out, 36);
        PutU32(head, uint32_t(g->number) & 0xFFFF);
        ModelGeoset s{};
        s.head = head;
        s.material = uint32_t(g->number);
        for (int level = 0; level < 3; ++level) {
            s.indexCount[level] = uint32_t(g->lists[level].size());
            // A level without a list of its own repeats the previous one.
            if (!s.indexCount[level] && level) s.indexCount[level] = s.indexCount[level - 1];
        }
        for (int level = 0; level < 3; ++level) {
            const std::vector<uint16_t>& l = g->lists[level].empty() && level ? g->lists[level - 1] : g->lists[level];
            uint8_t* b = NewBlock(out, 2 * l.size());
            if (!l.empty()) std::memcpy(b, l.data(), 2 * l.size());
            s.indices[level] = b;
        }
        s.vertexCount = g->outputVertices;
        s.fvf = g->fvf;
        s.vertexSize = g->vertexSize;
        out->ownBlocks.push_back(std::move(g->vertices));
        s.vertices = out->ownBlocks.back().data();
        s.runCount = uint32_t(runs.size());
        s.paletteSize = uint32_t(palette.size());
        uint8_t* r = NewBlock(out, 4 * runs.size());
        if (!runs.empty()) std::memcpy(r, runs.data(), 4 * runs.size());
        uint8_t* p = NewBlock(out, 4 * palette.size());
        if (!palette.empty()) std::memcpy(p, palette.data(), 4 * palette.size());
        s.runs = r, s.palette = p;
        s.seamCount = 0;
        s.seams = nullptr;
        out->geosets.push_back(s);
    }
    // Runs after the loop, when the list of geosets is complete.
    ModelBuildLevelSets(out);
}

}  // namespace MdlCombine

using namespace MdlCombine;

void MdlCombineModels(ModelGeomData* combined, uint32_t count, const ModelGeomData* const parts[],
                      ModelAnimData* base, const HGrTexture slotTextures[6], uint32_t results[]) {
    ED_ASSERT(combined && base && (parts || !count));
    CombineAll(combined, count, parts, base, slotTextures, results);
    // CombineAll has returned, so its Context is destroyed and the tables are unlinked; emptying
    // the pools earlier would pull records from under them.
    GroupPool().Empty();
    CopyPool().Empty();
    SeamPool().Empty();
    SeamGroupPool().Empty();
    SeamCommandPool().Empty();
}

namespace MdlCombine {

void CombineAll(ModelGeomData* combined, uint32_t count, const ModelGeomData* const parts[], ModelAnimData* base,
                const HGrTexture slotTextures[6], uint32_t results[]) {
    // The base's skeleton and its files' bone tables are rewritten below.
    ModelAnimChanged();
    Context c;
    c.out = combined;
    c.base = base;
    c.slotTextures = slotTextures;
    combined->word1 = base->modelSignature;
    combined->word2 = base->visualSignature;
    const uint32_t boneCount = uint32_t(base->bones.size());
    for (uint32_t k = 0; k < count; ++k) {
        const ModelGeomData* p = parts[k];
        // Set first, so that both ways of skipping a part leave 0 behind.
        results[k] = 0;
        // Both signature words must equal the base's; a part that differs is passed over without a
        // log line.
        if (p->word1 != base->modelSignature || p->word2 != base->visualSignature) continue;
        // The check comes before anything is added to the result, so a rejected part contributes
        // no flags, names or groups.
        if (const char* why = CheckPart(p, boneCount)) {
            char16_t shown[260];
            MdlDisplayName(p->name.c_str(), shown);
            LogPrintfA(2, "MdlCombine: part '%S' left out: %s", shown, why);
            continue;
        }
        results[k] = p->classFlags;
        combined->classFlags |= p->classFlags;
        combined->flags |= p->flags & ~ModelGeomPlainPath;
        // The flags gathered so far are passed, not just this part's. Flag 0x10 from one part
        // therefore also applies to later parts, but not to those already gathered.
        GatherPart(&c, p, combined->flags);
    }
    c.bones.resize(boneCount);
    for (uint32_t j = 0; j < boneCount; ++j) {
        const uint8_t* r = base->bones[j].record;
        for (int i = 0; i < 3; ++i) c.bones[j].pivot[i] = ModelReadF32(r + 4 * i);
    }
    CollectBoneGroups(&c);
    CopyVertices(&c);
    SeamBones(&c);
    for (MaterialGroup* g : c.groups)
        if (NumberGroups(g)) {
            char16_t shown[260];
            MdlDisplayName(base->name.c_str(), shown);
            LogPrintfA(2, "Too many groups for '%S'", shown);
        }
    GatherLinks(&c);
    CompactSkeleton(&c);
    WriteNames(&c);
    // Must come before CreateGeosets, WriteEmitters and WriteCloth, which store these numbers.
    NumberMaterials(&c);
    WriteMaterials(&c);
    FilterSecondaryTracks(&c);
    WriteVertices(&c);
    RemapIndices(&c);
    CreateGeosets(&c);
    WriteVisibility(&c);
    WriteEmitters(&c);
    WriteCloth(&c);
    if (combined->flags & 0x1) {
        uint32_t deforming = 0;
        // Each comparison adds 0 or 1, so this counts the bones that have a deforming number.
        for (const BoneInfo& b : c.bones) deforming += b.deforming >= 0;
        combined->requiredBones = deforming;
    }
}

}  // namespace MdlCombine

uint32_t MdlCombineLiveSeamRecords() {
    return SeamPool().Live() + SeamGroupPool().Live() + SeamCommandPool().Live();
}

uint32_t MdlCombineLiveRecords() { return GroupPool().Live() + CopyPool().Live() + MdlCombineLiveSeamRecords(); }
