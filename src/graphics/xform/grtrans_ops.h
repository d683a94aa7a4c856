// Shared steps of the stack operations' files.
#pragma once
#include <cstdint>

#include "graphics/xform/grtrans_internal.h"

GrTransStackRec& GrTransRec(uint32_t stack);
// Checks a public stack index and drops the current view for stacks 0 and 1.
uint32_t GrTransBegin(uint32_t stack);
// The entry above the top; writing entry 96 is fatal.
GrMatrix* GrTransNextEntry(GrTransStackRec& s);
// The top, first copied into a new entry when it is the marked one.
GrMatrix* GrTransWritableTop(GrTransStackRec& s);
