// The modules whose blitters fill the registry, in registration order. A module
// that lands adds its registration function here.
#include "image/blt/imgblt_internal.h"
#include "image/blend/imgblend.h"
#include "image/blockdec/imgblockdec.h"
#include "image/blockenc/imgblockenc.h"
#include "image/pixconv/imgpixconv.h"

namespace imgblt {

const ModuleRegister kModules[] = {
    ImgPixRegisterBlitters,       // the pixel converters of the 15 non-block formats
    ImgBlockDecRegisterBlitters,  // block formats into pixels
    ImgBlockEncRegisterBlitters,  // pixels and blocks into block formats, masked block writes
    ImgBlendRegisterBlitters,     // blending (flag 1, alone or with 2 or 4)
};
const uint32_t kModuleCount = sizeof(kModules) / sizeof(kModules[0]);

}  // namespace imgblt
