/*
 * Checks, unpacks and packs block textures level by level. For each level the reader lets
 * DecodeModes fill the coded parts and mark them in the level's done-sets, then fills the unmarked
 * parts from raw words, and finally rebuilds mirrored borders from the inner blocks. The writer
 * follows the same path: EncodeModes marks what the bit stream covers and the rest is appended
 * raw. Nothing in the file lists which blocks are raw, so both sides must mark the same blocks and
 * walk them in the same order.
 */
#include "image/atex/imgatex.h"

#include <algorithm>
#include <cstring>

#include "base/diag/log.h"
#include "image/atex/imgatex_internal.h"
#include "image/calc/imgcalc.h"

// File: "ATEX"/"ATTX" u32, format code "DXT1".."DXTN" u32, width u16, height u16,
// then per level, level 0 first, a chunk:
//   0 size (u32, header included, > 8)   4 mode flags (u32, bits 0x1..0x10)
//   8 coded stream (whole u32 words, MSB first), then the raw word groups:
//     alpha words of unsettled alpha parts, end points, then indices of unsettled
//     colour parts, each in block order.
namespace atex {

// DXT1 has no alpha words, since its transparency lives in the colour indices; "DXTA" is alpha
// alone. The others have four words, alpha first.
Layout LayoutOf(ImgFormat format) {
    switch (format) {
    case ImgFormatDxt1: return {2, false, true, 0};
    case ImgFormatDxtA: return {2, true, false, 0};
    default: return {4, true, true, 2};
    }
}

// Sizes round up to whole 4 x 4 blocks: 10 x 6 gives 3 columns, 2 rows and 6 blocks. The sets
// start at zero, meaning no part is settled. The blocks stay the caller's, and `count` relies on
// `columns` and `rows` being declared before it.
Level::Level(uint8_t* b, uint32_t w, uint32_t h)
    : blocks(b), width(w), height(h), columns((w + 3) / 4), rows((h + 3) / 4), count(columns * rows),
      alphaSet((count + 31) / 32), colourSet((count + 31) / 32) {}

// `free_` is the number of unused low bits in `acc_`, 1 to 32 between calls. The value must fit in
// `bits`, at most 32, because stray high bits would spill over earlier ones.
void BitWriter::Put(uint32_t value, uint32_t bits) {
    if (bits == 0) return;
    if (bits < free_) {
        free_ -= bits;
        acc_ |= value << free_;
        return;
    }
    // The value fills or crosses the word. With 3 bits free, the five bits 10110 leave rest 2: 101
    // ends this word and 10 starts the next, with 30 free. A rest of 0 is handled apart because a
    // shift by 32 is undefined.
    uint32_t rest = bits - free_;
    acc_ |= rest ? value >> rest : value;
    out_->push_back(acc_);
    acc_ = rest ? value << (32 - rest) : 0;
    free_ = 32 - rest;
}

// Pads the last word with zero bits; a stream that ends on a word boundary gets no extra word.
void BitWriter::Flush() {
    if (free_ < 32) out_->push_back(acc_);
    acc_ = 0;
    free_ = 32;
}

// Keeps the unread bits at the top of `window_` and leaves more than 32 of them valid, so one Take
// of up to 32 bits can't run short.
void BitReader::Fill() {
    while (valid_ <= 32) {
        uint64_t word = next_ < count_ ? ImgRdLe32(words_ + 4 * next_) : 0;
        ++next_;
        window_ |= word << (32 - valid_);
        valid_ += 32;
    }
}

uint32_t BitReader::Peek6() {
    Fill();
    return uint32_t(window_ >> 58);
}

// `bits` must be 1 to 32, as 0 would shift by 64. `consumed_` also counts zeros supplied past the
// end, so the reader clamps it to the chunk.
uint32_t BitReader::Take(uint32_t bits) {
    Fill();
    uint32_t value = uint32_t(window_ >> (64 - bits));
    window_ <<= bits;
    valid_ -= bits;
    consumed_ += bits;
    return value;
}

// Asked by writer and reader alike, so that both leave out the same blocks. Such a level has 64 x
// 64 blocks, which IsBorderLine splits into tiles of 32.
bool MirrorApplies(ImgFormat format, uint32_t width, uint32_t height) {
    return width == 256 && height == 256 && (format == ImgFormatDxt2 || format == ImgFormatDxt3);
}

namespace {

// Swaps the two 16-bit alpha rows held in one word.
uint32_t Rot16(uint32_t v) { return v << 16 | v >> 16; }
// Reverses the four 4-bit values of each 16-bit row.
uint32_t FlipNibbleRows(uint32_t v) {
    // For example 0xABCD1234 becomes 0xDCBA4321: each row is mirrored left to right and the rows
    // stay in place.
    uint32_t out = 0;
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t i = 0; i < 4; ++i) out |= (v >> (16 * row + 4 * i) & 0xF) << (16 * row + 4 * (3 - i));
    return out;
}
// Mirrors the four 2-bit indices of each byte, one byte being one texel row: 0x1B (0, 1, 2, 3 from
// the top bits) becomes 0xE4.
uint32_t FlipIndexRows(uint32_t v) {
    uint32_t out = 0;
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t i = 0; i < 4; ++i) out |= (v >> (8 * row + 2 * i) & 3) << (8 * row + 2 * (3 - i));
    return out;
}
// With one index row per byte, this turns the block upside down.
uint32_t ReverseBytes(uint32_t v) { return __builtin_bswap32(v); }

}  // namespace

