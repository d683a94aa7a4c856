// Cluster loading: the geometry of each named model, the cluster test, the unique
// texture list by resolved name, and the geometry's release at once.
#include "model/cluster/mdlcluster.h"

#include <vector>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/file/pathparts.h"
#include "model/build/mdlbuild.h"
#include "model/fmt/mdlfmt.h"
#include "model/load/mdlload.h"
#include "model/texture/mdltexture.h"

namespace {

constexpr uint32_t kDisableCulling = 0x80;
constexpr uint32_t kStageOpCluster = 7;
constexpr uint32_t kStageFlagsAllowed = 0x40000;

// Any one kind of content is enough here; GetClusterInfo then makes the stricter demand for
// exactly one geoset.
bool Drawable(const ModelGeomData* g) {
    return !g->geosets.empty() || g->emitterCount || g->clothCount || g->lightningCount || g->streakCount;
}

// A lower-case copy for case-blind comparison of resolved names.
std::u16string Folded(const char16_t* s) {
    // Only A to Z are folded, by adding 32 ('A' 65 becomes 'a' 97); other letters must match
    // exactly.
    std::u16string out(s);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return out;
}

}  // namespace

bool GetClusterInfo(const ModelGeomData* g, const char16_t** modelName, const char16_t** textureName) {
    *modelName = nullptr;
    *textureName = nullptr;
    // The material counts are added, so the one material may be of either kind. The texture name
    // test is what allows texNames[0] to be read at the end.
    const bool single = g->geosets.size() == 1 && g->plainMaterials.size() + g->fileMaterials.size() == 1 &&
                        g->namedConsts.empty() && g->params.empty() && !g->texNames.empty();
    bool ok = false;
    if (single && !g->fileMaterials.empty()) {
        ok = true;
    } else if (single) {
        const ModelPlainMaterial& m = g->plainMaterials[0];
        // Masking out the permitted bits must leave nothing: material flags 0 and 0x80 pass, 0x180
        // does not. The texOp size is tested before its first entry is read.
        if ((m.flags & ~kDisableCulling) == 0 && m.stageCount == 1 && g->stages.texOp.size() == 1 &&
            g->stages.texOp[0] == kStageOpCluster && (g->stages.flags[0] & ~kStageFlagsAllowed) == 0) {
            ok = true;
            // A missing culling flag is only logged; the model is still accepted.
            if (!(m.flags & kDisableCulling)) {
                char16_t shown[260];
                MdlDisplayName(g->name.c_str(), shown);
                LogPrintfA(1, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING", shown);
            }
        }
    }
    if (!ok) {
        char16_t shown[260];
        MdlDisplayName(g->name.c_str(), shown);
        LogPrintfA(2, "Model: GetClusterInfo failed on '%S' %s", shown, "(undefined)");
        return false;
    }
    *modelName = g->name.c_str();
    *textureName = g->texNames[0].c_str();
    return true;
}

void ModelClusterLoad(uint32_t count, const char16_t* const* names, const ModelClusterOutput* out) {
    ED_ASSERT(count && names && out && out->geosets && out->textureIndex && out->textures &&
              out->uniqueTextureCount && out->flags);
    std::vector<ModelGeomData*> loaded;
    std::vector<std::u16string> unique;  // resolved names, folded, in table order
    for (uint32_t i = 0; i < count; ++i) {
        ModelGeomData* g = nullptr;
        ModelLoad(names[i], &g, nullptr, nullptr);
        if (g) {
            // The reference keeps the geometry alive until the last loop, since model and texture
            // below point into its own strings.
            ModelDataAddRef(g);
            loaded.push_back(g);
        }
        if (!g || !Drawable(g)) {
            out->geosets[i] = nullptr;
            out->textureIndex[i] = 0;
            continue;
        }
        const char16_t *model = nullptr, *texture = nullptr;
        if (!GetClusterInfo(g, &model, &texture)) {
            // The geosets and flags entries are left as the caller set them, so they should be
            // initialised before the call.
            out->textureIndex[i] = 0;
            continue;
        }
        // The level sets must be built before levelSets[0] is read below.
        ModelBuildLevelSets(g);
        ED_ASSERT_MSG(g->levelSets[0].size() == 1, "ModelClusterLoad: one geoset");
        // The caller gets a handle of its own, which outlives the release of the geometry at the
        // end and is the caller's to close.
        out->geosets[i] = HandleDuplicate(g->levelSets[0][0]);
        char16_t resolved[PathChars];
        ModelResolveTextureName(model, texture, resolved, PathChars);
        const std::u16string key = Folded(resolved);
        uint32_t at = 0;
        while (at < unique.size() && unique[at] != key) ++at;
        // Running off the end of the table means a new name, and its position becomes the new
        // index. Names resolving to "Grass" and "grass" share one texture. At most one entry is
        // added per model, so the index stays below count.
        if (at == unique.size()) {
            unique.push_back(key);
            out->textures[at] = ModelOpenTexture(model, texture, false, 2);
        }
        out->textureIndex[i] = at;
        const ModelGeoset& s = g->geosets[0];
        // A material number past the plain materials means the file material, which is the only
        // one, hence index 0.
        const uint32_t materialFlags = s.material < g->plainMaterials.size()
                                           ? g->plainMaterials[s.material].flags
                                           : g->fileMaterials[0].flags;
        out->flags[i] = ((materialFlags & 0x300) ? ModelClusterTwoSided : 0) |
                        ((g->flags & ModelGeomClass1000) ? ModelClusterClass1000 : 0);
    }
    *out->uniqueTextureCount = uint32_t(unique.size());
    for (uint32_t k = uint32_t(unique.size()); k < count; ++k) out->textures[k] = nullptr;
    // The list has one entry for each reference taken above, including those of models that were
    // skipped.
    for (ModelGeomData* g : loaded) ModelDataReleaseNow(g);
}
