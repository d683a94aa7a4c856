// What the model tests share: one data archive for the whole run (the default
// archive), streams written into it, and chunk files parsed straight from bytes.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/time/handle.h"
#include "model/load/mdlload.h"
#include "model/write/mdlsource.h"
#include "model/write/mdlwrite.h"
#include "support/fileidname.h"

class CModelInstance;

namespace mdltest {

// The run's archive, opened (and made the default) on first use.
Handle Archive();
// A file id no other test of the run uses.
uint32_t FreshId();
void WriteStream(uint32_t id, uint32_t stream, const std::vector<uint8_t>& bytes);
std::u16string Wide(const std::string& s);
// Writes a model's rebuilt stream under a fresh id; answers its name.
std::u16string WriteModel(const MdlDescModel& desc);
// An instance at (1, 2, 3) closed with the object.
struct TestInstance {
    Handle h;
    explicit TestInstance(const std::u16string& name, uint32_t flags = 0);
    ~TestInstance();
    TestInstance(const TestInstance&) = delete;
    TestInstance& operator=(const TestInstance&) = delete;
    CModelInstance* operator->() const;
};
// A folder of the run for plain-path models.
std::string Folder();

// Parses a chunk file's bytes with the loader's own entry points.
uint32_t ParseGeom(const std::vector<uint8_t>& file, ModelGeomData* out, const char16_t* name = u"t.mdl");
uint32_t ParseAnim(const std::vector<uint8_t>& file, ModelAnimData* out, const char16_t* name = u"t.mdl");
// A chunk file holding one chunk.
std::vector<uint8_t> OneChunk(uint32_t id, const std::vector<uint8_t>& bytes, uint8_t type = 2);

// Descriptions with every section present.
MdlDescGeometry FullGeometry();
MdlDescAnimation FullAnimation();
// A shipped cloth record of three locked vertices (one triangle).
std::vector<uint8_t> LockedClothSource();
// A shipped model with every source chunk and section (cloth, sounds, names).
MdlDescSource FullSource();

// One to four edits (bytes changed, inserted, removed, or the tail cut off) after the
// chunk-file header.
std::vector<uint8_t> MutateBytes(std::vector<uint8_t> bytes, std::mt19937* rng);

}  // namespace mdltest
