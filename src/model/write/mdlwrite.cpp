/*
 * Turns a plain description of a model into the byte streams a loader reads. The geometry and
 * animation writers put a header of counts first and then the sections those counts size, so a
 * header field and the loop that honours it must change together. Both append to one growing
 * buffer and can report where each section ends. The model and collision writers gather such
 * buffers as numbered chunks and hand them to the chunk file writer. The sample builders at the
 * end only fill descriptions, which then go through the same writers.
 */
#include "model/write/mdlwrite.h"

#include <cmath>
#include <cstring>

#include "base/data/riff.h"
#include "base/time/handle.h"
#include "graphics/fvf/grfvf.h"
#include "model/fmt/mdlfmt.h"
#include "model/fvf/mdlfvf.h"
#include "model/write/mdlwrite_internal.h"

namespace {

using mdlwrite::Out;

// Each track is a number counted from 1, a key count, the key times 0, 1000, 2000 and so on, then
// zeroed values. Three keys of 4 bytes give 4 + 4 + 12 + 12 = 32 bytes. Values are not padded, so
// after byte-sized ones the next track may start at an odd offset.
void KeyTracks(Out* o, const std::vector<uint32_t>& counts, uint32_t valueSize) {
    for (size_t i = 0; i < counts.size(); ++i) {
        o->U32(uint32_t(i + 1));
        o->U32(counts[i]);
        for (uint32_t k = 0; k < counts[i]; ++k) o->U32(k * 1000);
        o->Zero(uint64_t(counts[i]) * valueSize);
    }
}

}  // namespace

