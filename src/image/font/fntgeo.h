// FntGeo: one textured quad per band of a laid-out text, grouped by page (page
// starts index the vertices), with texture coordinates inside each band's page.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "image/font/fntband.h"

struct FntVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(FntVertex) == 20);

void FntGeoBuild(const FntVec3* pos, const FntRectF* clip, float size, const ImgSize* extent, const FntBand* band,
                 uint32_t bandCount, TArray<FntVertex>* vertices, TArray<uint16_t>* indices,
                 TArray<uint32_t>* pageStarts);
