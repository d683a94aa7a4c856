// Geometry and geoset expansion.
#include "model/bloat/mdldecompgeom.h"

#include <cmath>
#include <cstring>

#include "base/containers/array.h"
#include "model/bloat/mdlbloat_internal.h"
#include "model/bloat/mdlcloth.h"
#include "model/bloat/mdlcode.h"
#include "model/fvf/mdlfvf.h"
#include "model/reduce/meshadj.h"
#include "model/reduce/meshreduce.h"

namespace {

using mdlbloat::Cursor;
using mdlbloat::Get;
using mdlbloat::Put;
using mdlbloat::Set16;
using mdlbloat::Set32;

// Rebuilds a shipped geometry chunk in a single forward pass over sections that come in a fixed
// order. The header is copied and widened first, and each section's count is filled into it once
// the section has been read. Many sections are copied as they stand after their extent is worked
// out, while cloth and geosets are rebuilt. A geoset is unpacked into plain arrays, interleaved
// into vertices and then reduced to coarser index lists. Output grows along the way, so after a
// false return it may hold a partial chunk that the caller has to discard.
constexpr uint32_t SourceHeaderSize = 48;
constexpr uint32_t SourceGeosetHeadSize = 32;
constexpr uint32_t MaxGeosets = 254;
constexpr uint32_t MaxReducedIndices = 65534;  // what a u16 count of a draw can take

// Source flag bits of header offset 8.
constexpr uint32_t GeomSkinned = 0x01, GeomLights = 0x02, GeomEmitters = 0x04, GeomGeosets = 0x08,
                   GeomCollision = 0x10, GeomCloth = 0x20, GeomLightAnims = 0x40, GeomLightning = 0x80,
                   GeomVisGroups = 0x100, GeomStreaks = 0x200, GeomExtra = 0x400;

// Geoset flags.
constexpr uint32_t GeosetNoLevel1 = 0x02, GeosetNoLevel2 = 0x04, GeosetExtra1 = 0x08, GeosetExtra2 = 0x10,
                   GeosetMarked = 0x20;

float F32At(const uint8_t* p) { return Get<float>(p); }

// n records of {u32 head words..., payload}; `size` gives a record's size from its start.
template <typename SizeOf>
bool CopyRecords(Cursor* c, uint32_t n, uint32_t headSize, SizeOf sizeOf, std::vector<uint8_t>* out) {
    for (uint32_t i = 0; i < n; ++i) {
        // The head must be readable before sizeOf looks at its count words. sizeOf may also refuse
        // the record.
        if (!c->Has(headSize)) return false;
        uint64_t bytes = 0;
        if (!sizeOf(c->p, &bytes) || !c->Copy(bytes, out)) return false;
    }
    return true;
}

// Names of the named constants: n zero-terminated byte strings.
bool CopyByteNames(Cursor* c, uint32_t n, std::vector<uint8_t>* out) {
    for (uint32_t i = 0; i < n; ++i) {
        // The search stops at the end of the source, so a name without a terminator is refused.
        // Once a zero is found the copy is known to fit, and it includes that zero.
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(c->p, 0, size_t(c->end - c->p)));
        if (!zero) return false;
        c->Copy(uint64_t(zero - c->p) + 1, out);
    }
    return true;
}

// The counts stand in the header rather than in front of the records, so this section has no flag
// and is walked for every chunk. A nonzero slots value lengthens each stage and each ref by one
// byte: plain 2, stages 3 and slots 1 give 16 + 3 * 10 = 46 bytes for the first copy.
bool Materials(Cursor* c, const uint8_t* header, std::vector<uint8_t>* out) {
    const uint32_t plain = header[24], stages = header[28], slots = Get<uint32_t>(header + 32);
    if (plain == 255 || stages >= 128 || slots > 7) return false;
    const uint32_t slotBytes = slots ? 1 : 0;
    if (!c->Copy(8ull * plain + uint64_t(stages) * (9 + slotBytes), out)) return false;
    const uint32_t files = header[25], refs = header[29];
    const uint32_t constants = Get<uint16_t>(header + 26), params = Get<uint16_t>(header + 30);
    if (files == 255 || constants >= 256 || params >= 256) return false;
    // One name follows for each constant, behind the fixed-size records and before the params, so
    // the order of these calls is the layout.
    return c->Copy(9ull * files + uint64_t(refs) * (3 + slotBytes) + 8ull * constants, out) &&
           CopyByteNames(c, constants, out) && c->Copy(8ull * params, out);
}

