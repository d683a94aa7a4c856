// Opening a generated map (10,000 mission points, 4,096 lights, vis data of 64 x 64
// chunks) from its loaded form in a data archive, beside reading the same stream with
// FileReadAll alone, same run (goal: at most 3 times the read).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/write/mapwrite.h"
#include "platform/file/file.h"

namespace {

// Compares the cost of opening and unloading a map with that of reading its bytes. A shared
// Fixture generates the map, writes it as one stream of a temporary archive and makes that archive
// the default, because MapOpen is given a name and no archive. The raw read opens the same stream
// through the archive handle. The fixture must therefore exist before either loop starts.
constexpr uint32_t kMapId = 0x2B000;
constexpr int kChunks = 64;

std::vector<uint8_t> GeneratedMap(const char16_t* name) {
    std::mt19937 rng(11);
    // 32 x 3072 = 98,304, so the map runs from -98,304 to 98,304 and the points and lights, drawn
    // from -95,000 to 94,999, lie inside it.
    const float half = kChunks / 2 * 3072.0f;
    const uint32_t id[4] = {1, 2, 3, 4};
    std::vector<MapWriteMissionPoint> a0, a1;
    std::vector<Vec2> a2;
    for (int i = 0; i < 10000; ++i) {
        // Braced initialisers are evaluated left to right, so the draws fall in a fixed order and
        // the seed fixes the whole map. The third value runs from -127 to 127.
        const MapWriteMissionPoint p{int32_t(rng() % 190000) - 95000, int32_t(rng() % 190000) - 95000,
                                     int8_t(int32_t(rng() % 255) - 127), uint32_t(rng())};
        // The 10,000 points split into 3,334, 3,333 and 3,333; the last group keeps just x and y.
        if (i % 3 == 0) a0.push_back(p);
        else if (i % 3 == 1) a1.push_back(p);
        else a2.push_back({float(p.x), float(p.y)});
    }
    std::vector<MapWriteLightRecord> lights;
    for (int i = 0; i < 4096; ++i)
        lights.push_back({int32_t(rng() % 190000) - 95000, int32_t(rng() % 190000) - 95000, -int32_t(rng() % 500),
                          100, 900, uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    std::vector<std::vector<MapWriteVisRecord>> rows(kChunks);
    for (auto& row : rows)
        for (int x = 0; x < kChunks; ++x) {
            uint8_t codes[256];
            // The divisor is drawn anew for each i: at i = 255 a divisor of 16 gives 15, and a
            // divisor of 1 gives 255 % 200 = 55.
            for (uint32_t i = 0; i < 256; ++i) codes[i] = uint8_t((i / (1 + rng() % 16)) % 200);
            row.push_back({float(rng() % 1000), 4.0f, MapVisEncode(codes)});
        }
    auto chunk = [](uint32_t c) { return MapChunkId(c, MapFormBloated, false); };
    return MapWriteFile(3, {{chunk(MapCompHeader), MapWriteHeader()},
                            {chunk(MapCompParams), MapWriteParams({-half, -half, half, half}, 0x03000000, id, name)},
                            {chunk(MapCompMission), MapWriteMission({0, 0, -7000}, {0, 1, 0}, a0, a1, a2)},
                            {chunk(MapCompLight), MapWriteLights(lights)},
                            {chunk(MapCompVisData), MapWriteVis(8.0f, rows)}});
}

struct Fixture {
    std::string dir;
    HArchive archive = nullptr;
    char16_t name[3] = {};
    Fixture() {
        // The process id keeps runs at the same time out of each other's folder.
        dir = (std::filesystem::temp_directory_path() / ("vlbenchmap" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/map.dat";
        const std::u16string wide(path.begin(), path.end());
        uint32_t error = 0;
        archive = ArchiveOpen(wide.c_str(), FileFlagWrite, &error, nullptr);
        ArchiveSetDefault(archive);
        FileIdToName(kMapId, name);
        const std::vector<uint8_t> bytes = GeneratedMap(name);
        HFile file = FileOpenInArchive(archive, kMapId, 1, FileFlagWrite | FileFlagWaitWrite, &error);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    ~Fixture() {
        // The map is unloaded and the archive closed before the folder is deleted. The error_code
        // overload reports a failed delete without throwing from the destructor.
        MapUnload();
        HandleClose(archive);
        ExeFileWaitClosed(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

Fixture& Map() {
    static Fixture fixture;
    return fixture;
}

void BM_MapOpen(benchmark::State& state) {
    Fixture& f = Map();
    for (auto _ : state) {
        if (!MapOpen(f.name, nullptr, 0) || MapGetMissionCount(0) < 3000) state.SkipWithError("map did not load");
        // Unloading is inside the timed loop, and it makes the next pass open the map afresh.
        MapUnload();
    }
}
BENCHMARK(BM_MapOpen)->Unit(benchmark::kMillisecond);

void BM_FileReadAllMapStream(benchmark::State& state) {
    Fixture& f = Map();
    for (auto _ : state) {
        HFile file = FileOpenInArchive(f.archive, kMapId, 1, FileFlagRead, nullptr);
        uint32_t size = 0;
        const void* data = FileReadAll(file, &size);
        benchmark::DoNotOptimize(data);
        // The buffer is released through its file handle, so this comes before the close.
        FileFreeBuffer(file, data);
        HandleClose(file);
    }
}
BENCHMARK(BM_FileReadAllMapStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