namespace {

// The block the reader rebuilds at border position (r, c) from the inner block it mirrors.
void MirroredBlock(const Level& level, uint32_t r, uint32_t c, uint32_t out[4]) {
    const Layout l = LayoutOf(ImgFormatDxt3);
    bool fx = IsBorderLine(c), fy = IsBorderLine(r);
    // Flipping the two low bits pairs each border line with an inner one: within a tile 0 takes 3,
    // 1 takes 2, 30 takes 29 and 31 takes 28. A corner block flips both ways.
    uint32_t src = (fy ? r ^ 3 : r) * level.columns + (fx ? c ^ 3 : c);
    uint32_t a0 = level.Word(src, 0, l), a1 = level.Word(src, 1, l), idx = level.Word(src, 3, l);
    if (fx) {
        a0 = FlipNibbleRows(a0);
        a1 = FlipNibbleRows(a1);
        idx = FlipIndexRows(idx);
    }
    if (fy) {
        // Rows 0 and 1 are in the first word, 2 and 3 in the second, so reversing all four means
        // swapping the words as well as their halves.
        uint32_t t = a0;
        a0 = Rot16(a1);
        a1 = Rot16(t);
        idx = ReverseBytes(idx);
    }
    out[0] = a0;
    out[1] = a1;
    // Mirroring moves texels but changes no colour, so the end points are copied as they are.
    out[2] = level.Word(src, 2, l);
    out[3] = idx;
}

bool IsBorderBlock(uint32_t r, uint32_t c) { return IsBorderLine(r) || IsBorderLine(c); }

// Walks the border blocks: either puts the mirror images in place or, without
// `rebuild`, reports whether they are there already. Sources are inner blocks, so the
// order of rebuilding does not matter.
bool VisitBorders(Level& level, bool rebuild) {
    const Layout l = LayoutOf(ImgFormatDxt3);
    for (uint32_t r = 0; r < level.rows; ++r)
        for (uint32_t c = 0; c < level.columns; ++c) {
            if (!IsBorderBlock(r, c)) continue;
            uint32_t block[4];
            MirroredBlock(level, r, c, block);
            for (uint32_t w = 0; w < 4; ++w) {
                if (rebuild)
                    level.SetWord(r * level.columns + c, w, l, block[w]);
                else if (level.Word(r * level.columns + c, w, l) != block[w])
                    return false;
            }
        }
    return true;
}

}  // namespace

void RebuildMirrored(Level& level) { VisitBorders(level, true); }

bool BordersMirror(Level& level) { return VisitBorders(level, false); }

}  // namespace atex

using namespace atex;

namespace {

// Entry i belongs to ImgFormatDxt1 + i. The probe searches the table and the writer indexes it, so
// its order must follow the enum.
constexpr uint32_t kCodes[] = {0x31545844, 0x32545844, 0x33545844, 0x34545844,
                               0x35545844, 0x41545844, 0x4C545844, 0x4E545844};  // "DXT1".."DXTN"

uint32_t Rd16(const uint8_t* p) { return p[0] | p[1] << 8; }

}  // namespace

// With a0 > a1, indices 2 to 7 are six steps between the end points; otherwise 2 to 5 are four
// steps and 6 and 7 are fixed at 0 and 255. For index 2, (200, 60) gives 1263 / 7 = 180 and (60,
// 200) gives 442 / 5 = 88.
uint32_t ImgAtexInterpAlphaValue(uint32_t a0, uint32_t a1, uint32_t k) {
    if (k == 0) return a0;
    if (k == 1) return a1;
    if (a0 > a1) return ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    if (k == 6) return 0;
    if (k == 7) return 255;
    return ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
}

