/*
 * Compiles materials into flat word arrays on first use and replays those words as device states
 * for each pass drawn. Compiled asks the engine for one pass after another; CompilePass has
 * DxFitPass try budgets, and each try builds the words with DxPassBuild and applies them so that
 * the device can validate them. DxShadApplyPass later runs the same Apply on the stored words and
 * hands the draw code a DxPassOut. The records hang off the device by material id and are rebuilt
 * on demand after a release.
 */
#include "graphics/d3d8/dxshad.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "base/core/edassert.h"
#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d8/dxpass.h"
#include "graphics/d3d8/dxshadconst.h"
#include "graphics/d3d8/dxstate.h"
#include "graphics/d3d9/dx9shader.h"
#include "graphics/d3d9/dx9stage.h"
#include "graphics/material/grmatstages.h"
#include "oslayer/d3d/d3d8.h"

// The passes lie back to back in `words`. `passStart` holds offsets rather than pointers, so they
// survive the vector growing or shrinking. `passCount` stays 0 until the last pass has compiled,
// which marks the record as unfinished.
struct DxMaterialRecord {
    uint32_t passCount = 0;
    uint32_t records[DxMaxPasses] = {};
    uint32_t passStart[DxMaxPasses] = {};
    std::vector<uint32_t> words;
};

struct DxMaterials {
    std::vector<DxMaterialRecord*> byId;  // null where unused
};

