// GrImageBloat: expands a received single-level ATEX texture into one that carries
// its whole mip chain, one step per call when the caller keeps a job, so the content
// downloader can spread the work over frames. The caller owns the job until the last
// step frees it. Game thread (or any one thread per job).
#pragma once
#include <cstdint>

#include "base/containers/array.h"

struct ImgAtexBloatJob;

// With a job pointer: the first call makes the job, each call runs one step and
// returns 1 while work remains; the last step frees the job, clears the pointer and
// returns the save's result. Without one: every step at once. 0 when the file does
// not decode or the result cannot be written (the job is freed then too).
uint32_t ImgAtexBloat(uint32_t length, const void* bytes, TArray<uint8_t>* out, ImgAtexBloatJob** job);
// ImgAtexBloat for data that starts with "ATEX"; 0 at once for anything else.
uint32_t GrImageBloatAtex(uint32_t length, const void* bytes, TArray<uint8_t>* out, ImgAtexBloatJob** job);
// The download store's expander for received textures (DnBloatExpander's shape);
// the program installs it with DnBloatRegister(DnBloatTexture, ...).
bool GrImageBloatExpander(uint32_t fileId, uint32_t size, const void* data, TArray<uint8_t>* expanded, void** context);
