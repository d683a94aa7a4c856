// The start-up loop, its platform side and the installed-copy dialog.
#include "client/splash/dnsplash.h"

#include <memory>

#include "base/containers/array.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/file/path.h"
#include "base/file/pathparts.h"
#include "base/time/exetime.h"
#include "client/fcclient/fcapi.h"
#include "client/filesrv/fcsrv.h"
#include "client/splash/dnsay.h"
#include "client/splash/dnsplash_internal.h"
#include "client/startup/dnarchive.h"
#include "client/startup/dnerrorbox.h"
#include "platform/exec/exe.h"
#include "platform/install/inaction.h"
#include "platform/install/infolder.h"
#include "platform/install/install.h"
#include "platform/os/ospath.h"
#include "platform/update/osupdate.h"
#include "text/const/constmanifest.h"
#include "text/txtemb/consttxtemb.h"

const char* const DnUpdateRequiredText =
    "Update Required\n\nA newer version of Velmora is available. Please install the current version of "
    "Velmora, then start it again.";

namespace {

constexpr int32_t kW = 512, kH = 360;
constexpr uint32_t kPollMs = 10;
constexpr uint32_t kManifestPriority = 2;

// ---- the platform's side ----

std::u16string InstallFolder() {
    char16_t path[PathChars];
    InGetDefaultInstallDir(PathChars, path);
    return path;
}

bool FolderRecorded() {
    char16_t path[PathChars];
    InGetInstallPath(PathChars, path);
    return path[0] != 0;
}

bool BrowseFolder(std::u16string* folder) {
    char16_t path[PathChars];
    // The buffer carries the current folder in and the chosen one out; the caller's string changes
    // only on success.
    StrCopy(path, folder->c_str(), PathChars);
    if (!InBrowseFolder(PathChars, path)) return false;
    *folder = path;
    return true;
}

bool CheckFolder(std::u16string* folder) {
    char16_t path[PathChars];
    StrCopy(path, folder->c_str(), PathChars);
    // The path is copied back because the check may have altered the buffer; on failure the caller
    // keeps its own text.
    if (!InValidateFolder(OsGetMainWindow(), PathChars, path)) return false;
    *folder = path;
    return true;
}

// The program installed is this one (the file server named it current): its own
// image, never one downloaded.
bool Install(const std::u16string& folder, bool restartWithImage) {
    char16_t self[PathChars];
    OsGetExePath(self, PathChars);
    TArray<uint8_t> image;
    if (!OsPatchReadFile(self, &image)) {
        LogPrintfA(2, "DnSplashRun: cannot read the program image %S", self);
        return false;
    }
    // The installed name is fixed, whatever the running program's file is called.
    std::u16string name = u"Vl";
    name += OsPatchProgramExt;
    char16_t target[PathChars];
    PathCombine(target, PathChars, folder.c_str(), name.c_str());
    return InInstallTo(image.Data(), image.Count(), target, restartWithImage) == 1;
}

bool InstallFromDiscs() { return DnArchiveInstallFromDiscs() != 0; }

// Filled by position, so the order must follow the fields of DnSplashOps.
const DnSplashOps kPlatform = {&InstallFolder, &FolderRecorded, &BrowseFolder, &CheckFolder,
                               &Install,       &InstallFromDiscs, &ExeSleep};
const DnSplashOps* g_ops = &kPlatform;

std::unique_ptr<CStartupWindow> g_window;

// The usual path is WaitServer, WaitFiles, Done; install mode goes from WaitServer to
// ExecutableReady instead. Stopped is left only by the window's Update answering 0.
enum class Step { WaitServer, WaitFiles, ExecutableReady, Stopped, Done };

// What the terminal is told of the loop's step.
void Say(DnSay& say, Step step, bool installReady) {
    DnSayInput in{};
    in.nowMs = ExeTimeGetMs();
    switch (step) {
    case Step::WaitServer: in.step = DnSayStep::Server; break;
    case Step::WaitFiles: in.step = DnSayStep::Files; break;
    // One loop step becomes two told ones: the window is still waiting for the user until it
    // reports that it is ready.
    case Step::ExecutableReady: in.step = installReady ? DnSayStep::Installing : DnSayStep::InstallWaiting; break;
    case Step::Stopped: in.step = DnSayStep::Stopped; break;
    case Step::Done: in.step = DnSayStep::Done; break;
    }
    // Only the fields DnSay reads for this step are fetched; the others stay zero.
    if (in.step == DnSayStep::Server || in.step == DnSayStep::Files) in.waiting = FcSrvGetWaiting();
    if (in.step == DnSayStep::Files || in.step == DnSayStep::Done) FcGetStats(&in.stats);
    say.Update(in);
}

FcRequestHandle RequestManifestZero(bool everyFile) {
    uint32_t count = 0;
    const uint32_t* ids = ConstGetManifest(0, &count);
    const uint32_t flags = kManifestPriority | (everyFile ? FcFlagEveryFile : 0);
    LogPrintfA(1, "DnSplashRun: manifest 0 requested (%u files, flags 0x%x)", count, flags);
    return FcRequestFiles(ids, count, flags);
}

}  // namespace

