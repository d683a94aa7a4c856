// The general path of ImgScale on its own, so tests can hold the 2:1 fast path
// against it.
#pragma once

#include "image/format/imgfmt.h"

void ImgScaleGeneral(void* dst, const ImgSize* dstSize, const void* src, const ImgSize* srcSize, float e);
