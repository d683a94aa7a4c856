/*
 * Turns an engine vertex format into a code and makes that code current on a device. Dx9VertexCode
 * runs kRows through DxMapFvf; Dx9SetVertexFormat then uses the plain FVF call or, for
 * declaration-only bits, a declaration laid out by Dx9DeclarationOf and kept in the device's list
 * until Dx9DestroyVertexFormats releases it.
 */
#include "graphics/d3d9/dx9fvf.h"

#include <bit>
#include <cstdio>
#include <iterator>

#include "base/core/edassert.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/fvf/grfvf.h"

namespace {

// The first row takes position with matrix index as a pair.
constexpr DxFvfRow kRows[] = {
    {GrFvfPosition | GrFvfMatrixIndex, D3dFvfXyzB1 | D3dFvfLastBetaD3dColor},
    {GrFvfPosition, D3dFvfXyz},
    {GrFvfNormal, D3dFvfNormal},
    {GrFvfTangent, Dx9CodeTangent},
    {GrFvfBinormal, Dx9CodeBinormal},
    {GrFvfDiffuse, D3dFvfDiffuse},
    {GrFvfPackedFrame, Dx9CodePackedFrame},
};

// In a real FVF these bit positions hold texture coordinate sizes, so a code with one of them must
// not reach SetFVF.
constexpr uint32_t kDeclBits = Dx9CodeTangent | Dx9CodeBinormal | Dx9CodePackedFrame;

}  // namespace

uint32_t DxMapFvf(uint32_t fvf, const DxFvfRow* rows, uint32_t rowCount) {
    uint32_t code = 0;
    if (fvf & GrFvfTexMask) {
        // Only the highest set bit counts and the sets below it are implied: bit 9 alone gives 9 -
        // 7 = 2 sets.
        const uint32_t highest = 31 - std::countl_zero(fvf & GrFvfTexMask);
        code = (highest - 7) << D3dFvfTexCountShift;
        fvf &= ~GrFvfTexMask;
    }
    for (uint32_t i = 0; i < rowCount && fvf; ++i) {
        const DxFvfRow& row = rows[i];
        // A row needs all its bits, so a position without matrix index passes over the paired
        // first row and is taken by the plain one.
        if ((fvf & row.fvf) != row.fvf) continue;
        fvf &= ~row.fvf;
        code |= row.code;
    }
    ED_ASSERT(fvf == 0);
    return code;
}

uint32_t Dx9VertexCode(uint32_t fvf) {
    ED_ASSERT(!((fvf & GrFvfPackedFrame) && (fvf & (GrFvfNormal | GrFvfTangent | GrFvfBinormal))));
    return DxMapFvf(fvf, kRows, std::size(kRows));
}

uint32_t Dx9DeclarationOf(uint32_t code, D3dVertexElement out[16]) {
    uint32_t n = 0;
    uint16_t offset = 0;
    // Elements are packed in the order added, which must match the vertex bytes: position, normal
    // and colour put texture set 0 at 12 + 12 + 4 = 28 and set 1 at 36.
    auto add = [&](uint8_t type, uint8_t usage, uint8_t usageIndex, uint16_t bytes) {
        out[n++] = {0, offset, type, 0, usage, usageIndex};
        offset = static_cast<uint16_t>(offset + bytes);
    };
    add(D3dDeclFloat3, D3dDeclUsagePosition, 0, 12);
    // The Direct3D 9 adapters never report four unsigned bytes, so the index is a colour.
    if ((code & D3dFvfPositionMask) == D3dFvfXyzB1) add(D3dDeclD3dColor, D3dDeclUsageBlendIndices, 0, 4);
    if (code & D3dFvfNormal) add(D3dDeclFloat3, D3dDeclUsageNormal, 0, 12);
    // The colour sits where a GrFvf vertex stores it: after the normal, before the frame.
    if (code & D3dFvfDiffuse) add(D3dDeclD3dColor, D3dDeclUsageColor, 0, 4);
    if (code & Dx9CodeTangent) add(D3dDeclFloat3, D3dDeclUsageTangent, 0, 12);
    if (code & Dx9CodeBinormal) add(D3dDeclFloat3, D3dDeclUsageBinormal, 0, 12);
    if (code & Dx9CodePackedFrame) {
        // These take the same usages as the float normal, tangent and binormal, which is why a
        // code may not carry both forms.
        add(D3dDeclD3dColor, D3dDeclUsageNormal, 0, 4);
        add(D3dDeclD3dColor, D3dDeclUsageTangent, 0, 4);
        add(D3dDeclD3dColor, D3dDeclUsageBinormal, 0, 4);
    }
    const uint32_t sets = (code & D3dFvfTexCountMask) >> D3dFvfTexCountShift;
    for (uint32_t s = 0; s < sets; ++s) add(D3dDeclFloat2, D3dDeclUsageTexCoord, static_cast<uint8_t>(s), 8);
    out[n++] = D3dDeclEnd;
    return n;
}

void Dx9SetVertexFormat(Dx9Device* dev, uint32_t code) {
    if (!(code & kDeclBits)) {
        Dx9Check(dev->device->SetFVF(code));
        dev->currentVertexCode = code;
        return;
    }
    ED_ASSERT(!((code & Dx9CodePackedFrame) && (code & (Dx9CodeTangent | Dx9CodeBinormal | D3dFvfNormal))));
    CD3d9VertexDecl* decl = nullptr;
    for (const Dx9DeclEntry& entry : dev->declarations)
        if (entry.code == code) decl = entry.decl;
    if (!decl) {
        D3dVertexElement elements[16];
        Dx9DeclarationOf(code, elements);
        // On failure nothing is cached and currentVertexCode keeps the old code, so the next call
        // with this code tries again.
        if (D3dFailed(dev->device->CreateVertexDeclaration(elements, &decl))) return;
        dev->declarations.Add({code, decl});
    }
    Dx9Check(dev->device->SetVertexDeclaration(decl));
    dev->currentVertexCode = code;
}

void Dx9DestroyVertexFormats(Dx9Device* dev) {
    for (Dx9DeclEntry& entry : dev->declarations) entry.decl->Release();
    dev->declarations.Truncate(0);
    dev->currentVertexCode = 0;
}
