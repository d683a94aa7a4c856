// vlmap: the maintainer's map tool.
//   vlmap minimal FILE [TYPE [ID]]  writes the minimal map's source form (chunk-file
//                                   type 1 by default; the identifier scrambled for
//                                   archive id ID when given)
//   vlmap terrain FILE [CHUNKS [ID]]
//                                   writes the source form of the project's map over a
//                                   generated terrain of CHUNKS x CHUNKS chunks (8 by
//                                   default; type 3, the identifier scrambled for ID
//                                   when given) and its tiles as FILE.tile0 .. FILE.tile2
//                                   (the files the terrain names, ids 206310 .. 206312);
//                                   its path source holds the checksum of the path
//                                   data a client builds from it, props included
//   vlmap info ARCHIVE ID           loads map ID with the client's component rows
//                                   (expanding stream 0 when stream 1 is missing; the
//                                   files the map names must be in the archive) and
//                                   prints its rectangle, kind and number of
//                                   components; exit 1 when it fails to load
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/data/mapregistry.h"
#include "map/terrain/trngenmap.h"
#include "map/write/mapwrite.h"
#include "model/bloat/mdlbloat.h"
#include "model/collision/mdlcollision.h"
#include "model/load/mdlload.h"
#include "model/write/mdlsample.h"
#include "path/start/pathgenmap.h"
#include "path/start/pathstart.h"
#include "platform/file/file.h"

namespace {

constexpr char kUsage[] =
    "usage: vlmap minimal FILE [TYPE [ID]]\n"
    "       vlmap terrain FILE [CHUNKS [ID]]\n"
    "       vlmap info ARCHIVE ID\n";

void StderrSink(int32_t, const char16_t* text) {
    char line[4 * LogTextChars];
    StrToUtf8(line, text, sizeof line);
    std::fprintf(stderr, "%s\n", line);
}

std::u16string Wide(const char* s) {
    std::u16string out;
    while (*s) out += char16_t(uint8_t(*s++));
    return out;
}

int Minimal(int argc, char** argv) {
    if (argc < 1 || argc > 3) return std::fputs(kUsage, stderr), 2;
    const uint8_t type = argc >= 2 ? uint8_t(std::strtoul(argv[1], nullptr, 0)) : 1;
    if (type != 1 && type != 3) return std::fputs("vlmap: TYPE must be 1 or 3\n", stderr), 2;
    char16_t name[3] = {};
    if (argc == 3) FileIdToName(uint32_t(std::strtoul(argv[2], nullptr, 0)), name);
    const std::vector<uint8_t> bytes = MapWriteMinimal(type, MapFormStripped, argc == 3 ? name : nullptr);
    FILE* out = std::fopen(argv[0], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "vlmap: cannot write %s\n", argv[0]);
        return 1;
    }
    return 0;
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out && std::fclose(out) != 0) return false;
    if (!written) std::fprintf(stderr, "vlmap: cannot write %s\n", path.c_str());
    return written;
}

// The map's props stand on the sample deck and tuft, whose walk hulls the path build
// reads from the default archive: a scratch archive holds them and the terrain's tiles,
// as a client's archive holds them once they have arrived, while the checksum is made.
// Empty on failure.
std::vector<uint8_t> GeneratedMapWithChecksum(uint32_t chunks, const char16_t* name) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vlmap." + std::to_string(getpid()));
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    uint32_t failure = 0;
    HArchive archive = ArchiveOpen(Wide((dir / "models.dat").string().c_str()).c_str(), FileFlagWrite, &failure, nullptr);
    std::vector<uint8_t> map;
    if (archive) {
        ArchiveSetDefault(archive);
        bool written = true;
        for (const auto& [id, textureId] :
             {std::pair{MdlDeckFileId, MdlDeckTextureFileId}, std::pair{MdlTuftFileId, MdlTuftTextureFileId}}) {
            char16_t texture[3];
            FileIdToName(textureId, texture);
            const std::vector<uint8_t> bytes =
                MdlWriteSource(id == MdlDeckFileId ? MdlSampleDeckSource(texture) : MdlSampleTuftSource(texture));
            HFile file = FileOpenInArchive(archive, id, 0, FileFlagWrite | FileFlagWaitWrite, nullptr);
            written = written && file && FileWrite(file, bytes.data(), uint32_t(bytes.size()));
            if (file) HandleClose(file);
        }
        // The terrain's tiles too, so the bloat finds every file the map names.
        for (uint32_t k = 0; k < TrnGenTileCount; ++k) {
            const std::vector<uint8_t> tile = TrnGenTileFile(k);
            HFile file = FileOpenInArchive(archive, TrnGenTileFileIds[k], 0, FileFlagWrite | FileFlagWaitWrite, nullptr);
            written = written && file && FileWrite(file, tile.data(), uint32_t(tile.size()));
            if (file) HandleClose(file);
        }
        if (written) {
            MdlLoadOps ops{};
            MdlBloatFillLoadOps(&ops);
            ModelCollisionFillLoadOps(&ops);
            const MdlLoadOps* previous = MdlLoadSetOps(&ops);
            map = PathGenMapFile(chunks, 3, name);
            MdlLoadSetOps(previous);
            ModelDataCacheClear();
        }
        HandleClose(archive);
        ExeFileWaitClosed(nullptr);
    } else {
        std::fprintf(stderr, "vlmap: cannot make a scratch archive (error %u)\n", failure);
    }
    std::filesystem::remove_all(dir, error);
    return map;
}

