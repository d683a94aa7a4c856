// Renders DejaVu glyphs to 8-bit coverage with FreeType and encodes them as glyph
// streams (tools/fontgen runs it):
//   fontgen builtin <output.inc>                 codes 33..126, cell 18 x 21
//   fontgen range <first> <end> <output>         a font range file (codes first..end-1)
//   fontgen scripts <directory>                  the interface's range files, <file id>.bin
// Options before the command: --font <ttf>, --pixels <n> (em size), --cell <w> <h>.
// Every stream is decoded again and compared with the quantised rendering.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/font/fntrle.h"
#include "ui/pregame/uifontranges.h"

namespace {

// Turns a run of character codes into one block of glyph streams. For each code Render draws the
// glyph and crops it to a Coverage, Encode packs that into nibbles, and Verify decodes the result
// and ends the run on any difference. The streams are joined in code order with no index between
// them, so a code the font lacks must still yield a stream, that of a blank glyph. main writes the
// block as C++ source or as raw bytes. WriteScripts does the same for each entry of
// UiFontRangeFiles with settings of its own, so the font, size and cell options do not reach it.
constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// From the Debian package fonts-wqy-microhei (tools/deps installs it).
constexpr const char* kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

struct Options {
    std::string font = kLatinFont;
    uint32_t pixels = 16;
    uint32_t cellWidth = 18, cellHeight = 21;
};

// A glyph cropped to its covered pixels, quantised to the coverage table's values.
struct Coverage {
    // The default is the blank glyph, one empty pixel in row 0. Encode stores width - 1 and height
    // - 1, so neither may ever be 0.
    uint32_t top = 0, width = 1, height = 1;
    std::vector<uint8_t> index{0};  // table indices, row by row
};

// Packs 4-bit values into bytes, low half first: 3 and then 10 give 0xA3. After an odd number of
// values the last high half stays 0, so a stream fills whole bytes.
class NibbleWriter {
public:
    void Put(uint32_t n) {
        if (low_) {
            bytes_.push_back(static_cast<uint8_t>(n & 15));
        } else {
            bytes_.back() |= static_cast<uint8_t>((n & 15) << 4);
        }
        low_ = !low_;
    }
    // Values below 8 take one nibble. Larger ones put their low three bits in the first nibble
    // with bit 3 set, and the rest in a second: 21 becomes 13, 2. Two nibbles reach 127 at most,
    // which is why main allows cell sides up to 128.
    void Variable(uint32_t v) {
        if (v < 8) return Put(v);
        Put((v & 7) | 8);
        Put(v >> 3);
    }
    // Lengths 1..15 are stored as 0..14. From 16 on, a 15 comes first, then length - 16 as a
    // series of 15s closed by a smaller nibble: 40 becomes 15, 15, 9 and 31 becomes 15, 15, 0. The
    // closing nibble is written even when it is 0, as it ends the series. A length of 0 would wrap
    // around.
    void Run(uint32_t length) {
        if (length <= 15) return Put(length - 1);
        Put(15);
        uint32_t rest = length - 16;
        for (; rest >= 15; rest -= 15) Put(15);
        Put(rest);
    }
    std::vector<uint8_t> Take() {
        // The next Put must start a new byte, as there is no last byte left to fill up.
        low_ = true;
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    bool low_ = true;
};

// Finds the entry of kFntCoverage nearest to v; on a tie the lower index stays.
uint8_t Quantise(uint8_t v) {
    uint32_t best = 0;
    for (uint32_t i = 1; i < 16; ++i)
        if (std::abs(int(kFntCoverage[i]) - v) < std::abs(int(kFntCoverage[best]) - v)) best = i;
    return static_cast<uint8_t>(best);
}

// A stream is the top row, width - 1 and height - 1, then a mode nibble and the pixels row by row.
// Glyphs made only of indices 0 and 15 get a shorter form without pixel values.
std::vector<uint8_t> Encode(const Coverage& g) {
    NibbleWriter w;
    w.Variable(g.top);
    w.Variable(g.width - 1);
    w.Variable(g.height - 1);
    const bool twoLevel =
        std::all_of(g.index.begin(), g.index.end(), [](uint8_t i) { return i == 0 || i == 15; });
    const size_t n = g.index.size();
    if (twoLevel) {
        // This nibble is both the mode and the first pixel's value, 0 or 15. The runs after it
        // alternate between the two, so they need no value: pixels 0 0 15 15 15 0 become 0, then
        // 1, 2, 0.
        w.Put(g.index[0]);
        for (size_t i = 0; i < n;) {
            size_t j = i;
            while (j < n && g.index[j] == g.index[i]) ++j;
            w.Run(static_cast<uint32_t>(j - i));
            i = j;
        }
    } else {
        // Mode 1 cannot be mistaken for the two-level form, which starts with 0 or 15. Here 0 and
        // 15 are each followed by a run length, while values in between stand alone: pixels 0 0 7
        // 15 become 0, 1, 7, 15, 0.
        w.Put(1);
        for (size_t i = 0; i < n;) {
            const uint8_t index = g.index[i];
            w.Put(index);
            if (index != 0 && index != 15) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < n && g.index[j] == index) ++j;
            w.Run(static_cast<uint32_t>(j - i));
            i = j;
        }
    }
    return w.Take();
}

// Decodes the stream and compares it with the glyph it came from.
bool Verify(const std::vector<uint8_t>& stream, const Coverage& g) {
    // The check must account for every byte, since a reader of the joined block finds the next
    // glyph by where this one ends.
    if (FntRleCheck(stream.data(), stream.size(), 0) != stream.size()) return false;
    FntRle rle{};
    FntRleBegin(&rle, stream.data(), stream.data() + stream.size());
    if (rle.top != g.top || rle.width != g.width || rle.height != g.height) return false;
    uint32_t v = 0;
    for (uint8_t index : g.index)
        if (!FntRleNext(&rle, &v) || v != kFntCoverage[index]) return false;
    // After the last pixel the decoder must report the end, or the stream holds more than the
    // glyph.
    return FntRleNext(&rle, &v) == 0;
}

// Draws one glyph and crops it to the pixels that are visible inside the cell. False means that
// FreeType failed; a code without a glyph and a glyph without ink both succeed as the blank
// Coverage.
bool Render(FT_Face face, const Options& o, uint32_t code, Coverage* out) {
    *out = Coverage{};
    const FT_UInt index = FT_Get_Char_Index(face, code);
    // Index 0 is FreeType's answer for a code the font does not map. Leaving here keeps the font's
    // replacement box out of the stream.
    if (index == 0) return true;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) return false;
    const FT_Bitmap& bm = face->glyph->bitmap;
    // The ascender is in 64ths of a pixel and is rounded up to whole rows: 950 gives row 15.
    const int baseline = static_cast<int>((face->size->metrics.ascender + 63) / 64);
    int x0 = INT32_MAX, x1 = -1, y0 = INT32_MAX, y1 = -1;
    // Rows lie pitch bytes apart, which can be more than the width.
    auto at = [&](int x, int y) { return Quantise(bm.buffer[y * bm.pitch + x]); };
    for (int y = 0; y < int(bm.rows); ++y) {
        // bitmap_top is the height of the bitmap's first row above the baseline: with baseline 15
        // and bitmap_top 12, row 0 of the bitmap is row 3 of the cell. Rows outside the cell are
        // dropped.
        const int cellRow = baseline - face->glyph->bitmap_top + y;
        if (cellRow < 0 || cellRow >= int(o.cellHeight)) continue;
        // Columns count from the bitmap's own left edge, so the glyph's left bearing does not
        // enter the stream.
        for (int x = 0; x < int(bm.width) && x < int(o.cellWidth); ++x) {
            // The test is on the quantised value, so edges too faint for index 1 are cropped as
            // well.
            if (at(x, y) == 0) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return true;
    out->top = static_cast<uint32_t>(baseline - face->glyph->bitmap_top + y0);
    out->width = static_cast<uint32_t>(x1 - x0 + 1);
    out->height = static_cast<uint32_t>(y1 - y0 + 1);
    // Drops the blank glyph's pixel, which would otherwise shift all the others by one.
    out->index.clear();
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) out->index.push_back(at(x, y));
    return true;
}

// Asked-for help goes to stdout and returns 0; after a wrong command line the text goes to stderr
// and the result is 2.
int Usage(FILE* to) {
    std::fputs("usage: fontgen [--font <ttf>] [--pixels <n>] [--cell <w> <h>] builtin <output.inc>\n"
               "       fontgen [options] range <first> <end> <output>\n"
               "       fontgen scripts <directory>\n"
               "Renders glyphs to coverage streams; builtin writes codes 33..126 as C++ source,\n"
               "range writes the streams of codes first..end-1 as a font range file;\n"
               "scripts writes every range file of the interface's fonts as <file id>.bin.\n",
               to);
    return to == stdout ? 0 : 2;
}

// Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0. Empty text, trailing
// characters and values above 0xFFFF are refused.
bool ParseCode(const char* text, uint32_t* out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 0);
    if (!*text || *end || v > 0xFFFF) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing writes out what is still buffered, so its failure counts too. It stands first so
    // that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

// The glyph streams of codes first..end-1, each decoded again and checked.
bool RenderRange(const Options& o, uint32_t first, uint32_t end, std::vector<uint8_t>* data) {
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library)) return false;
    // Face 0 is the first one of a collection such as the .ttc file.
    if (FT_New_Face(library, o.font.c_str(), 0, &face)) {
        std::fprintf(stderr, "fontgen: cannot open font %s\n", o.font.c_str());
        FT_Done_FreeType(library);
        return false;
    }
    // A width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(face, 0, o.pixels);
    bool ok = true;
    for (uint32_t code = first; ok && code < end; ++code) {
        Coverage g;
        if (!Render(face, o, code, &g)) {
            std::fprintf(stderr, "fontgen: cannot render code 0x%x\n", code);
            ok = false;
            break;
        }
        const std::vector<uint8_t> stream = Encode(g);
        if (!Verify(stream, g)) {
            std::fprintf(stderr, "fontgen: stream of code 0x%x does not decode to its glyph\n", code);
            ok = false;
            break;
        }
        // Reached only by streams that passed Verify. After a failure the glyphs before it stay in
        // data, and both callers drop them.
        data->insert(data->end(), stream.begin(), stream.end());
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

// Every range file the interface's fonts name, at the built-in face's cell.
bool WriteScripts(const std::string& directory) {
    size_t total = 0;
    for (const UiFontRangeFile& r : UiFontRangeFiles) {
        Options o;
        o.font = r.face == UiFontFaceCjk ? kCjkFont : kLatinFont;
        o.pixels = UiFontRangePixels;
        o.cellWidth = UiFontRangeCellWidth;
        o.cellHeight = UiFontRangeCellHeight;
        std::vector<uint8_t> data;
        // The table's last code is inclusive, while RenderRange takes an exclusive end.
        if (!RenderRange(o, r.first, r.last + 1, &data)) return false;
        const std::string path = directory + "/" + std::to_string(r.fileId) + ".bin";
        if (!WriteFile(path, std::string(data.begin(), data.end()))) {
            std::fprintf(stderr, "fontgen: cannot write %s\n", path.c_str());
            return false;
        }
        total += data.size();
    }
    std::printf("fontgen: %u range files, %zu bytes -> %s\n", UiFontRangeFileCount, total, directory.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string opt = argv[i];
        if (opt == "--help") return Usage(stdout);
        if (opt == "--font" && i + 1 < argc) {
            o.font = argv[++i];
        } else if (opt == "--pixels" && i + 1 < argc) {
            o.pixels = static_cast<uint32_t>(std::atoi(argv[++i]));
        } else if (opt == "--cell" && i + 2 < argc) {
            o.cellWidth = static_cast<uint32_t>(std::atoi(argv[++i]));
            o.cellHeight = static_cast<uint32_t>(std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "fontgen: unknown or incomplete option %s\n", argv[i]);
            return Usage(stderr);
        }
    }
    // Also catches bad numbers: atoi gives 0 for a word, and a negative value turns into a huge
    // unsigned one.
    if (o.pixels < 4 || o.pixels > 100 || o.cellWidth < 1 || o.cellWidth > 128 || o.cellHeight < 1 ||
        o.cellHeight > 128) {
        std::fputs("fontgen: pixel size must be 4..100 and cell sides 1..128\n", stderr);
        return 2;
    }
    if (i >= argc) return Usage(stderr);
    const std::string command = argv[i++];
    // The codes for builtin, 33..126; only range replaces them.
    uint32_t first = 33, end = 127;
    std::string output;
    if (command == "builtin" && i + 1 == argc) {
        output = argv[i];
    } else if (command == "scripts" && i + 1 == argc) {
        output = argv[i];
    } else if (command == "range" && i + 3 == argc) {
        if (!ParseCode(argv[i], &first) || !ParseCode(argv[i + 1], &end) || first == 0 || end <= first) {
            std::fputs("fontgen: codes must satisfy 0 < first < end <= 0xFFFF\n", stderr);
            return 2;
        }
        output = argv[i + 2];
    } else {
        return Usage(stderr);
    }

    if (command == "scripts") return WriteScripts(output) ? 0 : 1;
    std::vector<uint8_t> data;
    if (!RenderRange(o, first, end, &data)) return 1;

    std::string text;
    if (command == "builtin") {
        text = "// Written by tools/fontgen from DejaVu Sans: glyph streams of codes 33..126, cell " +
               std::to_string(o.cellWidth) + " x " + std::to_string(o.cellHeight) + ".\n";
        text += "static const uint8_t kFntBuiltinBytes[" + std::to_string(data.size()) + "] = {";
        for (size_t k = 0; k < data.size(); ++k) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "0x%02X,", data[k]);
            // Sixteen bytes to a source line.
            text += (k % 16 == 0 ? "\n    " : " ") + std::string(hex);
        }
        text += "\n};\n";
    } else {
        // The string serves as a byte buffer; WriteFile goes by its size, so zero bytes are kept.
        text.assign(data.begin(), data.end());
    }
    if (!WriteFile(output, text)) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("fontgen: %u glyphs, %zu bytes -> %s\n", end - first, data.size(), output.c_str());
    return 0;
}
