// vlcomposite: the maintainer's composite data file tool.
//   vlcomposite write TEXT FILE   writes the data file described by a text file
//   vlcomposite sample DIR        writes the sample set's data file as DIR/13290
//   vlcomposite info FILE         prints "groups N", "records N" and "lists N"
// A text or file the reader refuses exits 1 with the reason.
#include <cstdio>
#include <string>
#include <vector>

#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpssample.h"
#include "agentview/composite/cpswrite.h"

namespace {

bool ReadWhole(const char* path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buffer[65536];
    size_t n;
    // Bounded: the reader keeps 32-bit sizes.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && out->size() < (1u << 30))
        out->insert(out->end(), buffer, buffer + n);
    std::fclose(f);
    return out->size() < (1u << 30);
}

int WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
        std::fprintf(stderr, "vlcomposite: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

int FromText(const std::string& text, const std::string& path) {
    CpsDataTables t;
    std::string error;
    if (!CpsDataFromText(text, &t, &error)) {
        std::fprintf(stderr, "vlcomposite: %s\n", error.c_str());
        return 1;
    }
    return WriteWhole(path, CpsDataWrite(t));
}

int Info(const char* path) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, &bytes)) {
        std::fprintf(stderr, "vlcomposite: cannot read %s\n", path);
        return 1;
    }
    CpsDataTables t;
    if (!CpsDataParse(bytes.data(), static_cast<uint32_t>(bytes.size()), &t)) {
        std::fprintf(stderr, "vlcomposite: %s is not a composite data file\n", path);
        return 1;
    }
    std::printf("groups %u\nrecords %zu\nlists %zu\n", t.groups, t.records.size(), t.counts.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "write" && argc == 4) {
        std::vector<uint8_t> text;
        if (!ReadWhole(argv[2], &text)) {
            std::fprintf(stderr, "vlcomposite: cannot read %s\n", argv[2]);
            return 1;
        }
        return FromText(std::string(text.begin(), text.end()), argv[3]);
    }
    if (verb == "sample" && argc == 3) return FromText(CpsSampleText, std::string(argv[2]) + "/" + std::to_string(CpsDataFileId));
    if (verb == "info" && argc == 3) return Info(argv[2]);
    std::fprintf(stderr, "usage: vlcomposite write TEXT FILE | sample DIR | info FILE\n");
    return 2;
}