// `ends` may be null; otherwise it is cleared first, so a caller can reuse the vector. Sections
// without their own count or size field depend wholly on the header, and their order is part of
// the format. The material, stage and texture reference counts must fit in a byte, the constant
// and parameter counts in 16 bits.
std::vector<uint8_t> MdlWriteGeometry(const MdlDescGeometry& d, std::vector<MdlSectionEnd>* ends) {
    Out o;
    if (ends) ends->clear();
    uint32_t stageCount = 0, texRefs = 0, constants = 0, params = 0, stageTotal = 0;
    for (const auto& m : d.plainMaterials) stageCount += uint32_t(m.stages.size());
    for (const auto& m : d.fileMaterials) {
        texRefs += uint32_t(m.texRefs.size());
        constants += uint32_t(m.constants.size());
        params += uint32_t(m.params.size());
    }
    for (const auto& e : d.emitters) stageTotal += uint32_t(e.stageKeys.size());
    // Must equal what the emitter block below writes: 88 bytes per emitter, 80 per stage key, 24
    // per shape code. Two emitters with three stage keys in total and one shape code give 176 +
    // 240 + 24 = 440. Without emitters it is 0 and the whole block is left out.
    const uint32_t emitterBytes =
        d.emitters.empty() ? 0 : uint32_t(88 * d.emitters.size() + 80 * stageTotal + 24 * d.shapeCodes.size());
    o.U32(d.version);
    o.U32(0);
    // These two bits announce the optional cloth and lightning sections, so they must follow the
    // same flags that guard the writing of those sections further down.
    o.U32((d.clothSection ? 0x20 : 0) | (d.lightningSection ? 0x80 : 0));
    o.U32(d.word1);
    o.U32(d.word2);
    o.U32(0);
    o.U8(uint32_t(d.plainMaterials.size()));
    o.U8(uint32_t(d.fileMaterials.size()));
    o.U16(constants);
    o.U8(stageCount);
    o.U8(texRefs);
    o.U16(params);
    // Tells the reader whether the slot columns are present; the stage and the texture reference
    // slots below are written under the same flag.
    o.U32(d.slotCodes ? 1 : 0);
    o.U32(d.classFlags);
    o.F32(0.5f);
    o.F32(2.0f);
    o.U8(d.lights);
    o.U8(uint32_t(d.streakBones.size()));
    o.U8(d.segments);
    o.U8(0);
    o.U32(emitterBytes);
    o.U32(uint32_t(d.emitters.size()));
    o.U32(stageTotal);
    o.U32(uint32_t(d.shapeCodes.size()));
    o.U32(uint32_t(d.geosets.size()));
    o.U32(uint32_t(d.visGroups.size()));
    o.U16(uint32_t(d.collisionMeshes.size()));
    o.U16(uint32_t(d.extraRecords.size()));
    o.U16(uint32_t(d.lightAnims.size()));
    o.U16(uint32_t(d.lightning.size()));
    o.Mark(ends, 3);

    // The pattern for opaque blocks: remember the start, write zeros of the length the counts
    // give, then lay the caller's bytes over them. With no bytes given, the zeros stay and the
    // counts still match.
    size_t at = o.b.size();
    o.Zero(uint64_t(d.lights) * 28);
    o.Fill(at, d.lightData);
    // Six words, then the colour keys as times followed by 3 bytes each, then three more groups as
    // times followed by 4 bytes each. Two colour keys therefore take 8 + 6 = 14 bytes. Every key
    // of a record gets the same time.
    for (const auto& a : d.lightAnims) {
        o.U32(a.light), o.U32(0), o.U32(a.colorKeys), o.U32(a.keys1), o.U32(a.keys2), o.U32(a.keys3);
        for (uint32_t k = 0; k < a.colorKeys; ++k) o.F32(a.time);
        o.Zero(3 * uint64_t(a.colorKeys));
        for (uint32_t n : {a.keys1, a.keys2, a.keys3}) {
            for (uint32_t k = 0; k < n; ++k) o.F32(a.time);
            o.Zero(4 * uint64_t(n));
        }
    }
    o.Mark(ends, 20);

    for (const auto& m : d.plainMaterials) {
        o.U8(m.flags), o.U8(m.sortOrder), o.U32(m.colorKey), o.U8(m.layerKind), o.U8(uint32_t(m.stages.size()));
    }
    // Stages are stored by column, not by record: the flags of all stages, then all coordinate
    // codes, and so on. A material finds its stages by summing the stage counts before it; with
    // counts 2 and 1, the second material owns stage 2. Keep this order the same in each column.
    std::vector<MdlDescStage> all;
    for (const auto& m : d.plainMaterials) all.insert(all.end(), m.stages.begin(), m.stages.end());
    for (const auto& s : all) o.U16(s.flags);
    for (const auto& s : all) o.U8(uint8_t(s.uvCode));
    for (const auto& s : all) o.U32(s.value);
    for (const auto& s : all) o.U8(s.texOp);
    for (const auto& s : all) o.U8(s.texByte);
    if (d.slotCodes)
        for (const auto& s : all) o.U8(s.slot);
    // File materials follow the same scheme: fixed records with three counts first, then one
    // column per field across all materials, in material order.
    for (const auto& m : d.fileMaterials) {
        o.U8(m.flags), o.U8(m.nameIndex), o.U32(m.colorKey);
        o.U8(uint32_t(m.texRefs.size())), o.U8(uint32_t(m.constants.size())), o.U8(uint32_t(m.params.size()));
    }
    for (const auto& m : d.fileMaterials)
        for (const auto& t : m.texRefs) o.U16(t.flags);
    for (const auto& m : d.fileMaterials)
        for (const auto& t : m.texRefs) o.U8(t.texByte);
    if (d.slotCodes)
        for (const auto& m : d.fileMaterials)
            for (const auto& t : m.texRefs) o.U8(t.slot);
    for (const auto& m : d.fileMaterials)
        for (const auto& c : m.constants) o.U32(c.flags);
    for (const auto& m : d.fileMaterials)
        for (const auto& c : m.constants) o.U32(c.track);
    // Names lie back to back, each closed by a zero byte and with no length stored, so a name must
    // not contain a zero itself.
    for (const auto& m : d.fileMaterials)
        for (const auto& c : m.constants) {
            o.b.insert(o.b.end(), c.name.begin(), c.name.end());
            o.U8(0);
        }
    for (const auto& m : d.fileMaterials)
        for (const auto& p : m.params) o.U32(p.first);
    for (const auto& m : d.fileMaterials)
        for (const auto& p : m.params) o.U32(p.second);
    o.Mark(ends, 11);

    if (d.clothSection) {
        // The total byte size goes before the record count; the record sizes themselves are not
        // written here and show only in the sum.
        uint32_t bytes = 0;
        for (uint32_t c : d.cloth) bytes += c;
        o.U32(bytes), o.U32(uint32_t(d.cloth.size()));
        at = o.b.size();
        o.Zero(bytes);
        o.Fill(at, d.clothData);
        o.Mark(ends, 16);
    }
    if (d.lightningSection) {
        uint64_t bolts = 0, targets = 0;
        // `at` is taken before the 48-byte records, so supplied lightning data also covers the two
        // counts in each record and must repeat them. One record with 1 bolt and 2 targets spans
        // 48 + 24 + 32 = 104 bytes.
        at = o.b.size();
        for (const auto& l : d.lightning) {
            o.Zero(40), o.U32(l.first), o.U32(l.second);
            bolts += l.first, targets += l.second;
        }
        o.Zero(24 * bolts + 16 * targets);
        o.Fill(at, d.lightningData);
        o.Mark(ends, 27);
    }
    for (const auto& g : d.geosets) {
        // An empty level falls back to the one before it, so level 2 may end up as the full index
        // list.
        const auto& l1 = g.level1.empty() ? g.indices : g.level1;
        const auto& l2 = g.level2.empty() ? l1 : g.level2;
        o.U16(g.material), o.U16(0);
        o.U32(uint32_t(g.indices.size())), o.U32(uint32_t(l1.size())), o.U32(uint32_t(l2.size()));
        o.U32(g.vertexCount), o.U32(g.code), o.U32(uint32_t(g.runs.size())), o.U32(uint32_t(g.palette.size()));
        o.U32(uint32_t(g.seams.size()));
        for (uint16_t i : g.indices) o.U16(i);
        // A level's indices are stored only when their number differs from the previous level's;
        // an equal number means the previous list is shared. With 6 full indices, an empty level 1
        // and 3 in level 2, the counts are 6, 6, 3 and only the 3 indices of level 2 follow the
        // full list.
        if (l1.size() != g.indices.size())
            for (uint16_t i : l1) o.U16(i);
        if (l2.size() != l1.size())
            for (uint16_t i : l2) o.U16(i);
        // Copied as is, so the byte length must already be the vertex count times the size the
        // format code implies; otherwise everything after it shifts.
        o.b.insert(o.b.end(), g.vertices.begin(), g.vertices.end());
        for (uint32_t r : g.runs) o.U32(r);
        for (uint32_t p : g.palette) o.U32(p);
        for (size_t k = 0; k < g.seams.size(); ++k)
            o.U32(g.seams[k]), o.U32(k < g.seamKeys.size() ? g.seamKeys[k][0] : 0),
                o.U32(k < g.seamKeys.size() ? g.seamKeys[k][1] : 0);
    }
    for (size_t k = 0; k < d.collisionMeshes.size(); ++k) {
        const auto& m = d.collisionMeshes[k];
        o.U32(uint32_t(m.first.size())), o.U32(m.second);
        for (uint16_t i : m.first) o.U16(i);
        // Positions may be missing for a whole mesh or just for its last vertices. The substitutes
        // zigzag, (0, 0, 0), (1, 1, 0), (2, 0, 0), so three neighbouring vertices never lie on one
        // line.
        const auto* given = k < d.collisionPositions.size() ? &d.collisionPositions[k] : nullptr;
        for (uint32_t v = 0; v < m.second; ++v) {
            if (given && v < given->size())
                o.F32((*given)[v][0]), o.F32((*given)[v][1]), o.F32((*given)[v][2]);
            else
                o.F32(float(v)), o.F32(float(v % 2)), o.F32(0.0f);
        }
    }
    o.Mark(ends, 14);
    for (const auto& x : d.extraRecords) {
        o.U32(0), o.U32(x.first), o.U32(x.second);
        o.Zero(2 * uint64_t(x.first) + 12 * uint64_t(x.second));
    }
    // One overlay covers both the 16-byte streak records and the 84-byte segment records, so
    // supplied data must hold the two in this order, bone numbers included.
    at = o.b.size();
    for (uint32_t bone : d.streakBones) o.Zero(8), o.U32(bone), o.U32(0);
    o.Zero(84 * uint64_t(d.segments));
    o.Fill(at, d.streakData);
    o.Mark(ends, 29);
    for (const auto& g : d.visGroups) {
        o.U32(uint32_t(g.size()));
        for (const auto& obj : g) o.U32(obj.first), o.U32(obj.second);
    }
    o.Mark(ends, 28);
    if (emitterBytes) {
        // Emitters come first, then all stage records in emitter order, then 20 zero bytes per
        // shape code and last the codes as a column of their own. Supplied bytes replace the block
        // from its start, including the bone, material and count words.
        at = o.b.size();
        for (const auto& e : d.emitters) {
            o.U32(0), o.U32(e.bone), o.U32(e.material), o.Zero(68), o.U32(uint32_t(e.stageKeys.size())), o.U32(0);
        }
        for (const auto& e : d.emitters)
            for (uint8_t key : e.stageKeys) o.Zero(16), o.U8(key), o.Zero(63);
        o.Zero(20 * uint64_t(d.shapeCodes.size()));
        for (uint32_t c : d.shapeCodes) o.U32(c);
        o.Fill(at, d.emitterData);
        o.Mark(ends, 15);
    }
    return o.b;
}

