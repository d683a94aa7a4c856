// vlmodel: the maintainer's model tool.
//   vlmodel sample DIR          writes the sample models minimal.mdl and arm.mdl
//   vlmodel info FILE           loads a rebuilt model file and prints its summary
//   vlmodel info ARCHIVE ID     the same for an archive file id (stream 2)
// A model the loader refuses exits 1 with "load failed (CODE)".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/data/riff.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "model/fmt/mdlfmt.h"
#include "model/load/mdlload.h"
#include "model/write/mdlwrite.h"
#include "platform/file/filelayer.h"
#include "platform/file/file.h"

namespace {

uint32_t g_failure = 0;

// The loader reports its refusals only through the log.
void FailureSink(int32_t, const char16_t* text) {
    std::string narrow;
    for (const char16_t* p = text; *p; ++p) narrow += char(*p);
    if (narrow.find("load failed on") == std::string::npos) return;
    const size_t open = narrow.rfind('(');
    if (open != std::string::npos) g_failure = uint32_t(std::strtoul(narrow.c_str() + open + 1, nullptr, 10));
}

std::u16string Wide(const char* s) {
    std::u16string w;
    for (; *s; ++s) w += char16_t(static_cast<unsigned char>(*s));
    return w;
}

int Sample(const char* dir) {
    const std::pair<const char*, MdlDescModel> models[] = {{"minimal.mdl", MdlSampleMinimal()},
                                                           {"arm.mdl", MdlSampleArm()}};
    for (const auto& m : models) {
        const std::string path = std::string(dir) + "/" + m.first;
        const std::vector<uint8_t> bytes = MdlWriteModel(m.second);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
            std::fprintf(stderr, "vlmodel: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

uint32_t FileVersion(Handle file) {
    uint32_t size = 0, version = 0;
    const void* data = FileReadAll(file, &size);
    if (data && RiffGetType(size, data)) {
        HRiff riff = RiffOpen(RiffModeBorrow, size, data);
        for (uint32_t chunk : {MdlChunkGeometry, MdlChunkAnimation}) {
            uint32_t bytes = 0;
            if (const void* p = RiffLockChunk(riff, chunk, &bytes)) {
                if (bytes >= 4 && !version) std::memcpy(&version, p, 4);
                RiffUnlockChunk(riff, chunk);
            }
        }
        HandleClose(riff);
    }
    if (data) FileFreeBuffer(file, data);
    return version;
}

int Info(const std::u16string& name) {
    LogAddSink(FailureSink);
    ModelGeomData* geom = nullptr;
    ModelAnimData* anim = nullptr;
    Handle file = nullptr;
    ModelLoad(name.c_str(), &geom, &anim, &file);
    int status = 0;
    if (!file) {
        std::printf("load failed (open)\n");
        status = 1;
    } else if (g_failure) {
        std::printf("load failed (%u)\n", g_failure);
        status = 1;
    } else {
        std::printf("version %u\n", FileVersion(file));
        std::printf("geosets %zu\n", geom->geosets.size());
        std::printf("materials %zu\n", geom->plainMaterials.size() + geom->fileMaterials.size());
        std::printf("bones %zu\n", anim->bones.size());
        std::printf("sequences %zu\n", anim->sequences.size());
        std::printf("animated %s\n", (anim->flags & ModelAnimAnimated) ? "yes" : "no");
    }
    if (file) HandleClose(file);
    ModelDataCacheClear();
    LogRemoveSink(FailureSink);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "sample")) return Sample(argv[2]);
    if (argc == 3 && !std::strcmp(argv[1], "info")) return Info(Wide(argv[2]));
    if (argc == 4 && !std::strcmp(argv[1], "info")) {
        uint32_t error = 0;
        HArchive archive = ArchiveOpen(Wide(argv[2]).c_str(), 0, &error, nullptr);
        if (!archive) {
            std::fprintf(stderr, "vlmodel: cannot open archive %s (%u)\n", argv[2], error);
            return 1;
        }
        ArchiveSetDefault(archive);
        char16_t name[3];
        FileIdToName(uint32_t(std::strtoul(argv[3], nullptr, 0)), name);
        const int status = Info(name);
        HandleClose(archive);
        ExeFileWaitClosed(nullptr);
        return status;
    }
    std::fprintf(stderr, "usage: vlmodel sample DIR | info FILE | info ARCHIVE ID\n");
    return 2;
}
