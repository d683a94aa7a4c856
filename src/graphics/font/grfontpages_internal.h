// The font page manager: the texture sheets text pages are packed into, shared by
// every font (created with the first, destroyed with the last).
#pragma once
#include <cstdint>

#include "image/mem/imgmem.h"
#include "image/rect/imgbltrect.h"

class CGrTexture;

void GrFontPagesAddRef();
void GrFontPagesRelease();
// Places the page's top-left `size` in the first sheet with room (a new one when
// none has); the texture carries one reference for the caller.
CGrTexture* GrFontPagesPlace(const ImgImage* page, const ImgSize* pageSize, const ImgSize* size, ImgRect* rect);
// The sheet at `index` (tests read pages back through it).
using HGrTextureSheet = struct HandleRec*;
HGrTextureSheet GrFontPagesSheet(uint32_t index);
