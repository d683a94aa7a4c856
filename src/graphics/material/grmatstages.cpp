/*
 * Builds and interns the descriptions of how a material combines its textures, and hands them to
 * the back end pass by pass. Each of three factories fills a fresh object, derives its flags and
 * counts, writes an identity key and ends in GrStagesIntern, which returns an equal description
 * from the shared table or registers the new one. Op lists are packed into passes only on request,
 * while the other two kinds store finished records and copy them out. A pass is its stage records
 * followed by one pass-end record, marked by 24 in word 2.
 */
#include "graphics/material/grmatstages.h"
#include "graphics/material/grmatstages_internal.h"

#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "graphics/material/grmatprog.h"
#include "graphics/material/grstage.h"

namespace {

// Tests the full key bytes, so two descriptions whose hashes collide still stay apart.
struct KeyEqual {
    bool operator()(const GrMaterialStages& node, const std::vector<uint8_t>& key) const { return node.key == key; }
};

// Created by the first GrStagesIntern call. Entries last only as long as their objects, because
// the description's destructor removes them.
THash<GrMaterialStages, KeyEqual>* table = nullptr;

void PutRecords(std::vector<uint8_t>& key, const std::vector<GrStageRecord>& records) {
    const auto* p = reinterpret_cast<const uint8_t*>(records.data());
    key.insert(key.end(), p, p + records.size() * sizeof(GrStageRecord));
}

// Words 7 and 8 default to -1, meaning no program; only the pass end of a programmed description
// passes them.
GrStageRecord Record(int32_t w0, int32_t w1, int32_t w2, int32_t w3, int32_t w4, int32_t w5, int32_t w6,
                     int32_t w7 = -1, int32_t w8 = -1) {
    return GrStageRecord{{w0, w1, w2, w3, w4, w5, w6, w7, w8}};
}

// Turns a highest index into a count: index 3 raises it to at least 4. Negative indices leave it
// alone, and GrStageWordUnused must be excluded by name because it is a large positive number.
void RaiseCount(uint32_t* count, int32_t index) {
    if (index >= 0 && index != GrStageWordUnused) *count = std::max(*count, static_cast<uint32_t>(index) + 1);
}

// Input selection of a record that is not the pass end.
void ApplyInputRules(GrStageRecord& r, bool first) {
    int32_t* w = r.w;
    uint32_t f = static_cast<uint32_t>(w[3]);
    bool textured = w[4] != -1;
    // Without a texture the colour input comes from flag 0x20 (16) or 0x8 (4), with 0x20 winning
    // when both are set. With neither, colour op 16 is stored instead.
    if (!textured) {
        if (f & 0x28) w[0] = (f & 0x20) ? 16 : 4;
        else w[1] = 16;
    } else {
        w[0] = 1;
        // Only the first stage of a pass picks its second input here: 1025 is 1024 + 1 and 257 is
        // 256 + 1, so the texture bit set above survives. With no input flag the colour op falls
        // back to 0.
        if (first) {
            if (f & (0x20 | 0x8 | 0x100000)) w[0] = (f & 0x20) ? 1025 : 257;
            else w[1] = 0;
        }
    }
    // A stage with alpha op 16 takes no alpha bits, so word 0 keeps just what the colour half
    // chose.
    if (w[2] == 16) return;
    // The alpha half ORs its bits into word 0 and must run after the colour half, which assigns
    // it. An untextured stage with flags 0x60 gets 16, then 16 | 0x20 = 48.
    if (!textured) {
        if (f & 0x40) w[0] |= 0x20;
        else if (f & 0x10) w[0] |= 0x8;
        else w[2] = 16;
    } else {
        w[0] |= 2;
        // Flag 0x40 adds 8 * 256 = 2048 and 0x10 adds 512. A first textured stage with flags 0x60
        // ends with 1025 | 2 | 2048 = 3075 in word 0.
        if (first) {
            if (f & 0x50) w[0] |= ((f & 0x40) ? 8 : 2) * 256;
            else w[2] = 0;
        }
    }
}

// Keeps one entry per layer in four parallel arrays of equal length, already normalised by
// GrMaterialStagesFromOps.
class StagesFromOps final : public GrMaterialStages {
public:
    std::vector<uint32_t> ops, stageFlags;
    std::vector<int32_t> texArrays, texTransforms;