// The size word in front must give the rebuilt size, which is known only after expansion, so the
// records are expanded into their own buffer first. A flagged section with a zero count is
// refused.
bool Cloth(Cursor* c, std::vector<uint8_t>* out) {
    uint32_t bytes = 0, count = 0;
    const uint8_t* records;
    if (!c->Read(&bytes) || !c->Read(&count) || count == 0 || !c->Take(bytes, &records)) return false;
    std::vector<uint8_t> rebuilt;
    if (!MdlDecompCloth(count, records, bytes, &rebuilt)) return false;
    Put(out, uint32_t(rebuilt.size()));
    Put(out, count);
    out->insert(out->end(), rebuilt.begin(), rebuilt.end());
    return true;
}

// Texture coordinates of V vertices x S sets from the u and v run tables.
bool TexCoords(const uint8_t* runs, uint32_t au, uint32_t av, const uint8_t* fractions, uint32_t total,
               std::vector<float>* out) {
    // Four u16 tables lie back to back: u lengths, v lengths, u integers, v integers, together 4 *
    // (au + av) bytes as taken by the caller.
    const uint8_t* uLen = runs;
    const uint8_t* vLen = runs + 2 * size_t(au);
    const uint8_t* uInt = vLen + 2 * size_t(av);
    const uint8_t* vInt = uInt + 2 * size_t(au);
    out->resize(2 * size_t(total));
    // Current run and position within it, separately for u and v. They are not reset between
    // coordinate sets, so a run may go on from the last vertex of one set to the first of the
    // next.
    uint32_t ur = 0, vr = 0, un = 0, vn = 0;
    // Multiplying by 65537 / 2^32 spreads a u16 over the range from 0 to just under 1: 0x8000
    // gives about 0.500008. The integer part is signed and the fraction is added to it, so -1 with
    // 0x8000 gives about -0.499992.
    constexpr double Scale = 65537.0 / 4294967296.0;
    for (uint32_t k = 0; k < total; ++k) {
        // Tables that run out before the last coordinate refuse the geoset. Checking here also
        // keeps the reads below inside the tables.
        if (ur >= au || vr >= av) return false;
        const uint8_t* f = fractions + 4 * size_t(k);
        (*out)[2 * k] = float(double(Get<int16_t>(uInt + 2 * ur)) + Get<uint16_t>(f) * Scale);
        (*out)[2 * k + 1] = float(double(Get<int16_t>(vInt + 2 * vr)) + Get<uint16_t>(f + 2) * Scale);
        // With run lengths 2 and 3, coordinates 0 and 1 take the first integer and coordinates 2
        // to 4 the second.
        if (++un == Get<uint16_t>(uLen + 2 * ur)) ++ur, un = 0;
        if (++vn == Get<uint16_t>(vLen + 2 * vr)) ++vr, vn = 0;
    }
    return true;
}

// Each direction is packed in two u16 and becomes three floats. There is nothing to refuse, as the
// caller has already taken 4 bytes for each vertex.
void Directions(const uint8_t* packed, uint32_t count, std::vector<float>* out) {
    out->resize(3 * size_t(count));
    for (uint32_t v = 0; v < count; ++v)
        MdlUnpackDirection(Get<uint16_t>(packed + 4 * size_t(v)), Get<uint16_t>(packed + 4 * size_t(v) + 2),
                           &(*out)[3 * size_t(v)]);
}

}  // namespace

