// Draws the start-up windows' built-in images (two logos, the folder icon, the emblem
// and the shading band), encodes them as DXT1 blocks, compresses them with the
// client's compressor and writes them as C++ source (tools/splashimg runs it):
//   splashimg <output.inc>   (--help for the usage)
// The pictures are plain geometry, so the output is the same on every run.
#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/toolio/toolio.h"
#include "base/compress/cmp.h"

namespace {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct Picture {
    const char* name;
    uint32_t width, height;
    std::function<Rgba(int x, int y)> texel;
};

uint16_t To565(const Rgba& c) { return uint16_t(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)); }

Rgba From565(uint16_t v) {
    const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return {uint8_t((r << 3) | (r >> 2)), uint8_t((g << 2) | (g >> 4)), uint8_t((b << 3) | (b >> 2)), 255};
}

int Distance(const Rgba& a, const Rgba& b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// One block: the two texels farthest apart as end points; the three-colour mode with
// the transparent index when any texel is transparent.
void EncodeBlock(const Rgba texels[16], uint8_t out[8]) {
    bool transparent = false;
    int lo = -1, hi = -1, best = -1;
    for (int i = 0; i < 16; ++i) {
        if (texels[i].a < 128) {
            transparent = true;
            continue;
        }
        for (int j = i; j < 16; ++j) {
            if (texels[j].a < 128) continue;
            const int d = Distance(texels[i], texels[j]);
            if (d > best) best = d, lo = i, hi = j;
        }
    }
    uint16_t c0 = lo >= 0 ? To565(texels[lo]) : 0, c1 = hi >= 0 ? To565(texels[hi]) : 0;
    if (transparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
    Rgba palette[4];
    palette[0] = From565(c0);
    palette[1] = From565(c1);
    auto mix = [&](int wa, int wb, int div) {
        const Rgba &a = palette[0], &b = palette[1];
        return Rgba{uint8_t((wa * a.r + wb * b.r + div / 2) / div), uint8_t((wa * a.g + wb * b.g + div / 2) / div),
                    uint8_t((wa * a.b + wb * b.b + div / 2) / div), 255};
    };
    int choices = 4;
    if (c0 > c1) {
        palette[2] = mix(2, 1, 3);
        palette[3] = mix(1, 2, 3);
    } else {
        palette[2] = mix(1, 1, 2);
        choices = 3;
    }
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t index = 3;
        if (texels[i].a >= 128 || choices == 4) {
            int bestD = 1 << 30;
            for (int k = 0; k < choices; ++k) {
                const int d = Distance(texels[i], palette[k]);
                if (d < bestD) bestD = d, index = uint32_t(k);
            }
        }
        indices |= index << (2 * i);
    }
    out[0] = uint8_t(c0), out[1] = uint8_t(c0 >> 8), out[2] = uint8_t(c1), out[3] = uint8_t(c1 >> 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(indices >> (8 * i));
}

std::vector<uint8_t> Encode(const Picture& p) {
    std::vector<uint8_t> blocks;
    for (uint32_t by = 0; by < p.height; by += 4)
        for (uint32_t bx = 0; bx < p.width; bx += 4) {
            Rgba texels[16];
            for (int i = 0; i < 16; ++i) texels[i] = p.texel(int(bx) + i % 4, int(by) + i / 4);
            uint8_t block[8];
            EncodeBlock(texels, block);
            blocks.insert(blocks.end(), block, block + 8);
        }
    return blocks;
}

Rgba Lerp(Rgba a, Rgba b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto m = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), 255};
}

