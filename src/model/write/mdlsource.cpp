/*
 * Writes a model description as a chunk file in its source form. Geometry and animation are first
 * written by the ordinary writers, which also report where each section ends; sections that are
 * the same in both forms are then copied out of that buffer by those ends, while geosets, bone
 * tracks and several smaller sections are encoded here. In both chunks a flag word tells which
 * optional sections follow, and such a section opens with its count. Bits, section order and
 * copied ranges therefore have to stay in step with the ordinary writers. The last step gathers
 * these chunks with the name lists and collision data into one file.
 */
#include "model/write/mdlsource.h"

#include <cmath>
#include <cstring>
#include <map>

#include "graphics/fvf/grfvf.h"
#include "model/bloat/mdlcode.h"
#include "model/fmt/mdlfmt.h"
#include "model/fvf/mdlfvf.h"
#include "model/write/mdlwrite_internal.h"

namespace {

using mdlwrite::Out;

// Where each section of a rebuilt chunk ends, by the loader's code for it.
std::map<uint32_t, uint32_t> Ends(const std::vector<MdlSectionEnd>& list) {
    // A code listed twice keeps its last end. Callers read the map with [], which yields 0 for a
    // code that is not listed, so the writers must report every code used below.
    std::map<uint32_t, uint32_t> ends;
    for (const MdlSectionEnd& e : list) ends[e.code] = e.end;
    return ends;
}

// Copies the bytes because a pointer into a byte buffer need not be aligned for a float.
float F32(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Integer parts in runs of equal value and fractions of 1/65535.
void RunCode(const std::vector<float>& values, std::vector<uint16_t>* lengths, std::vector<int16_t>* parts,
             std::vector<uint16_t>* fractions) {
    for (float value : values) {
        // Rounding down keeps the fraction non-negative: -0.25 becomes whole -1 and fraction
        // 49151. The values 0, 0.5, 1 give parts {0, 1}, lengths {2, 1} and fractions {0, 32768,
        // 0}. The whole part must fit 16 signed bits.
        const double whole = std::floor(double(value));
        double fraction = std::round((double(value) - whole) * 65535.0);
        if (fraction > 65535) fraction = 65535;
        // A run also ends at 65535 values, the most its 16-bit length can hold; the next run then
        // repeats the same whole part.
        if (parts->empty() || parts->back() != int16_t(whole) || lengths->back() == 0xFFFF) {
            parts->push_back(int16_t(whole));
            lengths->push_back(0);
        }
        ++lengths->back();
        fractions->push_back(uint16_t(fraction));
    }
}

// Splits the interleaved vertices into separate streams: all positions, then each kind of
// direction, then texture coordinates, then run lengths. The counts in front are what give a
// reader the length of each stream.
void Geoset(Out* o, const MdlDescGeoset& g, uint32_t flags) {
    const uint32_t fvf = MdlFvfToGrFvf(g.code), size = GrFvfGetSize(GrFvf(fvf));
    const uint32_t v = g.vertexCount;
    // Counts texture sets from the first without a gap; a set after a missing one would not be
    // written.
    uint32_t sets = 0;
    while (sets < 8 && (g.code & (MdlFvfTex0 << sets))) ++sets;
    if (g.code & MdlFvfExtraDir1) flags |= 0x08;
    if (g.code & MdlFvfExtraDir2) flags |= 0x10;
    // A component's offset is the size of a vertex made of only the lower format bits. With bits
    // 0x1 and 0x2 set, the component of bit 0x4 starts at 12 + 4 = 16.
    auto at = [&](uint32_t vertex, uint32_t bit) { return g.vertices.data() + size_t(vertex) * size + GrFvfGetSize(GrFvf(fvf & (bit - 1))); };
    o->U32(flags), o->U16(g.material), o->U16(0);
    o->U32(uint32_t(g.indices.size())), o->U32(v), o->U32(sets), o->U32(uint32_t(g.runs.size()));
    o->U32(uint32_t(g.palette.size())), o->U32(uint32_t(g.seams.size()));
    for (uint16_t i : g.indices) o->U16(i);
    for (uint32_t k = 0; k < v; ++k) o->Bytes(at(k, 0x1), 12);
    // Directions shrink from three floats to two 16-bit words, and one kind is finished for all
    // vertices before the next begins.
    for (uint32_t bit : {0x4u, 0x10u, 0x20u}) {
        if (!(fvf & bit)) continue;
        for (uint32_t k = 0; k < v; ++k) {
            const uint8_t* p = at(k, bit);
            const float dir[3] = {F32(p), F32(p + 4), F32(p + 8)};
            uint16_t a = 0, b = 0;
            MdlPackDirection(dir, &a, &b);
            o->U16(a), o->U16(b);
        }
    }
    // The coordinates of all sets go into one list for u and one for v, so a run of equal whole
    // parts can cross from one set into the next.
    std::vector<float> us, vs;
    for (uint32_t s = 0; s < sets; ++s)
        for (uint32_t k = 0; k < v; ++k) {
            const uint8_t* p = at(k, 0x100u << s);
            us.push_back(F32(p)), vs.push_back(F32(p + 4));
        }
    std::vector<uint16_t> uLen, vLen, uFrac, vFrac;
    std::vector<int16_t> uInt, vInt;
    RunCode(us, &uLen, &uInt, &uFrac);
    RunCode(vs, &vLen, &vInt, &vFrac);
    o->U16(uint32_t(uLen.size())), o->U16(uint32_t(vLen.size()));
    for (uint16_t n : uLen) o->U16(n);
    for (uint16_t n : vLen) o->U16(n);
    for (int16_t n : uInt) o->U16(uint16_t(n));
    for (int16_t n : vInt) o->U16(uint16_t(n));
    // Both lists hold vertices times sets entries, so one index serves for the interleaved
    // fractions.
    for (size_t k = 0; k < uFrac.size(); ++k) o->U16(uFrac[k]), o->U16(vFrac[k]);
    // Bone runs: consecutive vertices of one blend index.
    std::vector<uint32_t> lengths(g.runs.size(), 0);
    // Only the number of vertices per run is kept, so the vertices must already be sorted by run.
    // Without a blend word they all count for run 0, and an index beyond the runs is not counted.
    for (uint32_t k = 0; k < v; ++k) {
        uint32_t run = 0;
        if (fvf & 0x2) std::memcpy(&run, at(k, 0x2), 4);
        if (run < lengths.size()) ++lengths[run];
    }
    for (uint32_t n : lengths) o->U16(n);
    for (uint32_t r : g.runs) o->U8(r);
    for (uint32_t p : g.palette) o->U8(p);
    // A seam takes twelve bytes here: the vertex number and two zero words.
    for (uint32_t s : g.seams) o->U32(s), o->U32(0), o->U32(0);
}

void Times(Out* o, const std::vector<uint32_t>& times) { MdlEncodeKeyTimes(times.data(), uint32_t(times.size()), &o->b); }

}  // namespace

// Maps -pi to 0 and pi to 65535 in equal steps, so angle 0 becomes 32767 and a quarter turn 49151.
// Angles outside that range are clamped, not wrapped.
uint16_t MdlSourceAngleWord(float radians) {
    const long word = std::lround((double(radians) + 3.1415927) / 9.5875264e-5);
    return uint16_t(word < 0 ? 0 : word > 0xFFFF ? 0xFFFF : word);
}

// Follows the source form's section order. Most sections are slices of the rebuilt chunk, each
// starting where the one before it in that chunk ends.
std::vector<uint8_t> MdlWriteSourceGeometry(const MdlDescSource& s) {
    const MdlDescGeometry& d = s.model.geometry;
    std::vector<MdlSectionEnd> list;
    const std::vector<uint8_t> rebuilt = MdlWriteGeometry(d, &list);
    std::map<uint32_t, uint32_t> end = Ends(list);
    Out o;
    o.Bytes(rebuilt, 0, 48);
    uint32_t flags = 0;
    for (const MdlDescGeoset& g : d.geosets)
        if (g.code & MdlFvfBlendIndex) flags |= 0x01;
    // Each bit uses the same condition as the block below that writes its section; changing one
    // without the other would make the reader misplace everything after it. Blended geosets and
    // nothing else give 0x09.
    flags |= (d.lights ? 0x02 : 0) | (d.emitters.empty() ? 0 : 0x04) | (d.geosets.empty() ? 0 : 0x08) |
             (d.collisionMeshes.empty() ? 0 : 0x10) | (s.cloth.empty() ? 0 : 0x20) | (d.lightAnims.empty() ? 0 : 0x40) |
             (d.lightningSection ? 0x80 : 0) | (d.visGroups.empty() ? 0 : 0x100) |
             (d.streakBones.empty() ? 0 : 0x200) | (d.extraRecords.empty() ? 0 : 0x400);
    // The copied header already holds the ordinary form's words at these offsets, so they are
    // overwritten in place.
    std::memcpy(&o.b[8], &flags, 4);
    std::memcpy(&o.b[40], &s.error1, 4);
    std::memcpy(&o.b[44], &s.error2, 4);
    // The rebuilt chunk has an 84-byte header, and its 28-byte light records follow directly.
    const uint32_t lightsEnd = 84 + 28 * d.lights;
    if (d.lights) o.U32(d.lights), o.Bytes(rebuilt, 84, lightsEnd);
    if (!d.lightAnims.empty()) o.U32(uint32_t(d.lightAnims.size())), o.Bytes(rebuilt, lightsEnd, end[20]);
    o.Bytes(rebuilt, end[20], end[11]);
    if (!s.cloth.empty()) {
        uint32_t bytes = 0;
        for (const auto& c : s.cloth) bytes += uint32_t(c.size());
        o.U32(bytes), o.U32(uint32_t(s.cloth.size()));
        for (const auto& c : s.cloth) o.Bytes(c.data(), c.size());
    }
    if (d.lightningSection) {
        uint32_t bolts = 0, targets = 0;
        for (const auto& l : d.lightning) bolts += l.first, targets += l.second;
        o.U32(uint32_t(d.lightning.size())), o.U32(bolts), o.U32(targets);
        // The start is found by counting back from the section's end: one record with 2 bolts and
        // 3 targets takes 48 + 48 + 48 = 144 bytes.
        o.Bytes(rebuilt, end[27] - uint32_t(48 * d.lightning.size() + 24 * bolts + 16 * targets), end[27]);
    }
    if (!d.geosets.empty()) {
        o.U32(uint32_t(d.geosets.size()));
        // geosetFlags may be shorter than the geoset list; the rest start from 0.
        for (size_t i = 0; i < d.geosets.size(); ++i)
            Geoset(&o, d.geosets[i], i < s.geosetFlags.size() ? s.geosetFlags[i] : 0);
    }
    if (!d.collisionMeshes.empty()) {
        uint32_t bytes = 0;
        // A mesh is 8 bytes, 2 for each index and 12 for each position: 6 indices and 4 positions
        // make 68.
        for (const auto& m : d.collisionMeshes) bytes += 8 + 2 * uint32_t(m.first.size()) + 12 * m.second;
        o.U32(uint32_t(d.collisionMeshes.size())), o.Bytes(rebuilt, end[14] - bytes, end[14]);
    }
    // The extra records' end is computed from their sizes. It is needed even when there are none,
    // because the streak section starts there.
    uint32_t extraEnd = end[14];
    for (const auto& x : d.extraRecords) extraEnd += 12 + 2 * x.first + 12 * x.second;
    if (!d.extraRecords.empty()) o.U32(uint32_t(d.extraRecords.size())), o.Bytes(rebuilt, end[14], extraEnd);
    if (!d.streakBones.empty()) o.U32(uint32_t(d.streakBones.size())), o.U32(d.segments), o.Bytes(rebuilt, extraEnd, end[29]);
    if (!d.visGroups.empty()) o.U32(uint32_t(d.visGroups.size())), o.Bytes(rebuilt, end[29], end[28]);
    if (!d.emitters.empty()) {
        // These four words lie in the rebuilt header beyond the 48 bytes copied above, so they are
        // written here, in front of the emitter data.
        for (uint32_t at : {52u, 56u, 60u, 64u}) o.Bytes(&rebuilt[at], 4);
        o.Bytes(rebuilt, end[28], end[15]);
    }
    return o.b;
}

// Bone tracks, events, sequences, sounds, texture animations and attach events are encoded here;
// the other sections are copied by their ends.
std::vector<uint8_t> MdlWriteSourceAnimation(const MdlDescSource& s) {
    const MdlDescAnimation& d = s.model.animation;
    std::vector<MdlSectionEnd> list;
    const std::vector<uint8_t> rebuilt = MdlWriteAnimation(d, &list);
    std::map<uint32_t, uint32_t> end = Ends(list);
    const bool sounds = !s.sounds.empty() || s.keyedSounds;
    // Only the low three bits come from the description; the others are derived from which
    // sections have content.
    const uint32_t flags = (d.flags & 0x7) | (d.links ? 0x08 : 0) | (d.bones.empty() ? 0 : 0x10) |
                           (d.uvAnims.empty() ? 0 : 0x20) | (d.colorTracks.empty() ? 0 : 0x40) |
                           (d.visTracks.empty() ? 0 : 0x80) | (d.events.empty() ? 0 : 0x100) | (sounds ? 0x200 : 0) |
                           (d.group2.empty() ? 0 : 0x400) | (d.group3.empty() ? 0 : 0x800) |
                           (d.vec16Tracks.empty() ? 0 : 0x1000) | (d.byteTracks.empty() ? 0 : 0x2000) |
                           (d.deformers.empty() ? 0 : 0x4000) | (d.attachEvents ? 0x8000 : 0);
    Out o;
    o.Bytes(rebuilt, 0, 44);
    std::memcpy(&o.b[8], &flags, 4);
    // The rebuilt header is 88 bytes, of which the first 44 were kept.
    o.Bytes(rebuilt, 88, end[19]);
    if (d.links) o.U32(d.links), o.Bytes(rebuilt, end[19], end[9]);
    if (!d.bones.empty()) {
        o.U32(uint32_t(d.bones.size())), o.U32(d.skeletonWord);
        for (size_t i = 0; i < d.bones.size(); ++i) {
            const MdlDescBone& b = d.bones[i];
            // The fixed 16-byte bone records lie together at end[9]; here each is followed by its
            // own key counts and tracks.
            o.Bytes(rebuilt, end[9] + 16 * uint32_t(i), end[9] + 16 * uint32_t(i + 1));
            o.U16(uint32_t(b.positionTimes.size())), o.U16(uint32_t(b.rotations.size())), o.U16(uint32_t(b.scaleTimes.size()));
            Times(&o, b.positionTimes);
            // The description holds only times for position keys, so each key gets three zero
            // floats.
            o.b.insert(o.b.end(), 12 * b.positionTimes.size(), 0);
            std::vector<uint32_t> times;
            std::vector<uint16_t> words;
            for (const auto& r : b.rotations) {
                times.push_back(r.first);
                // A key turns about one axis. The other two words hold angle 0, which is 32767 and
                // not a zero word.
                for (uint8_t axis = 0; axis < 3; ++axis)
                    words.push_back(MdlSourceAngleWord(axis == b.rotationAxis ? r.second : 0.0f));
            }
            Times(&o, times);
            MdlEncodeRotationKeys(words.data(), uint32_t(b.rotations.size()), &o.b);
            Times(&o, b.scaleTimes);
            const float one = 1.0f;
            for (size_t k = 0; k < 3 * b.scaleTimes.size(); ++k) o.Bytes(&one, 4);
        }
    }
    if (!d.events.empty()) {
        o.U32(uint32_t(d.events.size()));
        // All times come first and then all bytes, not pairs.
        for (const auto& e : d.events) o.U32(e.first);
        for (const auto& e : d.events) o.U8(e.second);
    }
    // Sequences have no flag bit and no count in front. Their event bounds take one byte each, so
    // they must stay below 256.
    for (const MdlDescSequence& q : d.sequences) {
        o.U32(q.id), o.U32(uint32_t(q.start)), o.U32(uint32_t(q.end)), o.U8(q.firstEvent), o.U8(q.endEvent);
        o.U32(q.dataWord), o.U32(uint32_t(q.loopOffset));
    }
    if (!d.deformers.empty()) o.U32(uint32_t(d.deformers.size())), o.Bytes(rebuilt, end[8], end[33]);
    if (sounds) {
        // Bit 16 of the count word marks two-byte instances, so three wide sounds give 0x10003 and
        // the count itself must stay below 0x10000.
        o.U32(uint32_t(s.sounds.size()) | (s.wideSounds ? 0x10000 : 0)), o.U32(s.keyedSounds);
        for (const MdlDescSoundEvent& e : s.sounds) {
            o.U32(uint32_t(e.time)), o.U32(e.sequence);
            s.wideSounds ? o.U16(e.instance) : o.U8(e.instance);
            o.U8(e.name), o.U32(e.value), o.U16(uint16_t(e.x)), o.U16(uint16_t(e.y)), o.U16(uint16_t(e.z));
        }
        // Keys without an entry in soundKeys get 0, 10, 20 and so on by position.
        for (uint32_t k = 0; k < s.keyedSounds; ++k)
            o.U32(k), o.U32(0), o.U32(k < s.soundKeys.size() ? s.soundKeys[k] : k * 10);
    }
    if (!d.colorTracks.empty()) o.U32(uint32_t(d.colorTracks.size())), o.Bytes(rebuilt, end[13], end[18]);
    if (!d.uvAnims.empty()) {
        o.U32(uint32_t(d.uvAnims.size())), o.U32(0);
        // Only the two key counts come from the description; the record, the times and the 12-byte
        // values are zeros.
        for (const auto& u : d.uvAnims) {
            o.b.insert(o.b.end(), 20, 0);
            o.U16(u.first), o.U16(u.second);
            Times(&o, std::vector<uint32_t>(u.first, 0));
            o.b.insert(o.b.end(), 12 * size_t(u.first), 0);
            Times(&o, std::vector<uint32_t>(u.second, 0));
            o.b.insert(o.b.end(), 12 * size_t(u.second), 0);
        }
    }
    if (!d.group3.empty()) o.U32(uint32_t(d.group3.size())), o.Bytes(rebuilt, end[15], end[30]);
    if (!d.byteTracks.empty()) o.U32(uint32_t(d.byteTracks.size())), o.Bytes(rebuilt, end[30], end[31]);
    if (!d.vec16Tracks.empty()) o.U32(uint32_t(d.vec16Tracks.size())), o.Bytes(rebuilt, end[31], end[32]);
    if (d.attachEvents) {
        o.U32(d.attachEvents);
        for (uint32_t i = 0; i < d.attachEvents; ++i) o.U32(i * 1000);
        o.b.insert(o.b.end(), 2 * size_t(d.attachEvents), 0);
    }
    if (!d.visTracks.empty()) o.U32(uint32_t(d.visTracks.size())), o.Bytes(rebuilt, end[12], end[17]);
    // In the rebuilt chunk this range lies between the colour tracks and group3, but here it goes
    // last.
    if (!d.group2.empty()) o.U32(uint32_t(d.group2.size())), o.Bytes(rebuilt, end[18], end[15]);
    return o.b;
}

// Chunks are written in the order they are collected. An empty name list gives no chunk, while the
// opaque chunk depends on its flag alone and may hold just the version word.
std::vector<uint8_t> MdlWriteSource(const MdlDescSource& s) {
    const MdlDescModel& m = s.model;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;
    if (m.hasGeometry) chunks.push_back({MdlChunkGeomSource, MdlWriteSourceGeometry(s)});
    if (m.hasAnimation) chunks.push_back({MdlChunkAnimSource, MdlWriteSourceAnimation(s)});
    auto versioned = [](uint32_t version, std::vector<uint8_t> body) {
        Out o;
        o.U32(version);
        o.b.insert(o.b.end(), body.begin(), body.end());
        return o.b;
    };
    const std::pair<uint32_t, const std::vector<std::u16string>*> lists[] = {
        {MdlChunkTexNamesSource, &m.texNames},
        {MdlChunkSoundNamesSource, &m.soundNames},
        {MdlChunkAnimFilesSource, &s.animFiles},
        {MdlChunkMatNamesSource, &m.matNames},
        {MdlChunkAttachNamesSource, &m.attachNames}};
    for (const auto& l : lists)
        if (!l.second->empty()) chunks.push_back({l.first, versioned(1, MdlWriteNameList(*l.second))});
    if (s.opaque) chunks.push_back({MdlChunkOpaqueSource, versioned(1, s.opaqueData)});
    const auto records = [](Out* o, const std::vector<MdlDescCollisionRecord>& list) {
        for (const MdlDescCollisionRecord& r : list) o->U32(r.word), o->F32(r.a), o->F32(r.b), o->F32(r.c);
    };
    // Given records win over collisionLines, which only asks for that many filler records, told
    // apart by their first word.
    if (!s.lines.empty()) {
        Out o;
        o.U32(2), o.U32(uint32_t(s.lines.size()));
        records(&o, s.lines);
        chunks.push_back({MdlChunkLinesSource, o.b});
    } else if (s.collisionLines) {
        Out o;
        o.U32(2), o.U32(s.collisionLines);
        for (uint32_t k = 0; k < s.collisionLines; ++k) o.U32(0x01020304 + k), o.U32(0), o.U32(0), o.U32(0);
        chunks.push_back({MdlChunkLinesSource, o.b});
    }
    if (!s.surfaces.empty()) {
        Out o;
        o.U32(1), o.U32(uint32_t(s.surfaces.size()));
        for (const MdlDescCollisionGroup& g : s.surfaces) {
            o.U32(g.kind), o.U32(uint32_t(g.records.size()));
            records(&o, g.records);
        }
        chunks.push_back({MdlChunkSurfacesSource, o.b});
    } else if (!s.surfaceGroups.empty()) {
        // Filler groups of kind 7: a count of 2 gives two 16-byte records with every byte 2.
        Out o;
        o.U32(1), o.U32(uint32_t(s.surfaceGroups.size()));
        for (uint32_t k : s.surfaceGroups) {
            o.U32(7), o.U32(k);
            o.b.insert(o.b.end(), 16 * size_t(k), uint8_t(k));
        }
        chunks.push_back({MdlChunkSurfacesSource, o.b});
    }
    // A UI model gets the first impostor chunk even when it is empty, the second only when it has
    // data.
    if (m.type == MdlFileTypeUi) {
        chunks.push_back({MdlChunkUiImpostor, s.uiImpostor});
        if (!s.uiImpostor2.empty()) chunks.push_back({MdlChunkUiImpostor2, s.uiImpostor2});
    }
    return MdlWriteChunkFile(m.type, chunks);
}

MdlDescSource MdlSampleArmSource() {
    MdlDescSource s;
    s.model = MdlSampleArm();
    return s;
}
