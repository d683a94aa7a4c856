// Animation expansion.
#include "model/bloat/mdldecompanim.h"

#include <cstring>

#include "model/bloat/mdlbloat_internal.h"
#include "model/bloat/mdlcode.h"
#include "model/bloat/mdlgather.h"
#include "model/bloat/mdlmerge.h"

namespace {

using mdlbloat::Cursor;
using mdlbloat::Get;
using mdlbloat::Put;
using mdlbloat::Set16;
using mdlbloat::Set32;

// Expands a shipped animation chunk by walking it once from front to back and collecting each
// section in its own buffer, because the rebuilt chunk holds them in another order. The model's
// own sequences are then joined with those of the gathered animation files, and sound events are
// resolved against the merged result. The output is written last, when nothing can be refused any
// more, so a false return leaves it unchanged, although the result structure may already be partly
// filled.
constexpr uint32_t SourceHeaderSize = 44;

// Section flags of header word 8.
constexpr uint32_t AnimLinks = 0x08, AnimBones = 0x10, AnimUv = 0x20, AnimColor = 0x40, AnimVis = 0x80,
                   AnimEvents = 0x100, AnimSounds = 0x200, AnimGroup2 = 0x400, AnimGroup3 = 0x800,
                   AnimVec16 = 0x1000, AnimBytes = 0x2000, AnimDeformers = 0x4000, AnimAttach = 0x8000;

// Times of `count` keys, then `count` x `valueSize` bytes copied.
bool TimedValues(Cursor* c, uint32_t count, uint32_t valueSize, std::vector<uint8_t>* out) {
    // The callers pass u16 counts, which keeps this allocation to 65535 entries.
    std::vector<uint32_t> times(count);
    if (!MdlDecodeKeyTimes(&c->p, c->end, count, times.data())) return false;
    for (uint32_t t : times) Put(out, t);
    // Decoding the times moved the cursor, so the values start right behind them. They are stored
    // plain and need no decoding.
    return c->Copy(uint64_t(count) * valueSize, out);
}

// A bone is a 22-byte head, 16 bytes of record and three u16 key counts, followed by its keys.
// Records and tracks go to separate buffers because the rebuilt chunk holds all records before the
// first track. The counts open each bone's track, since a reader needs them to find where it ends.
bool Bones(Cursor* c, uint32_t n, std::vector<uint8_t>* records, std::vector<uint8_t>* tracks) {
    for (uint32_t b = 0; b < n; ++b) {
        const uint8_t* head;
        if (!c->Take(22, &head)) return false;
        records->insert(records->end(), head, head + 16);
        const uint16_t np = Get<uint16_t>(head + 16), nr = Get<uint16_t>(head + 18), ns = Get<uint16_t>(head + 20);
        tracks->insert(tracks->end(), head + 16, head + 22);
        if (!TimedValues(c, np, 12, tracks)) return false;
        // Rotations are coded, unlike the other two key kinds, and leave here as four floats each.
        // With its time a rotation key takes 20 bytes, against 16 for a key of the other kinds.
        std::vector<uint32_t> times(nr);
        std::vector<float> rotations(4 * size_t(nr));
        if (!MdlDecodeKeyTimes(&c->p, c->end, nr, times.data()) ||
            !MdlDecodeRotationKeys(&c->p, c->end, nr, rotations.data()))
            return false;
        for (uint32_t t : times) Put(tracks, t);
        for (float q : rotations) Put(tracks, q);
        if (!TimedValues(c, ns, 12, tracks)) return false;
    }
    return true;
}

// The 24-byte head is split like a bone's: 20 bytes to the heads, the two u16 key counts to the
// start of the track. The two calls must read in this order, which the short-circuit operator
// guarantees.
bool UvAnims(Cursor* c, uint32_t n, std::vector<uint8_t>* heads, std::vector<uint8_t>* tracks) {
    for (uint32_t u = 0; u < n; ++u) {
        const uint8_t* head;
        if (!c->Take(24, &head)) return false;
        heads->insert(heads->end(), head, head + 20);
        tracks->insert(tracks->end(), head + 20, head + 24);
        if (!TimedValues(c, Get<uint16_t>(head + 20), 12, tracks) || !TimedValues(c, Get<uint16_t>(head + 22), 12, tracks))
            return false;
    }
    return true;
}

// n records of {u32 key, u32 K, K times, K values}.
bool KeyTracks(Cursor* c, uint32_t n, uint32_t valueSize, std::vector<uint8_t>* out) {
    for (uint32_t i = 0; i < n; ++i) {
        if (!c->Has(8)) return false;
        // The record is copied whole, its size taken from K at offset 4, which the check above
        // made readable. K = 3 with 4-byte values gives 8 + 3 * 8 = 32 bytes.
        if (!c->Copy(8 + uint64_t(Get<uint32_t>(c->p + 4)) * (4 + valueSize), out)) return false;
    }
    return true;
}

// A counted section: u32 n, then what `body` reads.
template <typename Body>
bool Counted(Cursor* c, uint32_t limit, uint32_t* n, Body body) {
    // The limit is tested before the body runs. Callers pass the largest count the rebuilt header
    // field can hold: 255 for a byte, 0xFFFF for a u16, anything for a u32.
    return c->Read(n) && *n <= limit && body(*n);
}

}  // namespace

