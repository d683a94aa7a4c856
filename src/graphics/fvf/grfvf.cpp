/*
 * Measures, converts and transforms vertex arrays described by a format code. Codes go through
 * Layout before sizes and offsets are taken, so bits without a place in the layout have no effect.
 * ConvertFvf tries a plain copy, then a registered fast converter, and last the generic one, which
 * it logs. Results go to the caller's memory, and texture coordinates are changed in place.
 */
#include "graphics/fvf/grfvf.h"

#include <cstring>

#include "graphics/diag/grlog.h"
#include "graphics/fvf/grfvf_internal.h"

using namespace grfvf;

uint32_t GrFvfTexSetCount(GrFvf fvf) {
    const uint32_t tex = fvf & GrFvfTexMask;
    // The highest set bit decides: 0x400 alone has bit width 11, which gives 3 sets.
    return tex ? static_cast<uint32_t>(std::bit_width(tex)) - 8 : 0;
}

GrFvf GrFvfLayout(GrFvf fvf) { return Layout(fvf); }

uint32_t GrFvfGetSize(GrFvf fvf) { return Size(Layout(fvf)); }

uint32_t GrFvfPackVector(const Vec3& v) { return Pack(v); }

void ConvertFvf(void* dst, uint32_t dstStart, GrFvf dstFvf, const void* src, GrFvf srcFvf, uint32_t count,
                const GrMatrix* matrices, uint32_t transform) {
    const GrFvf d = Layout(dstFvf), s = Layout(srcFvf);
    const uint32_t size = Size(d);
    // dstStart counts destination vertices; the source is read from its own beginning.
    uint8_t* begin = static_cast<uint8_t*>(dst) + static_cast<size_t>(dstStart) * size;
    uint8_t* end = begin + static_cast<size_t>(count) * size;
    uint32_t x = transform ? 1u : 0u;
    if (d == s && !x) {
        // A count of 0 skips the call, since memcpy may not be given null pointers even for no
        // bytes.
        if (count) std::memcpy(begin, src, static_cast<size_t>(count) * size);
        return;
    }
    // Dropping the index always means skinning by it.
    if ((s & GrFvfMatrixIndex) && !(d & GrFvfMatrixIndex)) x = 1;
    if (x) {
        ED_ASSERT_MSG(!(d & GrFvfMatrixIndex), "ConvertFvf(): transform into a format with a matrix index");
        ED_ASSERT_MSG(matrices != nullptr || count == 0, "ConvertFvf(): transform without matrices");
    }
    // The lookup uses the normalised layouts, so codes differing only in ignored bits share a
    // converter.
    if (const CGrFvfConverter* c = GrFvfFindConverter(d, s, x)) {
        c->Convert(begin, end, static_cast<const uint8_t*>(src), count, matrices);
        return;
    }
    GrLogNoFastPath(__FILE__, __LINE__, srcFvf, dstFvf, x);
    GrFvfConvertGeneric(begin, end, d, static_cast<const uint8_t*>(src), s, count, matrices, x);
}

void DdiConvertFvf(void* dst, GrFvf dstFvf, const void* src, GrFvf srcFvf, uint32_t count, const GrMatrix* matrices) {
    ConvertFvf(dst, 0, dstFvf, src, srcFvf, count, matrices, 0);
}

void GrFvfPlaneDistances(float* out, const void* vertices, GrFvf fvf, uint32_t count, const float* planes) {
    const GrFvf f = Layout(fvf);
    const uint32_t size = Size(f);
    const bool indexed = (f & GrFvfMatrixIndex) != 0;
    const uint32_t indexOffset = Offset(f, 1);
    const uint8_t* v = static_cast<const uint8_t*>(vertices);
    for (uint32_t i = 0; i < count; ++i, v += size) {
        // The low byte, as the converters read it: a stray high byte cannot reach
        // past the 256 planes an index can name.
        const float* plane = planes + (indexed ? size_t{v[indexOffset]} * 4 : 0);
        // The position is the lowest element bit and so sits at offset 0; the format must contain
        // it.
        const Vec3 p = LoadVec3(v);
        out[i] = plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
    }
}

void GrFvfMake(uint32_t withNormal, uint32_t texSets, uint32_t matrixCount, GrFvf* outFvf, uint32_t* outSize) {
    ED_ASSERT(texSets <= 8);
    GrFvf fvf = GrFvfPosition;
    if (withNormal) fvf |= GrFvfNormal;
    // Sets the lowest texSets texture bits: 2 sets give 3 << 8 = 0x300, and 0 sets give none.
    fvf |= ((1u << texSets) - 1) << 8;
    // With a single matrix no index is stored, and matrix 0 serves every vertex.
    if (matrixCount > 1) fvf |= GrFvfMatrixIndex;
    *outFvf = fvf;
    *outSize = GrFvfGetSize(fvf);
}

void GrFvfTransformTexCoords(void* vertices, uint32_t start, GrFvf fvf, uint32_t set, uint32_t count,
                             const GrMatrix* m) {
    ED_ASSERT_MSG(set < GrFvfTexSetCount(fvf), "Texture set outside the vertex format");
    const float (*r)[4] = m->m;
    const float t0 = r[0][3], t1 = r[1][3];
    // Flags of 0 mean the matrix at most translates, so with no offset either the vertices stay
    // untouched.
    if (m->flags == 0 && t0 == 0.0f && t1 == 0.0f) return;
    const GrFvf f = Layout(fvf);
    const uint32_t size = Size(f);
    // Texture sets lie one after another, 8 bytes each, from the offset of the first.
    uint8_t* p = static_cast<uint8_t*>(vertices) + static_cast<size_t>(size) * start + Offset(f, 8) + 8 * set;
    for (uint32_t i = 0; i < count; ++i, p += size) {
        float uv[2];
        std::memcpy(uv, p, 8);
        // The matrix flags choose the arithmetic, not its values, so they must match what the
        // matrix holds.
        if (m->flags == 0) {
            uv[0] += t0;
            uv[1] += t1;
        } else if (m->flags == GrMatrixScaled) {
            uv[0] = uv[0] * r[0][0] + t0;
            uv[1] = uv[1] * r[1][1] + t1;
        } else {
            // Both inputs are saved because uv[0] is overwritten before the second row needs it.
            const float u = uv[0], v = uv[1];
            uv[0] = r[0][0] * u + r[0][1] * v + t0;
            uv[1] = r[1][0] * u + r[1][1] * v + t1;
        }
        std::memcpy(p, uv, 8);
    }
}
