/*
 * Holds the table that leads from a component id to its routines, and the ordered component lists
 * of the four map kinds. Import, default creation and destruction of maps look up a kind, walk its
 * entries and call through the rows. Components without code of their own share template routines
 * that keep a small placeholder, until MapRegistrySetRow swaps in another row. The live rows are
 * shared state without a lock.
 */
#include "map/data/mapregistry.h"

#include <atomic>
#include <cstring>
#include <iterator>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/diag/log.h"
#include "map/data/mapdata.h"
#include "map/light/maplight.h"
#include "map/mission/mapmission.h"
#include "map/params/mapparams.h"
#include "map/progress/msprogress.h"
#include "map/visdata/mapvisdata.h"
#include "map/vis/mapvis.h"

namespace {

// Indexed by component id, so the order must follow MapComponentId.
constexpr const char16_t* kNames[MapComponentCount] = {
    u"Header",      u"Editor (old)", u"Terrain",   u"Zones",          u"Props",     u"Obsolete (1)",
    u"Water",       u"Mission",      u"Path",      u"Environment",    u"Locations", u"Obsolete (2)",
    u"Map Parameters", u"Editor",    u"Collision", u"Light",          u"Shore",     u"Sight",
    u"Sound",       u"CubeMap",      u"VisData",   u"Occluders",      u"OutsidePath"};

// This is the order of work: the parameters come second because the neutral imports and VisImport
// read the map's rectangle from them. Destruction runs the same list backwards.
constexpr MapKindEntry kKind0[] = {{0, 0},  {12, 0}, {4, 0},  {3, 0},  {14, 0}, {19, 0}, {2, 0},
                                   {7, 0},  {6, 0},  {8, 0},  {9, 0},  {10, 0}, {15, 0}, {16, 0},
                                   {17, 0}, {18, 0}, {20, 0}, {21, 0}, {22, 0}};
// The kKind0 list with component 1 after the parameters and 13 at the end.
constexpr MapKindEntry kKind1[] = {{0, 0},  {12, 0}, {1, 0},  {4, 0},  {3, 0},  {14, 0}, {19, 0},
                                   {2, 0},  {7, 0},  {6, 0},  {8, 0},  {9, 0},  {10, 0}, {15, 0},
                                   {16, 0}, {17, 0}, {18, 0}, {20, 0}, {21, 0}, {22, 0}, {13, 0}};
constexpr MapKindEntry kKind2[] = {{0, 0}, {12, 0}, {4, 1},  {2, 1}, {7, 0},
                                   {8, 0}, {10, 0}, {17, 0}, {22, 0}};
// The counts in kKinds are typed by hand; one too large would make the walks read past an array.
static_assert(std::size(kKind0) == 19 && std::size(kKind1) == 21 && std::size(kKind2) == 9);

// Kinds 1 and 3 share one list and differ in the form, which goes into the top bits of each chunk
// id.
constexpr MapKindInfo kKinds[MapKindCount] = {
    {19, kKind0, MapFormBloated, 3},
    {21, kKind1, MapFormRaw, 1},
    {9, kKind2, MapFormBloated, 1},
    {21, kKind1, MapFormBloated, 1},
};

// ---- neutral components: kept empty until the layer that builds them lands ----
std::atomic<uint32_t> g_loggedNotBuilt{0};

void NeutralCreateAt(uint32_t component, float width, float height, bool imported, Map* map) {
    ED_ASSERT(map);
    // Filling the slot twice would lose the first block, as the slot holds the pointer that
    // NeutralDestroy frees.
    ED_ASSERT_MSG(!map->components[component], "MapData: component already present");
    auto* c = static_cast<MapNeutralComponent*>(MEM_ALLOC(sizeof(MapNeutralComponent), 0));
    *c = {component, width, height, imported};
    map->components[component] = c;
}

// The row's function pointers take no component id, so each id gets its own instance.
template <uint32_t Id>
void NeutralCreate(float width, float height, uint32_t, uint32_t, MsProgress*, Map* map) {
    NeutralCreateAt(Id, width, height, false, map);
}
template <uint32_t Id>
void NeutralDestroy(uint32_t, Map* map) {
    MemFree(map->components[Id]);
    map->components[Id] = nullptr;
}
template <uint32_t Id>
bool NeutralImport(uint32_t, const char16_t*, uint32_t, uint32_t, const void*, const char16_t*, MsProgress*,
                   Map* map) {
    // One bit per id, which fits because the ids stay below 32. fetch_or returns the old bits: for
    // id 2 the first call finds mask 4 clear and logs, and later calls find it set, even when two
    // threads race.
    if (!(g_loggedNotBuilt.fetch_or(1u << Id) & (1u << Id)))
        LogPrintf(1, u"Map: the %s component is not built yet; its data are kept aside", kNames[Id]);
    const Vec2 size = MapSize(*map);
    NeutralCreateAt(Id, size.x, size.y, true, map);
    return true;
}

template <uint32_t Id>
constexpr MapComponentRow Neutral() {
    return {&NeutralCreate<Id>, &NeutralDestroy<Id>, &NeutralImport<Id>, nullptr, nullptr, kNames[Id]};
}

// ---- the map core's own components ----
bool HeaderImport(uint32_t, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t*,
                  MsProgress*, Map*) {
    // This is only a check; nothing is stored in the map. The row has no create, so a file without
    // this chunk is refused.
    return MapHeaderRead(size, data);
}

void ParamsCreate(float width, float height, uint32_t, uint32_t, MsProgress*, Map* map) {
    MapParamsInitDefault(&map->params, width, height);
}
bool ParamsImport(uint32_t, const char16_t* name, uint32_t, uint32_t size, const void* data, const char16_t*,
                  MsProgress*, Map* map) {
    return MapParamsRead(&map->params, name, size, data);
}
// The parameters pass unchanged and are read under the fixed name for the later bloats.
bool ParamsBloat(uint32_t, uint32_t, uint32_t size, const void* data, const char16_t*, MapBloatContext* context,
                 MsProgress*, TArray<uint8_t>* out) {
    if (!data || !size) return false;
    // The bytes are appended before they are parsed, so a false result can leave them in out.
    std::memcpy(out->AddSpace(size), data, size);
    return MapParamsRead(&context->params, MapBloatParamsName, size, data);
}

// The mission lives inside the record, so its row needs no destroy and uses no slot.
void MissionCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) { MapMissionInitDefault(&map->mission); }
bool MissionImport(uint32_t, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t*,
                   MsProgress*, Map* map) {
    return MapMissionRead(&map->mission, size, data);
}

void LightCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ED_ASSERT_MSG(!map->components[MapCompLight], "MapData: component already present");
    map->components[MapCompLight] = MapLightCreate();
}
void LightDestroy(uint32_t, Map* map) {
    MapLightDestroy(static_cast<MapLight*>(map->components[MapCompLight]));
    map->components[MapCompLight] = nullptr;
}
bool LightImport(uint32_t, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t*,
                 MsProgress*, Map* map) {
    ED_ASSERT_MSG(!map->components[MapCompLight], "MapData: component already present");
    // The light enters the map only after a good read. The import's cleanup passes over the entry
    // that failed, so a rejected light is released here.
    MapLight* light = MapLightCreate();
    if (!MapLightRead(light, size, data)) {
        MapLightDestroy(light);
        return false;
    }
    map->components[MapCompLight] = light;
    return true;
}

// The empty body still matters: a create in the row makes MapDataImport accept a file without this
// chunk, and the slot stays null.
void VisCreate(float, float, uint32_t, uint32_t, MsProgress*, Map*) {}
void VisDestroy(uint32_t, Map* map) {
    MapVisDataDestroy(static_cast<MapVisData*>(map->components[MapCompVisData]));
    map->components[MapCompVisData] = nullptr;
}
// A rejected vis-data chunk leaves the map without precomputed horizons.
bool VisImport(uint32_t, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t*,
               MsProgress*, Map* map) {
    ED_ASSERT_MSG(!map->components[MapCompVisData], "MapData: component already present");
    auto* vis = MapVisDataRead(map->params.rect, size, data);
    map->components[MapCompVisData] = vis;
    if (vis) MapVisSetHeightMargin(vis->margin);
    return true;
}

