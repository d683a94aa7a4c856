// Helpers shared by the codec's source files; no other folder includes this.
#pragma once
#include <cstdint>

#include "image/dxt/imgdxt.h"
#include "image/dxt/imgdxtlevel.h"
#include "image/pixconv/imgpixel.h"

namespace imgdxt {

using imgpix::A;
using imgpix::Argb;
using imgpix::B;
using imgpix::G;
using imgpix::R;

// The colour search (imgdxt_color.cpp): end points and index word of one colour
// half for the texels at or above threshold << 24.
void EncodeColor(uint32_t endpoints[2], uint32_t* indices, const ArgbColor pixels[16], uint32_t threshold);

}  // namespace imgdxt
