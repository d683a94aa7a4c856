/*
 * Builds models for monsters and for plain composites made from file ids. For a monster, the
 * agent's size word yields a hue shift and a scale, and the appearance key selects a skin from a
 * map of textures. On a miss the model is built first, then its own skin texture is tinted and
 * stored, so later monsters of that key start from the finished skin. The map owns one handle for
 * each entry until the registered flush closes them.
 */
#include "agentview/composite/cpsmonster.h"

#include <unordered_map>

#include "agentview/composite/cpstexture.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "game/char/chquery.h"
#include "game/char/chrecords.h"
#include "game/mission/mscli.h"
#include "graphics/texture/grtex2d.h"
#include "model/combine/mdlcombinst.h"
#include "model/instance/mdlinstance.h"
#include "model/instance/mdlinstnames.h"

namespace {

std::unordered_map<uint32_t, HGrTexture> g_skins;

void CpsSkinFlush() {
    for (auto& [key, texture] : g_skins) HandleClose(texture);
    g_skins.clear();
}

class CpsPlainComposite final : public CIComposite {};

HModel CpsBuildMonsterModel(uint32_t agent, uint32_t modelFileId, const Vec3* position,
                            const HGrTexture textures[6]) {
    const ChCliAppearance* a = ChCliGetAgentAppearance(agent);
    const uint32_t flags = a ? a->words[4] : 0;
    const uint32_t modelFlags = ((flags & 0x8000) && MsCliGetInstanceType() == 0) ? 4 : 0;
    char16_t name[3];
    CpsServerFileName(modelFileId, "CpsCreateMonster", name);
    HModel model = nullptr;
    if (flags & 4) {
        uint32_t ids[8];
        const uint32_t n = CpsAgentPartFiles(agent, ids);
        if (n) {
            model = ModelCreateForCombine(name, position, modelFlags, textures);
            if (model) ModelCombineIds(model, n, ids);
        }
    }
    // Also the fallback when flag 4 is clear, the agent has no part files or the combinable model
    // could not be created.
    if (!model) model = ModelCreate(name, position, modelFlags, textures);
    if (flags & 0x8000) ModelSetVariable(model, CpsMonsterVariable, 1);
    ModelSetRenderGroup(model, 1);
    return model;
}

}  // namespace

float CpsMonsterScale(uint32_t w, bool* setScale) {
    const uint32_t top = w >> 24;
    *setScale = top != 100;
    if (!top) {
        // A size of 0 would make the model's transform degenerate.
        LogPrintfA(2, "CpsCreateMonster(): Scale word 0x%08X has a size of 0; kept 1.0.", w);
        *setScale = false;
        return 1.0f;
    }
    // A top byte of 150 gives 1.5. A top byte of 100 gives 1.0 with setScale false, so the caller
    // skips the scale call.
    return top * 0.01f;
}

bool CpsMonsterHue(uint32_t w, TintRecord* out) {
    // Bytes are read as signed: 0xF6 is -10, which as byte 1 yields 0.9, while a zero byte yields
    // the neutral 1.
    const auto b = [w](uint32_t i) { return static_cast<float>(static_cast<int8_t>(w >> (8 * i))); };
    *out = {0, 1.0f, b(0) * 0.0628f, b(1) * 0.01f + 1, b(2) * 0.01f + 1};
    return (w & 0xFFFFFF) != 0;
}

uint32_t CpsSkinCacheCount() { return static_cast<uint32_t>(g_skins.size()); }

CIComposite* CpsNewMonster(uint32_t agent, uint32_t key, const Vec3* position, float* outScale) {
    CpsSetSkinFlush(CpsSkinFlush);
    const uint32_t w = ChCliGetAgentScaleWord(agent);
    TintRecord shift;
    const bool hue = CpsMonsterHue(w, &shift);
    const ChCliAppearance* rec = ChCliGetAppearanceByKey(key);
    const uint32_t modelFile = rec ? rec->words[0] : 0, skinFile = rec ? rec->words[1] : 0;
    HGrTexture textures[6] = {};
    auto hit = g_skins.find(key);
    if (hit != g_skins.end()) {
        // The duplicate keeps the map's handle separate from the one closed after the model is
        // built.
        textures[0] = HandleDuplicate(hit->second);
    } else if (char16_t name[3]; skinFile && CpsServerFileName(skinFile, "CpsCreateMonster", name)) {
        textures[0] = GrTextureOpen(name, CpsTexFlags);
    }
    auto* c = new CpsPlainComposite;
    c->model = CpsBuildMonsterModel(agent, modelFile, position, textures);
    HandleCloseSafe(textures[0]);
    // Only a miss gets here with work to do: a cached skin already carries its shift, and
    // adjusting it again would apply the hue twice.
    if (hit == g_skins.end() && (hue || skinFile)) {
        HGrTexture instance = nullptr;
        ModelGetTexture(c->model, 0, &instance, nullptr);
        if (hue) {
            if (instance) {
                GrTextureAdjustColor(instance, shift.offset, shift.scale, shift.hue, shift.saturation,
                                     shift.lightness);
            } else {
                LogPrintfA(2,
                           "Monster class %u specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN.  "
                           "FileId=%x.",
                           key, modelFile);
            }
        }
        // The map takes over the handle from ModelGetTexture, which is why it is not closed here.
        if (instance) g_skins[key] = instance;
    }
    bool set = false;
    const float s = CpsMonsterScale(w, &set);
    if (set) ModelSetScale(c->model, s);
    if (outScale) *outScale = s;
    return c;
}

CIComposite* CpsNewPlain(uint32_t modelFileId, uint32_t partFileId, const Vec3* position) {
    char16_t name[3];
    CpsServerFileName(modelFileId, "CpsCreateComposite", name);
    auto* c = new CpsPlainComposite;
    // A part id of 0 or above FileIdMax is ignored, and the model then comes from the model file
    // alone.
    if (partFileId && partFileId <= FileIdMax) {
        c->model = ModelCreateForCombine(name, position, 0, nullptr);
        if (c->model) ModelCombineIds(c->model, 1, &partFileId);
    }
    if (!c->model) c->model = ModelCreate(name, position, 0, nullptr);
    ED_ASSERT(c->model);
    ModelSetRenderGroup(c->model, 1);
    return c;
}