// Rows without any routine, for components 1, 5, 11 and 13 in this order. Importing a kind that
// lists one stops at the assertion until a row is installed.
constexpr MapComponentRow kEmpty[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, kNames[1]},
    {nullptr, nullptr, nullptr, nullptr, nullptr, kNames[5]},
    {nullptr, nullptr, nullptr, nullptr, nullptr, kNames[11]},
    {nullptr, nullptr, nullptr, nullptr, nullptr, kNames[13]},
};

constexpr MapComponentRow kBuiltIn[MapComponentCount] = {
    {nullptr, nullptr, &HeaderImport, &MapHeaderWrite, nullptr, kNames[0]},
    kEmpty[0],
    Neutral<MapCompTerrain>(),
    Neutral<MapCompZones>(),
    Neutral<MapCompProps>(),
    kEmpty[1],
    Neutral<MapCompWater>(),
    {&MissionCreate, nullptr, &MissionImport, nullptr, nullptr, kNames[7]},
    Neutral<MapCompPath>(),
    Neutral<MapCompEnvironment>(),
    Neutral<MapCompLocations>(),
    kEmpty[2],
    {&ParamsCreate, nullptr, &ParamsImport, nullptr, &ParamsBloat, kNames[12]},
    kEmpty[3],
    Neutral<MapCompCollision>(),
    {&LightCreate, &LightDestroy, &LightImport, nullptr, nullptr, kNames[15]},
    Neutral<MapCompShore>(),
    Neutral<MapCompSight>(),
    Neutral<MapCompSound>(),
    Neutral<MapCompCubeMap>(),
    {&VisCreate, &VisDestroy, &VisImport, nullptr, nullptr, kNames[20]},
    Neutral<MapCompOccluders>(),
    Neutral<MapCompOutsidePath>(),
};

// The changeable copy; kBuiltIn stays untouched for going back. The initialisers are constants, so
// the table is ready before dynamic initialisation begins.
MapComponentRow g_rows[MapComponentCount] = {
    kBuiltIn[0],  kBuiltIn[1],  kBuiltIn[2],  kBuiltIn[3],  kBuiltIn[4],  kBuiltIn[5],
    kBuiltIn[6],  kBuiltIn[7],  kBuiltIn[8],  kBuiltIn[9],  kBuiltIn[10], kBuiltIn[11],
    kBuiltIn[12], kBuiltIn[13], kBuiltIn[14], kBuiltIn[15], kBuiltIn[16], kBuiltIn[17],
    kBuiltIn[18], kBuiltIn[19], kBuiltIn[20], kBuiltIn[21], kBuiltIn[22]};

}  // namespace

const MapKindInfo& MapKindGet(uint32_t kind) {
    ED_ASSERT(kind < MapKindCount);
    return kKinds[kind];
}

// Returns the live row, not a copy: a reference held across MapRegistrySetRow shows the new
// routines.
const MapComponentRow& MapRegistryRow(uint32_t component) {
    ED_ASSERT(component < MapComponentCount);
    return g_rows[component];
}

void MapRegistrySetRow(uint32_t component, const MapComponentRow* row) {
    ED_ASSERT(component < MapComponentCount);
    // The row is copied, so the caller need not keep it; the name it brings is overwritten next.
    g_rows[component] = row ? *row : kBuiltIn[component];
    g_rows[component].name = kNames[component];
}

const char16_t* MapComponentName(uint32_t component) {
    ED_ASSERT(component < MapComponentCount);
    return kNames[component];
}

const char16_t* MapFormName(uint32_t form) {
    static constexpr const char16_t* kForms[] = {u"Raw", u"Stripped", u"Bloated"};
    ED_ASSERT(form < 3);
    return kForms[form];
}
