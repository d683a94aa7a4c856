// The effects-file writer: a header, then every table in turn, relative fields
// patched once their table's place is known.
#include "model/effects/mdleffectswrite.h"

#include <cstring>

#include "model/effects/mdleffects.h"

namespace {

// Grows a byte buffer from the end and patches fields inside it. Places are held as byte offsets
// rather than pointers, because an append may reallocate the vector.
struct Out {
    std::vector<uint8_t> b;
    uint32_t Here() const { return uint32_t(b.size()); }
    // Returns the offset of the word just added, so a caller can append a zero now and fill it in
    // with Set or Rel later.
    uint32_t Put(uint32_t v) {
        const uint32_t at = Here();
        b.resize(at + 4);
        std::memcpy(b.data() + at, &v, 4);
        return at;
    }
    // Overwrites four bytes that must already exist; it does not grow the buffer.
    void Set(uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
    // Points the relative field at `field` to `target`.
    void Rel(uint32_t field, uint32_t target) { Set(field, target - field); }
    // An empty list adds no bytes, so the returned offset is simply where the next data will
    // start.
    uint32_t Array(const std::vector<uint32_t>& values) {
        const uint32_t at = Here();
        for (uint32_t v : values) Put(v);
        return at;
    }
    // Writes the low byte of each unit first, then a two-byte terminator, then zeros up to a
    // multiple of 4. Two characters take 4 + 2 + 2 = 8 bytes, and an empty name still takes 4.
    uint32_t Wide(const std::u16string& s) {
        const uint32_t at = Here();
        for (char16_t c : s) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
        b.push_back(0), b.push_back(0);
        while (b.size() % 4) b.push_back(0);
        return at;
    }
    // A table of relative offsets to wide names.
    uint32_t WideTable(const std::vector<std::u16string>& names) {
        const uint32_t table = Here();
        // All the slots are reserved before the first name, since the names vary in length and the
        // slots must stay contiguous.
        for (size_t k = 0; k < names.size(); ++k) Put(0);
        for (size_t k = 0; k < names.size(); ++k) Rel(table + 4 * uint32_t(k), Wide(names[k]));
        return table;
    }
};

}  // namespace

std::vector<uint8_t> ModelEffectsWrite(const ModelEffectsDesc& d) {
    Out o;
    // The header's space is taken first, so its fields can be set at fixed offsets and the tables
    // start behind it.
    o.b.resize(ModelEffectsHeaderSize);
    const bool ids = d.flags & ModelEffectsIdNames;
    // These counts go into the header and also bound the record and replacement loops below. The
    // id flag decides which list is counted and written; the other one is ignored.
    const uint32_t ke = uint32_t(d.effects.size());
    const uint32_t km = uint32_t(ids ? d.materialIds.size() : d.materialPaths.size());
    const uint32_t kt = uint32_t(ids ? d.textureIds.size() : d.texturePaths.size());
    o.Set(0, ModelEffectsMagic);
    o.Set(4, ModelEffectsVersion);
    o.Set(12, d.flags);
    o.Set(16, ke);
    o.Set(32, km);
    o.Set(52, kt);
    o.Set(60, uint32_t(d.colours.size()));

    std::vector<uint32_t> keys;
    for (const auto& e : d.effects) keys.push_back(e.key);
    o.Rel(20, o.Array(keys));
    o.Rel(36, ids ? o.Array(d.materialIds) : o.WideTable(d.materialPaths));
    o.Rel(56, ids ? o.Array(d.textureIds) : o.WideTable(d.texturePaths));
    o.Rel(64, o.Array(d.colours));

    const uint32_t names = o.Here();
    for (size_t k = 0; k < d.constNames.size(); ++k) o.Put(0);
    for (size_t k = 0; k < d.constNames.size(); ++k) {
        // The slot is pointed at the current end before any character is appended, so it names the
        // string's first byte.
        o.Rel(names + 4 * uint32_t(k), o.Here());
        for (char c : d.constNames[k]) o.b.push_back(uint8_t(c));
        o.b.push_back(0);
        while (o.b.size() % 4) o.b.push_back(0);
    }
    o.Rel(48, names);
    const uint32_t values = o.Here();
    // Each constant adds four words, 16 bytes in all, holding the floats' bit patterns unchanged.
    for (const auto& v : d.constValues)
        for (float f : v) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            o.Put(bits);
        }
    o.Rel(72, values);

