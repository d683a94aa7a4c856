// The component registry: one row of routines per component id and the four map
// kinds (which components, in which order, in which form and chunk-file type). Rows
// the map core does not own start neutral: create makes an empty component, import
// logs once at level 1 that the component is not built yet and keeps an empty one,
// bloat copies. The layer that builds a component installs its row with
// MapRegistrySetRow (at start-up, game thread); tests install recording doubles.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "map/data/maprecord.h"

struct MsProgress;

// The record one bloat shares between its components: the parameters read so far and
// a scratch map whose components (terrain, props, zones, collision) the later bloats
// read; they are destroyed through their rows when the bloat ends.
struct MapBloatContext {
    MapParams params;
    Map* scratch;
};

struct MapComponentRow {
    void (*create)(float width, float height, uint32_t kind, uint32_t form, MsProgress* progress, Map* map);
    void (*destroy)(uint32_t form, Map* map);
    bool (*import)(uint32_t form, const char16_t* mapName, uint32_t kind, uint32_t size, const void* data,
                   const char16_t* deps, MsProgress* progress, Map* map);
    void (*write)(TArray<uint8_t>* out);
    bool (*bloat)(uint32_t targetForm, uint32_t kind, uint32_t size, const void* data, const char16_t* deps,
                  MapBloatContext* context, MsProgress* progress, TArray<uint8_t>* out);
    const char16_t* name;
};

struct MapKindEntry {
    uint32_t component;
    uint32_t options;  // bit 0: no dependency list
};
struct MapKindInfo {
    uint32_t count;
    const MapKindEntry* entries;
    uint32_t form;
    uint8_t chunkFileType;
};
constexpr uint32_t MapKindCount = 4;
constexpr uint32_t MapKindOptionNoDeps = 1;

const MapKindInfo& MapKindGet(uint32_t kind);
const MapComponentRow& MapRegistryRow(uint32_t component);
// Replaces one row (null: the built-in row again). The name always stays the registry's.
void MapRegistrySetRow(uint32_t component, const MapComponentRow* row);
const char16_t* MapComponentName(uint32_t component);
const char16_t* MapFormName(uint32_t form);

// The empty component a neutral row keeps: which component and the size it was made for.
struct MapNeutralComponent {
    uint32_t component;
    float width, height;
    bool imported;
};