namespace {

constexpr uint32_t kIdMaterial = 8;
constexpr uint32_t kMaxStages = 7;
// The first two are tested in word 3 of a stage record; kTransformed is written to the pass
// header.
constexpr uint32_t kGenerated = 0x1000000, kProjected = 0x1000, kTransformed = 0x800;
const std::vector<uint32_t> kNoWords;

DxMaterials* Materials(DxDevice* dev) {
    if (!dev->materials) dev->materials = new DxMaterials;
    return dev->materials;
}

DxMaterialRecord* Find(const DxDevice* dev, uint32_t id) {
    if (!dev->materials || id >= dev->materials->byId.size()) return nullptr;
    return dev->materials->byId[id];
}

// The slot is set to null but stays in the table, so the id can be compiled again later.
void Destroy(DxDevice* dev, uint32_t id) {
    if (DxMaterialRecord* m = Find(dev, id)) {
        delete m;
        dev->materials->byId[id] = nullptr;
    }
}

// A record without a texture (word 4 is -1) keeps its stage's own number. Otherwise a negative
// word 5 picks a generated source and any other value is the coordinate set itself.
uint32_t CoordIndex(const GrStageRecord& r, uint32_t stage) {
    if (r.w[4] == -1) return stage;
    switch (r.w[5]) {
        case -1: return D3dTssTciCameraSpacePosition;
        case -2: return D3dTssTciCameraSpaceNormal;
        case -3: return D3dTssTciCameraSpaceReflection;
        default: ED_ASSERT(r.w[5] >= 0); return static_cast<uint32_t>(r.w[5]);
    }
}

// Three projected coordinates need both flag bits and a generated source: word 3 of 0x1001000 with
// word 5 of -1 qualifies, but with word 5 of 0 it falls through to the plain two-coordinate case,
// or to 0 without a transform index.
uint32_t TransformFlags(const GrStageRecord& r) {
    if (r.w[4] == -1) return 0;
    const uint32_t f = static_cast<uint32_t>(r.w[3]);
    if ((f & kProjected) && (f & kGenerated) && r.w[5] < 0) return D3dTtffProjected | D3dTtffCount3;
    return r.w[6] != -1 ? D3dTtffCount2 : 0;
}

// A stage block as a vertex shader draws it: no coordinate index (back to the stage's
// own), transform flags cut to the projected bit.
std::vector<uint32_t> ForVertexShader(const uint32_t* block) {
    std::vector<std::pair<uint32_t, uint32_t>> states;
    const uint32_t* v = block + 1;
    // A block is a mask followed by one value per set bit, highest bit first: mask 0x5 is followed
    // by the value of state 2, then that of state 0.
    for (uint32_t m = block[0]; m; m &= ~(1u << (31 - std::countl_zero(m)))) {
        const uint32_t state = 31u - uint32_t(std::countl_zero(m));
        // Read before any state is skipped, or the later values would be matched to the wrong
        // states.
        const uint32_t value = *v++;
        if (state == D3dTssTexCoordIndex) continue;
        if (state == D3dTssTextureTransformFlags) {
            if (value & D3dTtffProjected) states.emplace_back(state, D3dTtffProjected);
            continue;
        }
        states.emplace_back(state, value);
    }
    return DxStageBlock(std::move(states));
}

// A stage outside the pass under a vertex shader: what it holds, but its own
// coordinate index and only the projected transform bit.
std::vector<uint32_t> ShadowForVertexShader(const DxDevice* dev, uint32_t stage) {
    std::vector<std::pair<uint32_t, uint32_t>> states;
    const uint32_t mask = dev->states.stageMask[stage];
    // Values are looked up by state number here, not read in sequence, so the walk can go from the
    // lowest bit up.
    for (uint32_t m = mask; m; m &= m - 1) {
        const uint32_t state = uint32_t(std::countr_zero(m));
        uint32_t value = dev->states.stage[stage][state];
        if (state == D3dTssTexCoordIndex) continue;
        if (state == D3dTssTextureTransformFlags) {
            value &= D3dTtffProjected;
            if (!value) continue;
        }
        states.emplace_back(state, value);
    }
    return DxStageBlock(std::move(states));
}

// On false, `out` is untouched but states of earlier steps may already be set on the device. Once
// `out` is being filled nothing can fail.
bool Apply(DxDevice* dev, const DxMaterialRecord& m, uint32_t pass, bool vertexShader, DxPassOut* out) {
    const uint32_t n = m.records[pass];
    const DxPassLayout layout{n};
    const uint32_t* w = m.words.data() + m.passStart[pass];
    const int32_t vertexProgram = static_cast<int32_t>(w[layout.VertexProgram()]);
    // A pass that names a vertex program takes the shader path even when the caller asked for the
    // fixed one.
    const bool useVs = vertexShader || vertexProgram != -1;
    if (useVs && !(dev->adapter.caps & GrCapVs11)) return false;
    const uint32_t stages = n - 1;
    const uint32_t* block = w + layout.Blocks();
    for (uint32_t s = 0; s < stages; ++s) {
        const uint32_t len = Dx9SingleBlockLength(block);
        bool ok;
        if (useVs) {
            const std::vector<uint32_t> cut = ForVertexShader(block);
            ok = DxApplyTextureStageBlock(dev, s, uint32_t(cut.size()), cut.data());
        } else {
            ok = DxApplyTextureStageBlock(dev, s, len, block);
        }
        if (!ok) return false;
        // Advances by the stored block's length, not that of the cut copy, which may be shorter.
        // After the loop `block` points at the render-state block.
        block += len;
    }
    // The stage after the pass's last goes back to its defaults (colour op DISABLE), so
    // that stages a longer pass left enabled take no part.
    static const uint32_t kEmpty[1] = {0};
    if (stages < Dx9ShadowStages) DxApplyTextureStageBlock(dev, stages, 1, kEmpty);
    if (useVs)
        for (uint32_t s = stages + 1; s < Dx9ShadowStages; ++s) {
            // Starts one past the stage just put back to defaults. Rewriting the held states drops
            // coordinate settings that a fixed-pipeline pass left there.
            const std::vector<uint32_t> kept = ShadowForVertexShader(dev, s);
            DxApplyTextureStageBlock(dev, s, uint32_t(kept.size()), kept.data());
        }
    if (!DxApplyRenderStateBlock(dev, Dx9RenderBlockLength(block), block)) return false;
    Dx9ShaderFogForBlend(dev, w[layout.BlendOp()]);
    const std::vector<DxShadConst>* pixelConstants = nullptr;
    if (!DxShadBindPixelProgram(dev, static_cast<int32_t>(w[layout.PixelProgram()]), &pixelConstants)) return false;

    *out = DxPassOut{};
    out->entries = n;
    // Entry 0 names no texture and no transform. The lists below are therefore shifted by one:
    // with n = 3, stages 0 and 1 land in entries 1 and 2.
    out->textures[0] = out->transforms[0] = 0xFFFFFFFFu;
    for (uint32_t s = 0; s < stages; ++s) {
        out->textures[s + 1] = w[layout.Textures() + s];
        out->argFlags[s + 1] = w[layout.ArgFlags() + s];
        out->transforms[s + 1] = w[layout.Transforms() + s];
        out->stageFlags[s + 1] = w[layout.StageFlags() + s];
    }
    // These two lists are indexed by stage without the shift. With n = 3, slots 0 and 1 come from
    // the header and slots 2 to 6 get their own number and no flags.
    for (uint32_t k = 0; k < kMaxStages; ++k) {
        out->coordIndexes[k] = k < stages ? w[layout.CoordIndexes() + k] : k;
        out->transformFlags[k] = k < stages ? w[layout.TransformFlags() + k] : 0;
    }
    out->passFlags = w[layout.PassFlags()] & 0x800;
    out->vertexProgram = vertexProgram;
    out->pixelProgram = static_cast<int32_t>(w[layout.PixelProgram()]);
    out->last = pass + 1 == m.passCount;
    out->pixelConstants = pixelConstants;
    return true;
}

// A missing callback and a failing one both read as 0, whatever the failed call wrote.
uint32_t Value(const DxDevice* dev, uint32_t index) {
    uint32_t value = 0;
    if (Dx9Callbacks().DdiGetValue && !Dx9Callbacks().DdiGetValue(dev->index, index, &value)) value = 0;
    return value;
}

// Pass `pass` fitted to the device: false when the material cannot be built.
bool CompilePass(DxDevice* dev, uint32_t materialId, DxMaterialRecord& m, uint32_t pass, bool* last) {
    const DdiCallbacks& cb = Dx9Callbacks();
    if (!cb.DdiGetMaterialPass) return false;
    DxPassEnv env;
    env.compat = dev->adapter.compat;
    env.caps = dev->adapter.caps;
    env.trilinearSetting = Value(dev, 14);
    const uint32_t textureStages = dev->adapter.textureStages;
    const size_t start = m.words.size();
    bool isLast = false;
    uint32_t n = 0;
    const uint32_t budget = DxFitPass(dev, [&](uint32_t budgetNow) {
        DxPassTry attempt;
        // Drops the words of the previous, refused try; those of earlier passes, before `start`,
        // stay.
        m.words.resize(start);
        // A budget of 1 would hold only the blend record, so the try counts as not built and the
        // fit ends with 0.
        if (budgetNow < 2) return attempt;
        // The stage builder reaches this pass through the earlier ones' record counts.
        uint32_t counts[DxMaxPasses] = {};
        for (uint32_t p = 0; p < pass; ++p) counts[p] = m.records[p];
        // Goes in as the budget and comes back as the number of records the engine really used.
        counts[pass] = budgetNow;
        GrStageRecord records[DxMaxRecords];
        uint32_t flags = 0;
        if (!cb.DdiGetMaterialPass(materialId, pass, counts, records, &flags, &isLast)) {
            attempt.failed = true;
            return attempt;
        }
        n = counts[pass];
        ED_ASSERT(n >= 2 && n <= budgetNow);
        if (n - 1 > textureStages || !DxPassBuild(env, records, n, flags, pass, &m.words)) return attempt;
        // Applied once before the device is asked to validate it.
        m.records[pass] = n;
        m.passStart[pass] = static_cast<uint32_t>(start);
        DxPassOut out;
        // An apply failure ends the fit for good, while a build refusal above lets a smaller
        // budget be tried. Only the effect on the device matters here; `out` is thrown away.
        if (!Apply(dev, m, pass, false, &out)) {
            attempt.failed = true;
            return attempt;
        }
        attempt.built = true;
        attempt.records = n;
        // Words 1 and 2 are the colour and alpha ops, which the validation searches for bump
        // stages.
        for (uint32_t s = 0; s + 1 < n; ++s) {
            attempt.colourOps[s] = static_cast<uint32_t>(records[s].w[1]);
            attempt.alphaOps[s] = static_cast<uint32_t>(records[s].w[2]);
        }
        return attempt;
    });
    if (budget == 0) {
        m.words.resize(start);
        return false;
    }
    *last = isLast;
    if (isLast) {
        m.passCount = pass + 1;
        m.words.shrink_to_fit();
    }
    return true;
}

// The material's record with its passes, or null (the record destroyed) when they
// cannot be built.
DxMaterialRecord* Compiled(DxDevice* dev, uint32_t materialId) {
    DxMaterials* all = Materials(dev);
    if (materialId >= all->byId.size()) all->byId.resize(materialId + 1, nullptr);
    // A reference into `byId`, so the resize has to come first.
    DxMaterialRecord*& slot = all->byId[materialId];
    if (slot && slot->passCount) return slot;
    if (!slot) slot = new DxMaterialRecord;
    slot->words.reserve(64);
    bool last = false;
    // A material that has not reported its last pass after DxMaxPasses passes fails like one whose
    // pass cannot be built.
    for (uint32_t p = 0; p < DxMaxPasses && !last; ++p)
        if (!CompilePass(dev, materialId, *slot, p, &last)) break;
    // All or nothing: if pass 1 fails, the finished pass 0 goes too. The failure is not
    // remembered, so the next request compiles from the start.
    if (!last) {
        Destroy(dev, materialId);
        return nullptr;
    }
    // Reached only after a fresh compile; a record that was already finished returned earlier.
    if (auto mark = Dx9Callbacks().DdiMarkResident) mark(dev->index, kIdMaterial, materialId);
    return slot;
}

}  // namespace

