/*
 * Keeps one state record per device, made on first use, that turns shader keys into bound shaders
 * and constant ids into uploaded register values. A key's words are looked up in a map; on a miss
 * the program is assembled, paired with a vertex declaration built from the layout, and created on
 * the device. The entry's id and register pairs then drive the uploads, which fetch engine values
 * from the table and material values through a callback. The current vertex handle and the last
 * entry are remembered to skip work, so code that deletes a shader must reset them too.
 */
#include "graphics/d3d8/dxshadconst.h"

#include <array>
#include <cstring>
#include <map>
#include <string>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d9/dx9state.h"

struct DxShadState {
    // Indexed by constant id. Growth can move the storage, so a pointer from DxShadConstant holds
    // only until a set that enlarges the table.
    std::vector<std::array<float, 4>> values;
    // Keyed by the key that was asked for, even when a lowered one was built, so the lowering is
    // not repeated. Map nodes stay put, which lets `cached` and callers hold entry pointers until
    // the entry is erased.
    std::map<std::array<uint32_t, 21>, DxShadEntry> entries;
    std::multimap<int32_t, std::array<uint32_t, 21>> byProgram;
    const DxShadEntry* cached = nullptr;
    uint32_t current = 0;  // the vertex shader set on the device
    struct Pixel {
        // The record holds a reference, given back when the program is released or at shutdown.
        CD3d9PixelShader* shader;
        std::vector<DxShadConst> constants;
    };
    std::map<uint32_t, Pixel> pixelShaders;  // by program id
};

