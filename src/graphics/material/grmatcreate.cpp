/*
 * Builds materials from caller arrays, from material data in memory or from a file. The creators
 * turn texture handles into objects, intern a texture list and a stage description, and have
 * GrMaterialIntern find or make the material for that pair. List and stages are held by a
 * temporary reference until the material has its own, then let go. Callers get a handle, except
 * from GrMaterialNew, which returns the object with a reference.
 */
#include <vector>

#include "base/core/edassert.h"
#include "base/time/prop.h"
#include "graphics/material/grmatdata.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmaterial_internal.h"
#include "graphics/material/grmatfile.h"
#include "graphics/material/grmatprog.h"
#include "graphics/material/grmatstages.h"
#include "graphics/material/grmattex.h"
#include "graphics/texture/grtex.h"

namespace {

// Stage flags of materials built by code: a selector, its modifiers, and the
// combinations that exclude each other.
void ValidateStageFlags(uint32_t count, const uint32_t stageFlags[]) {
    // Stages without flags are allowed, so a null array has nothing to check.
    if (stageFlags == nullptr) return;
    bool anyClassA = false, anyBlend = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t f = stageFlags[i];
        const bool selector = f & 0x7;
        ED_ASSERT(!(f & 0x200000) || selector);
        // A selector (low three bits) and a modifier (0x78) come together or not at all: 0x9
        // passes, while 0x1 or 0x8 alone fails.
        ED_ASSERT(selector == ((f & 0x78) != 0));
        // Modifiers 0x8 and 0x20 exclude each other in a stage, and so do 0x10 and 0x40 in the
        // next check.
        ED_ASSERT((f & 0x28) != 0x28);
        ED_ASSERT((f & 0x50) != 0x50);
        ED_ASSERT(!(f & 0x100000) || !selector);
        anyClassA = anyClassA || (f & 0x18);
        anyBlend = anyBlend || (f & 0x100000);
    }
    // This rule spans the whole material: 0x8 or 0x10 in one stage rules out 0x100000 in every
    // other stage too.
    ED_ASSERT(!(anyClassA && anyBlend));
}

// A handle on the material; the creator's references on its parts go.
HGrMaterial Finish(GrMaterialTextures* list, GrMaterialStages* stages, uint32_t flags, uint32_t sortOrder,
                   bool fileBased) {
    GrMaterial* m = GrMaterialIntern(list, stages, flags, sortOrder, fileBased);
    // Interning gives back the material without a reference for the caller, so one is taken to
    // keep it alive until the handle exists.
    m->AddRef();
    // These can go only now: a newly made material has taken its own references on both parts, and
    // one that was found already had them.
    list->Release();
    stages->Release();
    PROP_ASSERT_INTERACTIVE();
    HGrMaterial handle = HandleCreate(m, "HGrMaterial", GrMaterialAccess, nullptr, nullptr);
    m->Release();
    return handle;
}

GrMaterialTextures* HeldList(const std::vector<CGrTexture*>& textures) {
    // The list comes back without a reference for the caller; the one taken here keeps it alive
    // while the stages are being made. The caller must release it.
    GrMaterialTextures* list = GrMaterialTexturesIntern(static_cast<uint32_t>(textures.size()), textures.data());
    list->AddRef();
    return list;
}

GrMaterialStages* Held(GrMaterialStages* stages) {
    stages->AddRef();
    return stages;
}

std::vector<CGrTexture*> Resolve(uint32_t count, const HGrTexture textures[]) {
    std::vector<CGrTexture*> out(count);
    // Counts down from the last entry; the test comes before the decrement takes effect, so the
    // unsigned index stops at 0 and a count of 0 does nothing.
    for (uint32_t i = count; i-- > 0;) out[i] = GrTextureFromHandle(textures[i]);
    return out;
}

// File kinds: the caller's flags must leave out what only code materials may ask for.
HGrMaterial FromFileData(GrMaterialData* data, uint32_t textureCount, const HGrTexture textures[],
                         uint32_t texTransformCount, const uint32_t texTransforms[], uint32_t flags) {
    // Interned data may have no other holder yet, so this reference keeps it until the stages have
    // been built from it.
    data->AddRef();
    GrMaterialTextures* list = HeldList(Resolve(textureCount, textures));
    GrMaterialStages* stages =
        Held(GrMaterialStagesFromFile(data, texTransformCount, texTransforms, GrMaterialFileDescFlags(flags)));
    data->Release();
    // The 2 is a starting value; GrMaterialIntern sets the same one for every file based material.
    return Finish(list, stages, flags, 2, true);
}

}  // namespace