// Works on its own cursor and moves the caller's only on success. All source arrays are taken
// first, so the layout is known to fit before anything is decoded. A failure in the texture
// coordinates comes after the head was written, so the output may have grown even when this
// returns false.
bool MdlDecompGeoset(const uint8_t** cursor, const uint8_t* end, bool skinned, float e1, float e2,
                     std::vector<uint8_t>* out) {
    Cursor c{*cursor, end};
    const uint8_t* head;
    if (!c.Take(SourceGeosetHeadSize, &head)) return false;
    const uint32_t flags = Get<uint32_t>(head), indexCount = Get<uint32_t>(head + 8), v = Get<uint32_t>(head + 12);
    const uint32_t sets = Get<uint32_t>(head + 16), runCount = Get<uint32_t>(head + 20);
    const uint32_t paletteSize = Get<uint32_t>(head + 24), seamCount = Get<uint32_t>(head + 28);
    // The rebuilt form refuses a geoset without bone runs or palette: so does its expansion.
    if (indexCount == 0 || v == 0 || sets > 8 || runCount == 0 || paletteSize == 0) return false;
    const uint8_t *indexBytes, *positions, *normals, *extra1 = nullptr, *extra2 = nullptr, *runTables, *fractions;
    const uint8_t *runLengths, *runValues, *palette, *seams;
    uint16_t au = 0, av = 0;
    // The order of the calls is the source layout: each one moves the cursor, and the first
    // failure stops the chain. The sizes are computed in 64 bits so that large counts cannot wrap.
    if (!c.Take(2ull * indexCount, &indexBytes) || !c.Take(12ull * v, &positions) || !c.Take(4ull * v, &normals) ||
        ((flags & GeosetExtra1) && !c.Take(4ull * v, &extra1)) || ((flags & GeosetExtra2) && !c.Take(4ull * v, &extra2)) ||
        !c.Read(&au) || !c.Read(&av) || !c.Take(4ull * (uint64_t(au) + av), &runTables) ||
        !c.Take(4ull * v * sets, &fractions) || !c.Take(2ull * runCount, &runLengths) ||
        !c.Take(runCount, &runValues) || !c.Take(paletteSize, &palette) || !c.Take(12ull * seamCount, &seams))
        return false;
    std::vector<uint16_t> indices(indexCount);
    std::memcpy(indices.data(), indexBytes, 2 * size_t(indexCount));
    // The interleaved vertices are addressed by these indices, so each must be below v; with 4
    // vertices only 0 to 3 pass.
    for (uint16_t i : indices)
        if (i >= v) return false;

    uint32_t code = 0, vertexSize = 0;
    // More than one bone run has the same effect on the format as the skinned flag. The resulting
    // code goes into the rebuilt head, and its converted form drives the fill and the reduction.
    MdlFvfFromFlags(true, flags & GeosetExtra1, flags & GeosetExtra2, skinned || runCount > 1, sets, runCount, &code,
                    &vertexSize);
    const uint32_t fvf = MdlFvfToGrFvf(code);
    // Start of the rebuilt head. The second and third index counts written here stand for the
    // coarser levels and are patched at offsets 8 and 12 once those are known.
    const size_t headAt = out->size();
    Put(out, Get<uint16_t>(head + 4));
    Put(out, uint16_t((flags & GeosetMarked) ? 1 : 0));
    for (uint32_t value : {indexCount, indexCount, indexCount, v, code, runCount, paletteSize, seamCount})
        Put(out, value);

    std::vector<float> position(3 * size_t(v)), normal, dir1, dir2, uv;
    std::memcpy(position.data(), positions, 12 * size_t(v));
    Directions(normals, v, &normal);
    if (extra1) Directions(extra1, v, &dir1);
    if (extra2) Directions(extra2, v, &dir2);
    if (sets && !TexCoords(runTables, au, av, fractions, v * sets, &uv)) return false;
    std::vector<const float*> setPointers(sets);
    // Coordinates are grouped by set, not by vertex: with 100 vertices, set 1 starts at float 200.
    for (uint32_t s = 0; s < sets; ++s) setPointers[s] = uv.data() + 2 * size_t(v) * s;
    std::vector<uint32_t> lengths(runCount);
    for (uint32_t r = 0; r < runCount; ++r) lengths[r] = Get<uint16_t>(runLengths + 2 * size_t(r));
    std::vector<uint8_t> vertices(size_t(v) * vertexSize, 0);
    MdlFvfFill(vertices.data(), fvf, vertexSize, v, position.data(), normal.data(), extra1 ? dir1.data() : nullptr,
               extra2 ? dir2.data() : nullptr, setPointers.data(), runCount, lengths.data());

    // Levels of detail; a level that keeps 90 % or more of the indices is not worth a list.
    if (flags & GeosetNoLevel1) e1 = 0;
    if (flags & GeosetNoLevel2) e2 = 0;
    // Written as a negated comparison so that NaN also becomes 0; a test for e1 <= 0 would let it
    // through.
    if (!(e1 > 0)) e1 = 0;
    if (!(e2 > 0)) e2 = 0;
    TArray<uint16_t> level[2];
    uint32_t count1 = indexCount, count2 = indexCount;
    // Reduction works on triangles, so an index count that is no multiple of 3 keeps just the full
    // list.
    if ((e1 || e2) && indexCount % 3 == 0) {
        MeshAdjacency adjacency;
        MeshBuildAdjacency(vertexSize, v, reinterpret_cast<const float*>(vertices.data()), indexCount,
                           indices.data(), 0.1f, &adjacency);
        std::vector<uint16_t> locked(seamCount);
        // The first u16 of each 12-byte seam record is a vertex handed to the reduction as locked.
        // The records themselves are written out unchanged below.
        for (uint32_t t = 0; t < seamCount; ++t) locked[t] = Get<uint16_t>(seams + 12 * size_t(t));
        const float errors[2] = {e1, e2};
        for (int l = 0; l < 2; ++l) {
            if (!errors[l]) continue;
            // Both levels are reduced from the full index list, so the second does not build on
            // the first.
            MeshReduceByError(fvf, v, vertices.data(), indexCount, indices.data(), seamCount, locked.data(),
                              &adjacency, errors[l], 100.0f, 100.0f, &level[l]);
        }
        auto used = [&](const TArray<uint16_t>& list) {
            // Of 3000 indices, a level with 2697 is used and one with 2700 is not.
            return double(list.Count()) < 0.9 * indexCount && list.Count() <= MaxReducedIndices;
        };
        if (e1 && used(level[0])) count1 = level[0].Count();
        // A second level that is not used falls back to the first, or to the full list if that is
        // not used either. With 3000 indices, a first level of 900 and no second, the counts
        // become 3000, 900, 900.
        count2 = count1;
        if (e2 && used(level[1])) count2 = level[1].Count();
    }
    out->insert(out->end(), indexBytes, indexBytes + 2 * size_t(indexCount));
    auto putList = [&](const TArray<uint16_t>& list) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(list.Data());
        out->insert(out->end(), p, p + 2 * size_t(list.Count()));
    };
    // Equal counts mean that a level shares the list before it, so a list is written only where
    // the count changes. The conditions must agree with the counts patched below.
    if (count1 != indexCount) putList(level[0]);
    if (count2 != count1) putList(level[1]);
    out->insert(out->end(), vertices.begin(), vertices.end());
    Set32(out, headAt + 8, count1);
    Set32(out, headAt + 12, count2);
    // Run values and palette entries grow from one byte to u32. The run lengths are not written,
    // having served only to fill the vertices.
    for (uint32_t r = 0; r < runCount; ++r) Put(out, uint32_t(runValues[r]));
    for (uint32_t p = 0; p < paletteSize; ++p) Put(out, uint32_t(palette[p]));
    out->insert(out->end(), seams, seams + 12 * size_t(seamCount));
    *cursor = c.p;
    return true;
}

