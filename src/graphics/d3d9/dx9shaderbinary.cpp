/*
 * Reads a material's precompiled shader chunk and plays it back as device passes. The constructor
 * validates the chunk, picks one technique by shader version and quality setting, and has
 * BuildPass copy each pass's states and register its programs with the shader cache. ApplyPass and
 * DescribePass then work from those copies. A chunk that cannot be used leaves the object without
 * passes, and the caller draws with a stage program instead. Drop gives the cache registrations
 * back, on failure as well as on destruction, so the cache must outlive the objects or be null by
 * then.
 */
#include "graphics/d3d9/dx9shaderbinary.h"

#include <bit>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9shadercache.h"
#include "graphics/d3d9/dx9shaderdata.h"
#include "graphics/d3d9/dx9state.h"

namespace {

constexpr uint32_t kIdMaterial = 8;
constexpr uint32_t kTagDx9s = 0x53395844u, kTagPass = 0x53534150u, kTagTech = 0x48434554u;
// Direct3D 9's sampler state numbers, used here as bit positions in a block's mask; the line below
// has its filter values.
constexpr uint32_t kMinFilter = 6, kMipFilter = 7, kMaxAnisotropy = 10;
constexpr uint32_t kPoint = 1, kNone = 0, kLinear = 2, kAnisotropic = 3;

// Copying the bytes avoids any alignment demand on the chunk's address.
uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
uint16_t Read16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
// Offsets are signed and count from the field that holds them: a field at byte 28 holding 100
// leads to byte 128. The chunk therefore works at any address without patching.
const uint8_t* Follow(const uint8_t* field) { return field + static_cast<int32_t>(Read32(field)); }
std::vector<uint32_t> Words(const uint8_t* at, uint32_t count) {
    std::vector<uint32_t> out(count);
    if (count) memcpy(out.data(), at, size_t{count} * 4);
    return out;
}

uint32_t Value(const Dx9Device* dev, uint32_t index) {
    uint32_t value = 0;
    if (Dx9Callbacks().DdiGetValue && !Dx9Callbacks().DdiGetValue(dev->index, index, &value)) value = 0;
    return value;
}

// The value a single-mask block gives `state`, or -1 when it leaves it out.
int64_t BlockValue(const std::vector<uint32_t>& block, uint32_t state) {
    const uint32_t mask = block[0];
    if (!(mask & (1u << state))) return -1;
    // Values follow the mask in ascending bit order, so a value's place is the number of mask bits
    // below its own. With mask 0xC0, state 6 is at block[1] and state 7 at block[2]. The 64-bit
    // result keeps -1 apart from the stored value 0xFFFFFFFF.
    return block[1 + std::popcount(mask & ((1u << state) - 1))];
}

}  // namespace

// Rewrites sampler blocks for anisotropic filtering. With a maximum of 16, the block {0x40, 2}
// becomes {0x4C0, 3, 2, 16}. A state the block leaves out reads as -1 and does not prevent the
// change.
void Dx9UpgradeSamplerBlocks(std::vector<std::vector<uint32_t>>* blocks, uint32_t maximum) {
    for (std::vector<uint32_t>& block : *blocks) {
        const int64_t min = BlockValue(block, kMinFilter), mip = BlockValue(block, kMipFilter);
        const int64_t aniso = BlockValue(block, kMaxAnisotropy);
        if (min == kPoint || mip == kPoint || mip == kNone || aniso > int64_t{maximum}) return;
        // Spreading the values over one slot per state lets new ones be added while the rebuilt
        // block keeps its values in bit order.
        uint32_t values[32] = {};
        uint32_t mask = block[0];
        for (uint32_t s = 0, i = 1; s < 32; ++s)
            if (mask & (1u << s)) values[s] = block[i++];
        mask |= (1u << kMinFilter) | (1u << kMipFilter) | (1u << kMaxAnisotropy);
        values[kMinFilter] = kAnisotropic;
        values[kMipFilter] = kLinear;
        values[kMaxAnisotropy] = maximum;
        block.assign(1, mask);
        for (uint32_t s = 0; s < 32; ++s)
            if (mask & (1u << s)) block.push_back(values[s]);
    }
}

