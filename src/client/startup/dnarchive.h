// The client's local data archive at start-up: the single-instance check, opening
// "Vl.dat" beside the executable (10 tries 500 ms apart), the repair window while the
// platform repairs it, and its flush setting while downloads are tracked. Start-up
// thread (outside any event context) for opening; the archive stays open until the
// open count returns to 0.
#pragma once
#include <cstdint>
#include <string>

struct ArchiveFs;

// Nonzero to continue: the self-update step did not hand over to another copy, this is
// the only client and its archive is open.
uint32_t DnCheckSingleInstance();
// Raises the open count; with the flag, opens the archive when it is not open yet.
uint32_t DnArchiveOpen(bool open);
void DnArchiveClose();
// 1 when the archive closes and when tracking ends, 0 when tracking begins and every
// 5 s while it runs: passed to the default archive's flush setting.
void DnArchiveFlush(uint32_t flag);
ArchiveFs* DnArchiveGetFs();
// Copies the installation discs' archives into the open archive, disc after disc,
// prompting for each one until it is inserted; 0 when the user closed the window.
// 1 at once when the program was not installed from discs.
uint32_t DnArchiveInstallFromDiscs();

// ---- seams ----
struct DnArchiveOps {
    void (*sleep)(uint32_t ms);                  // between failed tries
    void (*errorBox)(const char* text);          // the start-up error box
    void (*repairProgress)(uint32_t done, uint32_t total);  // the repair window
};
// Null restores ExeSleep, DnErrorBox and the repair window.
void DnArchiveSetOps(const DnArchiveOps* ops);
// The archive path (UTF-8); empty restores "Vl.dat" in the executable's folder.
void DnArchiveSetPathForTest(const char* path);
// The platform's side of the disc installation.
struct DnDiscOps {
    std::u16string (*sourceFolder)();     // the installation source; empty: none
    void (*recordChapter)(uint32_t chapter);
    void (*sleep)(uint32_t ms);           // between polls of the prompt
};
// Null restores the installation records and ExeSleep.
void DnArchiveSetDiscOps(const DnDiscOps* ops);
// The open count (for tests).
uint32_t DnArchiveOpenCount();
