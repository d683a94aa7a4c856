// The converters behind ConvertFvf: fast paths keyed by (destination, source,
// transform) in a registry filled before main, and the generic element walk.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/containers/hash.h"
#include "graphics/fvf/grfvf.h"

class CGrFvfConverter {
public:
    CGrFvfConverter(GrFvf dst, GrFvf src, uint32_t transform);
    CGrFvfConverter(const CGrFvfConverter&) = delete;
    CGrFvfConverter& operator=(const CGrFvfConverter&) = delete;
    virtual ~CGrFvfConverter() = default;

    // Converts count vertices; must stop exactly at end.
    virtual void Convert(uint8_t* begin, uint8_t* end, const uint8_t* src, uint32_t count,
                         const GrMatrix* matrices) const = 0;

    GrFvf dst;
    GrFvf src;
    uint32_t transform;
    THashLink<CGrFvfConverter> link;
};

uint32_t GrFvfKeyHash(GrFvf dst, GrFvf src, uint32_t transform);
const CGrFvfConverter* GrFvfFindConverter(GrFvf dst, GrFvf src, uint32_t transform);
// The registered converters in registration order (null after the last).
const CGrFvfConverter* GrFvfFirstConverter();
const CGrFvfConverter* GrFvfNextConverter(const CGrFvfConverter* c);
uint32_t GrFvfRegistryBuckets();
// The element walk every fast path must match; formats already in layout form.
void GrFvfConvertGeneric(uint8_t* begin, uint8_t* end, GrFvf dst, const uint8_t* src, GrFvf srcFvf,
                         uint32_t count, const GrMatrix* matrices, uint32_t transform);

namespace grfvf {

// Element sizes by bit number; bit 7 carries nothing.
constexpr uint32_t kElementSize[16] = {12, 4, 12, 4, 12, 12, 12, 0, 8, 8, 8, 8, 8, 8, 8, 8};

constexpr GrFvf Layout(GrFvf fvf) {
    fvf &= 0xFF7Fu;
    const uint32_t tex = fvf & GrFvfTexMask;
    if (tex) fvf |= ((std::bit_floor(tex) << 1) - 1) & GrFvfTexMask;  // every set below the highest
    return fvf;
}
// Byte offset of element `bit` in a vertex of the layout-form format.
constexpr uint32_t Offset(GrFvf fvf, uint32_t bitNumber) {
    uint32_t offset = 0;
    for (uint32_t b = 0; b < bitNumber; ++b) {
        if (fvf & (1u << b)) offset += kElementSize[b];
    }
    return offset;
}
constexpr uint32_t Size(GrFvf fvf) { return Offset(fvf, 16); }

inline Vec3 LoadVec3(const uint8_t* p) {
    Vec3 v;
    std::memcpy(&v, p, 12);
    return v;
}
inline void StoreVec3(uint8_t* p, const Vec3& v) { std::memcpy(p, &v, 12); }
inline uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Both paths transform through these, so their bytes agree.
inline Vec3 XformPoint(const GrMatrix* m, const Vec3& p) {
    const float (*a)[4] = m->m;
    return {a[0][0] * p.x + a[0][1] * p.y + a[0][2] * p.z + a[0][3],
            a[1][0] * p.x + a[1][1] * p.y + a[1][2] * p.z + a[1][3],
            a[2][0] * p.x + a[2][1] * p.y + a[2][2] * p.z + a[2][3]};
}
inline Vec3 XformDir(const GrMatrix* m, const Vec3& v) {
    const float (*a)[4] = m->m;
    return {a[0][0] * v.x + a[0][1] * v.y + a[0][2] * v.z, a[1][0] * v.x + a[1][1] * v.y + a[1][2] * v.z,
            a[2][0] * v.x + a[2][1] * v.y + a[2][2] * v.z};
}
inline uint32_t PackComponent(float v) {
    const float f = v * std::bit_cast<float>(0x3EFFFFF0u) + 1.5f;
    return (std::bit_cast<uint32_t>(f) >> 15) & 0xFFu;
}
inline uint32_t Pack(const Vec3& v) {
    return (PackComponent(v.x) << 16) | (PackComponent(v.y) << 8) | PackComponent(v.z);
}
// The packed frame from a source's normal, tangent and binormal (m: transform first).
inline void PackFrame(uint8_t* d, const uint8_t* normal, const uint8_t* tangent, const uint8_t* binormal,
                      const GrMatrix* m) {
    const uint8_t* in[3] = {normal, tangent, binormal};
    for (int i = 0; i < 3; ++i) {
        const Vec3 v = m ? XformDir(m, LoadVec3(in[i])) : LoadVec3(in[i]);
        StoreU32(d + 4 * i, Pack(v));
    }
}

}  // namespace grfvf
