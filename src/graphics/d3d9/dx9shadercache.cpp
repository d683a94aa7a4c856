/*
 * Keeps two linked stores: a registry of reference-counted precompiled programs, addressed by
 * index, and a hash table of vertex shader entries. Registering parses a record and folds equal
 * programs into one index; asking for a vertex shader looks up an entry by program index, or by
 * key, layout and codes, and builds it on a miss. Entries made from a program are listed on it and
 * die with it, while generated ones last until the cache is deleted. The constant lists handed out
 * point into entries and programs, so they end with their owner.
 */
#include "graphics/d3d9/dx9shadercache.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/containers/hash.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/d3d9/dx9constid.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9shadergen.h"
#include "graphics/matconst/grmatconst.h"

namespace {

struct Program;

// One vertex shader and the request it answers. The fields from key to codes are its identity in
// the hash table and must not change once it is added; the shader is null for a request that
// failed.
struct Entry {
    THashLink<Entry> link;
    uint32_t key = 0, layout = 0;
    int32_t program = -1;
    uint32_t codeCount = 0;
    uint32_t codes[Dx9MaxCodes] = {};
    std::vector<uint32_t> constants;
    CD3d9VertexShader* shader = nullptr;
    Program* owner = nullptr;
};

// A registered "SHAD" record and what it is read as.
struct Program {
    THashLink<Program> link;
    std::vector<uint8_t> record;  // the copy, head included
    std::vector<uint32_t> code;
    // Runs parallel to names. The low half of a word is the first register and the high half the
    // register count, so 0x00030010 means three registers from 16.
    std::vector<uint32_t> registers;
    std::vector<std::string> names;
    uint32_t refs = 0;
    uint32_t index = 0;
    bool pixel = false;
    CD3d9PixelShader* pixelShader = nullptr;
    bool refusalLogged = false;
    // Filled when the pixel shader is made; a vertex program's list sits in its entry instead.
    std::vector<uint32_t> constants;
    std::vector<Entry*> entries;  // vertex programs: the cache entries made from it
};

struct EntryEqual {
    bool operator()(const Entry& e, const Entry& k) const {
        return e.key == k.key && e.layout == k.layout && e.program == k.program && e.codeCount == k.codeCount &&
               std::equal(e.codes, e.codes + e.codeCount, k.codes);
    }
};
// Compares what was parsed rather than the raw record, so two records that differ only in how
// their offsets are laid out count as the same program.
struct CachedProgramEqual {
    bool operator()(const Program& a, const Program& b) const {
        return a.code == b.code && a.registers == b.registers && a.names == b.names;
    }
};

uint32_t ReadCached32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
// The target of the offset field at `field`.
const uint8_t* FollowCached(const uint8_t* field) { return field + static_cast<int32_t>(ReadCached32(field)); }

// XOR ignores order, so codes {1, 2} and {2, 1} both contribute 3; EntryEqual tells such entries
// apart.
uint32_t EntryHash(const Entry& e) {
    uint32_t h = static_cast<uint32_t>(e.program) ^ e.layout ^ e.key;
    for (uint32_t i = 0; i < e.codeCount; ++i) h ^= e.codes[i];
    return h;
}

// Names are joined without separators, so {ab, c} and {a, bc} hash alike and the equality test
// decides. The empty checks keep memcpy from being given a null pointer.
uint32_t ProgramHash(const Program& p) {
    std::vector<uint8_t> bytes(p.code.size() * 4 + p.registers.size() * 4);
    if (!p.code.empty()) memcpy(bytes.data(), p.code.data(), p.code.size() * 4);
    if (!p.registers.empty()) memcpy(bytes.data() + p.code.size() * 4, p.registers.data(), p.registers.size() * 4);
    for (const std::string& n : p.names) bytes.insert(bytes.end(), n.begin(), n.end());
    return HashInit(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Engine constants by name, anything else a material constant of the declared count.
std::vector<uint32_t> ConstantsOf(const Program& p) {
    struct Pair {
        uint32_t id, word;
    };
    std::vector<Pair> pairs;
    for (size_t i = 0; i < p.names.size(); ++i) {
        // An unknown name yields Dx9EngineConstCount itself, which then serves as the base for
        // material ids, so those start where the engine's end.
        uint32_t id = Dx9ShaderConstIdFromName(p.names[i].c_str());
        if (id == Dx9EngineConstCount)
            id = Dx9EngineConstCount + GrMatConstRegister(p.names[i].c_str(), p.registers[i] >> 16);
        pairs.push_back({id, p.registers[i]});
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.id < b.id; });
    std::vector<uint32_t> out;
    for (const Pair& q : pairs) out.insert(out.end(), {q.id, q.word});
    return out;
}

// A view without a copy: it holds as long as the vector is neither changed nor destroyed. The
// count is in pairs, so six words give 3.
Dx9ConstList ListOf(const std::vector<uint32_t>& pairs) {
    return {pairs.empty() ? nullptr : pairs.data(), static_cast<uint32_t>(pairs.size() / 2)};
}

}  // namespace

struct Dx9ShaderCache {
    Dx9Device* device = nullptr;
    std::vector<uint32_t> tokens;
    THash<Entry, EntryEqual> entries;
    // A slot is null once its program is released, and freeIndexes keeps it for reuse, so the
    // index of a live program does not move.
    std::vector<Program*> registry;
    std::vector<uint32_t> freeIndexes;
    THash<Program, CachedProgramEqual> pixelPrograms, vertexPrograms;
};

namespace {

// The owner's entries list is left as it is, so an entry that has an owner may only be destroyed
// together with it, through DestroyProgram.
void DestroyEntry(Dx9ShaderCache* cache, Entry* e) {
    cache->entries.Remove(e);
    if (e->shader) e->shader->Release();
    // The device's current shader must not outlive its entry.
    if (cache->device && cache->device->states.vertexShader == e->shader) cache->device->states.vertexShader = nullptr;
    delete e;
}

void DestroyProgram(Dx9ShaderCache* cache, Program* p) {
    for (Entry* e : p->entries) DestroyEntry(cache, e);
    (p->pixel ? cache->pixelPrograms : cache->vertexPrograms).Remove(p);
    if (p->pixelShader) p->pixelShader->Release();
    delete p;
}

}  // namespace

Dx9ShaderCache* Dx9ShaderCacheNew(Dx9Device* dev) {
    auto* cache = new Dx9ShaderCache;
    cache->device = dev;
    cache->tokens.reserve(64);
    cache->entries.HashSetup(&Entry::link, 64);
    cache->pixelPrograms.HashSetup(&Program::link, 16);
    cache->vertexPrograms.HashSetup(&Program::link, 16);
    return cache;
}

void Dx9ShaderCacheDelete(Dx9ShaderCache* cache) {
    if (!cache) return;
    // Programs go first and take their entries with them, which leaves the generated shaders for
    // the second loop. The other way round, a program would walk a list of deleted entries.
    for (Program*& p : cache->registry) {
        if (p) DestroyProgram(cache, p);
        p = nullptr;
    }
    for (Entry& e : cache->entries) DestroyEntry(cache, &e);
    delete cache;
}

CD3d9VertexShader* Dx9ShaderCacheCreate(Dx9ShaderCache* cache, int32_t programIndex, uint32_t key,
                                        uint32_t layoutCode, uint32_t codeCount, const uint32_t* codes,
                                        uint32_t boneCount, Dx9ConstList* constants) {
    ED_ASSERT(codeCount <= Dx9MaxCodes);
    Entry probe;
    probe.program = programIndex;
    // For a precompiled program the other fields stay zero, so one entry serves it whatever key,
    // layout and codes the caller passes.
    if (programIndex == -1) {
        probe.key = key;
        probe.layout = layoutCode;
        probe.codeCount = codeCount;
        std::copy(codes, codes + codeCount, probe.codes);
    }
    const uint32_t hash = EntryHash(probe);
    // A hit may carry a null shader: a vertex request that failed once is remembered and not tried
    // again.
    if (Entry* found = cache->entries.Find(probe, hash)) {
        *constants = ListOf(found->constants);
        return found->shader;
    }
    auto* e = new Entry;
    e->key = probe.key;
    e->layout = probe.layout;
    e->program = probe.program;
    e->codeCount = probe.codeCount;
    std::copy(probe.codes, probe.codes + probe.codeCount, e->codes);
    cache->entries.Add(e, hash);
    CD3d9Device* d = cache->device->device;
    if (programIndex != -1) {
        ED_ASSERT(static_cast<uint32_t>(programIndex) < cache->registry.size());
        Program* p = cache->registry[programIndex];
        ED_ASSERT(p && !p->pixel);
        e->owner = p;
        p->entries.push_back(e);
        e->constants = ConstantsOf(*p);
        // Refused archive programs make their material's data invalid (the loader asks first).
        if (D3dFailed(d->CreateVertexShader(p->code.data(), static_cast<uint32_t>(p->code.size()), &e->shader)))
            e->shader = nullptr;
    } else {
        // Lowered until the layer takes it; the entry stays filed under the key asked for.
        for (uint32_t k = key;;) {
            // Each failed try drops a point light first, then a directional light, then fog, and
            // keeps the bits from 0x100 up. A low byte of 0x0A is tried as 0x0A, 0x02, 0x01, 0x00
            // and 0x80; if that fails too, the loop ends without a shader.
            if (Dx9ShaderGenRun(&cache->tokens, &e->constants, k, layoutCode, codeCount, codes, boneCount) &&
                !D3dFailed(d->CreateVertexShader(cache->tokens.data(), static_cast<uint32_t>(cache->tokens.size()),
                                                 &e->shader)))
                break;
            e->shader = nullptr;
            LogPrintfA(2, "Failed to create vertex shader, reducing complexity.\n");
            if (k & 0x38)
                k -= 0x8;
            else if (k & 0x7)
                k -= 0x1;
            else if (((k >> 6) & 3) == 2) {
                // Without a shader no constants may be reported, so the last try's list goes too.
                e->constants.clear();
                break;
            } else
                k = (k & ~0xFFu) | 0x80;
        }
    }
    *constants = ListOf(e->constants);
    return e->shader;
}

uint32_t Dx9ShaderCacheRegister(Dx9ShaderCache* cache, const uint8_t* record) {
    ED_ASSERT(record && ReadCached32(record) == 0x44414853u);  // "SHAD"
    auto* p = new Program;
    // The size field leaves out the 8-byte head. Offsets count from their own field, so they still
    // hold in the copy.
    p->record.assign(record, record + 8 + ReadCached32(record + 4));
    const uint8_t* r = p->record.data();
    const uint32_t tokens = ReadCached32(r + 8);
    ED_ASSERT(tokens != 0);
    const uint8_t* code = FollowCached(r + 12);
    p->code.resize(tokens);
    memcpy(p->code.data(), code, size_t{tokens} * 4);
    const uint32_t count = ReadCached32(r + 16);
    if (count != 0) {
        const uint8_t* regs = FollowCached(r + 20);
        const uint8_t* names = FollowCached(r + 24);
        for (uint32_t i = 0; i < count; ++i) {
            p->registers.push_back(ReadCached32(regs + 4 * i));
            p->names.emplace_back(reinterpret_cast<const char*>(FollowCached(names + 4 * i)));
        }
    }
    // The generator's own version token, 0xFFFE0101, lies below this limit, as a vertex program's
    // does.
    p->pixel = p->code[0] >= 0xFFFF0000u;
    THash<Program, CachedProgramEqual>& table = p->pixel ? cache->pixelPrograms : cache->vertexPrograms;
    const uint32_t hash = ProgramHash(*p);
    // The new copy is dropped and the older program gains a reference, so each register call needs
    // its own release.
    if (Program* found = table.Find(*p, hash)) {
        delete p;
        ++found->refs;
        return found->index;
    }
    if (!cache->freeIndexes.empty()) {
        p->index = cache->freeIndexes.back();
        cache->freeIndexes.pop_back();
        cache->registry[p->index] = p;
    } else {
        p->index = static_cast<uint32_t>(cache->registry.size());
        cache->registry.push_back(p);
    }
    table.Add(p, hash);
    p->refs = 1;
    return p->index;
}

void Dx9ShaderCacheRelease(Dx9ShaderCache* cache, uint32_t index) {
    ED_ASSERT(Dx9ShaderCacheHas(cache, index));
    Program* p = cache->registry[index];
    if (--p->refs != 0) return;
    cache->registry[index] = nullptr;
    cache->freeIndexes.push_back(index);
    // This must take the program's entries out of the table before the index is given out again:
    // vertex entries are found by index, and a new program would otherwise get the old one's
    // shader.
    DestroyProgram(cache, p);
}

CD3d9PixelShader* Dx9ShaderCacheGetPixelShader(Dx9ShaderCache* cache, uint32_t index, Dx9ConstList* constants) {
    ED_ASSERT(Dx9ShaderCacheHas(cache, index));
    Program* p = cache->registry[index];
    ED_ASSERT(p->pixel);
    if (!p->pixelShader) {
        if (D3dFailed(cache->device->device->CreatePixelShader(p->code.data(), static_cast<uint32_t>(p->code.size()),
                                                               &p->pixelShader))) {
            p->pixelShader = nullptr;
            // Drawn without a pixel shader; said once per program, tried again next time.
            if (!p->refusalLogged) LogPrintfA(2, "Dx9ShaderCacheGetPixelShader: pixel program %u refused", index);
            p->refusalLogged = true;
        } else {
            // Set only on success; until then the caller gets an empty list along with the null
            // shader.
            p->constants = ConstantsOf(*p);
        }
    }
    *constants = ListOf(p->constants);
    return p->pixelShader;
}

bool Dx9ShaderCacheHas(const Dx9ShaderCache* cache, uint32_t index) {
    return cache && index < cache->registry.size() && cache->registry[index] != nullptr;
}
