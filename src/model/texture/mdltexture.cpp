// Resolving model texture names and filling the texture slots.
#include "model/texture/mdltexture.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/file/fileid.h"
#include "base/file/path.h"
#include "base/file/pathparts.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/texture/grtexcube.h"
#include "image/mem/imgmem.h"
#include "platform/os/ospath.h"

void ModelResolveTextureName(const char16_t* model, const char16_t* texture, char16_t* out, uint32_t size) {
    ED_ASSERT_MSG(out && size, "ModelResolveTextureName: no output buffer");
    // A combined model (no name) carries names its combine already resolved.
    if (!model[0] || FileNameToId(model) || !OsPathIsRelative(texture)) {
        StrCopy(out, texture, size);
        return;
    }
    char16_t dir[PathChars], joined[PathChars];
    PathGetDir(dir, PathChars, model);
    PathCombine(joined, PathChars, dir, texture);
    if (!OsGetFullPath(out, joined, size)) StrCopy(out, joined, size);
    for (char16_t* p = out; *p; ++p)
        if (*p >= u'A' && *p <= u'Z') *p = char16_t(*p + 32);
}

HGrTexture ModelOpenTexture(const char16_t* model, const char16_t* texture, bool cube, uint32_t flags) {
    char16_t name[PathChars];
    ModelResolveTextureName(model, texture, name, PathChars);
    if (cube) return GrTextureCubeOpen(name, flags);
    HGrTexture t = GrTextureOpen(name, flags);
    // The engine keys flag 0x20 apart in its name cache but still shares it: a private
    // texture's data leaves the cache, so no later open of the name finds it.
    if (flags & ModelTexPrivate) GrTextureMakePrivate(GrTextureFromHandle(t));
    return t;
}

namespace {

// One stage's texture needs (steps 2 to 4 of the slot setup).
void ResolveStage(ModelGeomData* g, bool flag80, HGrTexture slots[6], uint32_t instanceFlags, uint32_t texByte,
                  uint32_t slotCode, bool privateTex) {
    const uint32_t index = texByte & 0x7F, slot = slotCode & 0x1F;
    const bool cube = texByte & 0x80;
    if (index >= g->texNames.size()) return;
    if (g->textures.size() < g->texNames.size()) g->textures.resize(g->texNames.size());
    uint32_t flags = privateTex ? ModelTexPrivate : 0;
    if (!cube) flags |= ModelTexModifiable;
    if (flag80) flags |= ModelTexFlag80;
    const char16_t* model = g->name.c_str();
    if (slot >= ModelTexSlotCount) {
        if (!g->textures[index])
            g->textures[index] = ModelOpenTexture(model, g->texNames[index].c_str(), cube, flags & ModelTexPrivate);
        return;
    }
    if (slots[slot]) return;
    if (!g->slotTextures[slot] && !(instanceFlags & 0x1)) {
        g->slotTextures[slot] = ModelOpenTexture(model, g->texNames[index].c_str(), cube, flags);
        if ((slotCode & 0x20) && !g->blitSources[slot] && index + 1 < g->texNames.size())
            g->blitSources[slot] = ModelOpenTexture(model, g->texNames[index + 1].c_str(), cube, 0);
    }
    // With flag 0x1 the model may have no texture of its own for the slot: the slot
    // then stays empty rather than duplicating nothing.
    if (g->slotTextures[slot]) slots[slot] = GrTextureDuplicate(g->slotTextures[slot]);
}

}  // namespace

void ModelResolveSlotTextures(ModelGeomData* g, bool flag80, HGrTexture slots[6], uint32_t instanceFlags) {
    uint32_t first = 0;
    for (const ModelPlainMaterial& m : g->plainMaterials) {
        ED_ASSERT_MSG(m.stageCount < 16, "ModelResolveSlotTextures: 16 or more stages");
        const bool privateTex = m.subFlags & 0x8;
        for (uint32_t k = first; k < first + m.stageCount && k < g->stages.texByte.size(); ++k)
            ResolveStage(g, flag80, slots, instanceFlags, g->stages.texByte[k], g->stages.slot[k], privateTex);
        first += m.stageCount;
    }
    for (const ModelTexRef& ref : g->texRefs) ResolveStage(g, flag80, slots, instanceFlags, ref.texByte, ref.slot, false);
}

HGrTexture ModelCreatePlaceholderTexture(uint32_t flags) {
    const ImgSize size{4, 4};
    ImgImage* image = ImgMemAlloc(ImgFormatDxt1, &size, 3, nullptr);
    // Both end colours 0xFFFF, every index 2: white at every level.
    const uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    for (uint32_t n = 0; n < 3; ++n) std::memcpy(image[n], block, sizeof block);
    return GrTextureCreate(image, ImgFormatDxt1, &size, 3, flags | GrTexFlagLevelCount | GrTexFlagHandOver);
}
