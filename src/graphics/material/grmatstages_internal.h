// Shared by the kinds of stage descriptions; not for use outside this folder.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/material/grmatstages.h"

enum GrStagesKind : uint32_t { GrStagesKindOps = 0, GrStagesKindStaged = 1, GrStagesKindProgrammed = 2,
                               GrStagesKindFile = 3 };

void GrStagesPut(std::vector<uint8_t>& key, uint32_t v);
// The description equal to `fresh` (by key), or `fresh` itself registered as type 8.
GrMaterialStages* GrStagesIntern(GrMaterialStages* fresh);
// Words 0, 7 and 8 of a packed pass and the input rules, which read word 4 as the
// layer (-1: none) before the kind puts its texture there.
void GrStagesCompletePass(GrStageRecord out[], uint32_t count);
