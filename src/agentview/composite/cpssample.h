// The sample composite data file of the project's own content: two groups, the
// skeletons, faces, hair, base parts and emblems of professions 1 and 2, and three
// item composites (a chest piece, costume 2801 and headpiece 2784). Geometry and
// texture fields name file ids from CpsSampleFileBase on (textures at even ids, their
// low-resolution files at id + 1). Immutable; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t CpsSampleFileBase = 391000;
// The text form (cpswrite.h) of the sample set.
extern const char CpsSampleText[];
