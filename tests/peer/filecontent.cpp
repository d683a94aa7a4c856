#include "peer/filecontent.h"

#include <cstring>

#include "base/compress/cmp.h"
#include "base/geom/crc.h"
#include "client/filedep/fcdep.h"

namespace {

FilePeerFile FileContentPacked(uint32_t fileId, const FileBytes& bytes) {
    FileBytes packed(bytes.size() + 64);
    uint32_t size = 0;
    CmpCompress(packed.data(), &size, bytes.data(), uint32_t(bytes.size()), nullptr, 0, 0);
    packed.resize(size);
    return FilePeerMakeFile(fileId, bytes, packed);
}

// The version's file id: the bytes' CRC mixed with the base id, so equal bytes under two
// base ids still differ; a clash with an id already given takes the next free one.
uint32_t FileContentVersionId(uint32_t baseId, const FileBytes& bytes, std::set<uint32_t>* taken) {
    uint32_t crc = CrcCalc(0, bytes.data(), uint32_t(bytes.size()));
    crc = CrcCalc(crc, &baseId, 4);
    constexpr uint32_t kSpan = 0x80000000u - FileContentVersionFirst;
    uint32_t id = FileContentVersionFirst + crc % kSpan;
    while (!taken->insert(id).second) id = FileContentVersionFirst + (id - FileContentVersionFirst + 1) % kSpan;
    return id;
}

}  // namespace

void FileContent::Add(uint32_t baseId, const FileBytes& bytes, std::vector<uint32_t> needs) {
    if (!bases_.insert(baseId).second) return;
    entries_.push_back({baseId, bytes, std::move(needs)});
}

std::vector<std::pair<uint32_t, uint32_t>> FileContent::Serve(FilePeerConfig* config) const {
    std::set<uint32_t> taken;
    std::vector<std::pair<uint32_t, uint32_t>> ids;
    // The dependency list: a lead word, then {file id, base id, the base ids it needs, 0}.
    std::vector<uint32_t> words = {0};
    for (const Entry& e : entries_) {
        const uint32_t fileId = FileContentVersionId(e.baseId, e.bytes, &taken);
        ids.emplace_back(e.baseId, fileId);
        words.insert(words.end(), {fileId, e.baseId});
        words.insert(words.end(), e.needs.begin(), e.needs.end());
        words.push_back(0);
        config->files[fileId] = FileContentPacked(fileId, e.bytes);
    }
    FileBytes list(words.size() * 4);
    std::memcpy(list.data(), words.data(), list.size());
    config->depFileId = FileContentVersionId(FcDepListBaseId, list, &taken);
    config->files[config->depFileId] = FileContentPacked(config->depFileId, list);
    return ids;
}

FileContent FileContent::Only(bool (*serves)(uint32_t baseId, const void* user), const void* user) const {
    FileContent kept;
    for (const Entry& e : entries_) {
        if (!serves(e.baseId, user)) continue;
        std::vector<uint32_t> needs;
        for (const uint32_t need : e.needs)
            if (serves(need, user)) needs.push_back(need);
        kept.Add(e.baseId, e.bytes, std::move(needs));
    }
    return kept;
}
