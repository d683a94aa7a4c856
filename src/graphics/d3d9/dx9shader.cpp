/*
 * Turns a material id into the object that draws it, and that object's passes into device state. A
 * lookup builds the object on first use, preferring precompiled shader data and falling back to a
 * program compiled from the engine's stage records. For a draw, Dx9ShaderApplyPass comes first,
 * since it creates the object and sets the pass's states; Dx9ShaderBindVertexShader then asserts
 * that the object exists, picks the vertex shader and uploads its constants. The shadows in
 * dev->states hold what was last sent, so repeated values are skipped.
 */
#include "graphics/d3d9/dx9shader.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9fvf.h"
#include "graphics/d3d9/dx9shaderbinary.h"
#include "graphics/d3d9/dx9shadercache.h"
#include "graphics/d3d9/dx9stage.h"
#include "graphics/d3d9/dx9state.h"
#include "graphics/material/grmatstages.h"

namespace {

constexpr uint32_t kIdMaterial = 8;
constexpr uint32_t kMaxRecords = 8;

// A missing callback and a failed query both read as 0, so callers cannot tell them from a setting
// that is 0.
uint32_t Value(const Dx9Device* dev, uint32_t index) {
    uint32_t value = 0;
    if (Dx9Callbacks().DdiGetValue && !Dx9Callbacks().DdiGetValue(dev->index, index, &value)) value = 0;
    return value;
}

}  // namespace

// Passes must be compiled in order, because each one needs the record counts of those before it.
// passCount stays 0 until the last pass has compiled, so stopping early leaves an object that is
// not ready.
Dx9ShaderStage::Dx9ShaderStage(Dx9Device* dev, uint32_t materialId) : Dx9ShaderObject(dev, materialId) {
    program.reserve(64);
    bool last = false;
    for (uint32_t p = 0; p < Dx9StageMaxPasses && !last; ++p)
        if (!CompilePass(p, &last)) return;
    // A material that never reports its last pass within the limit has no usable form.
}

// Asks the engine for the pass with a shrinking record budget until the stage builder accepts the
// result. With 4 texture stages the budgets are 5, 4, 3 and 2, as n records make n - 1 stages.
// With no texture stages the loop never runs and the pass fails.
bool Dx9ShaderStage::CompilePass(uint32_t pass, bool* last) {
    const DdiCallbacks& cb = Dx9Callbacks();
    if (!cb.DdiGetMaterialPass) return false;
    const uint32_t textureStages = device->adapter.textureStages;
    Dx9StageEnv env;
    env.compat = device->adapter.compat;
    env.caps = device->adapter.caps;
    env.anisotropySetting = Value(device, 12);
    env.trilinearSetting = Value(device, 14);
    const size_t start = program.size();
    for (uint32_t budget = std::min(textureStages + 1, 7u); budget >= 2; --budget) {
        // The stage builder walks the earlier passes again and needs their record
        // counts to reach this one; without them every later pass came back as the
        // default pass and the material never reported its last.
        uint32_t counts[Dx9StageMaxPasses] = {};
        for (uint32_t p = 0; p < pass; ++p) counts[p] = recordCount[p];
        // This entry goes in as the budget and comes back as the number of records written.
        counts[pass] = budget;
        GrStageRecord records[kMaxRecords];
        uint32_t flags = 0;
        bool isLast = false;
        if (!cb.DdiGetMaterialPass(material, pass, counts, records, &flags, &isLast)) return false;
        const uint32_t n = counts[pass];
        ED_ASSERT(n >= 2 && n <= budget);
        if (Dx9StageBuildPass(env, records, n, flags, pass == 0, &program) && n - 1 <= textureStages) {
            stageCount[pass] = std::min(n - 1, 7u);
            recordCount[pass] = n;
            passOffset[pass] = static_cast<uint32_t>(start);
            // Only the last pass publishes the count. The program has stopped growing by then, so
            // its spare capacity can go.
            if (isLast) {
                passCount = pass + 1;
                program.shrink_to_fit();
            }
            *last = isLast;
            return true;
        }
        // Drops whatever the refused build appended, so the next, smaller try begins at the same
        // offset.
        program.resize(start);
    }
    return false;
}

