// libFuzzer target for model expansion: the input is a shipped model stream, expanded
// chunk by chunk as for file id 0x99 against an archive holding animation files that
// name each other (a cycle), a chain of them and one with only its shipped stream.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "fuzz/fuzzinput.h"
#include "model/bloat/mdlbloat.h"
#include "model/fmt/mdlfmt.h"
#include "model/write/mdlsource.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"
#include "support/fileidname.h"

namespace {

void Store(HArchive archive, uint32_t id, uint32_t stream, const std::vector<uint8_t>& bytes) {
    HFile file = FileOpenInArchive(archive, id, stream, FileFlagWrite | FileFlagWaitWrite, nullptr);
    if (!file) std::abort();
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/mdlbloat_fuzz.XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    const std::string path = std::string(folder) + "/fuzz.dat";
    HArchive archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FileFlagWrite, nullptr, nullptr);
    if (!archive) std::abort();
    ArchiveSetDefault(archive);
    // 0x101 and 0x102 name each other and themselves; 0x110..0x114 a chain; 0x103 has
    // only its shipped stream.
    const std::pair<uint32_t, std::vector<uint32_t>> files[] = {
        {0x101, {0x101, 0x102}}, {0x102, {0x101}}, {0x110, {0x111}}, {0x111, {0x112}},
        {0x112, {0x113}},        {0x113, {0x114}}, {0x114, {0x110}}, {0x103, {0x101}}};
    for (const auto& f : files) {
        MdlDescSource s = MdlSampleArmSource();
        for (uint32_t named : f.second) s.animFiles.push_back(FileIdName(named));
        Store(archive, f.first, MDL_STREAM_SOURCE, MdlWriteSource(s));
        if (f.first != 0x103) Store(archive, f.first, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(s.model));
    }
    unlink(path.c_str());  // the open archive keeps its file until the process ends
    rmdir(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || !RiffGetType(uint32_t(size), data)) return 0;
    FuzzQuietLog quiet;
    const std::vector<uint8_t> exact(data, data + size);
    HRiff in = RiffOpen(RiffModeBorrow, uint32_t(size), exact.data());
    HRiff rebuilt = RiffCreate(2), collision = RiffCreate(2);
    bool missing = false;
    MdlDecompModel(FileIdName(0x99).c_str(), u"fuzz", in, rebuilt, collision, &missing);
    TArray<uint8_t> bytes;
    RiffWrite(rebuilt, &bytes);
    RiffWrite(collision, &bytes);
    HandleClose(collision);
    HandleClose(rebuilt);
    HandleClose(in);
    quiet.Drain();
    return 0;
}