bool DxPassBuild(const DxPassEnv& env, const GrStageRecord* records, uint32_t n, uint32_t materialFlags,
                 uint32_t pass, std::vector<uint32_t>* words) {
    ED_ASSERT(n >= 2 && n <= DxMaxRecords);
    const GrStageRecord& blend = records[n - 1];
    const size_t start = words->size();
    uint32_t passFlags = 0;
    // Only the texture records count; the blend record at n - 1 is left out.
    for (uint32_t s = 0; s + 1 < n; ++s)
        if (records[s].w[4] != -1) passFlags = kTransformed;
    uint32_t tci[DxMaxRecords], ttf[DxMaxRecords];
    for (uint32_t s = 0; s < n; ++s) {
        tci[s] = CoordIndex(records[s], s);
        ttf[s] = TransformFlags(records[s]);
    }
    // The push order must match DxPassLayout. For n = 3 the coordinate indexes start at word 4,
    // the textures at 10 and the blocks at 22.
    words->push_back(static_cast<uint32_t>(blend.w[1]));
    words->push_back(static_cast<uint32_t>(blend.w[7]));
    words->push_back(static_cast<uint32_t>(blend.w[8]));
    words->push_back(passFlags);
    words->insert(words->end(), tci, tci + n);
    words->insert(words->end(), ttf, ttf + n);
    // Record words 4, 0, 6 and 3 become the Textures, ArgFlags, Transforms and StageFlags lists, n
    // entries each.
    for (int word : {4, 0, 6, 3})
        for (uint32_t s = 0; s < n; ++s) words->push_back(static_cast<uint32_t>(records[s].w[word]));
    Dx9StageEnv stageEnv;
    stageEnv.compat = env.compat;
    stageEnv.caps = env.caps;
    stageEnv.trilinearSetting = env.trilinearSetting;
    stageEnv.api8 = true;
    if (!Dx9StageBuildBlocks(stageEnv, records, n, materialFlags, pass, tci, ttf, words)) {
        words->resize(start);
        return false;
    }
    return true;
}

