// Animation expansion: a shipped animation chunk into the rebuilt one: key times and
// rotations of bones and texture-coordinate animations decoded, the animation files
// the source names gathered and merged into the sequence tables, sections rearranged
// into the rebuilt order. One expansion per thread at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/time/handle.h"

struct MdlAnimExpansion {
    uint32_t fileFlags = 0;           // header word 28 once the header was read
    std::vector<uint8_t> bounds;      // the bound records, for the collision stream
    uint32_t boundCount = 0;
    std::vector<std::u16string> animFiles;  // the rebuilt model's list of animation files
    bool missing = false;  // a named animation file is not in the archive yet
};

// `name` is the model's file name (an archive id name), `display` its shown form;
// `source` the shipped chunk file (for its list of animation files).
bool MdlDecompAnimation(const char16_t* name, const char16_t* display, Handle source, const uint8_t* bytes,
                        uint32_t size, std::vector<uint8_t>* out, MdlAnimExpansion* result);
