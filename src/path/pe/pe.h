// The bridge to the outside path library: a navigation mesh that, when loaded,
// answers a map's altitude, route and direction queries. The library is reached
// only through a table of operations (PeLibraryOps); on this platform no library
// is ever loaded (PeFindLibrary finds none), so every component stays inactive
// and the map keeps its own path map. Tests install an in-process fake. Game
// thread only.
#pragma once
#include <cstdint>

#include "game/host/mapops.h"

// A position of the library: cell -1 means the point is not on the mesh.
struct PeLibPosition {
    int32_t x, y, cell;
};
struct PeLibEdge {
    int32_t x0, y0, x1, y1;
};
struct PePoint {
    int32_t x, y;
};

// Returns 0; the bridge logs the two texts.
using PeErrorReport = int32_t (*)(const char* text1, const char* text2, void* ignored);

// The library's operations the bridge calls, with the arguments it passes.
struct PeLibraryOps {
    void* (*entry)(PeErrorReport report);  // the interface object, or null
    void* (*makeShape)(void* iface, int32_t count, const int32_t* pairs);
    void* (*loadMesh)(void* iface, const char* format, uint32_t size, const void* data, uint32_t zero);
    void (*forgetMesh)(void* iface);
    void (*position)(void* mesh, PeLibPosition* out, int32_t x, int32_t y, int32_t range);
    float (*height)(void* mesh, const PeLibPosition& at);
    void (*prepareShape)(void* mesh, void* shape, uint32_t zero);   // called once after a load
    void (*prepareShape2)(void* mesh, void* shape, uint32_t zero);  // and this one after it
    // Null when the straight move reaches the target, else a collision object.
    void* (*move)(void* mesh, void* shape, uint32_t zero, const PeLibPosition& from, int32_t tx, int32_t ty,
                  int32_t* out);
    void* (*findPath)(void* mesh, void* shape, uint32_t zero, const PeLibPosition& a, const PeLibPosition& b);
    uint32_t (*pathCount)(void* path);
    const PeLibPosition* (*pathPoints)(void* path);
    void (*pathRelease)(void* path);
    void (*collisionEdge)(void* hit, PeLibEdge* out);
    void (*collisionRelease)(void* hit);
};

struct PeComponent {
    const PeLibraryOps* lib = nullptr;
    void* iface = nullptr;
    void* mesh = nullptr;
    void* shape = nullptr;
};

// The library this platform offers: none. Tests replace it (null restores none).
const PeLibraryOps* PeFindLibrary();
void PeSetLibrary(const PeLibraryOps* ops);

PeComponent* PeCreate();
// Null when the library refuses the mesh; without a library any bytes give an
// inactive component.
PeComponent* PeImport(const void* data, uint32_t size);
void PeDestroy(PeComponent* pe);
bool PeLoadMesh(PeComponent* pe, const void* data, uint32_t size);

bool PeIsLoaded(const PeComponent* pe);
bool PeQueryAltitude(PeComponent* pe, const PathPosition& p, float* altitude);
uint32_t PeFindRoute(PeComponent* pe, const PathPosition& start, const PathPosition& goal, uint32_t capacity,
                     PathPosition* out);
uint32_t PeMoveDirection(PeComponent* pe, const PathPosition& start, float dx, float dy, bool stop,
                         uint32_t capacity, PathPosition* out);

// Edge routines, in integers: which side of the edge a point lies, the one-unit
// nudge off it, the clip of a move against it, the slide along it.
int32_t PeLineSide(const PeLibEdge& e, int32_t x, int32_t y);
PePoint PeNudge(const PeLibEdge& e, PePoint p);
PePoint PeClipToEdge(const PeLibEdge& e, PePoint pos, PePoint target);
void PeSlideAlongEdge(const PeLibEdge& e, PePoint pos, double* dx, double* dy);

// The bridge's members of the map layer table and its registry row.
void PeInstall();
void PeRemove();
