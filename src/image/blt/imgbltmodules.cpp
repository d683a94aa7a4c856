// The modules whose blitters fill the registry, in registration order. A module
// that lands adds its registration function here.
#include "image/blt/imgblt_internal.h"
#include "image/pixconv/imgpixconv.h"

namespace imgblt {

const ModuleRegister kModules[] = {
    ImgPixRegisterBlitters,  // the pixel converters of the 15 non-block formats
};
const uint32_t kModuleCount = sizeof(kModules) / sizeof(kModules[0]);

}  // namespace imgblt