const DnSplashOps& DnSplashOpsGet() { return *g_ops; }
// The pointer is never null, so callers use it unchecked. DnSplashRun takes its reference once at
// the start, so a change made during the loop does not reach it.
void DnSplashSetOps(const DnSplashOps* ops) { g_ops = ops ? ops : &kPlatform; }

std::string DnNarrow(const std::u16string& text) {
    std::string out(StrUtf8Size(text.c_str()), '\0');
    // Cut to the length the conversion returns, since the first size is only what was reserved for
    // it.
    out.resize(StrToUtf8(out.data(), text.c_str(), uint32_t(out.size())));
    return out;
}

void DnCloseStartupWindow() { g_window.reset(); }

// Polls until the start-up ends. Each pass moves the step on from the file client's state, creates
// the window if there is none, lets it handle the status, tells the terminal, and then installs,
// finishes or sleeps. Only a finished download without the image switch returns 1, and the window
// is then still open.
uint32_t DnSplashRun(const DnSplashArgs& args) {
    const DnSplashOps& ops = DnSplashOpsGet();
    const std::u16string folder = ops.installFolder();
    Step step = Step::WaitServer;
    DnSay say;
    FcRequestHandle request = 0;
    uint32_t status = 0;
    for (;;) {
        if (step == Step::WaitServer) {
            FcArchivePump();
            uint32_t program = 0;
            status = FcGetState(&program);
            if (status == FcSrvNoServer) {
                // The loop goes on after this, so that the window can show the failure until its
                // Update answers 0.
                step = Step::Stopped;
            } else if (status == FcStateReady) {
                // Checked before install mode or any file request, so a program the server does
                // not name as current neither installs itself nor fetches files.
                if (program != DnProgramFileId) {
                    LogPrintfA(1, "DnSplashRun: the file server names program %u, this is %u", program,
                               DnProgramFileId);
                    DnCloseStartupWindow();
                    DnErrorBox(DnUpdateRequiredText);
                    return 0;
                }
                if (args.installMode) {
                    step = Step::ExecutableReady;
                } else {
                    if (args.updateOrRepair) {
                        // The start window gives way to the disc installation; the check further
                        // down creates a new one in this same pass. A cancelled installation ends
                        // the start-up.
                        DnCloseStartupWindow();
                        if (!ops.installFromDiscs()) return 0;
                    }
                    // Made once, on leaving WaitServer; later passes only ask for the status of
                    // this handle.
                    request = RequestManifestZero(args.image);
                    step = Step::WaitFiles;
                }
            }
        } else if (step == Step::WaitFiles) {
            FcArchivePump();
            status = FcRequestStatus(request);
            if (status == FcSrvNoServer) step = Step::Stopped;
            else if (status == FcStatusFinished) step = Step::Done;
        }
        // Created after the first look at the server, and again whenever a step above has closed
        // it.
        if (!g_window) {
            if (args.installMode) g_window = std::make_unique<CInstallWindow>(folder);
            else g_window = std::make_unique<CStartWindow>();
            if (!g_window->Create(ConstGetEmbeddedText(27), kW, kH, true)) {
                g_window.reset();
                return 0;
            }
        }
        // Status keeps its last value once the step stops polling, so a window in Stopped still
        // sees the no-server answer.
        if (!g_window->Update(status)) {
            DnCloseStartupWindow();
            return 0;
        }
        // Both are needed: the server has named this program as current and the user has finished
        // with the window's pages.
        const bool installReady = step == Step::ExecutableReady && g_window->ReadyForUpdate();
        // Told before the install call below, which does not return until the attempt is over.
        Say(say, step, installReady);
        if (installReady) {
            // The cast holds because ExecutableReady is entered only in install mode, where the
            // window created is a CInstallWindow.
            const auto* install = static_cast<CInstallWindow*>(g_window.get());
            if (ops.install(install->Folder(), args.restartWithImage)) return 0;  // the installed copy runs on
            g_window->ShowInstallError();
            // Leaving ExecutableReady keeps the next poll from trying the install again; the
            // window stays up with its error page.
            step = Step::Stopped;
        }
        if (step == Step::Done) {
            // Redrawn once more because no further pass will pump the window; it stays open for
            // the caller to close.
            OsWindowRedraw(g_window.get());
            return args.image ? 0 : 1;
        }
        ops.sleep(kPollMs);
    }
}