namespace {

constexpr uint32_t kRun = 15;
constexpr uint32_t kIdPixelProgram = 9, kIdVertexProgram = 10;

DxShadState* State(DxDevice* dev) {
    if (!dev->shad) dev->shad = new DxShadState;
    return dev->shad;
}

// The words are compared as raw memory, so the key must fill exactly 21 words and have no padding:
// stray bytes would make equal keys look different.
std::array<uint32_t, 21> Words(const DxShadKey& key) {
    std::array<uint32_t, 21> w;
    memcpy(w.data(), &key, sizeof key);
    return w;
}

void Put(DxDevice* dev, uint32_t id, const float* values, uint32_t count) {
    DxShadState* s = State(dev);
    if (s->values.size() < id + count) s->values.resize(id + count, {0, 0, 0, 0});
    for (uint32_t i = 0; i < count; ++i) memcpy(s->values[id + i].data(), values + 4 * i, 16);
}

// The declaration of a key's layout, end token included.
std::vector<uint32_t> Declaration(const DxDevice* dev, uint32_t layout) {
    // A register token takes the next bytes of stream 0, so the order of the pushes below must
    // match the order of the fields in the vertex. Layout 0x212, for example, gives registers 0,
    // 3, 7 and 8: position, normal and two texture sets.
    auto reg = [](uint32_t r, uint32_t type) { return 0x40000000u | (type << 16) | r; };
    const uint32_t position = layout & 0xE;
    ED_ASSERT(position == 0x2 || position == 0x6);
    std::vector<uint32_t> d = {0x20000000u, reg(0, D3dDeclFloat3)};
    if (position == 0x6) d.push_back(reg(2, (dev->adapter.caps & DxCapUByte4) ? D3dDeclUByte4 : D3dDeclD3dColor));
    if (layout & 0x10) d.push_back(reg(3, D3dDeclFloat3));
    if (layout & 0x40) d.push_back(reg(5, D3dDeclD3dColor));
    const uint32_t sets = (layout >> 8) & 0xF;
    for (uint32_t i = 0; i < sets; ++i) d.push_back(reg(7 + i, D3dDeclFloat2));
    d.push_back(0xFFFFFFFFu);
    return d;
}

uint32_t MaterialConstId(const char* name) {
    auto reg = Dx9Callbacks().GrMatConstRegister;
    return reg ? reg(name, 1) : 0u;
}

// The program data of a vertex (B) or pixel (A) program; false when the engine has none.
bool ProgramOf(int32_t id, DxProgram* program, bool pixel = false) {
    auto get = pixel ? Dx9Callbacks().DdiGetMaterialPartA : Dx9Callbacks().DdiGetMaterialPartB;
    if (!get) return false;
    uint32_t size = 0, count = 0;
    const uint8_t* code = nullptr;
    const char* const* names = nullptr;
    get(static_cast<uint32_t>(id), &size, &code, &count, &names);
    // The size is in bytes and must be whole tokens: 40 bytes become 10. The code is not copied,
    // so the engine's buffer must stay valid while the program is assembled.
    if (!code || size < 4 || size % 4) return false;
    *program = {reinterpret_cast<const uint32_t*>(code), size / 4, names, count, &MaterialConstId};
    return true;
}

// One attempt at a key, without lowering it. False covers a missing program, a failed assembly and
// a refusal by the device, and the caller treats the three alike.
bool TryMake(DxDevice* dev, const DxShadKey& key, bool texCoords, DxShadEntry* entry) {
    DxProgram program{};
    if (key.program != -1 && !ProgramOf(key.program, &program)) return false;
    std::vector<uint32_t> tokens;
    if (!DxShadAssemble(dev->adapter.caps, key, texCoords, &program, &tokens, &entry->constants,
                        &entry->matrixFlags))
        return false;
    const std::vector<uint32_t> decl = Declaration(dev, key.layout);
    return !D3dFailed(DxDevice8(dev)->CreateVertexShader8(decl.data(), tokens.data(),
                                                          static_cast<uint32_t>(tokens.size()), &entry->handle));
}

// Logs the key as requested, not the lowered one that failed last. Control must not come back from
// the check and the assert, since the end is marked unreachable.
[[noreturn]] void CannotCreate(const DxShadKey& key) {
    LogPrintfA(2, "Error creating shader: 0x%x fvf, %u dir lights, %u point lights, haze mode: %u, dual light: %s, "
                  "skinned: %s",
               key.layout, key.dirLights, key.pointLights, key.fogMode, key.dualLight ? "on" : "off",
               (key.layout & 0xE) == 6 ? "true" : "false");
    std::string pairs;
    char pair[32];
    for (uint32_t i = 0; i < 7; ++i) {
        snprintf(pair, sizeof pair, "[0x%x 0x%x] ", key.codes[i], key.transforms[i]);
        pairs += pair;
    }
    LogPrintfA(2, "%s", pairs.c_str());
    Dx9Check(D3dErrInvalidCall);
    ED_ASSERT(false);
    __builtin_unreachable();
}

// Returns either a pointer into the table or `scratch`, so the result must be used before the
// scratch is filled again. Ids from DxConstIds on are rebased for the callback: with 96 engine
// ids, id 98 asks for material constant 2. A value that cannot be found reads as zeros.
float* Value(DxDevice* dev, uint32_t id, const DxConstSource& source, float scratch[4]) {
    if (id < DxConstIds) {
        const float* v = DxShadConstant(dev, id);
        if (v) return const_cast<float*>(v);
        memset(scratch, 0, 16);
        return scratch;
    }
    if (!source.material || !source.material(source.context, id - DxConstIds, scratch)) memset(scratch, 0, 16);
    return scratch;
}

}  // namespace

void DxShadResetConstants(DxDevice* dev) {
    DxShadState* s = State(dev);
    // This only grows the table: entries already there keep their values, apart from the presets
    // written below.
    if (s->values.size() < DxConstIds) s->values.resize(DxConstIds, {0, 0, 0, 0});
    const float ones[4] = {1, 1, 1, 1}, zhot[4] = {0, 0.5f, 1, 2}, half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // 768, not 765: the index scale of a colour read as 0..1 (the address register floors).
    const float scale = (dev->adapter.caps & DxCapUByte4) ? 3.0f : 768.0f;
    // Three because a bone takes three matrix rows. As a colour, index byte 2 reads as 2/255, and
    // times 768 that is 6.02, which floors to 6; 765 could land just below 6 and floor to 5.
    const float bones[4] = {scale, scale, scale, scale};
    Put(dev, DxConstColour, ones, 1);
    Put(dev, DxConstZhot, zhot, 1);
    Put(dev, DxConstHalf, half, 1);
    Put(dev, DxConstOne, ones, 1);
    Put(dev, DxConstBoneScale, bones, 1);
}

