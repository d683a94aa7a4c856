// A file server's content as the game names it: files under their base ids, each with
// the base ids it needs. Served, every file goes out under a file id that its bytes
// decide, and the dependency list under one that the list's bytes decide, so a changed
// file reaches a client whose archive holds the earlier version (its file id is new)
// while an unchanged one keeps its id and is not fetched again.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

#include "peer/filepeer.h"

// File ids of served versions lie above every base id, below the archive's old-version bit.
constexpr uint32_t FileContentVersionFirst = 0x40000000;

class FileContent {
public:
    // The first file added under a base id stays; later ones are ignored.
    void Add(uint32_t baseId, const FileBytes& bytes, std::vector<uint32_t> needs = {});
    bool Has(uint32_t baseId) const { return bases_.count(baseId) != 0; }
    // The base ids, ascending.
    std::vector<uint32_t> BaseIds() const { return {bases_.begin(), bases_.end()}; }
    // Puts the files, the dependency list and its file id into config; the files are
    // compressed. Answers the file id each base id is served under, in the order added.
    std::vector<std::pair<uint32_t, uint32_t>> Serve(FilePeerConfig* config) const;
    // The content a server holding only part of it has: the files whose base ids pass,
    // each needing only those among what it needed.
    FileContent Only(bool (*serves)(uint32_t baseId, const void* user), const void* user) const;

private:
    struct Entry {
        uint32_t baseId;
        FileBytes bytes;
        std::vector<uint32_t> needs;
    };
    std::vector<Entry> entries_;
    std::set<uint32_t> bases_;
};
