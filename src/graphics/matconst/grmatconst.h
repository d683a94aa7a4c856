// Material constants: every named shader constant gets a process-wide id, counted
// from 0 in order of first registration, shared by the drawing code and the back
// ends' shader code. Ids never change and names are never removed. Game thread only.
#pragma once
#include <cstdint>

// A name registered before with another count logs the clash and keeps the smaller count.
uint32_t GrMatConstRegister(const char* name, uint32_t registerCount);
uint32_t GrMatConstRegisterOne(const char* name);
// Callback entry 25: the name of a constant, "" for an id never given.
const char* DdiGetMatConst(uint32_t id);
// The register count stored for an id, 0 for an id never given.
uint32_t GrMatConstRegisterCount(uint32_t id);
