// The mip filter shared by the pixel and block builders, and the builders' registration.
#pragma once
#include <cstdint>

#include "image/mip/imgmip.h"

namespace imgmip {

enum class Rule { Weighted, OneBit, Plain };

// Up to four fields per texel; `alpha` names the alpha field (or -1).
struct Texel {
    uint32_t f[4];
};

// Filters n (2 or 4) texels of `fields` fields into one; alphaMax is the value of an
// opaque one-bit alpha.
Texel Filter(Rule rule, const Texel* in, uint32_t n, uint32_t fields, int alpha, uint32_t alphaMax);

// Source texel offsets of a destination texel for each operation.
enum class Op { Both, Width, Height };

// The builders of each family (function-local statics of their files).
ImgMipBuilder* const* PixelBuilders(uint32_t* count);
ImgMipBuilder* const* BlockBuilders(uint32_t* count);

}  // namespace imgmip
