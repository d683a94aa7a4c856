// The archive files a map's terrain names (its tile textures and shiny texture),
// read from the map file's terrain dependency list, so that whoever loads the map can
// have them fetched before the terrain opens them; a tile missing then is drawn solid
// for the whole visit. Data from outside: a bad file names nothing. Any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

// Appends the file ids among the names, each once, in list order. The loaded form's
// list is read first, then the source forms'.
void TrnFileIdsOfMap(uint32_t size, const void* data, TArray<uint32_t>* ids);
// The same for the map the archive holds under a file id: its loaded form (stream 1),
// else its source (stream 0). Nothing for a map the archive lacks.
void TrnFileIdsOfArchivedMap(uint32_t mapFileId, TArray<uint32_t>* ids);
