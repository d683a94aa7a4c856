#include "graphics/d3d8/dxfvf.h"

#include <iterator>

#include "base/core/edassert.h"
#include "graphics/d3d9/dx9fvf.h"
#include "graphics/fvf/grfvf.h"
#include "oslayer/d3d/d3d9types.h"

namespace {

constexpr DxFvfRow kRows[] = {
    {GrFvfPosition | GrFvfMatrixIndex, D3dFvfXyzB1 | D3dFvfLastBetaUByte4},
    {GrFvfPosition, D3dFvfXyz},
    {GrFvfNormal, D3dFvfNormal},
    {GrFvfDiffuse, D3dFvfDiffuse},
};

struct SizeRow {
    uint32_t code;
    uint32_t bytes;
    bool texture;
};
// XYZB1 shares XYZ's bit, so a blended position counts both rows.
constexpr SizeRow kSizes[] = {
    {D3dFvfXyz, 12, false},    {D3dFvfXyzB1, 4, false},   {D3dFvfNormal, 12, false}, {D3dFvfDiffuse, 4, false},
    {0x100, 8, true},          {0x200, 8, true},          {0x300, 8, true},          {0x400, 8, true},
    {0x500, 8, true},          {0x600, 8, true},          {0x700, 8, true},          {0x800, 8, true},
};

}  // namespace

uint32_t DxVertexCode(uint32_t fvf) {
    ED_ASSERT(!(fvf & (GrFvfTangent | GrFvfBinormal | GrFvfPackedFrame)));
    return DxMapFvf(fvf, kRows, std::size(kRows));
}

uint32_t DxVertexCodeSize(uint32_t code) {
    uint32_t rest = code & ~D3dFvfLastBetaUByte4;
    const uint32_t ownSets = rest & D3dFvfTexCountMask;
    uint32_t size = 0;
    // Every texture row up to the code's own count adds a set; only that one clears bits.
    for (const SizeRow& row : kSizes) {
        if (!rest) break;
        if (!row.texture && !(row.code & rest)) continue;
        size += row.bytes;
        if (!row.texture || row.code == ownSets) rest &= ~row.code;
    }
    ED_ASSERT(rest == 0);
    return size;
}
