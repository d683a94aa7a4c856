// Test helpers for the image file modules: saving one level through a writer,
// loading through a probe and reader, a seeded mutation loop over a reader, and the
// outside tools (ImageMagick, Pillow, netpbm) that read our files and write theirs.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "base/core/mem.h"
#include "image/blt/imgblt.h"
#include "image/calc/imgcalc.h"
#include "image/mem/imgmem.h"
#include "support/tempdir.h"

using ImgProbeFn = uint32_t (*)(const void*, uint32_t, ImgFormat*, ImgSize*, uint32_t*);
using ImgReadFn = bool (*)(const void*, uint32_t, ImgFormat, const ImgSize*, uint32_t, ImgImage*, ImgPalette*);
using ImgWriteFn = uint32_t (*)(const ImgImage*, const ImgPalette*, ImgFormat, const ImgSize*, uint32_t,
                                TArray<uint8_t>*);

using Bytes = std::vector<uint8_t>;

// Level 0 of a file as read: its format, size, level count, pixel bytes and palette.
struct LoadedImage {
    bool ok = false;
    ImgFormat format = ImgFormatNone;
    ImgSize size{};
    uint32_t levels = 0;
    std::vector<Bytes> pixels;  // one per level
    ImgPalette palette{};

    // Level 0 as "ARGB 8888" through the blitters.
    std::vector<uint32_t> Argb() const {
        std::vector<uint32_t> out(size_t{size.width} * size.height);
        void* dst[1] = {out.data()};
        const void* src[1] = {pixels[0].data()};
        ImgBltImage(dst, nullptr, ImgFormatArgb8888, nullptr, src, format == ImgFormatP8 ? &palette : nullptr, format, nullptr, &size, 1, 0, nullptr);
        return out;
    }
};

// `maxBytes` skips reading images larger than that (the mutation loop's run-length
// files may rightly declare sizes up to the image memory's limit).
inline LoadedImage LoadImage(ImgProbeFn probe, ImgReadFn read, const Bytes& file, uint64_t maxBytes = ~0ull) {
    LoadedImage r;
    if (!probe(file.data(), uint32_t(file.size()), &r.format, &r.size, &r.levels)) return r;
    if (ImgMemBytes(r.format, &r.size, r.levels, false) > maxBytes) return r;
    ImgPalette* palette = nullptr;
    const bool palettized = ImgFmtFlags(r.format) & ImgFormatFlagPalettized;
    ImgImage* image = ImgMemAlloc(r.format, &r.size, r.levels, palettized ? &palette : nullptr);
    r.ok = read(file.data(), uint32_t(file.size()), r.format, &r.size, r.levels, image,
                palettized ? palette : nullptr);
    for (uint32_t i = 0; i < r.levels; ++i) {
        const uint8_t* level = static_cast<const uint8_t*>(image[i]);
        r.pixels.emplace_back(level, level + ImgCalcLevelBytes(r.format, &r.size, i));
    }
    if (palette) r.palette = *palette;
    MemFree(image);
    return r;
}

// Writes one level (or a chain of separately held levels); empty when refused.
inline Bytes SaveLevels(ImgWriteFn write, ImgFormat format, ImgSize size, std::vector<const Bytes*> levels,
                       const ImgPalette* palette = nullptr, uint32_t* result = nullptr) {
    std::vector<void*> table;
    for (const Bytes* level : levels) table.push_back(const_cast<uint8_t*>(level->data()));
    table.push_back(nullptr);
    TArray<uint8_t> out;
    const uint32_t ok = write(table.data(), palette, format, &size, uint32_t(levels.size()), &out);
    if (result) *result = ok;
    return ok ? Bytes(out.begin(), out.end()) : Bytes{};
}
inline Bytes SaveImage(ImgWriteFn write, ImgFormat format, ImgSize size, const Bytes& level,
                       const ImgPalette* palette = nullptr, uint32_t* result = nullptr) {
    return SaveLevels(write, format, size, {&level}, palette, result);
}

// Seeded bytes of one level.
inline Bytes SeededPixels(ImgFormat format, ImgSize size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size_t(ImgCalcLevelBytes(format, &size, 0)));
    for (uint8_t& b : out) b = uint8_t(rng());
    return out;
}

