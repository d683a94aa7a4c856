// Map files: a chunk file of type 1 or 3 with a data chunk and a dependency-list chunk
// per component; reading one into a map record (MapDataImport), making the default
// record (MapDataCreateDefault), destroying one, and expanding the source form into
// the form the client loads (MapDataBloat). Data from outside is checked: a bad file
// is logged at level 2 and refused, leaving nothing behind. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "map/data/maprecord.h"

struct MsProgress;

// Chunk ids: component | form << 28, | 0x1000000 for the dependency list.
constexpr uint32_t MapChunkDepsBit = 0x1000000;
uint32_t MapChunkId(uint32_t component, uint32_t form, bool deps);

Map* MapDataImport(uint32_t kind, const char16_t* name, uint32_t size, const void* data, MsProgress* progress);
Map* MapDataCreateDefault(uint32_t kind, float width, float height, MsProgress* progress);
void MapDataDestroy(Map* map);
bool MapDataBloat(const char16_t* name, uint32_t size, const void* data, uint32_t kind, uint32_t targetForm,
                  MsProgress* progress, TArray<uint8_t>* out);

// Logs "Map '%s' %s chunk '%s %s %s'" at level 2 (an archive name as "%#08x").
void MapLogChunkError(const char16_t* mapName, const char* problem, uint32_t component, uint32_t form, bool deps);
// A name for messages: the path, or an archive id as "%#08x".
void MapNameForLog(const char16_t* name, char16_t* out, uint32_t size);
// The fixed name under which a bloat reads the parameters (its identifier key).
inline constexpr char16_t MapBloatParamsName[] = u"VLMB";

// The header component (8 bytes: magic 0x39871124, version 3).
constexpr uint32_t MapHeaderMagic = 0x39871124;
constexpr uint32_t MapHeaderVersion = 3;
bool MapHeaderRead(uint32_t size, const void* data);
void MapHeaderWrite(TArray<uint8_t>* out);
