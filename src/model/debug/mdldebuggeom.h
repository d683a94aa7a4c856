// The geometry of the model debug views, as plain vertex and index arrays: hull
// polygons from collision planes, wall quads and route strips from collision line
// records, normal lines, skinning-influence colours and the bound columns. Collision
// data comes from files: a plane whose equation does not hold at its own centre is
// skipped with a level-2 line, and a walk that would run off the last record stops.
// Pure functions.
#pragma once
#include <cstdint>
#include <vector>

#include "model/load/mdldata.h"

struct ModelDebugMesh {
    std::vector<float> positions;  // x, y, z per vertex
    std::vector<uint16_t> indices;
    uint32_t VertexCount() const { return uint32_t(positions.size() / 3); }
};

// One collision plane: normal and distance (points p with n . p + d = 0 lie on it).
struct ModelDebugPlane {
    float normal[3];
    float distance;
};

// The hull of one surface: per plane a 200,000-unit square clipped by every other
// plane (keeping the side not above 0), as a triangle fan.
void ModelDebugHull(const ModelDebugPlane* planes, uint32_t count, ModelDebugMesh* out);
// ARGB of a hull by its surface type.
uint32_t ModelDebugHullColour(uint32_t surfaceType);
// Collision line records (16 bytes: four flag bytes, a point): the wall quads
// (walls[0] from 100 above to 100 below, walls[1] from 25 above down to the points)
// and the route lines (wide, narrow and markers).
void ModelDebugWalls(const uint8_t* records, uint32_t count, ModelDebugMesh walls[2]);
void ModelDebugRoutes(const uint8_t* records, uint32_t count, ModelDebugMesh routes[3]);
// The vertical range of a bound column (types 7 and 8): from -t to -u.
void ModelDebugColumnRange(const ModelBoundTriple& bound, float range[2]);
// Per vertex of a geoset: the number of bones of its run (1 without blend words).
uint32_t ModelDebugInfluenceColour(uint32_t bones);
// The influence view's vertices of a geoset: its positions, blend words and normals
// with a colour by the vertex's bone count. The vertex format, or 0 without positions.
uint32_t ModelDebugInfluenceVertices(const ModelGeoset& s, std::vector<uint8_t>* vertices);
