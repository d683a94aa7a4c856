// A chunk's triangle list for its current level of detail: the active triangles
// of every leaf's tree, in leaf order, as u16 numbers of the shared 33 x 33 vertex
// grid. The list waits in the chunk until its model takes it. Game thread only.
#pragma once

struct TrnChunk;

// The chunk must be in-changed and hold no pending list. A hi-detail chunk draws
// from its own vertices: it gets an index count of 4096 and no list.
void TrnBuildIndexList(TrnChunk* c);
