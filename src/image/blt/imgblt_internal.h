// The registry's list of converter modules (imgbltmodules.cpp).
#pragma once
#include <cstdint>

class ImgBltRegistry;

namespace imgblt {

using ModuleRegister = void (*)(ImgBltRegistry& registry);
extern const ModuleRegister kModules[];
extern const uint32_t kModuleCount;

}  // namespace imgblt
