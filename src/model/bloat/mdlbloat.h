// Model expansion: the shipped stream of a model file id into its rebuilt stream and
// its collision stream (and, for interface models, the two impostor image streams),
// stored back into the default archive. Runs on the calling thread; one expansion
// state per call or per slot. The download store and the loader reach it through
// MdlBloatExpander and MdlBloatFillLoadOps.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/time/handle.h"

struct MdlBloatState;
struct MdlLoadOps;

// With a slot, a type-5 file takes two calls: the first writes streams 2 and 11 and
// keeps the state in the slot, the second writes streams 1 and 12 and frees it.
// False (logged) when the source is not a model, a stream cannot be written, a chunk
// failed, or a named animation file is not in the archive yet (stream 2 is then not
// stored, so that the next load tries again).
bool MdlBloat(uint32_t id, uint32_t size, const void* source, MdlBloatState** slot);
// Every chunk expansion in order into the two writable chunk files; false when any
// failed (each failure reported). `missing` is set when stream 2 must not be stored.
bool MdlDecompModel(const char16_t* name, const char16_t* display, Handle source, Handle rebuilt, Handle collision,
                    bool* missing);
bool MdlDecompWriteStream(uint32_t id, uint32_t stream, uint32_t size, const void* bytes);
// Copies the interface impostor chunks of the shipped stream into streams 1 and 12.
bool IMdlDecompUnpackUiImpostor(uint32_t id);
// Whether this thread is expanding the id now (nested expansions skip it).
bool MdlBloatIsRunning(uint32_t id);

// The download store's expander for models of both types (DnBloatExpander's shape;
// the program registers it with DnBloatRegister); it writes into the archive itself.
bool MdlBloatExpander(uint32_t fileId, uint32_t size, const void* data, TArray<uint8_t>* expanded, void** context);
// Sets the loader's expander in a table the program installs with MdlLoadSetOps.
void MdlBloatFillLoadOps(MdlLoadOps* ops);
