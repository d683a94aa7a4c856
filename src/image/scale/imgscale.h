// ImgScale: resizes one "ARGB 8888" level (rows packed) with a cubic convolution
// filter, the image tiling at its edges. Exact 2:1 reductions of power-of-two
// sizes take a fast path with fixed weights that gives the same pixels. No state,
// no allocation: safe on every thread for disjoint targets.
#pragma once

#include "image/format/imgfmt.h"

// e: the kernel's parameter (cubic convolution with a = -e; 0.5 is Catmull-Rom,
// mip building uses 1.0). Sizes are non-zero (the callers check them).
void ImgScale(void* dst, const ImgSize* dstSize, const void* src, const ImgSize* srcSize, float e);