// Each early return leaves passCount at 0, which tells the caller to fall back to the stage
// program.
Dx9ShaderBinary::Dx9ShaderBinary(Dx9Device* dev, uint32_t materialId) : Dx9ShaderObject(dev, materialId) {
    const DdiCallbacks& cb = Dx9Callbacks();
    if (!cb.DdiGetMaterialShaderData || !dev->shaderCache) return;
    uint32_t materialFlags = 0, transformCount = 0;
    const uint32_t* transforms = nullptr;
    const auto* data = static_cast<const uint8_t*>(
        cb.DdiGetMaterialShaderData(materialId, kTagDx9s, &materialFlags, &transformCount, &transforms));
    if (!data) return;
    // The material data hands out whole chunks: the size field bounds what may be read.
    if (!Dx9ShaderDataValid(data, size_t{Read32(data + 4)} + 8)) {
        LogPrintfA(2, "Invalid shader data for %u.", materialId);
        return;
    }
    const uint32_t quality = dev->shaderQuality;
    // Quality 0 turns precompiled shaders off altogether.
    if (quality == 0) return;
    // Direct3D keeps the major and minor version in the low half, so 2.0 compares as 0x0200.
    const uint32_t ps = dev->adapter.pixelShaderVersion & 0xFFFF, vs = dev->adapter.vertexShaderVersion & 0xFFFF;
    const uint32_t count = Read32(data + 24);
    const uint8_t* table = Follow(data + 28);
    int32_t chosen = -1, fallback = -1;
    // Takes the first technique that the device supports and the quality setting allows. At
    // quality 2 with techniques h, m and l, h needs 3 and is passed over, so m is chosen.
    for (uint32_t t = 0; t < count && chosen < 0; ++t) {
        const uint8_t* tech = Follow(table + 4 * t);
        ED_ASSERT(Read32(tech) == kTagTech);
        if (Read16(tech + 24) > ps || Read16(tech + 26) > vs) continue;
        // Remembers the last supported technique. At quality 1 with only h and m, neither is
        // allowed, and m is used rather than nothing.
        fallback = static_cast<int32_t>(t);
        const char letter = *reinterpret_cast<const char*>(Follow(tech + 8));
        if (letter == 'h' || letter == 'm' || letter == 'l') {
            if (quality >= (letter == 'h' ? 3u : letter == 'm' ? 2u : 1u)) chosen = static_cast<int32_t>(t);
        } else {
            LogPrintfA(2, "Invalid shader technique name for %u.", materialId);
            // An unknown letter is logged, but the technique is still taken and the search ends.
            chosen = static_cast<int32_t>(t);
        }
    }
    if (chosen < 0) chosen = fallback;
    if (chosen < 0) return;
    // Must be set before BuildPass, which finds the sampler and program tables through it.
    chunk = data;
    const uint8_t* tech = Follow(table + 4 * chosen);
    const uint32_t passCountOf = Read32(tech + 16);
    const uint8_t* passTable = Follow(tech + 20);
    for (uint32_t p = 0; p < passCountOf; ++p)
        BuildPass(Follow(passTable + 4 * p), materialFlags, transformCount, transforms);
    if (passes.empty()) {
        Drop();
        return;
    }
    // A vertex program the layer refuses makes the data invalid: the stage program draws.
    for (const Pass& pass : passes) {
        Dx9ConstList constants;
        if (pass.vertex >= 0 && !Dx9ShaderCacheCreate(dev->shaderCache, pass.vertex, 0, 0, 0, nullptr,
                                                      dev->skinningMatrices, &constants)) {
            LogPrintfA(2, "Invalid shader data for %u.", materialId);
            Drop();
            return;
        }
    }
    // Published only after all passes are built and their vertex programs accepted.
    technique = chosen;
    passCount = static_cast<uint32_t>(passes.size());
    if (cb.DdiMarkResident) cb.DdiMarkResident(dev->index, kIdMaterial, materialId);
}

