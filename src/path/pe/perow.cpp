// The outside path library's registry row and map layer members.
#include "base/diag/log.h"
#include "map/data/mapregistry.h"
#include "map/layer/maplayer.h"
#include "path/pe/pe.h"

namespace {

PeComponent* Of(void* pe) { return static_cast<PeComponent*>(pe); }

// The slot is filled even when no library exists; the component is then inactive and IsLoaded
// answers false.
void Create(float, float, uint32_t, uint32_t, MsProgress*, Map* map) { map->components[MapCompOutsidePath] = PeCreate(); }

// PeDestroy accepts null, so an empty slot needs no test here.
void Destroy(uint32_t, Map* map) {
    PeDestroy(Of(map->components[MapCompOutsidePath]));
    map->components[MapCompOutsidePath] = nullptr;
}

bool Import(uint32_t, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t*, MsProgress*,
            Map* map) {
    // Size 0 is passed as null data, which PeLoadMesh accepts as no mesh. An empty mesh thus
    // yields an inactive component, not a refusal.
    PeComponent* pe = PeImport(size ? data : nullptr, size);
    if (!pe) {
        LogPrintfA(2, "PeImport: the outside path library refused the mesh (%u bytes)", size);
        return false;
    }
    map->components[MapCompOutsidePath] = pe;
    return true;
}

// The mesh is the library's own text: it passes through unchanged.
bool Bloat(uint32_t, uint32_t, uint32_t size, const void* data, const char16_t*, MapBloatContext*, MsProgress*,
           TArray<uint8_t>* out) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Appends, so whatever the output already holds stays in front.
    for (uint32_t i = 0; i < size; ++i) out->Add(bytes[i]);
    return true;
}

const MapComponentRow kRow{&Create, &Destroy, &Import, nullptr, &Bloat, u"OutsidePath"};

bool IsLoaded(void* pe) { return PeIsLoaded(Of(pe)); }
bool Altitude(void* pe, const PathPosition& p, float* altitude) { return PeQueryAltitude(Of(pe), p, altitude); }
uint32_t FindPath(void* pe, const PathPosition& from, const PathPosition& to, uint32_t, uint32_t capacity,
                  PathPosition* out) {
    return PeFindRoute(Of(pe), from, to, capacity, out);
}
uint32_t MoveDirection(void* pe, const PathPosition& start, float dx, float dy, uint32_t flags, uint32_t capacity,
                       PathPosition* out) {
    // Only bit 0 of the flags counts, and it means stop at the first wall; 1 and 3 act alike.
    return PeMoveDirection(Of(pe), start, dx, dy, flags & 1, capacity, out);
}

// Has static lifetime, so the address given to MapSetLayerOps stays valid after SetMembers
// returns.
MapLayerOps g_ops;

// Changes four members and carries the rest of the layer table over. The copy must be taken before
// MapSetLayerOps(nullptr), or the other members' current values would be lost. When switching off,
// that reset lets MapLayer() report what the four members are without an override, and these are
// put into the copy.
void SetMembers(bool on) {
    g_ops = MapLayer();
    MapLayerOps neutral{};
    if (!on) {
        MapSetLayerOps(nullptr);
        neutral = MapLayer();
    }
    g_ops.peIsLoaded = on ? &IsLoaded : neutral.peIsLoaded;
    g_ops.peAltitude = on ? &Altitude : neutral.peAltitude;
    g_ops.peFindPath = on ? &FindPath : neutral.peFindPath;
    g_ops.peMoveDirection = on ? &MoveDirection : neutral.peMoveDirection;
    MapSetLayerOps(&g_ops);
}

}  // namespace

void PeInstall() {
    MapRegistrySetRow(MapCompOutsidePath, &kRow);
    SetMembers(true);
}

void PeRemove() {
    MapRegistrySetRow(MapCompOutsidePath, nullptr);
    SetMembers(false);
}