void DxShadSetConstant(DxDevice* dev, uint32_t id, const float value[4]) { Put(dev, id, value, 1); }
void DxShadSetConstants3(DxDevice* dev, uint32_t id, const float values[12]) { Put(dev, id, values, 3); }
void DxShadSetConstants4(DxDevice* dev, uint32_t id, const float values[16]) { Put(dev, id, values, 4); }

const float* DxShadConstant(const DxDevice* dev, uint32_t id) {
    if (!dev->shad || id >= dev->shad->values.size()) return nullptr;
    return dev->shad->values[id].data();
}

const DxShadEntry* DxShadCreate(DxDevice* dev, const DxShadKey& key, bool texCoords) {
    DxShadState* s = State(dev);
    // The last key's entry is bound again too: the end of a batch unbinds every shader.
    if (s->cached && memcmp(&s->cached->key, &key, sizeof key) == 0) {
        DxShadSetVertexShader(dev, s->cached->handle);
        return s->cached;
    }
    const auto words = Words(key);
    auto it = s->entries.find(words);
    if (it == s->entries.end()) {
        DxShadEntry entry;
        entry.key = key;
        DxShadKey tried = key;
        // With 3 directional and 2 point lights the attempts are 3/2, 3/1, 3/0, 2/0 and 1/0, and
        // then the error. The stored entry still carries the full key.
        while (!TryMake(dev, tried, texCoords, &entry)) {
            // Lower the key: point lights first, then directional lights down to one.
            if (tried.pointLights)
                --tried.pointLights;
            else if (tried.dirLights > 1)
                --tried.dirLights;
            else
                CannotCreate(key);
        }
        it = s->entries.emplace(words, std::move(entry)).first;
        if (key.program != -1) {
            // Several keys can share one program, hence the multimap; DxShadReleaseProgram finds
            // them through it.
            s->byProgram.emplace(key.program, words);
            if (auto mark = Dx9Callbacks().DdiMarkResident) mark(dev->index, kIdVertexProgram, uint32_t(key.program));
        }
    }
    s->cached = &it->second;
    DxShadSetVertexShader(dev, it->second.handle);
    return s->cached;
}

// Takes the place of a direct device call: a shader set past this function would leave `current`
// stale and a needed set would be skipped. Zero means that nothing is known to be set.
void DxShadSetVertexShader(DxDevice* dev, uint32_t fvfOrHandle) {
    DxShadState* s = State(dev);
    if (s->current == fvfOrHandle) return;
    Dx9Check(DxDevice8(dev)->SetVertexShader8(fvfOrHandle));
    s->current = fvfOrHandle;
}

void DxShadForgetVertexShader(DxDevice* dev) {
    if (dev->shad) dev->shad->current = 0;
}

void DxShadUploadVertexConstants(DxDevice* dev, const DxShadEntry& entry, const DxConstSource& source) {
    const std::vector<DxShadConst>& list = entry.constants;
    float run[kRun][4];
    // The inner loop takes at least one element, as the first matches its own start. Registers 0
    // to 3 and 19 go out as two runs, and 20 consecutive ones as 15 and 5. An unsorted list would
    // still upload correctly, in more calls.
    for (size_t i = 0; i < list.size();) {
        const uint32_t start = list[i].reg;
        uint32_t n = 0;
        while (i < list.size() && n < kRun && list[i].reg == start + n) {
            ED_ASSERT(list[i].reg < DxVsRegisters);
            memcpy(run[n], Value(dev, list[i].id, source, run[n]), 16);
            ++n, ++i;
        }
        DxDevSetVertexConstants(dev, start, n, &run[0][0]);
    }
}

void DxShadUploadPixelConstants(DxDevice* dev, const std::vector<DxShadConst>& constants,
                                const DxConstSource& source) {
    float scratch[4];
    for (const DxShadConst& c : constants) {
        ED_ASSERT(c.reg < DxPsRegisters);
        DxDevSetPixelConstant(dev, c.reg, Value(dev, c.id, source, scratch));
    }
}

