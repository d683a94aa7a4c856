// libFuzzer target for the data archive as the program meets it: the input is the
// file on disk, opened through the file layer (repaired in memory when damaged),
// every stream read through file handles, then every stream copied into a fresh
// archive, which must reopen and give back each stream the source gave.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "base/core/edassert.h"
#include "base/time/handle.h"
#include "fuzz/fuzzinput.h"
#include "platform/archive/archivefs.h"
#include "platform/exec/exe_internal.h"
#include "platform/file/file.h"

namespace {
std::string Native(const char* leaf) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/velmora-archivecopy-fuzz-" + std::to_string(getpid()) + leaf;
}
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

using Streams = std::map<std::pair<uint32_t, uint32_t>, std::string>;

// Every readable stream by its outermost ids, through file handles.
Streams ReadAll(HArchive archive, const TArray<ArchiveStreamRecord>& records) {
    Streams all;
    for (const ArchiveStreamRecord& r : records) {
        for (uint32_t id : {r.smallestId, r.largestId}) {
            HFile file = FileOpenInArchive(archive, id, r.stream, FileFlagRead, nullptr);
            if (!file) continue;
            uint32_t size = 0;
            const void* data = FileReadAll(file, &size);
            if (size) all[{id, r.stream}] = std::string(static_cast<const char*>(data), size);
            FileFreeBuffer(file, data);
            HandleClose(file);
        }
    }
    return all;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    FuzzQuietLog quiet;
    const std::string sourceNative = Native(".vla"), destNative = Native("-copy.vla");
    const std::u16string sourcePath = Wide(sourceNative), destPath = Wide(destNative);
    std::remove(destNative.c_str());
    if (FILE* f = std::fopen(sourceNative.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    uint32_t error = 0;
    HArchive source = ArchiveOpen(sourcePath.c_str(), 0, &error, nullptr);
    if (!source) return 0;
    TArray<ArchiveStreamRecord> records;
    ExeFileListStreams(FileArchiveFs(source), &records);
    const Streams before = ReadAll(source, records);

    HArchive dest = ArchiveOpen(destPath.c_str(), FileFlagWrite, &error, nullptr);
    ED_ASSERT_MSG(dest, "cannot create the copy's archive");
    if (!records.Empty()) {
        bool cancelled = false;
        ExeFileCopyArchive(FileArchiveFs(source), FileArchiveFs(dest), &records, nullptr, nullptr, &cancelled);
    }
    HandleClose(dest);
    ExeFileWaitClosed(destPath.c_str());
    if (before.empty()) {  // an archive nothing was written to is never created
        HandleClose(source);
        ExeFileWaitClosed(sourcePath.c_str());
        return 0;
    }

    dest = ArchiveOpen(destPath.c_str(), 0, &error, nullptr);
    ED_ASSERT_MSG(dest, "a copied archive does not reopen");
    TArray<ArchiveStreamRecord> copied;
    ExeFileListStreams(FileArchiveFs(dest), &copied);
    const Streams after = ReadAll(dest, copied);
    for (const auto& [key, bytes] : before) {
        const auto it = after.find(key);
        ED_ASSERT_MSG(it != after.end() && it->second == bytes, "a readable stream was lost or changed by the copy");
    }
    HandleClose(dest);
    ExeFileWaitClosed(destPath.c_str());
    HandleClose(source);
    ExeFileWaitClosed(sourcePath.c_str());
    return 0;
}
