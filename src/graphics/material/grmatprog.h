// Material programs: shader code a programmed material names per pass, with the
// names of the engine constants it reads. The engine never looks into the code; it
// keeps one program per kind and code (the first program's constant names win) and
// one list per distinct sequence of names, and hands both to the back end by id.
// Game thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/containers/hash.h"
#include "graphics/id/grid.h"

using HGrMaterialProgram = Handle;

constexpr uint32_t GrMaterialProgramKindPixel = 0;  // any other kind is a vertex program

class GrMaterialConstNames : public RefObject {
public:
    std::vector<std::string> names;
    std::vector<const char*> pointers;  // into names, as the back end reads them
    THashLink<GrMaterialConstNames> hashLink;

private:
    friend class GrMaterialProgramAccess;
    GrMaterialConstNames() = default;
    ~GrMaterialConstNames() override;
};

class GrMaterialProgram : public GrIdObject {
public:
    std::vector<uint8_t> code;
    uint32_t kind = 0;
    GrMaterialConstNames* constNames = nullptr;  // null without constants
    THashLink<GrMaterialProgram> hashLink;

private:
    friend class GrMaterialProgramAccess;
    GrMaterialProgram() = default;
    ~GrMaterialProgram() override;
};

// Null (after a failed assertion) for empty code or missing names.
HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* code, uint32_t constantCount,
                                           const char* const constantNames[]);
GrMaterialProgram* GrMaterialProgramFromHandle(HGrMaterialProgram handle);
// Callback entries 27 (pixel programs, id type 9) and 28 (vertex programs, type 10).
void GrMaterialProgramDdiGetPixel(uint32_t programId, uint32_t* size, const uint8_t** code, uint32_t* constantCount,
                                  const char* const** constantNames);
void GrMaterialProgramDdiGetVertex(uint32_t programId, uint32_t* size, const uint8_t** code,
                                   uint32_t* constantCount, const char* const** constantNames);
