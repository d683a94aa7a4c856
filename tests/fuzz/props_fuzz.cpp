// Props data chunks from outside: the first byte picks the form. Source data is
// bloated (its placements' outlines derived from a model collision stream written
// once to a temporary file) and its output imported with the path data kept;
// Bloated data is imported. An imported component runs a view update and hands out
// its placements and path source. No input may reach a fatal check or a sanitizer
// report.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/fuzzinput.h"
#include "model/write/mdlwrite.h"
#include "path/props/props.h"

namespace {
constexpr MapRect kPropsFuzzRect{-6144.0f, -6144.0f, 6144.0f, 6144.0f};

void PropsFuzzPut(std::vector<uint8_t>* o, uint32_t v) {
    for (int k = 0; k < 4; ++k) o->push_back(uint8_t(v >> (8 * k)));
}

// Names 0 and 1: a collision stream with a ground outline, a walk plane and portals;
// name 2 does not exist; name 3 is a texture.
// The file goes with the process.
struct PropsFuzzFile {
    std::string path = (std::filesystem::temp_directory_path() / ("vl_props_fuzz_" + std::to_string(getpid()) + ".col"))
                           .string();
    ~PropsFuzzFile() { std::remove(path.c_str()); }
};

const std::u16string& PropsFuzzDeps() {
    static const PropsFuzzFile file;
    static const std::u16string deps = [] {
        const std::string& path = file.path;
        std::vector<uint8_t> info, lines, values;
        PropsFuzzPut(&info, 1), PropsFuzzPut(&info, 0), PropsFuzzPut(&info, 0);
        const float v[][4] = {{0x0000, -40, -40, 0}, {0x0100, 40, -40, 0}, {0x0200, 40, 40, 0},
                              {0x00010100, -30, -30, -9}, {0x0001, 30, -30, -9}, {0x00020201, 30, 30, -9},
                              {0x0301, 0, 0, -9}, {0x0204, 0, 0, -30}};
        PropsFuzzPut(&lines, 2), PropsFuzzPut(&lines, uint32_t(std::size(v)));
        for (const auto& r : v) {
            PropsFuzzPut(&lines, uint32_t(r[0]));
            for (int k = 1; k < 4; ++k) {
                uint32_t w;
                std::memcpy(&w, &r[k], 4);
                PropsFuzzPut(&lines, w);
            }
        }
        PropsFuzzPut(&values, 1), PropsFuzzPut(&values, 1), PropsFuzzPut(&values, 0);
        const float radius = 45;
        uint32_t w;
        std::memcpy(&w, &radius, 4);
        PropsFuzzPut(&values, w), PropsFuzzPut(&values, 0), PropsFuzzPut(&values, 0);
        const std::vector<uint8_t> bytes = MdlWriteChunkFile(2, {{4012, info}, {4004, lines}, {4007, values}});
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        const std::u16string wide(path.begin(), path.end());
        return wide + u'\0' + wide + u'\0' + u"no_such_model.mdl" + u'\0' + u"skin.dds" + u'\0' + u'\0';
    }();
    return deps;
}

void PropsFuzzUse(PropsComponent* props) {
    PrUpdateView(props, {0, 0, -300}, {100, 100, 0}, 30000);
    PrUpdateView(props, {5, 5, 5}, {5, 5, 5}, 0);
    TArray<PropPlacementInfo> placements;
    PrGetPlacements(props, &placements);
    TArray<PathSourcePoint> points;
    TArray<float> lines;
    PrGetPathSource(props, &points, &lines);
    uint32_t owners = 0;
    PrGetPlaneOwners(props, &owners);
    PrFindByKey(props, 1);
    const float color[5] = {1, 1, 1, 1, 1};
    if (PrGetCount(props)) PrSetPropColor(props, 0, color);
    PrDestroy(props);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    FuzzQuietLog quiet;
    const std::u16string& deps = PropsFuzzDeps();
    const bool source = data[0] & 1;
    ++data;
    --size;
    if (!source) {
        if (PropsComponent* props = PrImport(kPropsFuzzRect, data, uint32_t(size), deps.c_str(), 1))
            PropsFuzzUse(props);
        return 0;
    }
    TArray<uint8_t> out;
    if (!PrBloat(data, uint32_t(size), deps.c_str(), nullptr, &out)) return 0;
    if (PropsComponent* props = PrImport(kPropsFuzzRect, out.Data(), out.Count(), deps.c_str(), 1))
        PropsFuzzUse(props);
    return 0;
}