bool DxShadBindPixelProgram(DxDevice* dev, int32_t programId, const std::vector<DxShadConst>** constants) {
    static const std::vector<DxShadConst> kNone;
    *constants = &kNone;
    if (programId == -1) {
        Dx9ClearPixelShader(dev);
        return true;
    }
    // On this and the later failures *constants stays on the empty list, so it can be read
    // whatever the result.
    if (!(dev->adapter.caps & GrCapPs11)) return false;
    DxShadState* s = State(dev);
    auto it = s->pixelShaders.find(uint32_t(programId));
    if (it == s->pixelShaders.end()) {
        DxProgram program{};
        std::vector<uint32_t> tokens;
        DxShadState::Pixel pixel{nullptr, {}};
        // Programs come with material data: one that does not link fails its pass.
        if (!ProgramOf(programId, &program, true) || !DxShadAsmLinkPixel(program, &tokens, &pixel.constants)) {
            LogPrintfA(2, "DxShadBindPixelProgram: program %d cannot be linked", programId);
            return false;
        }
        if (D3dFailed(dev->device->CreatePixelShader(tokens.data(), uint32_t(tokens.size()), &pixel.shader)))
            return false;
        if (auto mark = Dx9Callbacks().DdiMarkResident) mark(dev->index, kIdPixelProgram, uint32_t(programId));
        // Stored only after creation succeeded: a program that fails leaves no record and is tried
        // again at the next bind. The constants pointer handed out below lasts until the program
        // is released.
        it = s->pixelShaders.emplace(uint32_t(programId), std::move(pixel)).first;
    }
    Dx9SetPixelShader(dev, it->second.shader);
    *constants = &it->second.constants;
    return true;
}

void DxShadReleaseProgram(DxDevice* dev, uint32_t type, uint32_t id) {
    DxShadState* s = dev->shad;
    if (!s) return;
    if (type == kIdPixelProgram) {
        auto it = s->pixelShaders.find(id);
        if (it == s->pixelShaders.end()) return;
        // Unbound before the release, so that the device state does not go on naming a shader that
        // is gone.
        if (dev->states.pixelShader == it->second.shader) Dx9ClearPixelShader(dev);
        it->second.shader->Release();
        s->pixelShaders.erase(it);
        return;
    }
    auto [from, to] = s->byProgram.equal_range(static_cast<int32_t>(id));
    for (auto it = from; it != to; ++it) {
        auto entry = s->entries.find(it->second);
        if (entry == s->entries.end()) continue;
        // Both shortcuts are dropped before the entry goes: `cached` would dangle, and a new
        // shader given the same handle would be taken as already set.
        if (s->cached == &entry->second) s->cached = nullptr;
        if (s->current == entry->second.handle) s->current = 0;
        if (dev->device) DxDevice8(dev)->DeleteVertexShader8(entry->second.handle);
        s->entries.erase(entry);
    }
    // Erased after the loop, which is still walking this range.
    s->byProgram.erase(from, to);
}

// The constant values and the record itself survive, so shaders can be made again afterwards from
// the same table. Vertex handles need a live device to be deleted, while pixel shaders are
// released through their own references.
void DxShadShutdown(DxDevice* dev) {
    DxShadState* s = dev->shad;
    if (!s) return;
    if (dev->device) {
        for (auto& [words, entry] : s->entries) DxDevice8(dev)->DeleteVertexShader8(entry.handle);
    }
    if (dev->device) Dx9ClearPixelShader(dev);
    for (auto& [id, pixel] : s->pixelShaders) pixel.shader->Release();
    s->entries.clear();
    s->byProgram.clear();
    s->pixelShaders.clear();
    s->cached = nullptr;
    s->current = 0;
    DxDevForgetConstants(dev);
}

void DxShadDestroy(DxDevice* dev) {
    DxShadShutdown(dev);
    delete dev->shad;
    dev->shad = nullptr;
}

uint32_t DxShadEntryCount(const DxDevice* dev) { return dev->shad ? uint32_t(dev->shad->entries.size()) : 0u; }
