// Reading the effects file: every relative offset, count, kind and index is checked
// against the file before anything is kept, so a lookup never leaves the file.
#include <cstring>

#include "base/diag/log.h"
#include "model/effects/mdleffects.h"
#include "model/fmt/mdlfmt.h"

namespace {

// The limit leaves one place for the terminator.
constexpr uint32_t kMaxName = 259;  // names fit the 260-character path buffers
// Far above any 32-bit size, yet low enough that adding 16 times a 32-bit index cannot wrap, so
// Has refuses every such place.
constexpr uint64_t kNowhere = 1ull << 62;  // a table offset past any file

// Bounds-checked access to the file's bytes. A bad U32 only records a fault and answers 0 without
// stopping the caller, so success needs both a true result and no fault.
struct Reader {
    const uint8_t* data;
    uint32_t size;
    const char* fault = nullptr;

    // Keeps the first message, since later ones may only follow from it. Answers false so that
    // callers can return it directly.
    bool Fail(const char* what) {
        if (!fault) fault = what;
        return false;
    }
    // Subtracts rather than adds, so large values cannot wrap: 4 bytes at 10 in a 12-byte file
    // fail because only 2 remain.
    bool Has(uint64_t at, uint64_t bytes) const { return at <= size && bytes <= size - at; }
    uint32_t U32(uint64_t at) {
        if (!Has(at, 4)) {
            Fail("field outside the file");
            return 0;
        }
        uint32_t v;
        std::memcpy(&v, data + at, 4);
        return v;
    }
    // The table a relative field points at, holding count elements of elem bytes.
    bool Table(uint64_t field, uint64_t count, uint32_t elem, uint64_t* at) {
        // Offsets are signed and count from the field itself: 20 stored at byte 56 points to byte
        // 76. A count of 0 checks only that the start lies within the file or at its end.
        if (!Has(field, 4)) return Fail("field outside the file");
        int32_t rel;
        std::memcpy(&rel, data + field, 4);
        const int64_t target = int64_t(field) + rel;
        if (target < 0 || !Has(uint64_t(target), count * elem)) return Fail("table outside the file");
        *at = uint64_t(target);
        return true;
    }
    // The length is not known ahead, so Table checks just the start and the loop checks each
    // character. Building it from two bytes, low one first, also works at odd offsets.
    bool Wide(uint64_t field, std::u16string* out) {
        uint64_t at;
        if (!Table(field, 0, 2, &at)) return false;
        out->clear();
        for (;; at += 2) {
            if (!Has(at, 2)) return Fail("name runs past the file");
            const char16_t c = char16_t(data[at] | data[at + 1] << 8);
            if (!c) return true;
            if (out->size() == kMaxName) return Fail("name too long");
            out->push_back(c);
        }
    }
    // As Wide, with one byte per character.
    bool Narrow(uint64_t field, std::string* out) {
        uint64_t at;
        if (!Table(field, 0, 1, &at)) return false;
        out->clear();
        for (;; ++at) {
            if (!Has(at, 1)) return Fail("name runs past the file");
            if (!data[at]) return true;
            if (out->size() == kMaxName) return Fail("name too long");
            out->push_back(char(data[at]));
        }
    }
};

// Only the low byte counts, read as signed: 0xFF becomes -1 and 0xFE becomes -2.
uint32_t UvFromFile(uint32_t stored) { return uint32_t(int32_t(int8_t(uint8_t(stored)))); }

// The file's colours and textures must be read before this, as stage indices are checked against
// their counts. A record is 28 bytes: flags, stage count and five offsets to parallel arrays.
bool ReadRecord(Reader& r, uint64_t at, const ModelEffectsFile& f, ModelEffectRecord* rec) {
    if (!r.Has(at, 28)) return r.Fail("stage record outside the file");
    rec->flags = r.U32(at);
    const uint32_t n = r.U32(at + 4);
    if (n > ModelEffectMaxStages) return r.Fail("too many stages");
    uint64_t ops, kinds, indices, flags, uvs;
    if (!r.Table(at + 8, n, 4, &ops) || !r.Table(at + 12, n, 4, &kinds) || !r.Table(at + 16, n, 4, &indices) ||
        !r.Table(at + 20, n, 4, &flags) || !r.Table(at + 24, n, 4, &uvs))
        return false;
    rec->stages.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        ModelEffectStage& s = rec->stages[k];
        s.op = MdlTranslateTexOp(r.U32(ops + 4 * k));
        s.source = r.U32(kinds + 4 * k);
        s.index = r.U32(indices + 4 * k);
        // The translation table reaches stored bit 0x10000.
        s.flags = MdlTranslateStageFlags(r.U32(flags + 4 * k) & 0x1FFFF);
        s.uvCode = UvFromFile(r.U32(uvs + 4 * k));
        if (!MdlStageFlagsUsable(s.flags)) return r.Fail("stage flags without a blend selector");
        // Compared as signed, because the negative codes -3 to -1 are allowed beside the ordinary
        // set numbers.
        if (int32_t(s.uvCode) < -3 || int32_t(s.uvCode) >= MdlUvSetCount)
            return r.Fail("texture-coordinate set out of range");
        if (s.source == ModelEffectColour ? s.index >= f.colours.size()
            : s.source == ModelEffectTexture ? s.index >= f.TextureCount()
            : s.source != ModelEffectNone)
            return r.Fail(s.source > ModelEffectNone ? "stage source kind undefined" : "stage source index out of range");
        // This source has no table, so whatever index the file gave is dropped.
        if (s.source == ModelEffectNone) s.index = 0;
    }
    return true;
}