// ---- the installed-copy dialog ----

namespace {

class CInstallDialog : public DnDlg {
public:
    // Starts as the answer for a closed window.
    uint32_t choice = 3;
    bool chosen = false;

protected:
    void OnActivate(DnControl& c) override {
        // Option ids 1 to 3 become answers 0 to 2, so option 2 gives 1, reinstall. Other controls
        // leave the dialog open.
        if (c.id >= 1 && c.id <= 3) {
            choice = c.id - 1;
            chosen = true;
        }
    }
};

}  // namespace

uint32_t DnShowInstallDialog(const char* installedPath, bool uninstallSwitch, bool cafe) {
    CInstallDialog d;
    // A dialog that cannot be created answers as if it had been closed.
    if (!d.Create(ConstGetEmbeddedText(27), kW, kH, true)) return 3;
    const uint32_t grey = DnRgb(70, 70, 70), focus = DnRgb(224, 224, 224);
    d.Add(DnBackground({0, 0, kW, kH}));
    d.Add(DnLogo());
    d.Add(DnPanel({54, 204, 466, 228}, DnRgb(148, 144, 136)));
    d.Add(DnFrame({54, 204, 466, 228}, DnRgb(64, 64, 64)));
    d.Add(DnImageCtl({61, 208, 77, 224}, DnImageId::Folder));
    d.Add(DnText({81, 208, 464, 226}, DnRgb(0, 0, 0), 0, installedPath ? installedPath : ""));
    d.Add(DnText({54, 180, 502, 204}, grey, 0x80, ConstGetEmbeddedText(0)));
    // With the uninstall switch, option 1 is not added and its row holds plain text, so 0 cannot
    // be the answer.
    if (uninstallSwitch) {
        d.Add(DnText({54, 264, 502, 288}, grey, 0x80, ConstGetEmbeddedText(1)));
    } else {
        // Cafe mode keeps the same option id, so the answer is still 0; only the texts and the
        // colour of the line above differ.
        d.Add(DnOption(1, {54, 264, 502, 288}, grey, focus, 0x80, ConstGetEmbeddedText(cafe ? 6 : 3)));
        d.Add(DnText({54, 240, 502, 264}, cafe ? DnRgb(207, 0, 0) : grey, 0x80, ConstGetEmbeddedText(cafe ? 2 : 1)));
    }
    d.Add(DnOption(2, {54, 288, 502, 312}, grey, focus, 0x80, ConstGetEmbeddedText(4)));
    d.Add(DnOption(3, {54, 312, 502, 336}, grey, focus, 0x80, ConstGetEmbeddedText(5)));
    DnPumpUntil(&d, [&] { return d.chosen; }, g_ops->sleep);
    d.Destroy();
    // Tests chosen because the pump may also end without a choice, when the window is closed.
    return d.chosen ? d.choice : 3;
}
