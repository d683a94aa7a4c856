// Which triangles of a chunk's leaves are drawn. Every leaf starts as the two halves
// of its square; a drawn triangle is split while a vertex that the surface uses
// elsewhere (another leaf of the chunk, or the facing border of a built neighbour)
// lies inside one of its edges, so the surface has no cracks. Neighbours whose
// border then lacks a vertex of this chunk's border are decimated again. Game
// thread only; no allocation per node or triangle.
#pragma once

#include "base/containers/array.h"
#include "map/terrain/trnupdate.h"

struct TrnChunk;

// The chunk must be in-decimate (its selection made); it leaves fresh and in-decimate
// cleared and its current box drawn.
void TrnDecimate(TrnChunk* c, TArray<TrnChunkPair>* decimate);