bool DxShadApplyPass(DxDevice* dev, uint32_t materialId, uint32_t pass, bool vertexShader, DxPassOut* out) {
    DxMaterialRecord* m = Compiled(dev, materialId);
    if (!m || pass >= m->passCount) return false;
    return Apply(dev, *m, pass, vertexShader, out);
}

uint32_t DxPrepareMaterial(DxDevice* dev, uint32_t materialId) {
    // Compiling applies states and validates on the device, so both checks come first.
    if (!dev->device) return DdiNoDevice;
    if (dev->lost) return DdiDeviceLost;
    return Compiled(dev, materialId) ? DdiOk : DdiFailed;
}

void DxShadReleaseMaterial(DxDevice* dev, uint32_t materialId) { Destroy(dev, materialId); }

void DxShadReleaseMaterials(DxDevice* dev) {
    if (!dev->materials) return;
    for (DxMaterialRecord* m : dev->materials->byId) delete m;
    delete dev->materials;
    // Cleared so that a second call returns early and the next compile makes a new table.
    dev->materials = nullptr;
}

// Never compiles: 0 means the material has no finished record yet.
uint32_t DxShadPassCount(const DxDevice* dev, uint32_t materialId) {
    const DxMaterialRecord* m = Find(dev, materialId);
    return m ? m->passCount : 0;
}

// The reference lasts only as long as the material's record; releasing the material ends it.
const std::vector<uint32_t>& DxShadProgramWords(const DxDevice* dev, uint32_t materialId) {
    const DxMaterialRecord* m = Find(dev, materialId);
    return m ? m->words : kNoWords;
}