// The pass's words are found through a layout that depends on its record count, while the loop
// runs over its stages, one fewer. The pointers put in `out` lead into `program`, so they hold
// only as long as this object does.
void Dx9ShaderStage::ApplyPass(uint32_t pass, Dx9PassOut* out) {
    ED_ASSERT(pass < passCount);
    const uint32_t n = recordCount[pass];
    const Dx9StageLayout layout{n};
    const uint32_t* w = program.data() + passOffset[pass];
    Dx9ShaderFogForBlend(device, w[layout.BlendOp()]);
    // The blocks lie end to end with no offsets stored: a texture-stage block and a sampler block
    // for each stage, then the render-state block. Each length has to be read from the block
    // itself to find the next one.
    const uint32_t* block = w + layout.Blocks();
    for (uint32_t s = 0; s < stageCount[pass]; ++s) {
        uint32_t len = Dx9SingleBlockLength(block);
        Dx9ApplyTextureStageBlock(device, s, len, block);
        block += len;
        len = Dx9SingleBlockLength(block);
        Dx9ApplySamplerBlock(device, s, len, block);
        block += len;
    }
    // The stage after the pass's last goes back to its defaults (colour op DISABLE),
    // so that stages a longer pass left enabled do not take part.
    if (stageCount[pass] < Dx9ShadowStages) {
        static const uint32_t kEmpty[1] = {0};
        Dx9ApplyTextureStageBlock(device, stageCount[pass], 1, kEmpty);
    }
    // After the loop `block` has reached the render-state block, which has its own length
    // function.
    Dx9ApplyRenderStateBlock(device, Dx9RenderBlockLength(block), block);
    // Direct3D ignores the texture-stage colour operations while a pixel shader is set, so one
    // left by a precompiled material would hide the stages set above.
    Dx9ClearPixelShader(device);
    *out = Dx9PassOut{};
    out->stageCount = stageCount[pass];
    out->textures = w + layout.Textures();
    out->codeCount = stageCount[pass];
    out->codes = w + layout.Codes();
    out->transforms = w + layout.Transforms();
    out->passFlags = w[layout.PassFlags()];
}

void Dx9ShaderStage::DescribePass(uint32_t pass, Dx9PassShape* out) const {
    ED_ASSERT(pass < passCount);
    const Dx9StageLayout layout{recordCount[pass]};
    const uint32_t* w = program.data() + passOffset[pass];
    // With no precompiled vertex program, the shader has to come from the key, the layout and the
    // codes.
    out->precompiledIndex = -1;
    out->keyFlags = w[layout.KeyFlags()];
    out->codeCount = stageCount[pass];
    out->codes = w + layout.Codes();
}

// The table is indexed by material id and grows to fit. A stage object is stored even when it
// failed to compile, so a bad material is not compiled again at each draw; it just reports no
// passes.
Dx9ShaderObject* Dx9ShaderGetObject(Dx9Device* dev, uint32_t materialId) {
    std::vector<Dx9ShaderObject*>& objects = dev->shaderObjects;
    if (materialId >= objects.size()) objects.resize(materialId + 1, nullptr);
    if (objects[materialId]) return objects[materialId];
    if (Dx9Callbacks().DdiGetMaterialWord && Dx9Callbacks().DdiGetMaterialWord(materialId)) {
        Dx9ShaderBinary* binary = Dx9ShaderBinaryLoad(dev, materialId);
        // A ready precompiled object has already marked the material resident in its constructor,
        // so only the stage path below does so.
        if (binary->IsReady()) return objects[materialId] = binary;
        // No usable technique (or data): the stage program draws it.
        delete binary;
    }
    auto* object = new Dx9ShaderStage(dev, materialId);
    objects[materialId] = object;
    if (Dx9Callbacks().DdiMarkResident) Dx9Callbacks().DdiMarkResident(dev->index, kIdMaterial, materialId);
    return object;
}