inline ImgPalette SeededPalette(uint32_t seed, bool opaque = true) {
    std::mt19937 rng(seed);
    ImgPalette p;
    for (ArgbColor& c : p.entries) c = opaque ? (rng() | 0xFF000000) : rng();
    return p;
}

// Random byte changes, header-weighted, and cuts; whatever the probe accepts is read
// (which may refuse, but never reads or writes outside its buffers).
inline void MutationLoop(ImgProbeFn probe, ImgReadFn read, const std::vector<Bytes>& seeds, uint32_t seed,
                         int rounds = 3000) {
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds; ++round) {
        Bytes file = seeds[size_t(round) % seeds.size()];
        for (int n = int(rng() % 6) + 1; n > 0; --n) {
            const size_t at = rng() % 2 ? rng() % std::min<size_t>(file.size(), 160) : rng() % file.size();
            file[at] = rng() % 4 ? uint8_t(rng()) : uint8_t(rng() % 2 ? 0xFF : 0);
        }
        if (rng() % 4 == 0) file.resize(rng() % file.size() + 1);
        LoadImage(probe, read, file, 1u << 20);
    }
}

// --- Outside tools -----------------------------------------------------------------

inline bool RunQuiet(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// ImageMagick's convert, called by its installed name.
inline std::string Magick() {
    for (const char* path : {"/usr/bin/convert-im6.q16", "/usr/bin/magick", "/usr/bin/convert"})
        if (RunQuiet(std::string(path) + " -version")) return path;
    return {};
}
inline std::string Pillow() {
    return RunQuiet("/usr/bin/python3 -c 'import PIL.Image'") ? "/usr/bin/python3" : "";
}
inline bool HasNetpbm() { return RunQuiet("command -v tgatoppm"); }

inline Bytes ReadBytes(const std::string& path) {
    const std::string s = ReadWholeFile(path);
    return Bytes(s.begin(), s.end());
}
inline void WriteBytes(const std::string& path, const Bytes& b) { WriteWholeFile(path, std::string(b.begin(), b.end())); }

// A PAM file (RGB_ALPHA) of "ARGB 8888" pixels, for the tools to convert from.
inline void WritePam(const std::string& path, const std::vector<uint32_t>& argb, ImgSize size) {
    std::string s = "P7\nWIDTH " + std::to_string(size.width) + "\nHEIGHT " + std::to_string(size.height) +
                    "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (uint32_t c : argb) s += {char(c >> 16), char(c >> 8), char(c), char(c >> 24)};
    WriteWholeFile(path, s);
}

// ImageMagick's decoding of a file as "ARGB 8888" pixels, rows in the file's stated
// order (ImageMagick keeps a TGA's bottom-up order unless told); empty on failure.
inline std::vector<uint32_t> MagickArgb(const std::string& magick, const std::string& file, const TempDir& dir) {
    const std::string raw = dir.Native("magick.rgba");
    if (!RunQuiet(magick + " '" + file + "' -auto-orient -depth 8 rgba:'" + raw + "'")) return {};
    const Bytes b = ReadBytes(raw);
    std::vector<uint32_t> out(b.size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint32_t(b[4 * i + 3]) << 24 | uint32_t(b[4 * i]) << 16 | uint32_t(b[4 * i + 1]) << 8 | b[4 * i + 2];
    return out;
}

// Pillow's decoding of a file as "ARGB 8888" pixels; empty on failure.
inline std::vector<uint32_t> PillowArgb(const std::string& python, const std::string& file, const TempDir& dir) {
    const std::string raw = dir.Native("pillow.rgba");
    if (!RunQuiet(python + " -c \"import PIL.Image as I; open('" + raw + "','wb').write(I.open('" + file +
                  "').convert('RGBA').tobytes())\""))
        return {};
    const Bytes b = ReadBytes(raw);
    std::vector<uint32_t> out(b.size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint32_t(b[4 * i + 3]) << 24 | uint32_t(b[4 * i]) << 16 | uint32_t(b[4 * i + 1]) << 8 | b[4 * i + 2];
    return out;
}

// Opaque seeded "ARGB 8888" pixels.
inline std::vector<uint32_t> SeededArgb(ImgSize size, uint32_t seed, bool opaque = true) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> out(size_t{size.width} * size.height);
    for (uint32_t& c : out) c = opaque ? (rng() | 0xFF000000) : rng();
    return out;
}