uint32_t ImgAtexProbe(const void* bytes, uint32_t length, ImgFormat* formatOut, ImgSize* sizeOut,
                      uint32_t* levelCountOut) {
    // 20 bytes are the file header plus one chunk header.
    if (!bytes || length < 20) return 0;
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t tag = ImgRdLe32(p), code = ImgRdLe32(p + 4);
    if (tag != ImgAtexTagAtex && tag != ImgAtexTagAttx) return 0;
    ImgFormat format = ImgFormatNone;
    for (uint32_t i = 0; i < 8; ++i)
        if (code == kCodes[i]) format = ImgFormatDxt1 + i;
    if (format == ImgFormatNone) return 0;
    ImgSize size{Rd16(p + 8), Rd16(p + 10)};
    if (size.width == 0 || size.height == 0) return 0;
    uint32_t count = 0;
    uint64_t offset = kHeaderBytes;
    // Stops at the exact end of the data or once both sides have shifted to 0, so 256 x 64 takes
    // at most 9 chunks. Each accepted chunk fits the remaining bytes, which keeps `offset` within
    // `length` and the subtractions below from wrapping.
    while (offset != length && ((size.width >> count) | (size.height >> count)) != 0) {
        if (length - offset < kChunkHeaderBytes) return 0;
        uint32_t chunk = ImgRdLe32(p + offset), flags = ImgRdLe32(p + offset + 4);
        if (chunk <= kChunkHeaderBytes || chunk > length - offset || (flags & ~kModeMask)) return 0;
        // The cheapest coding spends 3 bits on a run of 18 blocks: a level claiming more
        // blocks than its chunk could code is refused before anything is allocated.
        const uint64_t columns = ((size.width >> count) + 3) / 4, rows = ((size.height >> count) + 3) / 4;
        // 18 blocks in 3 bits are 6 per bit and 48 per byte, so 64 x 64 blocks need a chunk of at
        // least 86 bytes. A side shifted to 0 still counts as one block.
        if (std::max<uint64_t>(columns, 1) * std::max<uint64_t>(rows, 1) > 48 * uint64_t(chunk)) return 0;
        offset += chunk;
        ++count;
    }
    if (count == 0 || !ImgMemFits(format, &size, count, false)) return 0;
    // The outputs are written after the last check, so a refused file leaves them untouched.
    if (formatOut) *formatOut = format;
    if (sizeOut) *sizeOut = size;
    if (levelCountOut) *levelCountOut = count;
    return 1;
}

// Takes format and size from the caller and doesn't look at the file header again. A failure at a
// later level leaves the earlier ones already decoded.
bool ImgAtexRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                 ImgImage* image, ImgPalette* palette) {
    ED_ASSERT_MSG(!palette, "ImgAtexRead: block formats have no palette");
    if (!bytes || !image || format < ImgFormatDxt1 || format > ImgFormatDxtN || length < kHeaderBytes) return false;
    const auto* p = static_cast<const uint8_t*>(bytes);
    const Layout l = LayoutOf(format);
    uint64_t offset = kHeaderBytes;
    for (uint32_t n = 0; n < levelCount; ++n) {
        if (length - offset < kChunkHeaderBytes || !image[n]) {
            LogPrintfA(2, "ImgAtexRead: level %u has no chunk", n);
            return false;
        }
        uint32_t chunk = ImgRdLe32(p + offset), flags = ImgRdLe32(p + offset + 4);
        if (chunk <= kChunkHeaderBytes || chunk > length - offset) {
            LogPrintfA(2, "ImgAtexRead: chunk %u of %u bytes does not fit", n, chunk);
            return false;
        }
        const ImgSize ls = ImgCalcLevelSize(size, n);
        Level level(static_cast<uint8_t*>(image[n]), ls.width, ls.height);
        const uint8_t* words = p + offset + kChunkHeaderBytes;
        const uint32_t wordCount = (chunk - kChunkHeaderBytes) / 4;
        uint32_t raw = 0;
        if (flags) {
            BitReader reader(words, wordCount);
            DecodeModes(level, format, flags, reader);
            // The coded stream was padded to whole words, so the raw words start at the next
            // boundary: 37 bits use 2 words. Without flags there is no stream and they start at 0.
            raw = uint32_t(std::min<uint64_t>((reader.Consumed() + 31) / 32, wordCount));
        }
        // A chunk that runs out of words yields zeros, so its remaining parts are filled with zero
        // instead of failing the read.
        auto next = [&]() { return raw < wordCount ? ImgRdLe32(words + 4 * raw++) : (raw++, 0u); };
        if (l.hasAlpha)
            for (uint32_t b = 0; b < level.count; ++b)
                if (!Test(level.alphaSet, b)) {
                    level.SetWord(b, 0, l, next());
                    level.SetWord(b, 1, l, next());
                }
        // All end points come before the first index word, so the blocks are walked twice with the
        // same test.
        if (l.hasColour) {
            for (uint32_t b = 0; b < level.count; ++b)
                if (!Test(level.colourSet, b)) level.SetWord(b, l.colourWord, l, next());
            for (uint32_t b = 0; b < level.count; ++b)
                if (!Test(level.colourSet, b)) level.SetWord(b, l.colourWord + 1, l, next());
        }
        // Must come last, because the images are made from inner blocks that the raw words may
        // just have completed.
        if ((flags & kModeMirror) && MirrorApplies(format, ls.width, ls.height)) RebuildMirrored(level);
        offset += chunk;
    }
    return true;
}

