// Shared by the ATEX coder halves: block layout per format, the done-sets and the
// MSB-first bit stream.
#pragma once
#include <cstdint>
#include <vector>

#include "image/bytes/imgbytes.h"
#include "image/format/imgfmt.h"

namespace atex {

enum : uint32_t { kModeTransparent = 0x1, kModeExplicit = 0x2, kModeInterp = 0x4, kModeSolid = 0x8, kModeMirror = 0x10 };
constexpr uint32_t kModeMask = 0x1F;
constexpr uint32_t kHeaderBytes = 12, kChunkHeaderBytes = 8, kMaxRun = 18;

// Where a format keeps its parts, in 32-bit words of its block.
struct Layout {
    uint32_t blockWords;  // 2 or 4
    bool hasAlpha;        // words 0-1
    bool hasColour;       // words 0-1 ("DXT1") or 2-3
    uint32_t colourWord;
};
Layout LayoutOf(ImgFormat format);

// One level's blocks and its done-sets.
struct Level {
    uint8_t* blocks;
    uint32_t width, height, columns, rows, count;
    std::vector<uint32_t> alphaSet, colourSet;
    Level(uint8_t* b, uint32_t w, uint32_t h);
    uint32_t Word(uint32_t block, uint32_t word, const Layout& l) const {
        return ImgRdLe32(blocks + 4 * (block * l.blockWords + word));
    }
    void SetWord(uint32_t block, uint32_t word, const Layout& l, uint32_t v) {
        ImgWrLe32(blocks + 4 * (block * l.blockWords + word), v);
    }
};
inline bool Test(const std::vector<uint32_t>& set, uint32_t i) { return set[i >> 5] >> (i & 31) & 1; }
inline void Mark(std::vector<uint32_t>& set, uint32_t i) { set[i >> 5] |= 1u << (i & 31); }

// Writes MSB first into little-endian 32-bit words appended to `out`.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint32_t>* out) : out_(out) {}
    void Put(uint32_t value, uint32_t bits);
    void Flush();
private:
    std::vector<uint32_t>* out_;
    uint32_t acc_ = 0, free_ = 32;
};

// Reads MSB first; past the stream's words it reads zeros. Counts the bits taken.
class BitReader {
public:
    BitReader(const uint8_t* words, uint32_t wordCount) : words_(words), count_(wordCount) {}
    uint32_t Peek6();
    uint32_t Take(uint32_t bits);
    uint64_t Consumed() const { return consumed_; }
private:
    void Fill();
    const uint8_t* words_;
    uint32_t count_, next_ = 0, valid_ = 0;
    uint64_t window_ = 0, consumed_ = 0;
};

// Whether a block of a 256 x 256 level sits on a mirrored tile border.
inline bool IsBorderLine(uint32_t i) {
    uint32_t m = i & 31;
    return m == 0 || m == 1 || m == 30 || m == 31;
}
bool MirrorApplies(ImgFormat format, uint32_t width, uint32_t height);

// The coding modes of one level: the writer appends the stream words and returns the
// flags; the reader decodes what the flags say and returns false on nothing (the
// stream is bounded by construction).
uint32_t EncodeModes(Level& level, ImgFormat format, bool mirror, std::vector<uint32_t>* stream);
void DecodeModes(Level& level, ImgFormat format, uint32_t flags, BitReader& reader);
void RebuildMirrored(Level& level);
// Whether every border block of a 256 x 256 level is the mirror image RebuildMirrored
// would put there.
bool BordersMirror(Level& level);

}  // namespace atex