    bool BuildPass(uint32_t passIndex, uint32_t recordCounts[], GrStageRecord out[], bool* lastPass) override {
        uint32_t last = 0;
        if (!GrStageBuild(static_cast<uint32_t>(ops.size()), ops.data(), stageFlags.data(), passIndex, recordCounts,
                          reinterpret_cast<uint32_t*>(out), &last))
            return false;
        uint32_t count = recordCounts[passIndex];
        // Must run before the loop below and after the packing: it overwrites words 0, 7 and 8 and
        // reads the flags, ops and layer the packing left in words 1 to 4.
        GrStagesCompletePass(out, count);
        for (uint32_t i = 0; i < count; ++i) {
            GrStageRecord& r = out[i];
            int32_t e = r.w[4];
            // Word 4 names the layer a record came from, and that layer's coordinate set and
            // transform are looked up here. Records without a layer, the pass end among them, get
            // the unused markers.
            if (e >= 0) {
                ED_ASSERT(static_cast<uint32_t>(e) < ops.size());
                r.w[5] = texArrays[e];
                r.w[6] = texTransforms[e];
            } else {
                r.w[5] = GrStageWordUnused;
                r.w[6] = -1;
            }
        }
        *lastPass = last != 0;
        return true;
    }
};

// Staged and programmed descriptions hold their records ready-made.
class StagesFromRecords final : public GrMaterialStages {
public:
    // passRecords and passStart run in parallel, one entry per pass; both index into the single
    // flat records array.
    std::vector<uint32_t> passRecords;  // records per pass, pass end included
    std::vector<uint32_t> passStart;
    std::vector<GrStageRecord> records;
    // Two entries per pass, pixel then vertex, with null kept for a missing program so that
    // positions stay fixed. Each non-null entry owns one reference, dropped in the destructor.
    std::vector<GrMaterialProgram*> programs;  // referenced (programmed kind)

    bool BuildPass(uint32_t passIndex, uint32_t recordCounts[], GrStageRecord out[], bool* lastPass) override {
        ED_ASSERT(passIndex < passRecords.size());
        if (passIndex >= passRecords.size()) return false;
        uint32_t n = passRecords[passIndex];
        // Too little room fails without touching the count or the output; a pass is never copied
        // in part.
        if (recordCounts[passIndex] < n) return false;
        std::copy_n(records.begin() + passStart[passIndex], n, out);
        recordCounts[passIndex] = n;
        *lastPass = passIndex + 1 == passRecords.size();
        return true;
    }

    // Call once per pass, after its stages and its pass end have been pushed, since the start is
    // worked out back from the end of the array. Passes of 2 and 1 stages give starts 0 and 3 (5 -
    // 1 - 1) and record counts 3 and 2.
    void AddPass(uint32_t stages) {
        passStart.push_back(static_cast<uint32_t>(records.size() - stages - 1));  // after the pass end
        passRecords.push_back(stages + 1);
    }

private:
    ~StagesFromRecords() override {
        for (GrMaterialProgram* p : programs)
            if (p != nullptr) p->Release();
    }
};

}  // namespace

void GrStagesPut(std::vector<uint8_t>& key, uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    key.insert(key.end(), b, b + 4);
}

// Takes over `fresh`: on a match it is destroyed, so callers must go on with the returned pointer
// only. The key must be complete before the call and must not change afterwards, as the table
// finds the object by it.
GrMaterialStages* GrStagesIntern(GrMaterialStages* fresh) {
    if (table == nullptr) {
        table = new THash<GrMaterialStages, KeyEqual>();
        table->HashSetup(&GrMaterialStages::hashLink, 8);
    }
    uint32_t hash = HashInit(fresh->key.data(), static_cast<uint32_t>(fresh->key.size()));
    if (GrMaterialStages* found = table->Find(fresh->key, hash)) {
        // The fresh object has no reference yet, so taking one and dropping it is what deletes it.
        // Its id is still GrIdNone, which keeps the destructor from removing it from a table it
        // never joined.
        fresh->AddRef();
        fresh->Release();
        return found;
    }
    table->Add(fresh, hash);
    GrIdObjectRegisterLate(fresh, GrIdTypeStages);
    return fresh;
}

void GrStagesCompletePass(GrStageRecord out[], uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        GrStageRecord& r = out[i];
        r.w[0] = 0;
        r.w[7] = r.w[8] = -1;
        // The last record is the pass end, whose ops are not stage ops, so the input rules skip
        // it.
        if (i + 1 < count) ApplyInputRules(r, i == 0);
    }
}

// A set id marks a description that was added to the table; a rejected duplicate has none.
GrMaterialStages::~GrMaterialStages() {
    if (table != nullptr && Id() != GrIdNone) table->Remove(this);
}

