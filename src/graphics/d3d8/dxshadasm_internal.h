// The vs.1.1 builder shared by the generator (dxshadgen.cpp) and the linkers
// (dxshadlink.cpp): fixed constant registers, temporaries, the intermediates made on
// first need, and the fragments. Instructions collect as the layer's shader form and
// are written out as tokens by it. Nothing outside this folder includes this.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "graphics/d3d8/dxshadasm.h"
#include "oslayer/d3d/d3dshader.h"

namespace dxasm {

enum : uint8_t { X = 1, Y = 2, Z = 4, W = 8, XY = 3, XYZ = 7, ZW = 12, ALL = 15 };
// Replicated components.
enum : uint8_t { kSx = 0x00, kSy = 0x55, kSz = 0xAA, kSw = 0xFF, kSid = 0xE4 };

inline D3dShaderSrc Swz(D3dShaderSrc s, uint8_t swizzle) {
    s.swizzle = swizzle;
    return s;
}
inline D3dShaderSrc Neg(D3dShaderSrc s) {
    s.modifier = s.modifier == D3dSrcNeg ? D3dSrcNone : D3dSrcNeg;
    return s;
}

class Builder {
public:
    Builder(uint32_t caps, const DxShadKey& key, uint32_t registers, std::vector<DxShadConst>* list);

    // The register of a constant id (allocated on first use, its matrix flag added).
    uint32_t Reg(uint32_t id);
    // The same, false when the id is new and every register is taken.
    bool TryReg(uint32_t id, uint32_t* reg);
    D3dShaderSrc C(uint32_t id, uint8_t swizzle = kSid) { return {D3dRegConst, uint16_t(Reg(id)), swizzle}; }

    void Op(uint16_t op, const D3dShaderDst& d, std::initializer_list<D3dShaderSrc> srcs);
    uint16_t Temp();
    void Free(uint16_t r) { temps_ &= ~(1u << r); }
    // A macro's start: the program's own temporaries are taken, nothing is cached.
    void Restart(uint32_t programTemps);

    // Fragments.
    void Skinning();
    void Position();
    void Lights();
    // Fog of the key's mode into `d` (its x): mode 2 writes nothing when `quietNone`.
    void Fog(const D3dShaderDst& d, bool quietNone);
    void TexCoords();
    D3dShaderSrc WorldPosition();
    D3dShaderSrc WorldNormal();

    // The instructions since the last Take, as tokens without version and end tokens.
    std::vector<uint32_t> Take();
    std::vector<uint32_t> Finish();  // the whole program, version and end included
    uint32_t flags = 0;

private:
    static D3dShaderSrc R(uint16_t r, uint8_t swizzle = kSid) { return {D3dRegTemp, r, swizzle}; }
    static D3dShaderSrc In(uint16_t r, uint8_t swizzle = kSid) { return {D3dRegInput, r, swizzle}; }
    D3dShaderSrc WorldRow(uint32_t row);
    void Normalise(uint16_t r);
    // Three matrix rows into x, y and zw (w repeats z): the view-space forms.
    void IntoView(uint16_t op, uint16_t r, const D3dShaderSrc& from, uint32_t row);
    D3dShaderSrc ViewPosition();
    D3dShaderSrc ViewNormal();
    D3dShaderSrc Eye();
    // View depth in z: V, or a temporary (*temp set) to free after use.
    D3dShaderSrc Depth(int32_t* temp);
    bool TexSource(uint32_t k, uint32_t code, D3dShaderSrc* src, int32_t* scratch);

    uint32_t caps_;
    const DxShadKey& key_;
    uint32_t registers_;
    std::vector<DxShadConst>& list_;
    std::vector<DxShadConst> bound_;  // every id bound in this link
    uint32_t taken_[3] = {};          // occupied registers below 75
    uint32_t temps_ = 0;
    bool skinned_;
    uint32_t sets_;
    int32_t p_ = -1, n_ = -1, v_ = -1, vn_ = -1, e_ = -1;
    D3dShaderProgram prog_;
    size_t taken_from_ = 0;
};

}  // namespace dxasm
