/*
 * Converts model vertex codes to graphics formats, interleaves separate element arrays into
 * vertices and compares texture coordinates. Offsets and sizes come from GrFvfGetSize, so a code
 * has to pass through MdlFvfToGrFvf before it can describe a vertex layout. MdlFvfFill places each
 * element through MdlFvfCopyElement and writes the blend word itself.
 */
#include "model/fvf/mdlfvf.h"

#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "graphics/fvf/grfvf.h"

namespace {

// Measures a format made of only the lower bits, which works because elements lie in bit order.
// The bit must be a single power of two.
uint32_t OffsetOf(uint32_t fvf, uint32_t bit) { return GrFvfGetSize(fvf & (bit - 1)); }

}  // namespace

// Moves the two extra directions to bits 4 and 5 and the texture sets to bits 8 to 15. Code 0x1015
// becomes 0x5 + 0x10 + 0x100 = 0x115.
uint32_t MdlFvfToGrFvf(uint32_t code) {
    return ((code & 0xF) | (((code >> 12) & 0x3) << 4) | (((code >> 4) & 0xFF) << 8)) & 0xFFFF;
}

uint32_t MdlFvfFromFlags(bool normals, bool extra1, bool extra2, bool skinned, uint32_t texSets, uint32_t runCount,
                         uint32_t* code, uint32_t* vertexSize) {
    ED_ASSERT(texSets <= 8);
    // One bit per set, filled from the lowest: two sets give 0x30.
    uint32_t c = (((1u << texSets) - 1) << 4) | MdlFvfPosition;
    if (normals) c |= MdlFvfNormal;
    if (extra1) c |= MdlFvfExtraDir1;
    if (extra2) c |= MdlFvfExtraDir2;
    // More than one run needs an index per vertex to tell the runs apart, even when the caller did
    // not ask for skinning.
    if (skinned || runCount > 1) c |= MdlFvfBlendIndex;
    const uint32_t size = GrFvfGetSize(MdlFvfToGrFvf(c));
    if (code) *code = c;
    if (vertexSize) *vertexSize = size;
    return size;
}

void MdlFvfCopyElement(void* out, uint32_t offset, uint32_t vertexSize, const void* source, uint32_t elementSize,
                       uint32_t count) {
    ED_ASSERT(offset + elementSize <= vertexSize && elementSize % 4 == 0);
    auto* dst = static_cast<uint8_t*>(out) + offset;
    auto* src = static_cast<const uint8_t*>(source);
    const uint32_t step = (elementSize + 3) & ~3u;
    for (uint32_t v = 0; v < count; ++v, dst += vertexSize, src += step) std::memcpy(dst, src, elementSize);
}

void MdlFvfFill(void* out, uint32_t fvf, uint32_t vertexSize, uint32_t count, const float* positions,
                const float* normals, const float* extra1, const float* extra2, const float* const* texSets,
                uint32_t runCount, const uint32_t* runLengths) {
    if (fvf & GrFvfPosition) MdlFvfCopyElement(out, OffsetOf(fvf, GrFvfPosition), vertexSize, positions, 12, count);
    if (fvf & GrFvfNormal) MdlFvfCopyElement(out, OffsetOf(fvf, GrFvfNormal), vertexSize, normals, 12, count);
    // Stops at the first absent set, so sets must be present without gaps.
    for (uint32_t k = 0; k < 8 && (fvf & (GrFvfTex0 << k)); ++k)
        MdlFvfCopyElement(out, OffsetOf(fvf, GrFvfTex0 << k), vertexSize, texSets[k], 8, count);
    if (fvf & GrFvfTangent) MdlFvfCopyElement(out, OffsetOf(fvf, GrFvfTangent), vertexSize, extra1, 12, count);
    if (fvf & GrFvfBinormal) MdlFvfCopyElement(out, OffsetOf(fvf, GrFvfBinormal), vertexSize, extra2, 12, count);
    if (!(fvf & GrFvfMatrixIndex)) return;
    auto* dst = static_cast<uint8_t*>(out) + OffsetOf(fvf, GrFvfMatrixIndex);
    uint32_t v = 0;
    // Each vertex gets the number of its run: lengths {2, 3} write 0, 0, 1, 1, 1. Both loops also
    // stop at the vertex count, so longer runs cannot write past the buffer.
    for (uint32_t run = 0; run < runCount && v < count; ++run)
        for (uint32_t n = 0; n < runLengths[run] && v < count; ++n, ++v)
            std::memcpy(dst + uint64_t(v) * vertexSize, &run, 4);
}

bool MdlFvfSameTexCoords(uint32_t fvf, uint32_t vertexSize, const void* a, const void* b) {
    ED_ASSERT((fvf & 0xFFFF) >= GrFvfTex0);
    const auto* pa = static_cast<const uint8_t*>(a);
    const auto* pb = static_cast<const uint8_t*>(b);
    // Starts behind the elements of the low eight format bits and steps over one u, v pair at a
    // time.
    for (uint32_t at = GrFvfGetSize(fvf & 0xFF); at + 8 <= vertexSize; at += 8) {
        float ua[2], ub[2];
        std::memcpy(ua, pa + at, 8);
        std::memcpy(ub, pb + at, 8);
        // The negated comparison makes a NaN coordinate count as different.
        if (!(std::fabs(ua[0] - ub[0]) <= 0.00390625f) || !(std::fabs(ua[1] - ub[1]) <= 0.00390625f)) return false;
    }
    return true;
}
