// A model file for the model benchmarks: its rebuilt stream stored under an archive id
// in a fresh archive of the temporary folder, made the default archive.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "model/fmt/mdlfmt.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"

// Further streams stored beside the model (its textures, say).
struct BenchStream {
    uint32_t id, stream;
    std::vector<uint8_t> bytes;
};

// Answers the model's name (the id's name).
inline std::u16string BenchStoreModel(const char* folderName, uint32_t id, const std::vector<uint8_t>& stream,
                                      const std::vector<BenchStream>& more = {}) {
    const std::string folder = (std::filesystem::temp_directory_path() / folderName).string();
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/models.dat";
    std::filesystem::remove(path);
    uint32_t error = 0;
    Handle archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FileFlagWrite, &error, nullptr);
    ArchiveSetDefault(archive);
    HFile file = FileOpenInArchive(archive, id, MDL_STREAM_BLOATED_MODEL, FileFlagWrite | FileFlagWaitWrite, nullptr);
    FileWrite(file, stream.data(), uint32_t(stream.size()));
    HandleClose(file);
    for (const BenchStream& m : more) {
        file = FileOpenInArchive(archive, m.id, m.stream, FileFlagWrite | FileFlagWaitWrite, nullptr);
        FileWrite(file, m.bytes.data(), uint32_t(m.bytes.size()));
        HandleClose(file);
    }
    char16_t name[3];
    FileIdToName(id, name);
    return name;
}