// Turns one pass record into a Pass. State words are copied out of the chunk, while programs are
// registered with the cache; Drop has to release each registration.
void Dx9ShaderBinary::BuildPass(const uint8_t* r, uint32_t materialFlags, uint32_t transformCount,
                                const uint32_t* transforms) {
    ED_ASSERT(Read32(r) == kTagPass);
    Pass pass;
    const uint32_t passFlags = Read32(r + 48);
    // The first match wins and material flags come before pass flags, so material flag 0x4 gives
    // D3dCullCcw even when the pass has 0x2.
    pass.cull = (materialFlags & 0x4)    ? D3dCullCcw
                : (materialFlags & 0x8)  ? D3dCullCw
                : (materialFlags & 0x10) ? D3dCullNone
                : (passFlags & 0x1)      ? D3dCullCcw
                : (passFlags & 0x2)      ? D3dCullCw
                                         : D3dCullNone;
    pass.passFlags = passFlags;
    const uint32_t renderWords = Read32(r + 8);
    // An empty render block still needs two zero words, while an empty sampler block needs one.
    pass.renderBlock = renderWords ? Words(Follow(r + 12), renderWords) : std::vector<uint32_t>{0, 0};

    const uint8_t* samplerTable = Follow(chunk + 12);
    pass.samplerCount = Read32(r + 16);
    ED_ASSERT(pass.samplerCount <= 7);
    std::vector<std::vector<uint32_t>> blocks;
    const uint8_t* list = pass.samplerCount ? Follow(r + 20) : nullptr;
    for (uint32_t h = 0; h < pass.samplerCount; ++h) {
        // The pass lists indices into a sampler table of the whole chunk, so passes can share
        // samplers.
        const uint8_t* sampler = Follow(samplerTable + 4 * Read32(list + 4 * h));
        pass.textures[h] = Read32(sampler);
        const uint32_t words = Read32(sampler + 4);
        blocks.push_back(words ? Words(Follow(sampler + 8), words) : std::vector<uint32_t>{0});
    }
    // The highest capability bit decides: caps 0x6 give a maximum of 8. Only the copied blocks
    // change, not the chunk.
    if (Value(device, 12) == 1) {
        const uint32_t caps = Dx9ReportedCaps(device);
        const uint32_t maximum = (caps & 0x8) ? 16 : (caps & 0x4) ? 8 : (caps & 0x2) ? 4 : 0;
        if (maximum) Dx9UpgradeSamplerBlocks(&blocks, maximum);
    }
    // The program holds the sampler count, then one offset per sampler, then the blocks. Two
    // blocks of 3 and 2 words give offsets 3 and 6 and a total of 8 words.
    pass.samplerProgram.push_back(pass.samplerCount);
    pass.samplerProgram.resize(1 + pass.samplerCount);
    for (uint32_t h = 0; h < pass.samplerCount; ++h) {
        pass.samplerProgram[1 + h] = static_cast<uint32_t>(pass.samplerProgram.size());
        pass.samplerProgram.insert(pass.samplerProgram.end(), blocks[h].begin(), blocks[h].end());
    }

    pass.codeCount = Read32(r + 32);
    ED_ASSERT(pass.codeCount <= 7);
    if (pass.codeCount) {
        const uint8_t* codes = Follow(r + 36);
        const uint8_t* selectors = Follow(r + 40);
        for (uint32_t i = 0; i < pass.codeCount; ++i) {
            pass.codes[i] = Read32(codes + 4 * i);
            const uint32_t s = Read32(selectors + 4 * i);
            // The selector's low byte picks a transform and its bit 0x100 is added to the word.
            // With 3 transforms, 0x102 gives transforms[2] + 0x100; with 2, the index is out of
            // range and the result is 0xFFFFFFFF, as for no selector.
            pass.transforms[i] = (s != 0xFFFFFFFFu && (s & 0xFF) < transformCount && transforms)
                                     ? transforms[s & 0xFF] + (s & 0x100)
                                     : 0xFFFFFFFFu;
        }
    }
    const uint32_t programs = Read32(chunk + 16);
    const uint8_t* programTable = Follow(chunk + 20);
    const uint32_t pixel = Read32(r + 24), vertex = Read32(r + 28);
    ED_ASSERT(pixel < programs);
    Dx9ShaderCache* cache = device->shaderCache;
    pass.pixel = Dx9ShaderCacheRegister(cache, Follow(programTable + 4 * pixel));
    pass.vertex = -1;
    // An index outside the table means the pass has no vertex program of its own, and -1 stands
    // for that.
    if (vertex < programs)
        pass.vertex = static_cast<int32_t>(Dx9ShaderCacheRegister(cache, Follow(programTable + 4 * vertex)));
    pass.keyFlags = Read32(r + 44) + ((materialFlags & 0x1000) ? 0x10 : 0);
    passes.push_back(std::move(pass));
}

