// The vertex stage of a combine: bone groups, copy runs, seam welding, the combined
// vertex buffer and index lists of each material group, and its geosets.
#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "model/combine/mdlcombine_internal.h"
#include "model/fvf/mdlfvf.h"

namespace MdlCombine {

namespace {

// In a part's vertex this word, between position and normal, is the number of a bone run in its
// geoset. WriteVertices replaces it with the number of the combined bone group.
uint32_t BlendWord(const ModelGeoset* s, uint32_t v) {
    return ModelReadU32(s->vertices + size_t(v) * s->vertexSize + 12);
}

void MarkUsed(Context* c, const GroupData* g) {
    for (uint32_t k = 0; k < g->count; ++k) c->bones[g->bones[k]].use = 1;
}

// Both vertices must have the material group's format. Without texture coordinates any two match.
bool SameTexCoords(const MaterialGroup* g, const uint8_t* a, const uint8_t* b) {
    return g->uvSets == 0 || MdlFvfSameTexCoords(g->fvf, g->vertexSize, a, b);
}

// The run must be in the group's list. Losing the last one clears only the vertex bit, so a group
// named by cloth still gets a number.
void RemoveRun(GroupData* g, CopyVertex* run) {
    g->runs.erase(std::find(g->runs.begin(), g->runs.end(), run));
    if (g->runs.empty()) g->use &= ~1u;
}

}  // namespace

TypedPool<GroupData>& GroupPool() {
    static TypedPool<GroupData> pool("MdlCombine::GroupData");
    return pool;
}
TypedPool<CopyVertex>& CopyPool() {
    static TypedPool<CopyVertex> pool("MdlCombine::CopyVertex");
    return pool;
}
TypedPool<SeamVertex>& SeamPool() {
    static TypedPool<SeamVertex> pool("MdlCombine::SeamVertex");
    return pool;
}
TypedPool<SeamGroup>& SeamGroupPool() {
    static TypedPool<SeamGroup> pool("MdlCombine::SeamGroup");
    return pool;
}
TypedPool<SeamCopyCmd>& SeamCommandPool() {
    static TypedPool<SeamCopyCmd> pool("MdlCombine::SeamCopyCmd");
    return pool;
}

// Sorting makes {5, 2} and {2, 5} one group, and it must come before hashing because the hash
// depends on order: {2, 5} gives 16, then 168. A new group has no use bits, so it stays unnumbered
// until a caller sets one.
GroupData* FindGroupData(MaterialGroup* mg, uint32_t n, const uint32_t* bones) {
    ED_ASSERT(n >= 1 && n <= 4);
    // At most four bones: an insertion sort.
    uint32_t sorted[4];
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t at = k;
        for (; at > 0 && sorted[at - 1] > bones[k]; --at) sorted[at] = sorted[at - 1];
        sorted[at] = bones[k];
    }
    uint32_t h = 0;
    for (uint32_t k = 0; k < n; ++k) h = Rol3(h ^ sorted[k]);
    if (GroupData* g = mg->boneGroups.Find(BoneKey{n, sorted}, h)) return g;
    GroupData* g = GroupPool().New();
    g->hash = h;
    g->count = n;
    std::copy(sorted, sorted + n, g->bones);
    mg->boneGroups.Add(g, h);
    return g;
}

// Builds the group lists that later steps index by run number, so it comes before CopyVertices.
// Cloth and emitter bones are marked used here. Geoset bones are not, as a palette may name bones
// that no copied vertex needs.
void CollectBoneGroups(Context* c) {
    for (MaterialGroup* mg : c->groups) {
        for (const ModelClothView& cl : mg->cloth) {
            std::vector<GroupData*> sets;
            // The bone lists of the sets are packed end to end, so this pointer runs on from one
            // set to the next.
            const uint8_t* bones = cl.bones;
            for (uint32_t k = 0; k < cl.n0; ++k) {
                const uint32_t n = ModelReadU32(cl.boneCounts + 4 * k);
                uint32_t b[4];
                for (uint32_t i = 0; i < n; ++i, bones += 4) b[i] = ModelReadU32(bones), c->bones[b[i]].use = 1;
                GroupData* g = FindGroupData(mg, n, b);
                // Keeps the group numbered even if no vertex run ever lands in it.
                g->use |= 2;
                sets.push_back(g);
            }
            for (uint32_t k = 0; k < cl.a; ++k) {
                const uint32_t bone = ModelReadU32(cl.attach + 36 * k);
                c->bones[bone].use = 1;
                FindGroupData(mg, 1, &bone)->use |= 2;
            }
            mg->clothGroups.push_back(std::move(sets));
        }
        for (const ModelGeoset* s : mg->geosets) {
            std::vector<GroupData*> runs;
            const uint8_t* palette = s->palette;
            for (uint32_t r = 0; r < s->runCount; ++r) {
                const uint32_t n = ModelReadU32(s->runs + 4 * r);
                uint32_t b[4];
                for (uint32_t i = 0; i < n; ++i, palette += 4) b[i] = ModelReadU32(palette);
                runs.push_back(FindGroupData(mg, n, b));
            }
            mg->geosetGroups.push_back(std::move(runs));
        }
        for (const EmitterCopy& e : mg->emitters) {
            const int32_t bone = int32_t(ModelReadU32(e.record + 4));
            if (bone >= 0) c->bones[uint32_t(bone)].use = 1;
        }
    }
}