GrMaterialStages* GrMaterialStagesFromOps(uint32_t count, const uint32_t ops[], const uint32_t stageFlags[],
                                          const int32_t texArrays[], const int32_t texTransforms[],
                                          uint32_t descFlags) {
    auto* d = new StagesFromOps();
    // Null arrays read as zero for every layer. Everything is copied, so the caller's arrays need
    // not outlive the call.
    d->ops.assign(ops, ops + count);
    d->stageFlags.assign(count, 0);
    d->texArrays.assign(count, 0);
    d->texTransforms.assign(count, 0);
    if (stageFlags) d->stageFlags.assign(stageFlags, stageFlags + count);
    if (texArrays) d->texArrays.assign(texArrays, texArrays + count);
    if (texTransforms) d->texTransforms.assign(texTransforms, texTransforms + count);
    // None of the flags raised below lie inside GrStagesFlagMask, so they come from the layers
    // alone and never from descFlags.
    uint32_t flags = descFlags & GrStagesFlagMask;
    bool allKeepOpaque = true;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t& f = d->stageFlags[i];
        uint32_t op = d->ops[i];
        // The loop normalises each layer before the key is written, so arguments that differ only
        // in ignored values share one description. Bit 0x40000 survives only on these six ops, and
        // a transform only where 0x800 is set.
        if (!(op == 1 || op == 2 || op == 4 || op == 5 || op == 7 || op == 8)) f &= ~0x40000u;
        if (d->texArrays[i] < 0) f |= 0x1000000;
        else f &= ~0x1000u;
        if (!(f & 0x800)) d->texTransforms[i] = -1;
        RaiseCount(&d->texArrayCount, d->texArrays[i]);
        RaiseCount(&d->texTransformCount, d->texTransforms[i]);
        if (d->texArrays[i] == -2 || d->texArrays[i] == -3) flags |= GrStagesGenerated;
        if (f & 0x100000) flags |= GrStagesSelectorless;
        else if (f & 0x18) flags |= GrStagesInputsA;
        if (f & 0x60) flags |= GrStagesInputsB;
        if (f & 0x400000) flags |= GrStagesNewPass;
        allKeepOpaque = allKeepOpaque && (f & 0x40000);
    }
    if (count > 0) {
        uint32_t first = d->ops[0], last = d->ops[count - 1];
        if (first != 0) flags |= GrStagesNotOpaqueFirst;
        // Translucent needs a first op above 2, a last op other than 1 or 2, and at least one
        // layer without 0x40000. Ops {3, 3} set only the translucent flag, {3, 0} also set the
        // multi-pass one because the ops differ, and {4, 1} set neither.
        if (first > 2 && last != 1 && last != 2 && !allKeepOpaque) {
            flags |= GrStagesTranslucent;
            bool same = std::all_of(d->ops.begin(), d->ops.end(), [first](uint32_t op) { return op == first; });
            if ((first != 3 && first != 13) || !same) flags |= GrStagesMultiPassTranslucent;
        }
    }
    d->flags = flags;
    GrStagesPut(d->key, GrStagesKindOps);
    GrStagesPut(d->key, descFlags & GrStagesFlagMask);
    for (uint32_t i = 0; i < count; ++i) {
        GrStagesPut(d->key, d->ops[i]);
        GrStagesPut(d->key, static_cast<uint32_t>(d->texArrays[i]));
        GrStagesPut(d->key, static_cast<uint32_t>(d->texTransforms[i]));
        // The key takes the normalised flags, not the caller's.
        GrStagesPut(d->key, d->stageFlags[i]);
    }
    return GrStagesIntern(d);
}

