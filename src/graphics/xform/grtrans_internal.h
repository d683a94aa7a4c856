// The stacks' records, for the view records and the tests of this folder.
#pragma once
#include <cstdint>

#include "graphics/xform/grtrans.h"

struct GrTransStackRec {
    uint32_t marks[GrTransMarkCount];
    uint32_t level;
    GrMatrix entries[GrTransEntryCount];
    uint32_t depth;
};

const GrTransStackRec& GrTransStackState(uint32_t stack);
// Tests: every stack back to its program-start state.
void GrTransRestart();
