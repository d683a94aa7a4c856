/*
 * Maps shader constant names to engine ids and back. An id is the position of its name in one
 * table; the lookup by name runs a binary search over a second list, the ids sorted by name, which
 * is built on the first call that needs it. A name that is not in the table yields
 * Dx9EngineConstCount, which is not a valid id and fails the assertion in the reverse lookup.
 */
#include "graphics/d3d9/dx9constid.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/core/edassert.h"

namespace {

// By id.
constexpr const char* kNames[Dx9EngineConstCount] = {
    "grProjection",       "grView",             "grViewProj",         "grWorld",            "grWorldView",
    "grWorldViewProj",    "grLightAmbient",     "grLightDirDiffuse0", "grLightDirDiffuse1", "grLightDirDiffuse2",
    "grLightDirDiffuse3", "grLightDirDiffuse4", "grLightDirDiffuse5", "grLightDirDiffuse6", "grLightDirDiffuse7",
    "grLightDirDir0",     "grLightDirDir1",     "grLightDirDir2",     "grLightDirDir3",     "grLightDirDir4",
    "grLightDirDir5",     "grLightDirDir6",     "grLightDirDir7",     "grLightPtDiffuse0",  "grLightPtDiffuse1",
    "grLightPtDiffuse2",  "grLightPtDiffuse3",  "grLightPtDiffuse4",  "grLightPtDiffuse5",  "grLightPtDiffuse6",
    "grLightPtDiffuse7",  "grLightPtPos0",      "grLightPtPos1",      "grLightPtPos2",      "grLightPtPos3",
    "grLightPtPos4",      "grLightPtPos5",      "grLightPtPos6",      "grLightPtPos7",      "grTexTrans0",
    "grTexTrans1",        "grTexTrans2",        "grTexTrans3",        "grTexTrans4",        "grTexTrans5",
    "grTexTrans6",        "grTexTrans7",        "grCameraPosition",   "grModelColor",       "grTime",
    "grHazeColor",        "grHazeHeight",       "grHazeParams",       "grBones",
};

bool ByteLess(uint32_t a, uint32_t b) { return strcmp(kNames[a], kNames[b]) < 0; }

// Ids in byte order of their names, for the binary search.
const std::array<uint32_t, Dx9EngineConstCount>& Sorted() {
    static const auto sorted = [] {
        std::array<uint32_t, Dx9EngineConstCount> ids{};
        // Every id below the count needs a name: a table shorter than Dx9EngineConstCount would
        // leave null pointers for strcmp to read.
        for (uint32_t i = 0; i < Dx9EngineConstCount; ++i) ids[i] = i;
        std::sort(ids.begin(), ids.end(), ByteLess);
        return ids;
    }();
    return sorted;
}

}  // namespace

uint32_t Dx9ShaderConstIdFromName(const char* name) {
    if (strncmp(name, "gr", 2) != 0) return Dx9EngineConstCount;
    const auto& ids = Sorted();
    // The search has to order by strcmp as the sort did. It stops at the first name not less than
    // the wanted one, which may be a different name: grTexTrans8 stops at grTime, so the equality
    // test below decides.
    auto it = std::lower_bound(ids.begin(), ids.end(), name,
                               [](uint32_t id, const char* want) { return strcmp(kNames[id], want) < 0; });
    if (it != ids.end() && strcmp(kNames[*it], name) == 0) return *it;
    return Dx9EngineConstCount;
}

const char* Dx9ShaderConstName(uint32_t id) {
    ED_ASSERT(id < Dx9EngineConstCount);
    return kNames[id];
}