// Makes or finds a code material from texture objects and returns it with one reference, which the
// caller must release. A sort order of 0 leaves the choice to GrMaterialIntern, which looks at the
// flags and at whether the stages are translucent.
GrMaterial* GrMaterialNew(uint32_t count, CGrTexture* const textures[], const uint32_t ops[],
                          const uint32_t stageFlags[], const int32_t texArrays[], const int32_t texTransforms[],
                          uint32_t flags, uint32_t sortOrder) {
    ED_ASSERT(sortOrder <= 16);
    ValidateStageFlags(count, stageFlags);
    GrMaterialTextures* list = GrMaterialTexturesIntern(count, textures);
    list->AddRef();
    // The description flags are made from the sort order as requested, because the final one
    // depends on the stages, which don't exist yet.
    GrMaterialStages* stages = Held(GrMaterialStagesFromOps(count, ops, stageFlags, texArrays, texTransforms,
                                                            GrMaterialCodeDescFlags(flags, sortOrder)));
    GrMaterial* m = GrMaterialIntern(list, stages, flags, sortOrder, false);
    m->AddRef();
    list->Release();
    stages->Release();
    return m;
}

HGrMaterial GrMaterialCreate(uint32_t count, const HGrTexture textures[], const uint32_t ops[],
                             const uint32_t stageFlags[], const int32_t texArrays[], const int32_t texTransforms[],
                             uint32_t flags, uint32_t sortOrder) {
    ED_ASSERT(count != 0 && textures != nullptr && ops != nullptr && sortOrder <= 16);
    if (count == 0 || textures == nullptr || ops == nullptr || sortOrder > 16) return nullptr;
    // Entries before the last opaque layer (op 0) are covered by it.
    uint32_t start = 0;
    // Searches from the top layer down and stops at the first op 0. With ops {4, 0, 7} it stops at
    // 1, so layers 1 and 2 are kept and n is 2. Entry 0 needs no visit because start is already 0,
    // and a single layer skips the loop.
    for (uint32_t i = count - 1; i >= 1; --i) {
        ED_ASSERT(ops[i] <= 15);
        if (ops[i] == 0) {
            start = i;
            break;
        }
    }
    // Covers entry 0, which the loop above never checks.
    ED_ASSERT(ops[start] <= 15);
    const uint32_t n = count - start;
    std::vector<CGrTexture*> objects = Resolve(n, textures + start);
    // Every per-layer array moves by the same start so that entries stay matched. An optional
    // array that is null must stay null, since adding an offset would make it look present.
    GrMaterial* m = GrMaterialNew(n, objects.data(), ops + start, stageFlags ? stageFlags + start : nullptr,
                                  texArrays ? texArrays + start : nullptr,
                                  texTransforms ? texTransforms + start : nullptr, flags, sortOrder);
    PROP_ASSERT_INTERACTIVE();
    HGrMaterial handle = HandleCreate(m, "HGrMaterial", GrMaterialAccess, nullptr, nullptr);
    // Drops the reference that GrMaterialNew returned; the handle is what the caller keeps.
    m->Release();
    return handle;
}

// Makes a material from explicit passes and stages, with separate color and alpha ops. The
// per-stage arrays run through all passes in one sequence, which passStageCounts divides up.
HGrMaterial GrMaterialCreateStages(uint32_t passCount, const uint32_t passBlend[], const uint32_t passStageCounts[],
                                   uint32_t stageCount, const uint32_t args[], const HGrTexture textures[],
                                   const uint32_t colorOps[], const uint32_t alphaOps[], const uint32_t stageFlags[],
                                   const int32_t texArrays[], const int32_t texTransforms[], uint32_t flags,
                                   uint32_t sortOrder) {
    const bool given = passCount != 0 && passBlend != nullptr && passStageCounts != nullptr && stageCount != 0 &&
                       textures != nullptr && colorOps != nullptr && alphaOps != nullptr && args != nullptr;
    ED_ASSERT(given && sortOrder <= 16);
    if (!given || sortOrder > 16) return nullptr;
    uint32_t sum = 0;
    for (uint32_t j = 0; j < passCount; ++j) sum += passStageCounts[j];
    // Counts {2, 1} need a stageCount of 3; otherwise the passes would not cover the stage arrays
    // exactly.
    ED_ASSERT(sum == stageCount);
    std::vector<CGrTexture*> objects;
    // Maps each stage to its place in the packed texture array, with -1 for a stage without one.
    // Handles {A, null, B} give objects {A, B} and index {0, -1, 1}.
    std::vector<int32_t> index(stageCount, -1);
    for (uint32_t k = 0; k < stageCount; ++k) {
        // A null or closed handle leaves the stage without a texture.
        if (textures[k] == nullptr || textures[k]->object == nullptr) continue;
        // The size before the push is the position the texture is about to get.
        index[k] = static_cast<int32_t>(objects.size());
        objects.push_back(GrTextureFromHandle(textures[k]));
    }
    ValidateStageFlags(stageCount, stageFlags);
    GrMaterialTextures* list = HeldList(objects);
    GrMaterialStages* stages = Held(GrMaterialStagesFromRecords(
        passCount, passBlend, passStageCounts, stageCount, index.data(), args, colorOps, alphaOps, stageFlags,
        texArrays, texTransforms, GrMaterialCodeDescFlags(flags, sortOrder)));
    return Finish(list, stages, flags, sortOrder, false);
}

