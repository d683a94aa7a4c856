// The big-block allocator's parts shared by its plain and OS forms, and its test seam.
#pragma once
#include <cstddef>

// Plain aligned memory: kOsBigPage-aligned from kOsBigPage bytes up, else 64-aligned.
void* OsBigPlainAlloc(size_t bytes);
void OsBigPlainFree(void* block, size_t bytes);
void OsBigCountBlock(int delta);

// The huge-page ask (madvise's shape: 0 when granted); tests put in one that refuses.
// Returns the one it replaces.
using OsBigAdviseFn = int (*)(void* block, size_t bytes);
OsBigAdviseFn OsBigSetAdvise(OsBigAdviseFn advise);