// Works like the geometry writer: counts in the header, then sections in fixed order, with `ends`
// optional. Sections are marked even when they are empty, so the list of ends has the same length
// for each description.
std::vector<uint8_t> MdlWriteAnimation(const MdlDescAnimation& d, std::vector<MdlSectionEnd>* ends) {
    Out o;
    if (ends) ends->clear();
    o.U32(d.version), o.U32(0), o.U32(d.flags), o.U32(d.modelSignature), o.U32(d.visualSignature);
    o.U32(uint32_t(d.bounds.size())), o.U32(uint32_t(d.sequences.size())), o.U32(d.fileFlags);
    o.F32(d.impostorDistance), o.U32(d.attachLinkId), o.F32(d.scale), o.U32(uint32_t(d.bones.size()));
    o.U32(d.skeletonWord), o.U32(d.links), o.U32(uint32_t(d.visTracks.size()));
    o.U16(uint32_t(d.events.size())), o.U16(d.attachEvents), o.U32(d.soundEvents), o.U32(d.keyedSounds);
    o.U32(uint32_t(d.uvAnims.size())), o.U32(0), o.U16(uint32_t(d.colorTracks.size()));
    o.U16(uint32_t(d.deformers.size()));
    o.U8(uint32_t(d.group2.size())), o.U8(uint32_t(d.group3.size())), o.U8(uint32_t(d.byteTracks.size()));
    o.U8(uint32_t(d.vec16Tracks.size()));
    o.Mark(ends, 3);
    for (const auto& b : d.bounds) o.U32(b.kind), o.F32(b.radius), o.F32(b.top), o.F32(b.bottom);
    o.Mark(ends, 19);
    // A link takes 24 bytes either way: its id, then three floats and 8 zero bytes, or 20 zero
    // bytes when no position is given.
    for (uint32_t i = 0; i < d.links; ++i) {
        o.U32(i < d.linkIds.size() ? d.linkIds[i] : i + 1);
        if (i < d.linkPositions.size()) {
            for (float f : d.linkPositions[i]) o.F32(f);
            o.Zero(8);
        } else {
            o.Zero(20);
        }
    }
    o.Mark(ends, 9);
    for (const auto& b : d.bones) o.F32(b.pivot[0]), o.F32(b.pivot[1]), o.F32(b.pivot[2]), o.U32(b.flags);
    // The fixed records of all bones come before any keys. Then each bone has three 16-bit key
    // counts and, for position, rotation and scale in turn, its times followed by its values. The
    // time lists set the counts; surplus values are ignored.
    for (const auto& b : d.bones) {
        o.U16(uint32_t(b.positionTimes.size())), o.U16(uint32_t(b.rotations.size())), o.U16(uint32_t(b.scaleTimes.size()));
        for (uint32_t t : b.positionTimes) o.U32(t);
        for (size_t k = 0; k < b.positionTimes.size(); ++k)
            for (int c = 0; c < 3; ++c) o.F32(k < b.positions.size() ? b.positions[k][c] : 0.0f);
        for (const auto& r : b.rotations) o.U32(r.first);
        for (size_t k = 0; k < b.rotations.size(); ++k) {
            // A turn by an angle about one axis is the quaternion with sin(angle / 2) on that axis
            // and cos(angle / 2) last. An angle of 0.6 about axis 2 gives (0, 0, sin 0.3, cos
            // 0.3). The axis must be 0 to 2, since 3 would overwrite the cosine.
            const float half = b.rotations[k].second / 2;
            std::array<float, 4> q{0, 0, 0, std::cos(half)};
            q[b.rotationAxis] = std::sin(half);
            // A given quaternion replaces the computed one, but the key's time and the number of
            // keys still come from `rotations`, which must be filled as well.
            if (k < b.quaternions.size()) q = b.quaternions[k];
            for (float f : q) o.F32(f);
        }
        for (uint32_t t : b.scaleTimes) o.U32(t);
        for (size_t k = 0; k < b.scaleTimes.size(); ++k)
            for (int c = 0; c < 3; ++c) o.F32(k < b.scales.size() ? b.scales[k][c] : 1.0f);
    }
    o.Mark(ends, 12);
    // These tracks are numbered from 0, unlike those of KeyTracks, and carry times but no values.
    for (size_t i = 0; i < d.visTracks.size(); ++i) {
        o.U32(uint32_t(i)), o.U32(d.visTracks[i]), o.U32(1);
        for (uint32_t k = 0; k < d.visTracks[i]; ++k) o.U32(k * 1000);
    }
    o.Mark(ends, 17);
    for (const auto& e : d.events) o.U32(e.first);
    for (const auto& e : d.events) o.U8(e.second);
    o.Mark(ends, 23);
    // Packed records of 23 bytes without padding, in an order that differs from the field order of
    // the struct.
    for (const auto& s : d.sequences) {
        o.U8(s.fileIndex), o.U32(s.id), o.U32(uint32_t(s.start)), o.U32(uint32_t(s.end));
        o.U8(s.firstEvent), o.U8(s.endEvent), o.U32(uint32_t(s.loopOffset)), o.U32(s.dataWord);
    }
    o.Mark(ends, 8);
    // Each deformer lists the numbers 1 to n, four words ahead of them; an id that was not given
    // is written as 0.
    for (size_t i = 0; i < d.deformers.size(); ++i) {
        const uint32_t n = d.deformers[i];
        o.U32(0), o.U32(i < d.deformerIds.size() ? d.deformerIds[i] : 0), o.U32(0), o.U32(n);
        for (uint32_t k = 0; k < n; ++k) o.U32(k + 1);
    }
    o.Mark(ends, 33);
    o.Zero(22 * uint64_t(d.soundEvents) + 12 * uint64_t(d.keyedSounds));
    o.Mark(ends, 25);
    // All 20-byte records come first; the key counts and the zeroed keys, 16 bytes each, follow
    // per animation.
    for (size_t i = 0; i < d.uvAnims.size(); ++i) o.Zero(20);
    for (const auto& u : d.uvAnims) o.U16(u.first), o.U16(u.second), o.Zero(16 * (uint64_t(u.first) + u.second));
    o.Mark(ends, 13);
    KeyTracks(&o, d.colorTracks, 4);
    o.Mark(ends, 18);
    KeyTracks(&o, d.group2, 4);
    o.Mark(ends, 15);
    KeyTracks(&o, d.group3, 4);
    o.Mark(ends, 30);
    KeyTracks(&o, d.byteTracks, 1);
    o.Mark(ends, 31);
    KeyTracks(&o, d.vec16Tracks, 16);
    o.Mark(ends, 32);
    for (uint32_t i = 0; i < d.attachEvents; ++i) o.U32(i * 1000);
    for (uint32_t i = 0; i < d.attachEvents; ++i) o.U32(0), o.U32(0);
    o.Mark(ends, 34);
    return o.b;
}

