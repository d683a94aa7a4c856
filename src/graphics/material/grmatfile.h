// Material files: one entry per distinct file name, holding the material data that
// the file fills once read. A file whose content has not arrived waits on a pending
// list that the frame polls; a material that needs its data reads it at once.
// Game thread only.
#pragma once
#include <cstdint>
#include <string>

class GrMaterialData;
struct GrMaterialFile;
struct GrTexFileOps;

// How material files are read (the same operations as texture files; null: the file layer).
void GrMaterialSetFileOps(const GrTexFileOps* ops);

// The data of the entry for this name, made with empty data when there is none
// (then *fresh is true and the caller reads it with GrMaterialFileFirstRead).
GrMaterialData* GrMaterialFileData(const char16_t* name, bool* fresh);
// The first, unforced read of a new entry; a missing file discards the entry (its
// data stays empty).
void GrMaterialFileFirstRead(GrMaterialData* data);
// Reads the entry's file unless done: false only for a missing file (not an archive id).
bool GrMaterialLoadFile(GrMaterialFile* file, bool force);
// A forced read when the data's file is still pending.
void GrMaterialFileEnsureRead(GrMaterialData* data);
// Once per presented frame: tries every pending file, unforced.
void GrMaterialPollFiles();
// The name as messages show it: archive ids as "%#08x", paths as they are.
std::u16string GrMaterialFileShownName(const GrMaterialFile* file);
uint32_t GrMaterialFilePendingCount();
// Called by the data as it goes.
void GrMaterialFileDestroy(GrMaterialFile* file);
