// Image lists: grids of equal cells on one or more texture pages, addressed by cell
// index, so that many small images draw from few textures. A list starts from a
// texture file holding its cells, or blank and filled by copying into cells. Handles
// "HFrameImageList"; cells are checked on every use (a freed or never allocated cell
// is fatal). Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "image/format/imgfmt.h"
#include "image/rect/imgbltrect.h"

using HFrameImageList = Handle;
using HGrTexture = Handle;
using HGrMaterial = Handle;

HFrameImageList FrImageListCreate(ImgFormat format, uint32_t texOp, uint32_t texFlags, const ImgSize* cell,
                                  const ImgSize* page, const char16_t* file, uint32_t cellsInUse);
// One cell per page, each side a power of two up to 512; `unused` is not read.
HFrameImageList FrImageListCreateBlank(ImgFormat format, uint32_t texOp, uint32_t texFlags, const ImgSize* cell,
                                       uint32_t unused);
void FrImageListAddLayer(HFrameImageList list, ImgFormat format, uint32_t texOp, uint32_t texFlags);
void FrImageListSetMaterial(HFrameImageList list, uint32_t materialFlags, uint32_t sortOrder);
void FrImageListGetCellSize(float out[2], HFrameImageList list);
uint32_t FrImageListAllocCell(HFrameImageList list);
void FrImageListFreeCell(HFrameImageList list, uint32_t cell);
// Layer flags: bit 1 selects the layer written, bit 0 is the copy's blend flag.
void FrImageListBltCell(HFrameImageList list, uint32_t cell, HGrTexture source, ImgPoint srcPos, uint32_t copyFlag,
                        uint32_t layerFlags);
void FrImageListBltCellRect(HFrameImageList list, uint32_t cell, ImgPoint dstOffset, HGrTexture source,
                            const ImgRect* srcRect, uint32_t copyFlag, uint32_t layerFlags);
void FrImageListCopyCell(HFrameImageList list, uint32_t cell, HFrameImageList source, uint32_t sourceCell,
                         uint32_t layerFlags);
// A new reference to the page's material and the cell's place on the page.
HGrMaterial FrImageListGetCell(HFrameImageList list, uint32_t cell, float uvSize[2], float uvOrigin[2]);
// A new texture holding only the cell (both layers, the second copied over the first).
HGrTexture FrImageListGetCellUv(HFrameImageList list, uint32_t cell, float uvSize[2], float halfTexel[2]);

// Where a cell lies: its page and its pixel origin on the page.
void FrImageListLocate(HFrameImageList list, uint32_t cell, uint32_t* page, ImgPoint* origin);
ImgSize FrImageListPageSize(HFrameImageList list);
