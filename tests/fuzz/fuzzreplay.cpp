// The fuzz targets without libFuzzer: the test build links every target into one
// program with this main, which runs the named target on every seed and then a seeded
// mutation loop for a few seconds. It keeps the targets building and running with the
// test suite's compiler and sanitizers, at the cost of one link for all of them instead
// of a second build of every library with clang. Coverage-guided runs stay with tools/fuzz.
//
//   fuzz_replay <target> [-runs=N] [-max_total_time=S] [-seed=N] [-max_len=N] <file or folder>...
//
// A failing input is written to <target>_fuzz-crash.bin in the working folder before the
// sanitizer or the fatal check ends the process.
#include <sanitizer/common_interface_defs.h>
// A plain build links no sanitizer runtime: there the fatal check alone saves the input.
#pragma weak __sanitizer_set_death_callback

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/core/edassert_internal.h"
#include "fuzz/fuzzreplay.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string g_crashFile;
const Bytes* g_current = nullptr;
int (*g_target)(const uint8_t* data, size_t size) = nullptr;

void SaveCurrent() {
    if (!g_current) return;
    if (FILE* out = std::fopen(g_crashFile.c_str(), "wb")) {
        std::fwrite(g_current->data(), 1, g_current->size(), out);
        std::fclose(out);
        std::fprintf(stderr, "fuzz replay: input written to %s (%zu bytes)\n", g_crashFile.c_str(),
                     g_current->size());
    }
}

[[noreturn]] void FatalCheck(const char* message, const char* file, int line) {
    std::fprintf(stderr, "Fatal check failed: \"%s\" at %s:%d\n", message, file, line);
    SaveCurrent();
    std::abort();
}

int Run(const Bytes& input) {
    g_current = &input;
    // An exact-size copy, so reads past the end are the sanitizer's to see.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size() ? input.size() : 1]);
    std::copy(input.begin(), input.end(), exact.get());
    g_target(exact.get(), input.size());
    g_current = nullptr;
    return 0;
}

void ReadSeeds(const std::filesystem::path& path, std::vector<Bytes>* seeds) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(path, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());  // the same order on every machine
        for (const auto& file : files) ReadSeeds(file, seeds);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fuzz replay: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    seeds->emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The mutations that find most in small binary formats: bit flips, boundary values,
// inserted and erased runs, copied runs and splices with another seed.
class Mutator {
public:
    Mutator(uint32_t seed, size_t maxLen) : random_(seed), maxLen_(maxLen) {}

    Bytes Mutate(const std::vector<Bytes>& seeds) {
        Bytes out = seeds.empty() ? Bytes{} : seeds[Below(seeds.size())];
        const uint32_t steps = 1 + Below(4);
        for (uint32_t i = 0; i < steps; ++i) Step(&out, seeds);
        if (out.size() > maxLen_) out.resize(maxLen_);
        return out;
    }

private:
    size_t Below(size_t n) { return n ? size_t(random_() % n) : 0; }

    void Step(Bytes* out, const std::vector<Bytes>& seeds) {
        static constexpr uint32_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF,
                                                    0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
        Bytes& b = *out;
        switch (Below(8)) {
        case 0:  // flip a bit
            if (!b.empty()) b[Below(b.size())] ^= uint8_t(1u << Below(8));
            break;
        case 1:  // a random byte
            if (!b.empty()) b[Below(b.size())] = uint8_t(random_());
            break;
        case 2: {  // a boundary value, 1, 2 or 4 bytes little-endian
            if (b.empty()) break;
            const uint32_t value = kInteresting[Below(std::size(kInteresting))];
            const size_t width = size_t(1) << Below(3);
            const size_t at = Below(b.size());
            for (size_t k = 0; k < width && at + k < b.size(); ++k) b[at + k] = uint8_t(value >> (8 * k));
            break;
        }
        case 3: {  // insert random bytes
            const size_t at = Below(b.size() + 1);
            Bytes run(1 + Below(16));
            for (uint8_t& byte : run) byte = uint8_t(random_());
            b.insert(b.begin() + std::ptrdiff_t(at), run.begin(), run.end());
            break;
        }
        case 4: {  // erase a run
            if (b.empty()) break;
            const size_t at = Below(b.size());
            const size_t n = 1 + Below(std::min<size_t>(b.size() - at, 64));
            b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
            break;
        }
        case 5: {  // copy a run over another place
            if (b.size() < 2) break;
            const size_t from = Below(b.size()), to = Below(b.size());
            const size_t n = 1 + Below(std::min(b.size() - from, b.size() - to));
            std::memmove(b.data() + to, b.data() + from, n);
            break;
        }
        case 6:  // truncate
            b.resize(Below(b.size() + 1));
            break;
        default: {  // splice: this input's front, another seed's back
            if (seeds.empty()) break;
            const Bytes& other = seeds[Below(seeds.size())];
            const size_t keep = Below(b.size() + 1), from = Below(other.size() + 1);
            b.resize(keep);
            b.insert(b.end(), other.begin() + std::ptrdiff_t(from), other.end());
            break;
        }
        }
    }

    std::minstd_rand random_;
    size_t maxLen_;
};

bool Flag(const char* arg, const char* name, unsigned long long* value) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) return false;
    char* end = nullptr;
    *value = std::strtoull(arg + n, &end, 10);
    if (end == arg + n || *end) {
        std::fprintf(stderr, "fuzz replay: bad value in %s\n", arg);
        std::exit(2);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long runs = ~0ull, seconds = 2, seed = 1, maxLen = 4096;
    const FuzzTarget* target = nullptr;
    for (size_t i = 0; argc > 1 && i < kFuzzTargetCount; ++i)
        if (std::strcmp(kFuzzTargets[i].name, argv[1]) == 0) target = &kFuzzTargets[i];
    if (!target) {
        std::fprintf(stderr, "fuzz replay: usage: %s <target> [options] <file or folder>...; targets:", argv[0]);
        for (size_t i = 0; i < kFuzzTargetCount; ++i) std::fprintf(stderr, " %s", kFuzzTargets[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    g_target = target->run;
    std::vector<Bytes> seeds;
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        if (Flag(arg, "-runs=", &runs) || Flag(arg, "-max_total_time=", &seconds) || Flag(arg, "-seed=", &seed) ||
            Flag(arg, "-max_len=", &maxLen))
            continue;
        if (arg[0] == '-') {
            std::fprintf(stderr, "fuzz replay: unknown option %s\n", arg);
            return 2;
        }
        ReadSeeds(arg, &seeds);
    }
    const std::string name = std::string(target->name) + "_fuzz";
    g_crashFile = name + "-crash.bin";
    EdSetAssertHook(&FatalCheck);
    if (&__sanitizer_set_death_callback) __sanitizer_set_death_callback(&SaveCurrent);

    for (const Bytes& input : seeds) Run(input);
    Run(Bytes{});
    Mutator mutator{uint32_t(seed), size_t(maxLen)};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    unsigned long long done = 0;
    while (done < runs && std::chrono::steady_clock::now() < end) {
        Run(mutator.Mutate(seeds));
        ++done;
    }
    std::fprintf(stderr, "fuzz replay: %s: %zu seeds, %llu mutated inputs (seed %llu)\n", name.c_str(), seeds.size(),
                 done, seed);
    return 0;
}