// Makes a material whose passes run programs. The texture array covers all passes, so its length
// is the sum of passTextureCounts: counts {2, 1} mean three handles are read.
HGrMaterial GrMaterialCreateProgrammed(uint32_t passCount, const HGrMaterialProgram pixelPrograms[],
                                       const HGrMaterialProgram vertexPrograms[], const uint32_t passTextureCounts[],
                                       const HGrTexture textures[], const uint32_t stageFlags[],
                                       const int32_t texArrays[], const int32_t texTransforms[],
                                       const uint32_t passBlend[], uint32_t flags, uint32_t sortOrder) {
    const bool given = pixelPrograms != nullptr && passTextureCounts != nullptr && textures != nullptr &&
                       passBlend != nullptr;
    ED_ASSERT(given && sortOrder <= 16);
    if (!given || sortOrder > 16) return nullptr;
    uint32_t total = 0;
    for (uint32_t j = 0; j < passCount; ++j) total += passTextureCounts[j];
    std::vector<CGrTexture*> objects = Resolve(total, textures);
    // Without vertex programs the array stays empty and null is passed on below, which keeps "none
    // given" apart from an array with null entries.
    std::vector<GrMaterialProgram*> pixel(passCount), vertex(vertexPrograms ? passCount : 0);
    for (uint32_t j = 0; j < passCount; ++j) {
        // A null entry is legal and leaves that pass without a pixel program object.
        pixel[j] = pixelPrograms[j] ? GrMaterialProgramFromHandle(pixelPrograms[j]) : nullptr;
        if (vertexPrograms != nullptr)
            vertex[j] = vertexPrograms[j] ? GrMaterialProgramFromHandle(vertexPrograms[j]) : nullptr;
    }
    GrMaterialTextures* list = HeldList(objects);
    GrMaterialStages* stages = Held(GrMaterialStagesProgrammed(
        passCount, pixel.data(), vertexPrograms ? vertex.data() : nullptr, passTextureCounts, stageFlags, texArrays,
        texTransforms, passBlend, GrMaterialCodeDescFlags(flags, sortOrder)));
    return Finish(list, stages, flags, sortOrder, false);
}

HGrMaterial GrMaterialCreateFromData(uint32_t size, const void* data, uint32_t textureCount,
                                     const HGrTexture textures[], uint32_t texTransformCount,
                                     const uint32_t texTransforms[], uint32_t flags) {
    // A null array is accepted as long as its count is 0.
    const bool given = size != 0 && data != nullptr && (textureCount == 0 || textures != nullptr) &&
                       (texTransformCount == 0 || texTransforms != nullptr);
    ED_ASSERT(given);
    ED_ASSERT(!(flags & GrMaterialFlagsNotForFiles));
    if (!given) return nullptr;
    HGrMaterial handle = FromFileData(GrMaterialDataIntern(data, size), textureCount, textures, texTransformCount,
                                      texTransforms, flags);
    // The bytes are already here, so the material is resolved at once. The answer isn't used: data
    // that doesn't resolve still yields a handle.
    GrMaterialResolve(GrMaterialFromHandle(handle));
    return handle;
}

HGrMaterial GrMaterialOpen(const char16_t* fileName, uint32_t textureCount, const HGrTexture textures[],
                           uint32_t texTransformCount, const uint32_t texTransforms[], uint32_t flags) {
    const bool given = fileName != nullptr && (textureCount == 0 || textures != nullptr) &&
                       (texTransformCount == 0 || texTransforms != nullptr);
    ED_ASSERT(given);
    ED_ASSERT(!(flags & GrMaterialFlagsNotForFiles));
    if (!given) return nullptr;
    bool fresh = false;
    GrMaterialData* data = GrMaterialFileData(fileName, &fresh);
    // FromFileData takes and drops a reference of its own, so this one keeps the data alive for
    // the first-read call that follows.
    data->AddRef();
    HGrMaterial handle = FromFileData(data, textureCount, textures, texTransformCount, texTransforms, flags);
    // Runs after the material has been made from the data, and only when the lookup reported the
    // data as fresh; opening the same data again skips it.
    if (fresh) GrMaterialFileFirstRead(data);
    data->Release();
    return handle;
}