int GeneratedTerrain(int argc, char** argv) {
    if (argc < 1 || argc > 3) return std::fputs(kUsage, stderr), 2;
    const uint32_t chunks = argc >= 2 ? uint32_t(std::strtoul(argv[1], nullptr, 0)) : TrnGenMapChunks;
    if (chunks == 0 || chunks > 64) return std::fputs("vlmap: CHUNKS must be 1 to 64\n", stderr), 2;
    char16_t name[3] = {};
    if (argc == 3) FileIdToName(uint32_t(std::strtoul(argv[2], nullptr, 0)), name);
    const std::vector<uint8_t> map = GeneratedMapWithChecksum(chunks, argc == 3 ? name : nullptr);
    if (map.empty()) return std::fputs("vlmap: the terrain could not be written\n", stderr), 1;
    if (!WriteWhole(argv[0], map)) return 1;
    for (uint32_t k = 0; k < TrnGenTileCount; ++k) {
        const std::vector<uint8_t> tile = TrnGenTileFile(k);
        if (tile.empty() || !WriteWhole(std::string(argv[0]) + ".tile" + std::to_string(k), tile)) return 1;
    }
    return 0;
}

int Info(int argc, char** argv) {
    if (argc != 2) return std::fputs(kUsage, stderr), 2;
    const uint32_t id = uint32_t(std::strtoul(argv[1], nullptr, 0));
    if (!id || id > FileIdMax) return std::fputs("vlmap: ID out of range\n", stderr), 2;
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(Wide(argv[0]).c_str(), FileFlagWrite, &error, nullptr);
    if (!archive) {
        std::fprintf(stderr, "vlmap: cannot open %s (error %u)\n", argv[0], error);
        return 1;
    }
    ArchiveSetDefault(archive);
    char16_t name[3];
    FileIdToName(id, name);
    // The props' walk hulls come from the models in the archive, read as the client reads them.
    MdlLoadOps ops{};
    MdlBloatFillLoadOps(&ops);
    ModelCollisionFillLoadOps(&ops);
    const MdlLoadOps* previous = MdlLoadSetOps(&ops);
    Map* map = MapLoadFile(name, 0, nullptr, nullptr);
    int result = 1;
    if (map) {
        const MapRect& r = map->params.rect;
        std::printf("rect %g %g %g %g\n", double(r.minX), double(r.minY), double(r.maxX), double(r.maxY));
        std::printf("kind %u\n", map->kind);
        std::printf("components %u\n", MapKindGet(map->kind).count);
        MapDataDestroy(map);
        result = 0;
    }
    MdlLoadSetOps(previous);
    ModelDataCacheClear();
    HandleClose(archive);
    ExeFileWaitClosed(nullptr);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    FileInstallSeam();
    LogAddSink(&StderrSink);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return std::fputs(kUsage, stdout), 0;
    if (argc < 3) return std::fputs(kUsage, stderr), 2;
    if (std::strcmp(argv[1], "minimal") == 0) return Minimal(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "terrain") == 0) return GeneratedTerrain(argc - 2, argv + 2);
    // Maps load (and expand) with the client's own component rows.
    PathStartInstallMapRows();
    if (std::strcmp(argv[1], "info") == 0) return Info(argc - 2, argv + 2);
    std::fprintf(stderr, "vlmap: unknown command %s\n", argv[1]);
    return std::fputs(kUsage, stderr), 2;
}