// Reads one 32-byte entry: name or id, then a count with two array offsets for textures and a
// count with three for constants. An id of 0 or an empty path is kept and means no replacement.
bool ReadReplacement(Reader& r, uint64_t at, uint64_t names, uint64_t values, const ModelEffectsFile& f,
                     ModelEffectReplacement* rep) {
    if (f.flags & ModelEffectsIdNames)
        rep->materialId = r.U32(at);
    else if (!r.Wide(at, &rep->materialPath) || !ModelEffectNameIsSafe(rep->materialPath.c_str()))
        return r.Fail("replacement name outside the art root");
    const uint32_t t = r.U32(at + 4), q = r.U32(at + 16);
    if (t > ModelEffectsMaxEntries || q > ModelEffectsMaxEntries) return r.Fail("too many replacement entries");
    uint64_t tk, ti, cn, ck, ci;
    if (!r.Table(at + 8, t, 4, &tk) || !r.Table(at + 12, t, 4, &ti) || !r.Table(at + 20, q, 4, &cn) ||
        !r.Table(at + 24, q, 4, &ck) || !r.Table(at + 28, q, 4, &ci))
        return false;
    for (uint32_t k = 0; k < t; ++k) {
        const uint32_t kind = r.U32(tk + 4 * k), index = r.U32(ti + 4 * k);
        if (kind != ModelEffectTexEffect && kind != ModelEffectTexOwn) return r.Fail("texture kind undefined");
        if (kind == ModelEffectTexEffect && index >= f.TextureCount()) return r.Fail("texture index out of range");
        rep->texKinds.push_back(kind);
        rep->texIndices.push_back(index);
    }
    for (uint32_t k = 0; k < q; ++k) {
        ModelEffectConst c{};
        // Two steps: the array gives an entry number in the name table, and that entry is itself a
        // relative offset to the text. Number 3 reads the offset at names + 12.
        const uint64_t nameEntry = names + 4 * uint64_t(r.U32(cn + 4 * k));
        if (!r.Narrow(nameEntry, &c.name)) return false;
        c.kind = r.U32(ck + 4 * k);
        c.index = r.U32(ci + 4 * k);
        if (c.kind == ModelEffectConstValue) {
            // The index counts 16-byte values, so index 2 lies 32 bytes in. The value is copied
            // out, so later use needs no table.
            const uint64_t v = values + 16 * uint64_t(c.index);
            if (!r.Has(v, 16)) return r.Fail("constant value outside the file");
            std::memcpy(c.value, r.data + v, 16);
        } else if (c.kind != ModelEffectConstModel) {
            return r.Fail("constant kind undefined");
        }
        rep->consts.push_back(std::move(c));
    }
    return true;
}