// A count, then the UTF-16 units of each name closed by a zero unit. An empty list is still four
// bytes, the count 0.
std::vector<uint8_t> MdlWriteNameList(const std::vector<std::u16string>& names) {
    Out o;
    o.U32(uint32_t(names.size()));
    for (const auto& n : names) {
        for (char16_t c : n) o.U16(c);
        o.U16(0);
    }
    return o.b;
}

std::vector<uint8_t> MdlWriteChunkFile(uint8_t type,
                                       const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks) {
    HRiff riff = RiffCreate(type);
    for (const auto& c : chunks) {
        TArray<uint8_t>* bytes = RiffBeginChunk(riff, c.first);
        // An empty chunk is kept but skips the copy, because the data pointer of an empty vector
        // may be null, which memcpy does not allow.
        if (!c.second.empty()) std::memcpy(bytes->AddSpace(uint32_t(c.second.size())), c.second.data(), c.second.size());
        RiffEndChunk(riff, c.first);
    }
    TArray<uint8_t> out;
    RiffWrite(riff, &out);
    HandleClose(riff);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Geometry and animation depend on their flags, while a name list is left out when it is empty.
// The chunk order in the file is the order of the pushes.
std::vector<uint8_t> MdlWriteModel(const MdlDescModel& d) {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;
    if (d.hasGeometry) chunks.push_back({MdlChunkGeometry, MdlWriteGeometry(d.geometry)});
    if (d.hasAnimation) chunks.push_back({MdlChunkAnimation, MdlWriteAnimation(d.animation)});
    const std::pair<uint32_t, const std::vector<std::u16string>*> lists[] = {
        {MdlChunkTexNames, &d.texNames},   {MdlChunkSoundNames, &d.soundNames},   {MdlChunkAnimFiles, &d.animFiles},
        {MdlChunkMatNames, &d.matNames}, {MdlChunkAttachNames, &d.attachNames}};
    for (const auto& l : lists)
        if (!l.second->empty()) chunks.push_back({l.first, MdlWriteNameList(*l.second)});
    return MdlWriteChunkFile(d.type, chunks);
}

// Draws the class flags from the geometry and the file flags and bounds from the animation, so
// both parts of the description matter even if the model stream omits one. The line and surface
// chunks hold just their two words. The bounds chunk is added last, and only when there are
// bounds.
std::vector<uint8_t> MdlWriteCollision(const MdlDescModel& d) {
    Out header, lines, bounds, surfaces;
    header.U32(1), header.U32(d.geometry.classFlags), header.U32(d.animation.fileFlags);
    lines.U32(2), lines.U32(0);
    surfaces.U32(1), surfaces.U32(0);
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks = {
        {MdlChunkCollisionHeader, header.b}, {MdlChunkCollisionLines, lines.b}, {MdlChunkSurfaces, surfaces.b}};
    if (!d.animation.bounds.empty()) {
        bounds.U32(1), bounds.U32(uint32_t(d.animation.bounds.size()));
        for (const auto& b : d.animation.bounds) bounds.U32(b.kind), bounds.F32(b.radius), bounds.F32(b.top), bounds.F32(b.bottom);
        chunks.push_back({MdlChunkBounds, bounds.b});
    }
    return MdlWriteChunkFile(MdlFileType, chunks);
}

// `n` must be 1 to 255. At 0 the texture coordinates would divide zero by zero; at 255 the last of
// the 65536 vertices is number 65535, the largest a 16-bit index can hold.
MdlDescGeoset MdlSampleGrid(uint32_t n, float bump, uint32_t seed) {
    MdlDescGeoset g;
    g.code = 0x15;
    // The vertex size must come out as 32 bytes, the eight floats copied per vertex below.
    const uint32_t side = n + 1, size = MdlFvfFromFlags(true, false, false, false, 1, 1, nullptr, nullptr);
    g.vertexCount = side * side;
    g.vertices.resize(size_t(g.vertexCount) * size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            // A linear congruential step that wraps at 32 bits, so a seed gives the same grid each
            // time. The noise uses bits 8 to 23, as the lowest bits of such a generator repeat
            // quickly, and spans -bump / 2 to +bump / 2.
            state = state * 1664525u + 1013904223u;
            const float noise = bump * (float((state >> 8) & 0xFFFF) / 65535.0f - 0.5f);
            const float z = bump ? noise + bump * std::sin(float(x) * 0.3f) * std::cos(float(y) * 0.2f) : 0.0f;
            const float v[8] = {float(x), float(y), z, 0, 0, -1, float(x) / float(n), float(y) / float(n)};
            std::memcpy(&g.vertices[size_t(y * side + x) * size], v, 32);
        }
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            // The cell's corners, split along the diagonal from a to d. With n = 2 a row has 3
            // vertices, so the first cell is 0, 1, 3, 4 and yields the triangles 0 1 4 and 0 4 3.
            const uint16_t a = uint16_t(y * side + x), b = uint16_t(a + 1), c = uint16_t(a + side), d = uint16_t(c + 1);
            g.indices.insert(g.indices.end(), {a, b, d, a, d, c});
        }
    return g;
}