// Splits each geoset into runs that can be copied whole and gathers seam vertices by key across
// all material groups. Runs go to the list of their bone group, which decides the output order.
void CopyVertices(Context* c) {
    for (MaterialGroup* mg : c->groups) {
        for (uint32_t gs = 0; gs < mg->geosets.size(); ++gs) {
            const ModelGeoset* s = mg->geosets[gs];
            mg->remap.emplace_back(s->vertexCount, 0u);
            uint32_t seam = 0;
            for (uint32_t i = 0; i < s->vertexCount;) {
                GroupData* g = mg->geosetGroups[gs][BlendWord(s, i)];
                CopyVertex* r = CopyPool().New();
                r->geoset = gs, r->vertex = i, r->first = s->vertices + size_t(i) * s->vertexSize, r->count = 1;
                // Seam records are taken in step with the vertices, so they must be in ascending
                // vertex order. One out of order would never match and would trip the assert after
                // the loop.
                if (seam < s->seamCount && ModelReadU32(s->seams + 12 * seam) == i) {
                    const uint8_t* rec = s->seams + 12 * seam;
                    const SeamKey key{ModelReadU32(rec + 4), ModelReadU32(rec + 8)};
                    // The hash is the same for (1, 2) and (2, 1), but the comparison is ordered,
                    // so they remain two seams.
                    SeamVertex* sv = c->seams.Find(key, key.a + key.b);
                    if (!sv) {
                        sv = SeamPool().New();
                        sv->a = key.a, sv->b = key.b;
                        // The first vertex met for a seam supplies the position and normal that
                        // all its copies will get.
                        std::memcpy(sv->position, r->first, 12);
                        std::memcpy(sv->normal, r->first + 16, 12);
                        c->seams.Add(sv, key.a + key.b);
                    }
                    // The group is only noted and its bones are not marked, so that SeamBones can
                    // favour bones that other vertices already need.
                    SeamGroup* sg = SeamGroupPool().New();
                    sg->group = g;
                    sv->groups.push_back(sg);
                    SeamCopyCmd* found = nullptr;
                    // A copy can be shared only within one material group, which has its own
                    // buffer, and only with equal texture coordinates. Otherwise the seam needs
                    // another vertex.
                    for (SeamCopyCmd* cmd : sv->commands)
                        if (cmd->material == mg && SameTexCoords(mg, cmd->first->first, r->first)) {
                            found = cmd;
                            break;
                        }
                    if (found) {
                        // A merged vertex joins no bone group's run list. WriteVertices points its
                        // remap entry at the shared copy.
                        found->merged.push_back(r);
                        r->seam = sv;
                    } else {
                        SeamCopyCmd* cmd = SeamCommandPool().New();
                        cmd->first = r, cmd->group = g, cmd->material = mg;
                        sv->commands.push_back(cmd);
                        r->seam = sv;
                        g->runs.push_back(r);
                        g->use |= 1;
                    }
                    ++seam, ++i;
                    continue;
                }
                MarkUsed(c, g);
                const uint32_t word = BlendWord(s, i);
                const uint32_t nextSeam = seam < s->seamCount ? ModelReadU32(s->seams + 12 * seam) : s->vertexCount;
                // A run ends at the next seam vertex, a change of blend word or the geoset's end.
                // Starting at 3 with the next seam at 6 and equal words, it covers 3 to 5, a count
                // of 3.
                for (++i; i < s->vertexCount && i != nextSeam && BlendWord(s, i) == word; ++i) ++r->count;
                g->runs.push_back(r);
                g->use |= 1;
            }
            ED_ASSERT(seam == s->seamCount);
        }
    }
}

