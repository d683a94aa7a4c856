// vlmodel: the maintainer's model tool.
//   vlmodel sample DIR          writes the sample models minimal.mdl and arm.mdl, and
//                               arm-source.mdl (the shipped form of arm.mdl)
//   vlmodel info FILE           loads a rebuilt model file and prints its summary
//   vlmodel info ARCHIVE ID     the same for an archive file id (stream 2)
//   vlmodel bloat ARCHIVE ID    expands stream 0 of the id into its rebuilt streams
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
#include "model/bloat/mdlbloat.h"
#include "model/load/mdlload.h"
#include "model/write/mdlsource.h"
#include "model/write/mdlwrite.h"
#include "platform/file/filelayer.h"
#include "platform/file/file.h"

namespace {

// Carries the loader's error code from FailureSink to Info, which reads it after ModelLoad
// returns. 0 means no refusal was logged; nothing sets it back to 0, so it suits one load per run.
uint32_t g_failure = 0;

// The loader reports its refusals only through the log.
void FailureSink(int32_t, const char16_t* text) {
    // Keeps only the low byte of each UTF-16 unit, which is enough to find the ASCII phrase and
    // the digits.
    std::string narrow;
    for (const char16_t* p = text; *p; ++p) narrow += char(*p);
    if (narrow.find("load failed on") == std::string::npos) return;
    // The last parenthesis is taken because the model's name may hold one too: "load failed on
    // a(1) (7)" gives 7, as strtoul stops at the closing one.
    const size_t open = narrow.rfind('(');
    if (open != std::string::npos) g_failure = uint32_t(std::strtoul(narrow.c_str() + open + 1, nullptr, 10));
}

// Widens byte by byte without decoding UTF-8. The unsigned cast stops sign extension: byte 0xE9
// becomes 0x00E9, not 0xFFE9.
std::u16string Wide(const char* s) {
    std::u16string w;
    for (; *s; ++s) w += char16_t(static_cast<unsigned char>(*s));
    return w;
}

int Sample(const char* dir) {
    const std::pair<const char*, std::vector<uint8_t>> models[] = {
        {"minimal.mdl", MdlWriteModel(MdlSampleMinimal())},
        {"arm.mdl", MdlWriteModel(MdlSampleArm())},
        {"arm-source.mdl", MdlWriteSource(MdlSampleArmSource())}};
    for (const auto& m : models) {
        const std::string path = std::string(dir) + "/" + m.first;
        const std::vector<uint8_t>& bytes = m.second;
        FILE* f = std::fopen(path.c_str(), "wb");
        // fclose belongs to the test because buffered bytes may be refused only when they are
        // flushed.
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
            std::fprintf(stderr, "vlmodel: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

// Reads the file a second time, apart from the loader, and returns the first four bytes of the
// geometry chunk, or of the animation chunk when the first gave nothing or 0. The result is 0 when
// neither supplies a version.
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
        // Closed before the buffer is freed, since the handle was opened over that buffer.
        HandleClose(riff);
    }
    if (data) FileFreeBuffer(file, data);
    return version;
}

// The sink is in place only around this load, so a refusal reaches g_failure. geom and anim are
// read only when a file came back and no code was logged.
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

HArchive OpenArchive(const char* path, uint32_t flags) {
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(Wide(path).c_str(), flags, &error, nullptr);
    if (!archive) std::fprintf(stderr, "vlmodel: cannot open archive %s (%u)\n", path, error);
    return archive;
}

// Needs write access because the rebuilt streams go into the same archive. MdlBloat is given only
// the id, so the archive is made the default first. An id of 0, which strtoul also yields for text
// that is no number, counts as a missing source.
int Bloat(const char* path, uint32_t id) {
    HArchive archive = OpenArchive(path, FileFlagWrite);
    if (!archive) return 1;
    ArchiveSetDefault(archive);
    int status = 1;
    HFile source = id ? FileOpenInArchive(archive, id, MDL_STREAM_SOURCE, FileFlagRead, nullptr) : nullptr;
    if (!source) {
        std::fprintf(stderr, "vlmodel: no stream 0 of %#x\n", id);
    } else {
        uint32_t size = 0;
        const void* data = FileReadAll(source, &size);
        if (data && MdlBloat(id, size, data, nullptr)) status = 0;
        std::printf("%s\n", status ? "bloat failed" : "bloated");
        if (data) FileFreeBuffer(source, data);
        HandleClose(source);
    }
    HandleClose(archive);
    // Waits for the archive's last writes to finish before the process can exit.
    ExeFileWaitClosed(nullptr);
    return status;
}

}  // namespace

// The argument count tells the two info forms apart. Ids are parsed with base 0, so 13290 and
// 0x33EA name the same file, while a leading 0 means octal.
int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "sample")) return Sample(argv[2]);
    if (argc == 3 && !std::strcmp(argv[1], "info")) return Info(Wide(argv[2]));
    if (argc == 4 && !std::strcmp(argv[1], "bloat")) return Bloat(argv[2], uint32_t(std::strtoul(argv[3], nullptr, 0)));
    if (argc == 4 && !std::strcmp(argv[1], "info")) {
        HArchive archive = OpenArchive(argv[2], 0);
        if (!archive) return 1;
        // Info passes ModelLoad just a name, so the archive to search has to be the default one by
        // then.
        ArchiveSetDefault(archive);
        char16_t name[3];
        FileIdToName(uint32_t(std::strtoul(argv[3], nullptr, 0)), name);
        const int status = Info(name);
        // Info has already closed its file and cleared the model cache, so the archive goes last.
        HandleClose(archive);
        ExeFileWaitClosed(nullptr);
        return status;
    }
    std::fprintf(stderr, "usage: vlmodel sample DIR | info FILE | info ARCHIVE ID | bloat ARCHIVE ID\n");
    return 2;
}