MdlDescModel MdlSampleMinimal() {
    MdlDescModel m;
    MdlDescPlainMaterial mat;
    mat.stages.push_back({});
    m.geometry.plainMaterials.push_back(mat);
    MdlDescGeoset g;
    g.code = 0x15;
    g.vertexCount = 3;
    g.vertices.resize(3 * 32);
    const float v[3][8] = {{0, 0, 0, 0, 0, -1, 0, 0}, {1, 0, 0, 0, 0, -1, 1, 0}, {0, 1, 0, 0, 0, -1, 0, 1}};
    std::memcpy(g.vertices.data(), v, sizeof v);
    g.indices = {0, 1, 2};
    m.geometry.geosets.push_back(g);
    m.texNames = {u"minimal.tex"};
    m.animation.bounds = {{0, 1.0f, 1.0f, 0.0f}};
    m.animation.bones.push_back({});
    m.animation.sequences.push_back({});
    return m;
}

// Starts from the minimal model and keeps its geometry; the bones, the first sequence and the
// bounds are replaced.
MdlDescModel MdlSampleArm() {
    MdlDescModel m = MdlSampleMinimal();
    MdlDescAnimation& a = m.animation;
    a.bones.clear();
    for (uint32_t i = 0; i < 3; ++i) {
        MdlDescBone b;
        b.pivot[0] = float(i) * 10.0f;
        // Five keys from 0 to 100000, the last on the end of the sequence set below. Later bones
        // turn faster: the last angle is 1.2 for bone 0 and 3.6 for bone 2.
        for (uint32_t k = 0; k <= 4; ++k) b.rotations.push_back({k * 25000, float(k) * 0.3f * float(i + 1)});
        a.bones.push_back(b);
    }
    a.skeletonWord = 3;
    // Filled by position in the struct's field order: id 1, start 0, end 100000. The seventh value
    // sets the loop offset to 0 in place of its default of -1, so a new field in the struct must
    // not shift it.
    a.sequences[0] = {1, 0, 100000, 0, 0, 0, 0, 0};
    a.bounds = {{0, 30.0f, 10.0f, -10.0f}};
    return m;
}