uint32_t ImgAtexWrite(const ImgImage* image, ImgFormat format, const ImgSize* size, uint32_t levelCount, uint32_t tag,
                      TArray<uint8_t>* out) {
    if (format >= ImgFormatCount || !(ImgFmtFlags(format) & ImgFormatFlagBlock)) return 0;
    if (!size || size->width == 0 || size->height == 0 || size->width >= 65536 || size->height >= 65536) return 0;
    if (levelCount == 0 || !image || !out) return 0;
    const Layout l = LayoutOf(format);
    uint64_t worst = kHeaderBytes;
    for (uint32_t n = 0; n < levelCount; ++n) worst += ImgCalcLevelBytes(format, size, n) + kChunkHeaderBytes;
    if (worst >= 0x7FFFFFFF) return 0;
    out->Truncate(0);
    // Sized once for the worst case, each level raw plus its chunk header, so `p` holds throughout
    // the loop; the unused tail is cut at the end.
    out->SetCount(uint32_t(worst), false);
    uint8_t* p = out->Data();
    ImgWrLe32(p, tag);
    ImgWrLe32(p + 4, kCodes[format - ImgFormatDxt1]);
    p[8] = uint8_t(size->width);
    p[9] = uint8_t(size->width >> 8);
    p[10] = uint8_t(size->height);
    p[11] = uint8_t(size->height >> 8);
    uint64_t offset = kHeaderBytes;
    std::vector<uint32_t> words;
    std::vector<uint8_t> copy;
    for (uint32_t n = 0; n < levelCount; ++n) {
        const ImgSize ls = ImgCalcLevelSize(size, n);
        const uint64_t rawBytes = ImgCalcLevelBytes(format, size, n);
        // The coder reads blocks through a level record; it never writes them here.
        copy.assign(static_cast<const uint8_t*>(image[n]), static_cast<const uint8_t*>(image[n]) + rawBytes);
        Level level(copy.data(), ls.width, ls.height);
        words.clear();
        // Mirrored borders are not stored, so they are left out only when the reader's
        // mirror images give them back exactly; any other border is coded as in ATEX.
        bool mirror =
            tag == ImgAtexTagAttx && n == 0 && MirrorApplies(format, ls.width, ls.height) && BordersMirror(level);
        // Must run before the raw loops, which store just the parts it left unmarked.
        uint32_t flags = EncodeModes(level, format, mirror, &words);
        if (l.hasAlpha)
            for (uint32_t b = 0; b < level.count; ++b)
                if (!Test(level.alphaSet, b)) {
                    words.push_back(level.Word(b, 0, l));
                    words.push_back(level.Word(b, 1, l));
                }
        if (l.hasColour) {
            for (uint32_t b = 0; b < level.count; ++b)
                if (!Test(level.colourSet, b)) words.push_back(level.Word(b, l.colourWord, l));
            for (uint32_t b = 0; b < level.count; ++b)
                if (!Test(level.colourSet, b)) words.push_back(level.Word(b, l.colourWord + 1, l));
        }
        uint64_t chunk = kChunkHeaderBytes + 4 * uint64_t(words.size());
        // Holds because a mode is written only when it takes fewer bits than the 64 per part it
        // replaces; that total is a whole number of words, so padding can't exceed it.
        ED_ASSERT_MSG(chunk <= rawBytes + kChunkHeaderBytes, "ImgAtexWrite: a chunk grew past its raw size");
        ImgWrLe32(p + offset, uint32_t(chunk));
        ImgWrLe32(p + offset + 4, flags);
        if (!words.empty()) std::memcpy(p + offset + kChunkHeaderBytes, words.data(), 4 * words.size());
        offset += chunk;
    }
    out->Truncate(uint32_t(offset));
    return 1;
}

// With this tag the border check is skipped, so border blocks are coded or stored like the rest.
uint32_t ImgAtexWriteAtex(const ImgImage* image, const ImgPalette*, ImgFormat format, const ImgSize* size,
                          uint32_t levelCount, TArray<uint8_t>* out) {
    return ImgAtexWrite(image, format, size, levelCount, ImgAtexTagAtex, out);
}

uint32_t ImgAtexWriteAttx(const ImgImage* image, const ImgPalette*, ImgFormat format, const ImgSize* size,
                          uint32_t levelCount, TArray<uint8_t>* out) {
    return ImgAtexWrite(image, format, size, levelCount, ImgAtexTagAttx, out);
}
