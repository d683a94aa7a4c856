// Writes props data in the Stripped form (and hand-made Bloated pieces), dependency
// lists, and model collision streams of our own, so props tests feed real map data
// and real model files through the components.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model/write/mdlwrite.h"

namespace propw {

using Bytes = std::vector<uint8_t>;

inline void Put(Bytes* o, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) o->push_back(uint8_t(v >> (8 * i)));
}
inline void PutF(Bytes* o, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    Put(o, w, 4);
}

struct SourcePlacement {
    uint16_t model = 0;
    float x = 0, y = 0, z = 0;
    uint8_t alpha = 0, beta = 0, gamma = 0;
    uint8_t scale = 128;
    uint8_t flags = 0;
    std::vector<std::pair<int16_t, int16_t>> offsets;
};

struct Entry {
    uint16_t a, b;  // {key, prop} or {prop, name index}
};

struct Stripped {
    uint32_t magic = 0x39583392;
    uint8_t version = 17;
    std::vector<SourcePlacement> placements;
    std::vector<Entry> keys;
    bool hasNames = false;
    uint8_t namesFirstByte = 0;
    std::vector<Entry> names;
};

inline Bytes WriteStripped(const Stripped& s) {
    Bytes o;
    Put(&o, s.magic, 4);
    o.push_back(s.version);
    o.push_back(0);
    Put(&o, uint32_t(s.placements.size()), 2);
    for (const SourcePlacement& p : s.placements) {
        Put(&o, p.model, 2);
        PutF(&o, p.x), PutF(&o, p.y), PutF(&o, p.z);
        for (uint8_t b : {p.alpha, p.beta, p.gamma, p.scale, p.flags, uint8_t(p.offsets.size())}) o.push_back(b);
        for (auto [dx, dy] : p.offsets) Put(&o, uint16_t(dx), 2), Put(&o, uint16_t(dy), 2);
    }
    o.push_back(4);
    Put(&o, uint32_t(s.keys.size()), 2);
    for (Entry e : s.keys) Put(&o, e.a, 2), Put(&o, e.b, 2);
    if (s.hasNames) {
        o.push_back(6);
        o.push_back(s.namesFirstByte);
        Put(&o, uint32_t(s.names.size()), 2);
        for (Entry e : s.names) Put(&o, e.a, 2), Put(&o, e.b, 2);
    }
    o.push_back(255);
    return o;
}

// Zero-terminated names ended by an empty one.
inline std::u16string Deps(const std::vector<std::u16string>& names) {
    std::u16string d;
    for (const std::u16string& n : names) d += n + u'\0';
    d += u'\0';
    return d;
}

// One vertex of a model's collision outline.
struct CollVertex {
    uint8_t plane = 0, flags = 0, portal = 0, target = 0;
    float x = 0, y = 0, z = 0;
};

// A collision stream (chunk file of type 2): chunk 4012, the outline vertices
// (chunk 4004) and, when given, value records {kind, value} (chunk 4007).
inline Bytes WriteCollisionStream(const std::vector<CollVertex>& vertices,
                                  const std::vector<std::pair<uint32_t, float>>& values = {}) {
    Bytes info, lines, shapes;
    Put(&info, 1, 4), Put(&info, 0, 4), Put(&info, 0, 4);
    Put(&lines, 2, 4), Put(&lines, uint32_t(vertices.size()), 4);
    for (const CollVertex& v : vertices) {
        Put(&lines, uint32_t(v.plane | v.flags << 8 | v.portal << 16 | v.target << 24), 4);
        PutF(&lines, v.x), PutF(&lines, v.y), PutF(&lines, v.z);
    }
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks{{4012, info}, {4004, lines}};
    if (!values.empty()) {
        Put(&shapes, 1, 4), Put(&shapes, uint32_t(values.size()), 4);
        for (auto [kind, value] : values) Put(&shapes, kind, 4), PutF(&shapes, value), PutF(&shapes, 0), PutF(&shapes, 0);
        chunks.push_back({4007, shapes});
    }
    return MdlWriteChunkFile(2, chunks);
}

}  // namespace propw

#include "model/fmt/mdlfmt.h"
#include "model/modeltest.h"

namespace propw {

// A model file in the run's archive: its source stream (so the archive holds the
// file), its collision stream, and, when asked, a rebuilt model whose bound record 0
// has the given radius (with sequences 10 and 20). Answers the file's name.
inline std::u16string ArchiveModel(const std::vector<CollVertex>& vertices,
                                   const std::vector<std::pair<uint32_t, float>>& values = {},
                                   float boundRadius = 0) {
    const uint32_t id = mdltest::FreshId();
    mdltest::WriteStream(id, MDL_STREAM_SOURCE, {1, 2, 3, 4});
    mdltest::WriteStream(id, MDL_STREAM_COLLISION, WriteCollisionStream(vertices, values));
    if (boundRadius > 0) {
        MdlDescModel desc = MdlSampleMinimal();
        desc.animation.bounds = {{0, boundRadius, 10.0f, -10.0f}};
        // Two sequences, ids 10 and 20, so a test can tell which one plays.
        desc.animation.sequences.resize(1);
        desc.animation.sequences[0].id = 10;
        desc.animation.sequences.push_back(desc.animation.sequences[0]);
        desc.animation.sequences[1].id = 20;
        mdltest::WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(desc));
    }
    return mdltest::IdName(id);
}

}  // namespace propw
