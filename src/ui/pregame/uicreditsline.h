// A credits line: a text control showing the texts of one credits row, its non-empty
// columns in order. Create parameter: the row (const CreditRow*, kept by the table).
// Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

uint32_t CreditsLineProc(const FrameMsg* msg, void* arg, void* out);
