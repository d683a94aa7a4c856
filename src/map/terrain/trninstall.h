// A chunk's model: the pending geoset, material and index list installed into it
// (a new model when the kind changes between normal and near), its transform and
// overlay texture transform, and the debug grid model drawn along chunk borders
// while the terrain's grid switch is on. Game thread only.
#pragma once

struct Terrain;
struct TrnChunk;

constexpr unsigned TrnChunkModelLayer = 5;

void TrnChunkInstall(TrnChunk* c, const Terrain* t);
void TrnRefreshGridModel(TrnChunk* c, const Terrain* t);