GrMaterialStages* GrMaterialStagesFromRecords(uint32_t passCount, const uint32_t passBlend[],
                                              const uint32_t passStageCounts[], uint32_t stageCount,
                                              const int32_t textureIndex[], const uint32_t args[],
                                              const uint32_t colorOps[], const uint32_t alphaOps[],
                                              const uint32_t stageFlags[], const int32_t texArrays[],
                                              const int32_t texTransforms[], uint32_t descFlags) {
    auto* d = new StagesFromRecords();
    uint32_t flags = descFlags & GrStagesFlagMask;
    // Runs on across passes: the per-stage arrays are flat, with the stages of each pass following
    // those of the one before.
    uint32_t k = 0;
    bool anyOpaqueEnd = false, endsAllSameAddOrModulate = true;
    for (uint32_t j = 0; j < passCount; ++j) {
        // Bits 0x400000 and 0x80000 of a stage pass on to every later stage of the same pass and
        // to its pass end, then start afresh. If stage 0 has 0x400000 and stage 1 has no flags,
        // both stage 1 and the pass end store 0x400000.
        uint32_t carried = 0;
        for (uint32_t s = 0; s < passStageCounts[j]; ++s, ++k) {
            // Keeping ops at 23 or below also keeps alpha op 24 free as the pass-end mark.
            ED_ASSERT(k < stageCount && colorOps[k] <= 23 && alphaOps[k] <= 23);
            uint32_t f = (stageFlags ? stageFlags[k] : 0) | carried;
            int32_t set = texArrays ? texArrays[k] : 0;
            if (set < 0) f |= 0x1000000;
            else f &= ~0x1000u;
            if (colorOps[k] == 23 || alphaOps[k] == 23) f |= 0x800000;
            carried |= f & 0x480000;
            int32_t transform = (texTransforms && (f & 0x800)) ? texTransforms[k] : -1;
            d->records.push_back(Record(static_cast<int32_t>(args[k]), static_cast<int32_t>(colorOps[k]),
                                        static_cast<int32_t>(alphaOps[k]), static_cast<int32_t>(f), textureIndex[k],
                                        set, transform));
            RaiseCount(&d->texArrayCount, set);
            RaiseCount(&d->texTransformCount, transform);
            if (set == -2 || set == -3) flags |= GrStagesGenerated;
            if (colorOps[k] == 23 || alphaOps[k] == 23) flags |= GrStagesOp23;
            if (args[k] & 0x30c) flags |= GrStagesInputsA;
            if (args[k] & 0xc30) flags |= GrStagesInputsB;
            if (f & 0x400000) flags |= GrStagesNewPass;
        }
        uint32_t blend = passBlend[j];
        // Blends with exchanged operands are stored as their plain forms.
        static constexpr uint32_t kPlain[] = {1, 2, 4, 5, 7, 8};
        // Blend 19, for example, becomes kPlain[2] = 4. This precedes the key, so both forms give
        // the same description.
        if (blend >= 17 && blend <= 22) blend = kPlain[blend - 17];
        anyOpaqueEnd = anyOpaqueEnd || blend == 0;
        // Blends 3 and 13 are never remapped, so comparing with the raw first blend is sound.
        if ((blend != 3 && blend != 13) || blend != passBlend[0]) endsAllSameAddOrModulate = false;
        d->records.push_back(Record(GrStageWordUnused, static_cast<int32_t>(blend), 24, static_cast<int32_t>(carried),
                                    -1, GrStageWordUnused, GrStageWordUnused));
        d->AddPass(passStageCounts[j]);
    }
    // Sets below the highest may go unused: a fade that leaves a stage out leaves its set
    // unread, and model data may name set 1 alone. The vertex format still holds them.
    if (!anyOpaqueEnd) flags |= GrStagesNotOpaqueFirst;
    // Translucency: a pass end blending over what lies below, unless the stage
    // before it asked to stay opaque.
    uint32_t carry = 0;
    for (const GrStageRecord& r : d->records) {
        if (r.w[2] != 24) {
            // The last stage with an alpha op other than 16 decides for its pass; stages with 16
            // leave the earlier answer standing.
            if (r.w[2] != 16) carry = static_cast<uint32_t>(r.w[3]) & 0x40000;
            continue;
        }
        uint32_t blend = static_cast<uint32_t>(r.w[1]);
        // An opaque pass end covers whatever earlier passes blended, so it clears the flag and
        // ends the search. Pass ends 4 then 0 are not translucent.
        if (blend == 0) {
            flags &= ~GrStagesTranslucent;
            break;
        }
        if (!(blend == 1 || blend == 2 || blend == 16 || blend == 17 || blend == 18) && carry == 0)
            flags |= GrStagesTranslucent;
        carry = 0;
    }
    if ((flags & GrStagesTranslucent) && !endsAllSameAddOrModulate) flags |= GrStagesMultiPassTranslucent;
    d->flags = flags;
    GrStagesPut(d->key, GrStagesKindStaged);
    GrStagesPut(d->key, descFlags & GrStagesFlagMask);
    // The record counts tell where each pass ends, and the records hold everything else that was
    // normalised above.
    for (uint32_t n : d->passRecords) GrStagesPut(d->key, n);
    PutRecords(d->key, d->records);
    return GrStagesIntern(d);
}

