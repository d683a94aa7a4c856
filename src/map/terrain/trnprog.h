// The terrain's material programs: four pixel programs (high-detail and other chunks
// lit by their light texture, bumped and plain reflection) and two vertex programs
// (the shine of bumped and plain reflection), created on first use with the terrain's
// fifteen constant names, and kept for the process. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

enum class TrnProgramId : uint32_t { PixelHigh, PixelLow, PixelBump, PixelReflect, VertexBump, VertexReflect };
constexpr uint32_t TrnProgramCount = 6;

// The program's handle, owned here (callers do not close it); null when the engine
// refuses it.
Handle TrnProgram(TrnProgramId id);

// The constant names, in the registers 0.. the programs read them from.
constexpr uint32_t TrnProgramConstantCount = 15;
extern const char* const TrnProgramConstants[TrnProgramConstantCount];

// A program as assembled from its text in shaders/ (without the engine's fog step).
struct TrnProgramText {
    const char* text;
    const uint32_t* tokens;
    uint32_t words;
    bool vertex;
};
TrnProgramText TrnProgramTextOf(TrnProgramId id);
