/*
 * Opens the local archive and holds it in one process-wide state with an open count. The start-up
 * check runs the update step, then the single-instance test, and opens the archive last. Its early
 * exits still raise the count, so a later DnArchiveClose has something to take back. Waiting,
 * error box and repair progress go through replaceable functions.
 */
#include "client/startup/dnarchive.h"

#include <string>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/edreport_os.h"
#include "base/diag/log.h"
#include "client/startup/dnerrorbox.h"
#include "platform/exec/exe.h"
#include "platform/file/file.h"
#include "platform/os/osinstance.h"
#include "platform/update/osupdate.h"
#include "text/txtemb/consttxtemb.h"

namespace {

constexpr uint32_t kOpenTries = 10;
constexpr uint32_t kRetryMs = 500;

struct ArchiveState {
    uint32_t openCount = 0;
    HArchive archive = nullptr;
    ArchiveFs* fs = nullptr;
    const DnArchiveOps* ops = nullptr;
    std::string testPath;
};

// Built on first use, so there is no dependence on the order in which other static objects are set
// up.
ArchiveState& S() {
    static ArchiveState s;
    return s;
}

void Sleep(uint32_t ms) {
    // Each replacement counts on its own: a table with a null member still gets the platform's
    // behaviour for that one.
    if (S().ops && S().ops->sleep) S().ops->sleep(ms);
    else ExeSleep(ms);
}

void ShowError(const char* text) {
    if (S().ops && S().ops->errorBox) S().ops->errorBox(text);
    else DnErrorBox(text);
}

void RepairProgress(uint32_t done, uint32_t total) {
    if (S().ops && S().ops->repairProgress) S().ops->repairProgress(done, total);
    else DnRepairProgress(done, total);
}

std::string ArchivePath() {
    if (!S().testPath.empty()) return S().testPath;
    char dir[1024], name[256];
    EdOsExecutablePath(dir, sizeof dir, name, sizeof name);
    std::string path = dir;
    // The separator is added only when missing; an empty folder leaves the bare file name.
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "Vl.dat";
}

uint32_t OpenArchive() {
    const std::string path = ArchivePath();
    // The file layer's full form separates the steps with '\\'; the message shows
    // the path as the user knows it.
    char16_t shown[1024], wide[1024];
    StrPrintf(shown, 1024, u"%S", path.c_str());
    for (uint32_t i = 0;; ++i) {
        wide[i] = shown[i] == u'/' ? u'\\' : shown[i];
        // Tested after the copy, so the terminating zero reaches the wide path too.
        if (!shown[i]) break;
    }
    for (uint32_t attempt = 1;; ++attempt) {
        uint32_t error = 0;
        HArchive archive = ArchiveOpen(wide, FileFlagWrite, &error, &RepairProgress);
        if (archive) {
            // The archive keeps the user's own permissions: nobody else is granted
            // access to it.
            ArchiveSetDefault(archive);
            S().archive = archive;
            S().fs = FileArchiveFs(archive);
            return 1;
        }
        LogPrintfA(2, "DnArchiveOpen: %s: try %u failed (error %u)", path.c_str(), attempt, error);
        // The last failure leaves before the pause: ten tries have nine pauses, 4.5 seconds in
        // all, and then one error box.
        if (attempt == kOpenTries) break;
        Sleep(kRetryMs);
    }
    char text[2048];
    StrPrintfA(text, sizeof text, ConstGetEmbeddedText(10), shown);
    ShowError(text);
    return 0;
}

}  // namespace

uint32_t DnCheckSingleInstance() {
    // An update copy that handed over to the program ends here; the program itself
    // clears the copy and its leftovers and goes on.
    if (!OsPatchCheck()) {
        LogPrintfA(1, "Start-up: the update copy started the program; ending");
        DnArchiveOpen(false);
        return 0;
    }
    int32_t gaveUp = 0;
    if (OsCheckSingleInstance("Velmora", &gaveUp) != 0) {
        if (gaveUp) ShowError(ConstGetEmbeddedText(11));
        DnArchiveOpen(false);
        return 0;
    }
    return DnArchiveOpen(true);
}

// The count rises even when opening fails or is not asked for, so each call needs its own
// DnArchiveClose. An archive already open is kept and reported as 1.
uint32_t DnArchiveOpen(bool open) {
    ArchiveState& s = S();
    ++s.openCount;
    if (!open || s.archive) return s.archive != nullptr;
    return OpenArchive();
}

void DnArchiveClose() {
    ArchiveState& s = S();
    ED_ASSERT_MSG(s.openCount > 0, "DnArchiveClose without DnArchiveOpen");
    // The count drops first, whether or not an archive is open; only the last close goes on to
    // release it.
    if (--s.openCount != 0 || !s.archive) return;
    // Must come before HandleClose, while the archive handle is still valid.
    FileArchiveSetAutoFlush(s.archive, true);
    HandleClose(s.archive);
    s.archive = nullptr;
    s.fs = nullptr;
}

void DnArchiveFlush(uint32_t flag) {
    if (S().archive) FileArchiveSetAutoFlush(S().archive, flag != 0);
}

ArchiveFs* DnArchiveGetFs() {
    ED_ASSERT_MSG(S().fs, "DnArchiveGetFs: the archive is not open");
    return S().fs;
}

void DnArchiveSetOps(const DnArchiveOps* ops) { S().ops = ops; }
void DnArchiveSetPathForTest(const char* path) { S().testPath = path ? path : ""; }
uint32_t DnArchiveOpenCount() { return S().openCount; }
