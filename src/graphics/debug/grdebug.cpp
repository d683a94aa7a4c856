/*
 * Replaces the materials of draws with a few flat-coloured ones, so that a debug mode shows
 * properties of the draws instead of their textures. Setting a mode builds its materials once and
 * keeps their resolved draw words; for each draw, Select picks an entry from the draw's flags and
 * overwrites its words with the stored ones. The device holds one reference to the debug object
 * and drops it when the mode changes. Modes 0 and 1 have no such object and differ only in the
 * performance display.
 */
#include "graphics/debug/grdebug.h"

#include "base/core/edassert.h"
#include "graphics/build/grbuild.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/material/grmaterial.h"
#include "graphics/texture/grtex.h"

namespace {

// Describes what GrDebugCreate builds for one mode: one material per entry, each with the given
// number of stages.
struct ModeTable {
    uint32_t entries;
    uint32_t stages;
    uint32_t colours[6];  // per texture; modes 2-4 list one per stage
    uint32_t ops[2];
    uint32_t stageFlags[2];
    // When false, the material is created with no stage flags at all rather than with zeros.
    bool hasStageFlags;
    bool clearsColour;
};

// Modes 2..5.
constexpr ModeTable kModes[4] = {
    {2, 1, {0xFF202020}, {3}, {}, false, true},
    {2, 2, {0xFF202020, 0xFF202020}, {3, 3}, {0, 0x400000}, true, true},
    {2, 2, {0xFFE0E0FF, 0xFF303040}, {0, 0}, {34, 0x400000}, true, false},
    {6, 1, {0xFFE0E0E0, 0xFF00A0FF, 0xFFFF0000, 0xFFFF0000, 0xFFE000E0, 0xFFE000E0}, {0}, {34}, true, false},
};
// The two differ only in bit 7 (384 = 256 + 128), the bit Select reads from a draw. Even entries
// therefore stand in for draws without it and odd entries for draws with it.
constexpr uint32_t kMaterialFlags[2] = {256, 384};
constexpr uint32_t kClearColour = 0x00000080;

}  // namespace

CGrDebug::~CGrDebug() {
    for (uint32_t i = entryCount; i-- > 0;) {
        ED_ASSERT(entries[i].material);
        HandleClose(entries[i].material);
    }
}

// Bit 7 of the flags picks within a pair; mode 5 has three pairs. Flags 0x80 with stage flags
// 0x4000000 give 1 + 2 * 1 = entry 3; any bit of 0xE0000 selects the last pair, 4 or 5. The inputs
// are read before they are overwritten.
void CGrDebug::Select(uint32_t* stagesId, uint32_t* stagesFlags, uint32_t* texturesId, uint32_t* flags) const {
    uint32_t entry = (*flags >> 7) & 1;
    if (mode == 5) {
        const uint32_t group = (*flags & 0xE0000) ? 2 : (*stagesFlags >> 26) & 1;
        entry += 2 * group;
    }
    const GrDebugEntry& e = entries[entry];
    ED_ASSERT_MSG(e.material, "Debug entry without a material");
    *stagesId = e.words[0];
    *stagesFlags = e.words[1];
    *texturesId = e.words[2];
    *flags = e.words[3];
}

void GrDebugShowPerfHud(uint32_t on) {
    GrDevice* device = GrDevFromId(GrDevDefaultId());
    auto* cmd = static_cast<DdiShowPerfHudCmd*>(GrDevAlloc(device, 1, sizeof(DdiShowPerfHudCmd)));
    cmd->header.code = DdiCmdShowPerfHud;
    cmd->on = on;
}

// The performance display is set for every mode, so leaving mode 1 turns it off. Modes outside
// 2..5 then return null.
CGrDebug* GrDebugCreate(uint32_t mode) {
    GrDebugShowPerfHud(mode == 1);
    if (mode < 2 || mode > 5) return nullptr;
    const ModeTable& t = kModes[mode - 2];
    auto* debug = new CGrDebug;
    debug->mode = mode;
    debug->entryCount = t.entries;
    // Mode 5 gives each of its six entries a texture of its own; in the other modes both entries
    // share one texture per stage.
    const uint32_t textureCount = mode == 5 ? 6 : t.stages;
    HGrTexture textures[6] = {};
    for (uint32_t i = 0; i < textureCount; ++i) textures[i] = GrBuildSolidTexture(&t.colours[i]);
    const int32_t texArrays[2] = {-1, -1};
    for (uint32_t e = 0; e < t.entries; ++e) {
        const HGrTexture* stageTextures = mode == 5 ? &textures[e] : textures;
        HGrMaterial m = GrMaterialCreate(t.stages, stageTextures, t.ops, t.hasStageFlags ? t.stageFlags : nullptr,
                                         texArrays, nullptr, kMaterialFlags[e & 1], 0);
        ED_ASSERT(m);
        GrMaterial* object = GrMaterialFromHandle(m);
        // Resolved before the draw information is read, because the words stored below are reused
        // for later draws without asking the material again.
        GrMaterialResolve(object);
        const GrMaterialDrawInfo info = GrMaterialGetDrawInfo(object);
        debug->entries[e] = {m, {info.stagesId, info.stagesFlags, info.texturesId, info.flags}};
    }
    // The materials keep their own references.
    for (uint32_t i = 0; i < textureCount; ++i) HandleClose(textures[i]);
    if (t.clearsColour) debug->clearColour = 1;
    // This reference belongs to the caller; GrDevSetDebugMode releases it at the next change.
    debug->AddRef();
    return debug;
}

// The object must not be null. Only modes 2 and 3 change the clear; the others leave both values
// as they were.
void GrDebugAdjustClear(RefObject* debugObject, uint32_t* flags, uint32_t* colour) {
    const auto* debug = static_cast<const CGrDebug*>(debugObject);
    if (!debug->clearColour) return;
    *flags |= 1;
    *colour = kClearColour;
}

// The old object is released before the new one is built, and setting the same mode again rebuilds
// its materials. For modes 0 and 1 the device's object becomes null.
void GrDevSetDebugMode(HGrDevice handle, uint32_t mode) {
    GrDevice* device = GrDevFind(handle);
    ED_ASSERT_MSG(mode <= 5, "Unknown debug mode");
    if (device->debugObject) device->debugObject->Release();
    device->debugObject = GrDebugCreate(mode);
    device->debugMode = mode;
}
