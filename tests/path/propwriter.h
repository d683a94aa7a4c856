// The props tests' names for the map writers of props data and model collision
// streams (mapwriteprops.h, mdlcollwrite.h), byte helpers for hand-made pieces, and dependency lists,
// so props tests feed real map data and real model files through the components.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "map/write/mapwriteprops.h"
#include "model/write/mdlcollwrite.h"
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

using SourcePlacement = MapWritePropPlacement;
using Entry = MapWritePropEntry;
using Stripped = MapWritePropsSource;
inline Bytes WriteStripped(const Stripped& s) { return MapWriteProps(s); }

// Zero-terminated names ended by an empty one.
inline std::u16string Deps(const std::vector<std::u16string>& names) {
    std::u16string d;
    for (const std::u16string& n : names) d += n + u'\0';
    d += u'\0';
    return d;
}

using CollVertex = MdlDescOutlineVertex;
inline Bytes WriteCollisionStream(const std::vector<CollVertex>& vertices,
                                  const std::vector<std::pair<uint32_t, float>>& values = {}) {
    return MdlWriteCollisionStream(vertices, values);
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
    return FileIdName(id);
}

}  // namespace propw
