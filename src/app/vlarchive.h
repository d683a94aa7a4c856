// The archive tool's shared pieces: the safe way a changing command reaches the
// archive (vlarchive_work.cpp) and the check of a file cut shorter than its tables.
#pragma once
#include <cstdint>
#include <string>

#include "app/toolio/toolio.h"
#include "platform/file/file.h"

std::u16string VlWide(const char* text);
// The file layer's open error in words.
const char* VlErrorText(uint32_t error);
// Closes the archive and waits until its last writes and truncation are on disk.
void VlClose(HArchive archive);

// A changing command works on a copy beside the archive (an empty file for a new
// archive) and renames it onto the archive only once every write has landed. Any
// failure, a full disk included, removes the copy: an existing archive stays as it
// was, a new one is not left behind. One at a time (the disk-full box reaches it).
class CArchiveWork {
public:
    CArchiveWork() = default;
    CArchiveWork(const CArchiveWork&) = delete;
    CArchiveWork& operator=(const CArchiveWork&) = delete;
    ~CArchiveWork();

    // need: 1 the archive must exist, -1 it must not, 0 either. Messages on failure.
    bool Begin(const char* path, int need);
    // The archive at the working copy, writable; null with a message. Its table is
    // written once, when it is closed.
    HArchive Open();
    // Closes the copy and opens it again (its recovery then runs); null with a message.
    HArchive Reopen(HArchive archive);
    // Closes it; commits when status is 0 and every write landed, else discards.
    // Returns the command's exit status.
    int Finish(HArchive archive, int status);
    // The disk-full box's last words: removes the copy, says what happened.
    void DiskFull();

private:
    void Close(HArchive archive);

    std::string target_, shown_;  // the file replaced (links resolved), its name as given
    CToolOutput copy_;
    int lock_ = -1;  // the existing archive, locked against other writers meanwhile
    bool existed_ = false;
};

// What an archive's header and table promise against the bytes the file holds. The
// archive opens a file cut short by its recovery rule, with fewer streams or none;
// this tells the loss.
struct VlLengthFinding {
    bool cut = false;          // the file ends before what its tables name
    uint64_t length = 0;       // the file's bytes
    uint64_t needed = 0;       // the bytes its table and streams reach
    uint32_t listed = 0;       // streams the table lists (those readable when it is cut)
    bool tableCut = false;     // the table itself is cut: listed is a least count
};
VlLengthFinding VlInspectLength(const char* path);
// One line for the user; `present` streams the archive opened with.
std::string VlDescribeLoss(const char* path, const VlLengthFinding& finding, uint32_t present);
