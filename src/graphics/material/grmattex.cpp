/*
 * Interns texture lists, so that materials drawing with the same textures in the same order share
 * one object and id. Lookup compares texture pointers, and a new list takes its references, ids
 * and cube mask before it joins the table. The back end reads ids through Ids(), which refreshes
 * them when the global texture change count has moved.
 */
#include "graphics/material/grmattex.h"

#include <cstring>

#include "graphics/texture/grtex.h"

namespace {

// Borrows the caller's array, so a lookup builds no list.
struct ListKey {
    uint32_t count;
    CGrTexture* const* textures;
};

struct ListEqual {
    bool operator()(const GrMaterialTextures& node, const ListKey& key) const {
        return node.textures.size() == key.count &&
               (key.count == 0 || std::memcmp(node.textures.data(), key.textures, key.count * sizeof(void*)) == 0);
    }
};

THash<GrMaterialTextures, ListEqual>* table = nullptr;

}  // namespace

GrMaterialTextures::~GrMaterialTextures() {
    if (table != nullptr && Id() != GrIdNone) table->Remove(this);
    for (CGrTexture* t : textures) t->Release();
}

const std::vector<uint32_t>& GrMaterialTextures::Ids() {
    const uint32_t now = GrTextureGetChangeCount();
    if (generation != now) {
        generation = now;
        // The ids vector already has one slot per texture from interning.
        for (size_t i = 0; i < textures.size(); ++i) ids[i] = textures[i]->data->Id();
    }
    return ids;
}

bool GrMaterialTextures::AllReady() {
    if (!ready) {
        ready = true;
        // One texture that is not ready resets the flag, so the next call asks again; an empty
        // list is ready.
        for (CGrTexture* t : textures) ready = ready && GrTextureIsReady(t) != 0;
    }
    return ready;
}

GrMaterialTextures* GrMaterialTexturesIntern(uint32_t count, CGrTexture* const textures[]) {
    if (table == nullptr) {
        table = new THash<GrMaterialTextures, ListEqual>();
        table->HashSetup(&GrMaterialTextures::hashLink, 8);
    }
    const uint32_t hash = HashInit(textures, static_cast<uint32_t>(count * sizeof(void*)));
    if (GrMaterialTextures* found = table->Find(ListKey{count, textures}, hash)) return found;
    auto* list = new GrMaterialTextures();
    list->textures.assign(textures, textures + count);
    list->generation = GrTextureGetChangeCount();
    for (uint32_t i = 0; i < count; ++i) {
        CGrTexture* t = textures[i];
        // One reference per entry: a texture listed twice is held, and later released, twice.
        t->AddRef();
        list->ids.push_back(t->data->Id());
        // The mask has 32 bits, so later textures are left out. Cubes at 0 and 3 give 9.
        if (i < 32 && GrTextureGetKind(t) == 2) list->cubeMask |= 1u << i;
    }
    table->Add(list, hash);
    GrIdObjectRegisterLate(list, GrIdTypeTextureList);
    return list;
}

void GrMaterialDdiGetTextures(uint32_t listId, uint32_t* count, const uint32_t** ids) {
    auto* list = GrIdFromIdAs<GrMaterialTextures>(GrIdTypeTextureList, listId);
    const std::vector<uint32_t>& current = list->Ids();
    *count = list->Count();
    *ids = current.empty() ? nullptr : current.data();
}