bool MdlDecompAnimation(const char16_t* name, const char16_t* display, Handle source, const uint8_t* bytes,
                        uint32_t size, std::vector<uint8_t>* out, MdlAnimExpansion* result) {
    // Four bytes or less count as no animation: that is a success, with nothing appended and the
    // result untouched.
    if (size <= 4) return true;
    if (size < SourceHeaderSize) return false;
    const uint8_t* header = bytes;
    result->fileFlags = Get<uint32_t>(header + 28);
    const uint32_t flags = Get<uint32_t>(header + 8), sequenceCount = Get<uint32_t>(header + 24);
    Cursor c{bytes + SourceHeaderSize, bytes + size};
    result->boundCount = Get<uint32_t>(header + 20);
    if (!c.Copy(16ull * result->boundCount, &result->bounds)) return false;

    std::vector<uint8_t> links, boneRecords, boneTracks, deformers, uvHeads, uvTracks, colors, group2, group3;
    std::vector<uint8_t> byteTracks, vec16Tracks, attach, vis, sounds;
    // Zero from the start, so a section whose flag is clear ends up with a zero count in the
    // rebuilt header.
    uint32_t counts[16] = {};
    // Indices into counts. Without its underscore Bones_ would hide the function Bones, which is
    // called below.
    enum { Links, Bones_, Skeleton, Events, Deformers, Color, Uv, UvWord, G3, Byte, Vec16, Attach, Vis, G2 };
    const uint32_t any = 0xFFFFFFFFu;
    MdlAnimTables model{};
    const uint8_t* soundBlock = nullptr;
    if ((flags & AnimLinks) && !Counted(&c, any, &counts[Links], [&](uint32_t n) { return c.Copy(24ull * n, &links); }))
        return false;
    if (flags & AnimBones) {
        if (!c.Read(&counts[Bones_]) || !c.Read(&counts[Skeleton]) ||
            !Bones(&c, counts[Bones_], &boneRecords, &boneTracks))
            return false;
    }
    if (flags & AnimEvents) {
        const uint8_t *times, *codes;
        if (!Counted(&c, 0xFFFF, &counts[Events], [&](uint32_t n) {
                return c.Take(4ull * n, &times) && c.Take(n, &codes);
            }))
            return false;
        model.eventTimes.resize(counts[Events]);
        // Copied bytewise because the times may lie unaligned in the source.
        if (counts[Events]) std::memcpy(model.eventTimes.data(), times, 4 * size_t(counts[Events]));
        model.eventCodes.assign(codes, codes + counts[Events]);
    }
    const uint8_t* records;
    // Sequence records have no flag; their number comes from the header and may be zero.
    if (!c.Take(22ull * sequenceCount, &records)) return false;
    for (uint32_t s = 0; s < sequenceCount; ++s) {
        const uint8_t* r = records + 22 * size_t(s);
        // The words at offsets 14 and 18 stand in the opposite order in the rebuilt record, which
        // MdlBloatReadSkeleton parses. The last member is 0 because the shipped record lacks the
        // byte that opens the rebuilt one.
        model.sequences.push_back({Get<uint32_t>(r), Get<int32_t>(r + 4), Get<int32_t>(r + 8), r[12], r[13],
                                   Get<uint32_t>(r + 14), Get<int32_t>(r + 18), 0});
    }
    if ((flags & AnimDeformers) && !Counted(&c, 0xFFFF, &counts[Deformers], [&](uint32_t n) {
            for (uint32_t d = 0; d < n; ++d)
                if (!c.Has(16) || !c.Copy(16 + 4ull * Get<uint32_t>(c.p + 12), &deformers)) return false;
            return true;
        }))
        return false;
    if (flags & AnimSounds) {
        // Resolved once the final sequences are known; here only its extent.
        soundBlock = c.p;
        // The low 16 bits of the first word count the records and bit 0x10000 makes each 21 bytes
        // instead of 20. A word of 0x10002 with one keyed entry skips 2 * 21 + 12 = 54 bytes.
        uint32_t word = 0, keyed = 0;
        const uint8_t* skip;
        if (!c.Read(&word) || !c.Read(&keyed) ||
            !c.Take(uint64_t(word & 0xFFFF) * ((word & 0x10000) ? 21 : 20) + 12ull * keyed, &skip))
            return false;
    }
    if ((flags & AnimColor) &&
        !Counted(&c, 0xFFFF, &counts[Color], [&](uint32_t n) { return KeyTracks(&c, n, 4, &colors); }))
        return false;
    if (flags & AnimUv) {
        if (!c.Read(&counts[Uv]) || !c.Read(&counts[UvWord]) || !UvAnims(&c, counts[Uv], &uvHeads, &uvTracks))
            return false;
    }
    if ((flags & AnimGroup3) && !Counted(&c, 255, &counts[G3], [&](uint32_t n) { return KeyTracks(&c, n, 4, &group3); }))
        return false;
    if ((flags & AnimBytes) &&
        !Counted(&c, 255, &counts[Byte], [&](uint32_t n) { return KeyTracks(&c, n, 1, &byteTracks); }))
        return false;
    if ((flags & AnimVec16) &&
        !Counted(&c, 255, &counts[Vec16], [&](uint32_t n) { return KeyTracks(&c, n, 16, &vec16Tracks); }))
        return false;
    if ((flags & AnimAttach) && !Counted(&c, 0xFFFF, &counts[Attach], [&](uint32_t n) {
            const uint8_t *times, *kinds, *names;
            // Three parallel arrays come in, 6 bytes an entry. The times go out first, then a pair
            // of u32 for each entry, 12 bytes an entry in all.
            if (!c.Take(4ull * n, &times) || !c.Take(n, &kinds) || !c.Take(n, &names)) return false;
            attach.insert(attach.end(), times, times + 4 * size_t(n));
            for (uint32_t a = 0; a < n; ++a) Put(&attach, uint32_t(kinds[a])), Put(&attach, uint32_t(names[a]));
            return true;
        }))
        return false;
    if ((flags & AnimVis) && !Counted(&c, any, &counts[Vis], [&](uint32_t n) {
            for (uint32_t v = 0; v < n; ++v)
                if (!c.Has(12) || Get<uint32_t>(c.p + 4) > 0xFFFF || !c.Copy(12 + 4ull * Get<uint32_t>(c.p + 4), &vis))
                    return false;
            return true;
        }))
        return false;
    if ((flags & AnimGroup2) && !Counted(&c, 255, &counts[G2], [&](uint32_t n) { return KeyTracks(&c, n, 4, &group2); }))
        return false;
    // Leftover bytes mean that flags and counts do not describe this chunk, so it is refused
    // before any animation file is opened.
    if (c.p != c.end) return false;

    // The sequences: the model's alone, or merged with its animation files.
    MdlGather gather;
    gather.model = name;
    gather.modelSignature = Get<uint32_t>(header + 12);
    gather.visualSignature = Get<uint32_t>(header + 16);
    gather.boneCount = counts[Bones_];
    // With its own name marked as visited, the model is not gathered again when a file lists it.
    gather.visited.push_back(name);
    // The model must be entry 0 before gathering starts, because the files found take their index
    // from the size of this list. The local tables are moved from and must not be used afterwards.
    gather.files.push_back(std::move(model));
    MdlBloatCombineSkeletons(name, source, &gather);
    // Handed over before the checks below, so the caller learns of a missing file even when the
    // expansion fails.
    result->missing = gather.missing;
    if (gather.tooMany) return false;
    std::vector<uint8_t> sequences;
    std::vector<uint32_t> eventTimes, ids;
    std::vector<uint8_t> eventCodes;
    uint32_t written = 0, soundCount = 0, keyedCount = 0;
    if (!MdlBuildSequenceTables(gather.files.data(), uint32_t(gather.files.size()), &sequences, &written, &eventTimes,
                                &eventCodes, &ids))
        return false;
    // Needs the ids from the merge above, which is why the section was only measured during the
    // walk.
    if (soundBlock && !MdlBloatSoundEvents(display, &soundBlock, bytes + size, ids, &sounds, &soundCount, &keyedCount))
        return false;
    result->animFiles = std::move(gather.names);

    // An offset rather than a pointer, since the inserts below may move the storage. The rebuilt
    // header is the 44 source bytes plus 44 zero bytes, with the sequence count replaced by the
    // merged one.
    const size_t at = out->size();
    out->insert(out->end(), header, header + SourceHeaderSize);
    out->insert(out->end(), 44, 0);
    Set32(out, at + 24, written);
    Set32(out, at + 44, counts[Bones_]);
    Set32(out, at + 48, counts[Skeleton]);
    Set32(out, at + 52, counts[Links]);
    Set32(out, at + 56, counts[Vis]);
    Set16(out, at + 60, uint16_t(eventTimes.size()));
    Set16(out, at + 62, uint16_t(counts[Attach]));
    Set32(out, at + 64, soundCount);
    Set32(out, at + 68, keyedCount);
    Set32(out, at + 72, counts[Uv]);
    Set32(out, at + 76, counts[UvWord]);
    Set16(out, at + 80, uint16_t(counts[Color]));
    Set16(out, at + 82, uint16_t(counts[Deformers]));
    (*out)[at + 84] = uint8_t(counts[G2]);
    (*out)[at + 85] = uint8_t(counts[G3]);
    (*out)[at + 86] = uint8_t(counts[Byte]);
    (*out)[at + 87] = uint8_t(counts[Vec16]);
    const uint8_t* timeBytes = reinterpret_cast<const uint8_t*>(eventTimes.data());
    // This order, continued by the second loop, is the one MdlBloatReadSkeleton walks. A section
    // moved here must be moved there too.
    for (const std::vector<uint8_t>* part :
         {&result->bounds, &links, &boneRecords, &boneTracks, &vis}) out->insert(out->end(), part->begin(), part->end());
    out->insert(out->end(), timeBytes, timeBytes + 4 * eventTimes.size());
    for (const std::vector<uint8_t>* part : {&eventCodes, &sequences, &deformers, &sounds, &uvHeads, &uvTracks, &colors,
                                             &group2, &group3, &byteTracks, &vec16Tracks, &attach})
        out->insert(out->end(), part->begin(), part->end());
    return true;
}
