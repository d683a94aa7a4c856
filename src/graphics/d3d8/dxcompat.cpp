#include "graphics/d3d8/dxcompat.h"

namespace {

constexpr uint32_t kVista = 6;

}  // namespace

uint32_t DxSystemCode8(uint32_t osVersion) {
    const uint32_t code = Dx9SystemCode(osVersion);
    return code == kVista ? 0 : code;
}

Dx9CompatResult DxCompatDetect8(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion, uint32_t systemCode,
                                uint32_t clipPlanes) {
    Dx9CompatResult r = DxCompatLookup(kDx8CompatVariant, vendorId, deviceId, driverVersion, systemCode);
    r.flags = DxCompatTo8(r.flags);
    if (clipPlanes == 0) r.flags |= DxCompat8NoClipPlanes;
    return r;
}