// Safe to repeat: the list is cleared, so the destructor releases nothing twice after a failed
// load. The cache is null once the device's shaders have shut down.
void Dx9ShaderBinary::Drop() {
    if (device->shaderCache) {
        for (const Pass& p : passes) {
            Dx9ShaderCacheRelease(device->shaderCache, p.pixel);
            if (p.vertex >= 0) Dx9ShaderCacheRelease(device->shaderCache, static_cast<uint32_t>(p.vertex));
        }
    }
    passes.clear();
    chunk = nullptr;
    technique = -1;
    passCount = 0;
}

Dx9ShaderBinary::~Dx9ShaderBinary() { Drop(); }

void Dx9ShaderBinary::ApplyPass(uint32_t index, Dx9PassOut* out) {
    *out = Dx9PassOut{};
    // An index past the end changes no state and leaves `out` empty.
    if (index >= passes.size()) return;
    const Pass& p = passes[index];
    Dx9ApplyRenderStateBlock(device, static_cast<uint32_t>(p.renderBlock.size()), p.renderBlock.data());
    // Set after the block, so the cull mode chosen in BuildPass overrides one the block may
    // contain.
    Dx9SetRenderState(device, D3dRsCullMode, p.cull);
    // Bit 24 is Direct3D's texture transform flags state and 256 its projected flag, which divides
    // the coordinates by their last component.
    static const uint32_t kProjected[2] = {0x1000000, 256}, kEmpty[1] = {0};
    for (uint32_t h = 0; h < p.samplerCount; ++h) {
        // 0xFFFFFFFF also has bit 0x100 set, so it must be ruled out before the test.
        const bool projected = h < p.codeCount && p.codes[h] != 0xFFFFFFFFu && (p.codes[h] & 0x100);
        Dx9ApplyTextureStageBlock(device, h, projected ? 2 : 1, projected ? kProjected : kEmpty);
    }
    for (uint32_t h = 0; h < p.samplerCount; ++h) {
        const uint32_t* block = p.samplerProgram.data() + p.samplerProgram[1 + h];
        Dx9ApplySamplerBlock(device, h, Dx9SingleBlockLength(block), block);
    }
    Dx9ConstList constants;
    Dx9SetPixelShader(device, Dx9ShaderCacheGetPixelShader(device->shaderCache, p.pixel, &constants));
    if (device->fogOn) {
        // The flags are tested in order, so 0x80 wins over 0x100 and 0x200; without them the
        // command's fog colour is used.
        const uint32_t colour = (p.passFlags & 0x80)    ? 0u
                                : (p.passFlags & 0x100) ? 0xFF7F7F7Fu
                                : (p.passFlags & 0x200) ? 0xFFFFFFFFu
                                                        : device->fogColourWord;
        Dx9ShaderSendFogColour(device, colour);
    }
    out->pixelConstants = constants.pairs;
    out->pixelConstantCount = constants.count;
    out->stageCount = p.samplerCount;
    // These pointers lead into the stored pass and hold until Drop clears it.
    out->textures = p.textures;
    out->codeCount = p.codeCount;
    out->codes = p.codes;
    out->transforms = p.transforms;
    out->passFlags = p.passFlags;
}

void Dx9ShaderBinary::DescribePass(uint32_t index, Dx9PassShape* out) const {
    ED_ASSERT(index < passes.size());
    const Pass& p = passes[index];
    out->precompiledIndex = p.vertex;
    out->keyFlags = p.keyFlags;
    out->codeCount = p.codeCount;
    out->codes = p.codes;
}

// Returns an object even when the data was unusable. The caller owns it and must check IsReady.
Dx9ShaderBinary* Dx9ShaderBinaryLoad(Dx9Device* dev, uint32_t materialId) {
    return new Dx9ShaderBinary(dev, materialId);
}