bool MdlDecompGeometry(const uint8_t* source, uint32_t size, std::vector<uint8_t>* out, uint32_t* classFlags) {
    if (size <= 4) return true;
    if (size < SourceHeaderSize) return false;
    const uint8_t* header = source;
    *classFlags = Get<uint32_t>(header + 36);
    const uint32_t flags = Get<uint32_t>(header + 8);
    const size_t at = out->size();
    out->insert(out->end(), header, header + SourceHeaderSize);
    // The added bytes take the header to 84 and start as zero, so a section that is not flagged
    // keeps a zero count.
    out->insert(out->end(), 36, 0);
    Cursor c{source + SourceHeaderSize, source + size};
    uint32_t n = 0;
    auto count = [&](uint32_t* value) { return c.Read(value); };

    if (flags & GeomLights) {
        if (!count(&n) || n > 4 || !c.Copy(28ull * n, out)) return false;
        (*out)[at + 48] = uint8_t(n);
    }
    if (flags & GeomLightAnims) {
        if (!count(&n) || n > 0xFFFF) return false;
        if (!CopyRecords(&c, n, 24, [](const uint8_t* r, uint64_t* bytes) {
                *bytes = 24 + 7ull * Get<uint32_t>(r + 8) +
                         8ull * (uint64_t(Get<uint32_t>(r + 12)) + Get<uint32_t>(r + 16) + Get<uint32_t>(r + 20));
                return true;
            }, out))
            return false;
        Set16(out, at + 80, uint16_t(n));
    }
    if (!Materials(&c, header, out)) return false;
    if ((flags & GeomCloth) && !Cloth(&c, out)) return false;
    if (flags & GeomLightning) {
        uint32_t k48 = 0, k24 = 0, k16 = 0;
        // All three counts must be nonzero once the section is flagged. Only the first is stored
        // in the header.
        if (!count(&k48) || !count(&k24) || !count(&k16) || !k48 || !k24 || !k16 ||
            !c.Copy(48ull * k48 + 24ull * k24 + 16ull * k16, out))
            return false;
        Set16(out, at + 82, uint16_t(k48));
    }
    if (flags & GeomGeosets) {
        if (!count(&n) || n > MaxGeosets) return false;
        // The two errors apply to all geosets of the chunk; a geoset's own flags can switch either
        // level off.
        const float e1 = F32At(header + 40), e2 = F32At(header + 44);
        for (uint32_t g = 0; g < n; ++g)
            if (!MdlDecompGeoset(&c.p, c.end, flags & GeomSkinned, e1, e2, out)) return false;
        Set32(out, at + 68, n);
    }
    if (flags & GeomCollision) {
        if (!count(&n) || n > 0xFFFF) return false;
        if (!CopyRecords(&c, n, 8, [](const uint8_t* r, uint64_t* bytes) {
                const uint32_t i = Get<uint32_t>(r), v = Get<uint32_t>(r + 4);
                *bytes = 8 + 2ull * i + 12ull * v;
                return i && v;
            }, out))
            return false;
        Set16(out, at + 76, uint16_t(n));
    }
    if (flags & GeomExtra) {
        if (!count(&n) || n > 0xFFFF) return false;
        if (!CopyRecords(&c, n, 12, [](const uint8_t* r, uint64_t* bytes) {
                // Sized like a collision record, with one more head word in front that is carried
                // along unchecked.
                const uint32_t a = Get<uint32_t>(r + 4), b = Get<uint32_t>(r + 8);
                *bytes = 12 + 2ull * a + 12ull * b;
                return a && b;
            }, out))
            return false;
        Set16(out, at + 78, uint16_t(n));
    }
    if (flags & GeomStreaks) {
        uint32_t a = 0, b = 0;
        // The upper bounds keep both counts within the single header bytes they are stored in.
        if (!count(&a) || !count(&b) || a < 1 || a > 32 || b < 1 || b > 255 || !c.Copy(16ull * a + 84ull * b, out))
            return false;
        (*out)[at + 49] = uint8_t(a);
        (*out)[at + 50] = uint8_t(b);
    }
    if (flags & GeomVisGroups) {
        // No limit is needed: the header field is a full u32, and copying stops at the first
        // record that does not fit.
        if (!count(&n)) return false;
        if (!CopyRecords(&c, n, 4, [](const uint8_t* r, uint64_t* bytes) {
                *bytes = 4 + 8ull * Get<uint32_t>(r);
                return true;
            }, out))
            return false;
        Set32(out, at + 72, n);
    }
    if (flags & GeomEmitters) {
        uint32_t words[4];
        for (uint32_t& w : words)
            if (!count(&w)) return false;
        // The first word is the byte size of the block that follows. The second and third must be
        // nonzero, while the fourth may be zero. All four go to the header, not in front of the
        // copied block.
        if (!words[1] || !words[2] || !c.Copy(words[0], out)) return false;
        for (int i = 0; i < 4; ++i) Set32(out, at + 52 + 4 * i, words[i]);
    }
    // Every section must have been accounted for exactly; bytes left over refuse the chunk.
    return c.p == c.end;
}