// Gives all copies of a seam vertex the same bones, so that they move together. It needs the marks
// from every geoset, so CopyVertices must have finished, and it must precede NumberGroups because
// it can create and empty groups. With groups {1, 2} and {2, 7} and bone 7 unused elsewhere, the
// copies all go to {1, 2}.
void SeamBones(Context* c) {
    for (SeamVertex* sv = c->seams.First(); sv; sv = c->seams.Next(sv)) {
        uint32_t bones[4], n = 0;
        for (const SeamGroup* sg : sv->groups)
            for (uint32_t k = 0; k < sg->group->count; ++k) {
                const uint32_t b = sg->group->bones[k];
                if (!c->bones[b].use || std::find(bones, bones + n, b) != bones + n) continue;
                // A group holds four bones at most; further ones are logged and left out.
                if (n == 4) {
                    LogPrintfA(2, "too many seam groups for combine");
                    continue;
                }
                bones[n++] = b;
            }
        // None of the seam's bones is in use yet, so all of them are kept and the copies stay in
        // their own groups. These marks count for seams visited later.
        if (n == 0) {
            for (const SeamGroup* sg : sv->groups) MarkUsed(c, sg->group);
            continue;
        }
        for (SeamCopyCmd* cmd : sv->commands) {
            GroupData* g = FindGroupData(cmd->material, n, bones);
            if (g == cmd->group) continue;
            RemoveRun(cmd->group, cmd->first);
            g->runs.push_back(cmd->first);
            g->use |= 1;
            cmd->group = g;
        }
    }
}

// Groups without a use bit keep number -1. The result is true when there are too many: 256 groups,
// numbered 0 to 255, still pass.
bool NumberGroups(MaterialGroup* mg) {
    int32_t next = 0;
    for (GroupData* g = mg->boneGroups.First(); g; g = mg->boneGroups.Next(g))
        if (g->use) g->number = next++;
    return next > 256;
}

// Writes the runs group by group, so vertices of one bone group lie together, and fills the remap
// tables that RemapIndices needs. The buffer starts at vertexTotal, which must cover all the runs,
// and is cut to the number written once merged seam vertices have fallen away.
void WriteVertices(Context* c) {
    for (MaterialGroup* mg : c->groups) {
        mg->vertices.resize(size_t(mg->vertexTotal) * mg->vertexSize);
        uint32_t n = 0;
        for (GroupData* g = mg->boneGroups.First(); g; g = mg->boneGroups.Next(g)) {
            const uint32_t number = uint32_t(g->number);
            for (const CopyVertex* r : g->runs) {
                uint8_t* out = mg->vertices.data() + size_t(n) * mg->vertexSize;
                std::memcpy(out, r->first, size_t(r->count) * mg->vertexSize);
                std::vector<uint32_t>& remap = mg->remap[r->geoset];
                for (uint32_t k = 0; k < r->count; ++k) {
                    std::memcpy(out + size_t(k) * mg->vertexSize + 12, &number, 4);
                    remap[r->vertex + k] = n + k;
                }
                // Seam runs hold one vertex. The shared position and normal overwrite its own, so
                // copies in different material groups meet exactly, and the vertices merged into
                // it take its output number.
                if (r->seam) {
                    std::memcpy(out, r->seam->position, 12);
                    std::memcpy(out + 16, r->seam->normal, 12);
                    for (const SeamCopyCmd* cmd : r->seam->commands)
                        if (cmd->first == r)
                            for (const CopyVertex* m : cmd->merged) mg->remap[m->geoset][m->vertex] = n;
                }
                n += r->count;
            }
        }
        mg->outputVertices = n;
        mg->vertices.resize(size_t(n) * mg->vertexSize);
    }
    // The table links run through the seam records, so they are undone before the pool destroys
    // them.
    c->seams.UnlinkAll();
    SeamPool().Empty();
    SeamGroupPool().Empty();
    SeamCommandPool().Empty();
}

// Must follow WriteVertices, since the remap entries are zero until then. The geosets' lists are
// joined in order for each level: if vertex 4 of a geoset was written as vertex 37, its index 4
// becomes 37.
void RemapIndices(Context* c) {
    for (MaterialGroup* mg : c->groups) {
        for (int level = 0; level < 3; ++level) {
            if (!mg->indexTotal[level]) continue;
            mg->lists[level].reserve(mg->indexTotal[level]);
            for (uint32_t gs = 0; gs < mg->geosets.size(); ++gs) {
                const ModelGeoset* s = mg->geosets[gs];
                // The loader's views already point a level without its own list at the previous one.
                const uint8_t* list = s->indices[level];
                for (uint32_t k = 0; k < s->indexCount[level]; ++k)
                    mg->lists[level].push_back(uint16_t(mg->remap[gs][ModelReadU16(list + 2 * k)]));
            }
        }
    }
}

}  // namespace MdlCombine