// Reads the tables in order of dependence, with header fields at fixed places. A table whose count
// is 0 is skipped without looking at its offset.
bool Parse(Reader& r, ModelEffectsFile* f) {
    if (r.size < ModelEffectsHeaderSize) return r.Fail("header cut short");
    f->flags = r.U32(12);
    const bool ids = f->flags & ModelEffectsIdNames;
    const uint32_t ke = r.U32(16), km = r.U32(32), kt = r.U32(52), kc = r.U32(60);
    // Multiplied in 64 bits so the product cannot wrap. With 4096 keys, 16 materials just fit and
    // 17 are refused.
    if (ke > ModelEffectsMaxKeys || uint64_t(ke) * km > ModelEffectsMaxPairs) return r.Fail("too many keys");
    uint64_t at;
    // Textures and colours first: the records' indices are checked against them.
    if (kt) {
        if (!r.Table(56, kt, 4, &at)) return false;
        for (uint32_t k = 0; k < kt; ++k) {
            if (ids) {
                f->textureIds.push_back(r.U32(at + 4 * k));
                continue;
            }
            std::u16string name;
            if (!r.Wide(at + 4 * k, &name)) return false;
            if (!ModelEffectNameIsSafe(name.c_str())) return r.Fail("texture name outside the art root");
            f->texturePaths.push_back(std::move(name));
        }
    }
    if (kc) {
        if (!r.Table(64, kc, 4, &at)) return false;
        for (uint32_t k = 0; k < kc; ++k) f->colours.push_back(r.U32(at + 4 * k));
    }
    if (km) {
        if (!r.Table(36, km, 4, &at)) return false;
        for (uint32_t k = 0; k < km; ++k) {
            if (ids) {
                f->materialIds.push_back(r.U32(at + 4 * k));
                continue;
            }
            std::u16string name;
            if (!r.Wide(at + 4 * k, &name)) return false;
            f->materialPaths.push_back(std::move(name));
        }
    }
    // A file without effect keys is still valid; key lookups in it answer -1.
    if (!ke) return true;
    uint64_t keys, records;
    if (!r.Table(20, ke, 4, &keys) || !r.Table(28, ke, 4, &records)) return false;
    f->records.resize(ke);
    for (uint32_t k = 0; k < ke; ++k) {
        f->keys.push_back(r.U32(keys + 4 * k));
        uint64_t rec;
        // The count of 0 only resolves the offset; ReadRecord then checks the 28 bytes there.
        if (!r.Table(records + 4 * k, 0, 1, &rec) || !ReadRecord(r, rec, *f, &f->records[k])) return false;
    }
    if (!km) return true;
    // The name and value tables carry no count: each use is checked where it lands.
    uint64_t lists, names, values;
    if (!r.Table(40, ke, 4, &lists)) return false;
    // Only a constant that uses them needs them: a bad one makes every use fail.
    if (!r.Table(48, 0, 4, &names)) names = kNowhere;
    if (!r.Table(72, 0, 16, &values)) values = kNowhere;
    // Forgets a fault left by the two optional tables, which would otherwise refuse the file at
    // the end. Any earlier failure has already returned, so nothing else is lost.
    r.fault = nullptr;
    // Sized once, one row per key: with 5 materials, key 2 and material 3 land at 13.
    f->replacements.resize(size_t(ke) * km);
    for (uint32_t k = 0; k < ke; ++k) {
        uint64_t list;
        if (!r.Table(lists + 4 * k, km, 32, &list)) return false;
        for (uint32_t m = 0; m < km; ++m)
            if (!ReadReplacement(r, list + 32 * uint64_t(m), names, values, *f, &f->replacements[size_t(k) * km + m]))
                return false;
    }
    return true;
}

}  // namespace

// More than 12 bytes are needed because three header words are read at once. The length field must
// be strictly below the size.
bool AmetValidate(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size <= 12) return false;
    uint32_t head[3];
    std::memcpy(head, bytes, 12);
    return head[0] == ModelEffectsMagic && head[1] == ModelEffectsVersion && head[2] < size;
}

// Releases the target first, so the bytes passed in must not be the target's own.
bool ModelEffectsParse(const uint8_t* bytes, uint32_t size, ModelEffectsFile* out) {
    ModelEffectsRelease(out);
    if (!AmetValidate(bytes, size)) {
        LogPrintfA(2, "ModelEffectsParse: not an effects file (%u bytes)", size);
        return false;
    }
    Reader r{bytes, size};
    const bool ok = Parse(r, out);
    // The fault is tested too, because a U32 outside the file does not stop Parse.
    if (!ok || r.fault) {
        LogPrintfA(2, "ModelEffectsParse: %s", r.fault ? r.fault : "invalid file");
        // Drops tables filled before the fault, so no half-read file remains.
        ModelEffectsRelease(out);
        return false;
    }
    // Set last, since the lookups take this flag as proof that every check passed.
    out->valid = true;
    return true;
}
