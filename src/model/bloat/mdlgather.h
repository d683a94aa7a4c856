// Animation files of a model being expanded: the files its source names (and the
// files they name, depth first), each checked against the model's skeleton and read
// from its rebuilt stream into sequence tables; the names the rebuilt model lists.
// Each file is gathered once. One expansion per thread at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/time/handle.h"
#include "model/bloat/mdlmerge.h"

constexpr uint32_t MdlMaxAnimFiles = 255;  // the file index of a sequence is a byte

struct MdlGather {
    std::u16string model;  // the name of the model being expanded
    uint32_t modelSignature = 0, visualSignature = 0, boneCount = 0;
    std::vector<MdlAnimTables> files;     // entry 0: the model itself
    std::vector<std::u16string> names;    // the rebuilt model's list, entry k-1 for file k
    std::vector<std::u16string> visited;  // resolved names met so far, the model's first
    bool missing = false;  // a named file has neither its rebuilt nor its shipped stream
    bool tooMany = false;  // more files than a byte index can name
};

// What a rebuilt animation chunk says about its skeleton.
struct MdlSkeletonInfo {
    uint32_t modelSignature, visualSignature, boneCount;
};

// Walks the names of chunk 3005 of `source` (the file called `referring`).
bool MdlBloatCombineSkeletons(const char16_t* referring, Handle source, MdlGather* gather);
// A whole rebuilt animation chunk, checked section by section to its exact end.
bool MdlBloatReadSkeleton(const uint8_t* chunk, const uint8_t* end, MdlSkeletonInfo* info, MdlAnimTables* tables);
// The name a file of chunk 3005 stands for, seen from `referring`; false (logged by
// the caller) for a name that may not be followed.
bool MdlBloatResolveName(const char16_t* name, const char16_t* referring, std::u16string* resolved);