    const uint32_t records = o.Here();
    for (uint32_t k = 0; k < ke; ++k) o.Put(0);
    o.Rel(28, records);
    for (uint32_t k = 0; k < ke; ++k) {
        const auto& e = d.effects[k];
        const uint32_t rec = o.Here();
        o.Rel(records + 4 * k, rec);
        o.Put(e.flags);
        o.Put(uint32_t(e.stages.size()));
        // Placeholders for the five column offsets, at rec + 8 to rec + 24. They are patched once
        // the columns have been written behind the record.
        for (int f = 0; f < 5; ++f) o.Put(0);
        // Stages are stored by column, not one after another: two stages with ops 1 and 2 give an
        // op array {1, 2}, followed by an array for each other field.
        std::vector<uint32_t> cols[5];
        for (const auto& s : e.stages) {
            const uint32_t v[5] = {s.op, s.source, s.index, s.flags, s.uvCode};
            for (int f = 0; f < 5; ++f) cols[f].push_back(v[f]);
        }
        for (int f = 0; f < 5; ++f) o.Rel(rec + 8 + 4 * f, o.Array(cols[f]));
    }

    const uint32_t lists = o.Here();
    for (uint32_t k = 0; k < ke; ++k) o.Put(0);
    o.Rel(40, lists);
    for (uint32_t k = 0; k < ke; ++k) {
        const auto& e = d.effects[k];
        const uint32_t list = o.Here();
        o.Rel(lists + 4 * k, list);
        // Reserves one zeroed 32-byte block per material key, so block m sits at list + 32 * m
        // however much variable data follows the blocks.
        o.b.resize(o.b.size() + 32 * size_t(km));
        // Replacements beyond the number of material keys are dropped, as they have no block to go
        // in.
        for (uint32_t m = 0; m < km && m < e.replacements.size(); ++m) {
            const auto& r = e.replacements[m];
            const uint32_t at = list + 32 * m;
            if (ids)
                o.Set(at, r.materialId);
            else
                o.Rel(at, o.Wide(r.materialPath));
            o.Set(at + 4, uint32_t(r.texKinds.size()));
            o.Rel(at + 8, o.Array(r.texKinds));
            o.Rel(at + 12, o.Array(r.texIndices));
            // A replacement's constants are split into three parallel arrays, so entry n of each
            // belongs to the same constant.
            std::vector<uint32_t> cn, ck, ci;
            for (const auto& c : r.consts) cn.push_back(c.nameIndex), ck.push_back(c.kind), ci.push_back(c.index);
            o.Set(at + 16, uint32_t(r.consts.size()));
            o.Rel(at + 20, o.Array(cn));
            o.Rel(at + 24, o.Array(ck));
            o.Rel(at + 28, o.Array(ci));
        }
        // Records the description leaves out name no replacement.
        for (uint32_t m = uint32_t(e.replacements.size()); m < km; ++m)
            if (!ids) o.Rel(list + 32 * m, o.Wide(u""));
    }
    o.Set(8, o.Here() - 1);  // below the size, as readers require
    return o.b;
}

ModelEffectsDesc ModelEffectsDefaultDesc() {
    ModelEffectsDesc d;
    d.flags = ModelEffectsIdNames;
    d.colours = {0xFFFFE080, 0xFF60A0FF};
    // Keys 1 and 2 (the translucent and overlay sets) add no stage, so those sets keep
    // their builders' own materials; key 3: an added glow stage over the model (stored
    // op 1, bright stage flags); key 5: a tint stage that takes over the part colours.
    d.effects.push_back({1, 0, {}, {}});
    d.effects.push_back({2, 0, {}, {}});
    d.effects.push_back({3, 0, {{1, ModelEffectColour, 0, 0x1, 0}}, {}});
    d.effects.push_back({5, ModelEffectPartColours, {{2, ModelEffectColour, 1, 0, 0}}, {}});
    return d;
}