GrMaterialStages* GrMaterialStagesProgrammed(uint32_t passCount, GrMaterialProgram* const pixelPrograms[],
                                             GrMaterialProgram* const vertexPrograms[],
                                             const uint32_t passTextureCounts[], const uint32_t stageFlags[],
                                             const int32_t texArrays[], const int32_t texTransforms[],
                                             const uint32_t passBlend[], uint32_t descFlags) {
    auto* d = new StagesFromRecords();
    uint32_t k = 0;
    uint32_t flags = descFlags | GrStagesProgrammed | (vertexPrograms ? GrStagesVertexPrograms : 0);
    for (uint32_t j = 0; j < passCount; ++j) {
        for (uint32_t s = 0; s < passTextureCounts[j]; ++s, ++k) {
            uint32_t f = stageFlags ? stageFlags[k] : 0;
            int32_t set = texArrays ? texArrays[k] : 0;
            if (set < 0) f |= 0x1000000;
            int32_t transform = (texTransforms && (f & 0x800)) ? texTransforms[k] : -1;
            // The programs do the combining, so words 0 to 2 are the same for every texture. Word
            // 4 is the running texture number, which does not restart with each pass.
            d->records.push_back(Record(3, 0, 16, static_cast<int32_t>(f), static_cast<int32_t>(k), set, transform));
            RaiseCount(&d->texArrayCount, set);
            RaiseCount(&d->texTransformCount, transform);
            if (f & 0x800000) flags |= GrStagesOp23;
        }
        ED_ASSERT(passBlend[j] <= 23);
        GrMaterialProgram* pixel = pixelPrograms[j];
        GrMaterialProgram* vertex = vertexPrograms ? vertexPrograms[j] : nullptr;
        for (GrMaterialProgram* p : {pixel, vertex}) {
            // This reference keeps the program alive for its id in the pass end and its address in
            // the key.
            if (p != nullptr) p->AddRef();
            d->programs.push_back(p);
        }
        d->records.push_back(Record(GrStageWordUnused, static_cast<int32_t>(passBlend[j]), 24, 0, -1,
                                    GrStageWordUnused, GrStageWordUnused,
                                    pixel ? static_cast<int32_t>(pixel->Id()) : -1,
                                    vertex ? static_cast<int32_t>(vertex->Id()) : -1));
        d->AddPass(passTextureCounts[j]);
    }
    ED_ASSERT(!d->records.empty());
    // Only the first pass decides translucency here. Blends {3, 13} set just the translucent flag,
    // while {4} sets the multi-pass one too.
    if (passCount > 0 && passBlend[0] > 2) {
        flags |= GrStagesTranslucent;
        for (uint32_t j = 0; j < passCount; ++j)
            if (passBlend[j] != 3 && passBlend[j] != 13) flags |= GrStagesMultiPassTranslucent;
    }
    d->flags = flags;
    GrStagesPut(d->key, GrStagesKindProgrammed);
    GrStagesPut(d->key, descFlags & GrStagesFlagMask);
    for (uint32_t n : d->passRecords) GrStagesPut(d->key, n);
    for (GrMaterialProgram* p : d->programs) {
        // An address can identify a program because the description's reference keeps that memory
        // from being reused while the key is in the table.
        uintptr_t v = reinterpret_cast<uintptr_t>(p);
        d->key.insert(d->key.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + sizeof v);
    }
    // Words 7 and 8 are covered by the program addresses; the words left out follow from a
    // record's position.
    for (const GrStageRecord& r : d->records)
        for (int word : {1, 3, 5, 6}) GrStagesPut(d->key, static_cast<uint32_t>(r.w[word]));
    return GrStagesIntern(d);
}

bool GrMaterialDdiGetPass(uint32_t descId, uint32_t passIndex, uint32_t recordCounts[], GrStageRecord out[],
                          uint32_t* descFlags, bool* lastPass) {
    auto* d = GrIdFromIdAs<GrMaterialStages>(GrIdTypeStages, descId);
    *descFlags = d->flags;
    // Read before BuildPass, which replaces the count with the number of records written.
    uint32_t room = recordCounts[passIndex];
    if (d->BuildPass(passIndex, recordCounts, out, lastPass)) return true;
    // The default pass: one plain stage and an opaque pass end. Never past the
    // caller's room, which a back end sizes for at least these two.
    recordCounts[passIndex] = 2;
    if (room >= 2) {
        out[0] = Record(16, 0, 16, 0, -1, -1, -1);
        out[1] = Record(0, 0, 24, 0, -1, -1, -1);
    }
    return false;
}

bool GrMaterialDdiIsFileBased(uint32_t descId) {
    return GrIdFromIdAs<GrMaterialStages>(GrIdTypeStages, descId)->IsFileBased();
}