// The logo: a bevelled shield with a chevron, and a bar beneath. The second logo (for
// one language setting) mirrors the chevron so the two stay told apart.
Rgba Logo(int x, int y, bool second) {
    const double cx = 128, top = 8, bottom = 120;
    const double half = 56 * (1.0 - std::pow((y - top) / (bottom - top), 3.0));
    if (y >= top && y < bottom && std::abs(x + 0.5 - cx) < half) {
        const double edge = half - std::abs(x + 0.5 - cx);
        Rgba body = Lerp({52, 70, 98, 255}, {24, 32, 48, 255}, (y - top) / (bottom - top));
        if (edge < 4 || y < top + 4) body = {170, 176, 186, 255};
        const double u = (x + 0.5 - cx) / 40.0, v = (y - 30) / 64.0;
        const double arm = second ? 1.0 - v : v;
        if (v > 0 && v < 1 && std::abs(std::abs(u) - arm) < 0.22) body = Lerp({226, 196, 120, 255}, {160, 120, 52, 255}, v);
        return body;
    }
    return {};
}

Rgba Folder(int x, int y) {
    if (y >= 2 && y < 4 && x >= 1 && x < 7) return {196, 150, 40, 255};
    if (y >= 4 && y < 14 && x >= 1 && x < 15) {
        if (y == 4 || y == 13 || x == 1 || x == 14) return {150, 110, 24, 255};
        return Lerp({250, 214, 96, 255}, {222, 176, 60, 255}, (y - 4) / 10.0);
    }
    return {};
}

// The emblem: a ring around a four-pointed star, on nothing.
Rgba Emblem(int x, int y) {
    const double dx = x + 0.5 - 40, dy = y + 0.5 - 32, r = std::sqrt(dx * dx + dy * dy);
    if (r > 29) return {};
    if (r > 25) return {120, 120, 128, 255};
    const double star = std::abs(dx) * std::abs(dy);
    if (star < 30 && r < 22) return Lerp({236, 236, 240, 255}, {150, 150, 160, 255}, r / 22);
    return {};
}

// The shading band: darkest in its middle rows, full light at both edges.
Rgba Band(int, int y) {
    const double t = std::sin(3.14159265358979 * (y + 0.5) / 84);
    const uint8_t v = uint8_t(std::lround(255 - 110 * t));
    return {v, v, v, 255};
}

const char kUsage[] =
    "usage: splashimg OUTPUT.inc\n"
    "  writes the start-up windows' built-in images as C++ source (DXT1 blocks, compressed);\n"
    "  the output is renamed into place only when complete\n";

// printf into a growing string.
__attribute__((format(printf, 2, 3))) void Append(std::string* out, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out->append(text, size_t(std::clamp(n, 0, int(sizeof text) - 1)));
}

}  // namespace

int main(int argc, char** argv) {
    ToolBegin("splashimg");
    if (ToolWantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return ToolFinish(0);
    }
    if (argc != 2) return ToolFail("usage: splashimg OUTPUT.inc (splashimg --help says more)");
    if (argv[1][0] == '-') return ToolFail("unknown option %s (splashimg --help)", argv[1]);
    const Picture pictures[] = {
        {"kLogo", 256, 128, [](int x, int y) { return Logo(x, y, false); }},
        {"kLogoAlt", 256, 128, [](int x, int y) { return Logo(x, y, true); }},
        {"kFolder", 16, 16, Folder},
        {"kEmblem", 80, 64, Emblem},
        {"kBand", 4, 84, Band},
    };
    std::string text = "// Written by tools/splashimg (src/app/splashimg.cpp); do not edit.\n";
    for (const Picture& p : pictures) {
        const std::vector<uint8_t> blocks = Encode(p);
        std::vector<uint8_t> packed(blocks.size());
        uint32_t packedSize = 0;
        CmpCompress(packed.data(), &packedSize, blocks.data(), uint32_t(blocks.size()), nullptr, 0, 0);
        packed.resize(packedSize);
        Append(&text, "constexpr uint8_t %sData[%zu] = {", p.name, packed.size());
        for (size_t i = 0; i < packed.size(); ++i) Append(&text, "%s0x%02x,", i % 16 ? " " : "\n    ", packed[i]);
        Append(&text, "\n};\nconstexpr DnImageRecord %s = {%u, %u, %zu, %sData, %zu};\n", p.name, p.width, p.height,
               packed.size(), p.name, blocks.size());
    }
    return ToolFinish(ToolWriteFile(argv[1], text.data(), text.size()) ? 0 : 2);
}
