// View records: frozen copies of the camera (the view and projection stack tops)
// with the world-space frustum culling needs and optional portal clip planes.
// Models hold a record while they draw with it; the back end fetches its matrices
// by id. The current record lives until stack 0 or 1 changes; released records are
// recycled through a free list. A device must exist to make one. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/list.h"
#include "graphics/id/grid.h"
#include "graphics/xform/grmatrix.h"

class GrViewRecord : public GrIdObject {
public:
    // Culling reads depth, the clip planes and the frustum planes for every model drawn:
    // they come first, together.
    float depth = 0;          // centre of the near plane to the centre of the far rectangle
    // A number no other culling state of any record had: moves on whenever the planes,
    // the depth or the clip planes change, so a cull made against it may be reused.
    uint64_t cullStamp = 0;
    TArray<Plane> clipPlanes{16};
    Plane planes[5]{};        // left, bottom, right, top, far; outside is positive
    GrMatrix view{};          // stack 1's top
    GrMatrix projection{};    // stack 0's top
    Vec3 points[5]{};         // apex, then the far corners (-1,-1), (1,-1), (1,1), (-1,1)
    TLink<GrViewRecord> link;  // in the free list

private:
    friend class GrViewRecordAccess;
    GrViewRecord() = default;
    ~GrViewRecord() override = default;
};

// The current record, made on demand; a caller that keeps it adds a reference.
GrViewRecord* GrViewGetCurrent();
// Drops one reference; the last holder's record goes back to the free list.
void GrViewRelease(GrViewRecord* record);
void GrViewDropCurrent();
// Replaces the current record's clip planes with five per quad of four corners.
void GrViewSetClipQuads(uint32_t count, const Vec3 (*corners)[4]);
// Drops the current record and destroys the free list (the last device went).
void GrViewShutdown();
// Device forms of the record's matrices and the camera position, for the back end.
void GrViewGetDeviceMatrices(uint32_t viewId, float outView[16], float outProjection[16], Vec3* outEye);
void GrViewGetCullData(const GrViewRecord* record, uint32_t* id, const Plane** planes, float* depth,
                       uint32_t* clipCount, const Plane** clipPlanes);
void GrViewGetFrustum(const GrViewRecord* record, const Plane** planes, const Vec3** points);
const GrMatrix* GrViewGetMatrix(const GrViewRecord* record);