// `lastPass` is written only on success. The caller counts `pass` up from 0 and must stop once it
// is set, because a stage object asserts on a pass beyond its count.
bool Dx9ShaderApplyPass(Dx9Device* dev, uint32_t materialId, uint32_t pass, Dx9PassOut* out, bool* lastPass) {
    Dx9ShaderObject* object = Dx9ShaderGetObject(dev, materialId);
    if (object->GetPassCount() == 0) return false;
    object->ApplyPass(pass, out);
    *lastPass = pass + 1 == object->GetPassCount();
    return true;
}

uint32_t Dx9PrepareMaterial(Dx9Device* dev, uint32_t materialId) {
    return Dx9ShaderGetObject(dev, materialId)->IsReady() ? DdiOk : DdiFailed;
}

void Dx9ShaderRelease(Dx9Device* dev, uint32_t materialId) {
    std::vector<Dx9ShaderObject*>& objects = dev->shaderObjects;
    if (materialId >= objects.size()) return;
    delete objects[materialId];
    // The empty slot makes the next use of this id build a new object.
    objects[materialId] = nullptr;
}

// Objects go before the cache, because a precompiled object's destructor gives its programs back
// to it. The current vertex shader is forgotten too, so a later bind does not compare against a
// pointer from the deleted cache.
void Dx9ShaderShutdown(Dx9Device* dev) {
    for (Dx9ShaderObject*& object : dev->shaderObjects) {
        delete object;
        object = nullptr;
    }
    dev->shaderObjects.clear();
    Dx9ShaderCacheDelete(dev->shaderCache);
    dev->shaderCache = nullptr;
    dev->states.vertexShader = nullptr;
}

void Dx9ShaderFogForBlend(Dx9Device* dev, uint32_t blendOp) {
    // Without fog, or with a blend op beyond the table, the last fog colour stays set.
    if (!dev->fogOn || blendOp >= Dx9EngineOpCount) return;
    const int64_t over = Dx9EngineOps[blendOp].fogColour;
    Dx9ShaderSendFogColour(dev, over == Dx9FogNoOverride ? dev->fogColourWord : static_cast<uint32_t>(over));
}

void Dx9ShaderSendFogColour(Dx9Device* dev, uint32_t colour) {
    if (colour == dev->states.fogColour) return;
    Dx9Check(dev->device->SetRenderState(D3dRsFogColor, colour));
    dev->states.fogColour = colour;
}

// For key flags 1, draw flag 0x800, fog on without haze, 2 point lights and 1 directional light,
// the flags become 9 and the fog mode 0. The key is then ((9 * 4 + 0) * 8 + 2) * 8 + 1 = 2321, or
// 0x911.
uint32_t Dx9VertexShaderKey(uint32_t keyFlags, uint32_t drawFlags, bool fogOn, bool hazeOn, uint32_t pointLights,
                            uint32_t directionalLights) {
    if (drawFlags & 0x800) keyFlags += 8;
    const uint32_t fog = (!fogOn || (drawFlags & 0x100)) ? 2 : hazeOn ? 1 : 0;
    // Each count has three bits: eight lights of a kind (the selection's most) keep
    // seven, where masking would keep none and light nothing.
    return ((keyFlags * 4 + fog) * 8 + std::min(pointLights, 7u)) * 8 + std::min(directionalLights, 7u);
}

