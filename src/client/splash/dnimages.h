// The start-up windows' built-in images: DXT1 blocks compressed with the client's
// compressor, unpacked into texels when a window adds them. The records are constant
// data (written by tools/splashimg); any thread may decode them.
#pragma once
#include <cstdint>
#include <vector>

// A packed image: width and height (multiples of 4), the compressed DXT1 blocks and
// their size once decompressed.
struct DnImageRecord {
    uint32_t width;
    uint32_t height;
    uint32_t compressedSize;
    const uint8_t* data;
    uint32_t size;
};

// Texels in rows, red, green, blue, alpha (alpha 0: transparent).
struct DnImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

enum class DnImageId : uint8_t { Logo, Folder, Emblem, Band };

// The record of a built-in image; the logo has a second form for code-page language 3
// with user language 6 (read from the drawn windows' language settings).
const DnImageRecord& DnBuiltinImage(DnImageId id);
// False (logged) when the record's sizes disagree or its data is corrupt.
bool DnImageDecode(const DnImageRecord& record, DnImage* out);