void Dx9UploadShaderConstants(Dx9Device* dev, const uint32_t* pairs, uint32_t pairCount,
                              const Dx9ConstOverride* overrides, uint32_t overrideCount,
                              int32_t engineRegisters[54]) {
    // Clears entries left from an earlier shader, so the caller can tell which engine constants
    // this one reads.
    for (uint32_t i = 0; i < 54; ++i) engineRegisters[i] = -1;
    uint32_t tableCount = 0;
    const float* table = nullptr;
    if (Dx9Callbacks().DdiGetConstantTable) Dx9Callbacks().DdiGetConstantTable(dev->index, &tableCount, &table);
    for (uint32_t i = 0; i < pairCount; ++i) {
        const uint32_t id = pairs[2 * i];
        const uint32_t reg = pairs[2 * i + 1] & 0xFFFF;
        if (id < 54) {
            // Engine constants are only recorded here, not uploaded. The whole word is kept, so
            // 0x20005 still says register 5, count 2.
            engineRegisters[id] = static_cast<int32_t>(pairs[2 * i + 1]);
            continue;
        }
        // Id 60 is material constant 6, whose four floats start at table + 24.
        const uint32_t constant = id - 54;
        const Dx9ConstOverride* end = overrides + overrideCount;
        // The binary search relies on the overrides being sorted by id. With none given, `found`
        // equals `end` and the table is used.
        const Dx9ConstOverride* found = std::lower_bound(
            overrides, end, constant, [](const Dx9ConstOverride& o, uint32_t want) { return o.id < want; });
        const float* value = nullptr;
        if (found != end && found->id == constant)
            value = found->value;
        else if (table && constant < tableCount)
            value = table + 4 * constant;
        // A constant with neither an override nor a table entry leaves its register as it was.
        if (!value) continue;
        // Registers past the shadow are sent each time (no precompiled data places them there).
        if (reg < Dx9VsConstShadow) {
            float* shadow = dev->states.vsConst[reg];
            // The skip is right only while the shadow matches the device. Code that writes these
            // registers elsewhere must update the shadow as well.
            if (std::equal(value, value + 4, shadow)) continue;
            std::copy(value, value + 4, shadow);
        }
        Dx9Check(dev->device->SetVertexShaderConstantF(reg, value, 1));
    }
}

void Dx9ShaderBindVertexShader(Dx9Device* dev, uint32_t materialId, uint32_t pass, uint32_t drawFlags,
                               uint32_t layoutCode, uint32_t directionalLights, uint32_t pointLights,
                               const Dx9ConstOverride* overrides, uint32_t overrideCount,
                               int32_t engineRegisters[54]) {
    // The object is looked up here, not built, so the material must have gone through
    // Dx9ShaderGetObject first.
    ED_ASSERT(materialId < dev->shaderObjects.size() && dev->shaderObjects[materialId]);
    Dx9ShaderObject* object = dev->shaderObjects[materialId];
    Dx9PassShape shape;
    object->DescribePass(pass, &shape);
    const uint32_t key =
        Dx9VertexShaderKey(shape.keyFlags, drawFlags, dev->fogOn, dev->hazeOn, pointLights, directionalLights);
    Dx9ConstList constants;
    CD3d9VertexShader* shader = Dx9ShaderCacheCreate(dev->shaderCache, shape.precompiledIndex, key, layoutCode,
                                                     shape.codeCount, shape.codes, dev->skinningMatrices, &constants);
    if (!shader && !object->vertexShaderMissingLogged) {
        // Codes of archive data can ask for more than vs_1_1 holds at any key: the draw
        // goes without a vertex shader rather than stopping the client.
        LogPrintfA(2, "Dx9ShaderBindVertexShader: no vertex shader for material %u", materialId);
        // Kept on the object, so the message appears once per material and not at every draw.
        object->vertexShaderMissingLogged = true;
    }
    // A null shader takes the same path, which clears the one set by an earlier draw.
    if (shader != dev->states.vertexShader) {
        Dx9Check(dev->device->SetVertexShader(shader));
        dev->states.vertexShader = shader;
    }
    if (layoutCode != dev->currentVertexCode) Dx9SetVertexFormat(dev, layoutCode);
    Dx9UploadShaderConstants(dev, constants.pairs, constants.count, overrides, overrideCount, engineRegisters);
}
