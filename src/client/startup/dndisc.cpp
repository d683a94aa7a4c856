// Installing from discs: each disc's "CDROM.ini" names the disc, the disc set's
// chapter and the bytes to copy; the disc's archive is copied into the local one.
#include <cstdio>
#include <string>

#include "base/core/str.h"
#include "base/data/profile.h"
#include "base/diag/log.h"
#include "base/file/path.h"
#include "base/file/pathparts.h"
#include "base/time/exetime.h"
#include "base/time/handle.h"
#include "client/startup/dnarchive.h"
#include "client/startup/dndlg.h"
#include "client/startup/dnerrorbox.h"
#include "platform/archive/archivefs.h"
#include "platform/exec/exe.h"
#include "platform/file/file.h"
#include "platform/install/install.h"
#include "text/txtemb/consttxtemb.h"

namespace {

constexpr int32_t kW = 512, kH = 360;
constexpr uint32_t kPercentId = 2, kOkId = 1;
constexpr uint32_t kUpdateMs = 500;

std::u16string SourceDir() {
    char16_t dir[PathChars];
    InGetSourceDir(PathChars, dir);
    return dir;
}

const DnDiscOps kPlatform = {&SourceDir, &InSetChapter, &ExeSleep};
// Never null, since DnArchiveSetDiscOps puts the platform table back for a null argument; callers
// use it unchecked.
const DnDiscOps* g_ops = &kPlatform;

// The progress window. Its input handlers only set ok or arrived, which Prompt waits on, and it
// keeps the percentage itself so that a rebuilt page can show it again.
class CDiscWindow : public DnDlg {
public:
    bool ok = false, arrived = false;

    void DiscPage() {
        RemoveAll();
        Add(DnBackground({0, 0, kW, kH}));
        Add(DnLogo());
        Add(DnText({28, 234, 484, 254}, DnRgb(224, 224, 224), 0x20, ConstGetEmbeddedText(24)));
        Add(DnPercentBar(kPercentId, {28, 254, 484, 278}, DnRgb(70, 70, 70), DnRgb(224, 224, 224)));
        // RemoveAll dropped the old bar with its value, so the kept percentage is put into the new
        // one.
        SetValue(kPercentId, percent);
        Add(DnText({56, 310, 484, 350}, DnRgb(224, 224, 224), 0x30, ConstGetEmbeddedText(26)));
    }

    // "Please insert disc %u.": true to try again, false when the window was closed.
    bool Prompt(uint32_t disc) {
        char text[256];
        std::snprintf(text, sizeof text, ConstGetEmbeddedText(25), disc);
        // Covers the bar and the note from y = 230 down: later controls draw over earlier ones.
        // DiscPage clears the prompt afterwards.
        Add(DnBackground({0, 230, 512, 360}));
        Add(DnText({28, 250, 484, 300}, DnRgb(224, 224, 224), 0x110, text));
        Add(DnButton(kOkId, {350, 308, 484, 332}, DnRgb(70, 70, 70), DnRgb(224, 224, 224), ConstGetEmbeddedText(13),
                     DnCtlDefault));
        // Cleared before the wait; a disc reported during the copy would otherwise end the prompt
        // at once.
        ok = arrived = false;
        const bool open = DnPumpUntil(this, [this] { return ok || arrived; }, g_ops->sleep);
        if (open) DiscPage();
        return open;
    }

    uint32_t percent = 0;

protected:
    void OnActivate(DnControl& c) override {
        if (c.id == kOkId) ok = true;
    }
    void OnDeviceChange(uint32_t code) override {
        if (code == 1) arrived = true;
    }
};

// Carried through the archive copy to OnCopy. The byte counts weigh this disc against the whole
// set, and last is the time of the latest display update.
struct CopyProgress {
    CDiscWindow* window;
    uint64_t before, bytes, all;  // earlier discs, this disc, every disc
    uint32_t last;
};

// Called back during the copy. Returns false once the window is closed, which stops the copy.
bool OnCopy(void* context, uint64_t done, uint64_t toCopy) {
    CopyProgress& p = *static_cast<CopyProgress*>(context);
    const uint32_t now = ExeTimeGetMs();
    if (now - p.last > kUpdateMs) {
        p.last = now;
        // Nothing to copy counts as complete and avoids dividing by zero.
        const double part = toCopy ? double(done) / double(toCopy) : 1.0;
        // With 500 bytes on earlier discs, 500 on this one, half of it done and 1000 in all, the
        // share is 0.75 and the bar shows 75.
        const double share = (part * double(p.bytes) + double(p.before)) / double(p.all);
        const uint32_t percent = share >= 1.0 ? 100u : uint32_t(share * 100.0);
        p.window->percent = percent;
        p.window->SetValue(kPercentId, percent);
    }
    // Runs on every callback, outside the 500 ms limit, so the window keeps responding between
    // display updates.
    const bool open = p.window->Pump() != 0;
    DnRunPumpHook(p.window);
    return open;
}

struct DiscKeys {
    uint32_t bytes, allBytes, disc, discs, chapter;
};

// Fills out only when the profile loads; otherwise it stays as it was. The handle is closed either
// way.
bool ReadKeys(const std::u16string& path, DiscKeys* out) {
    const HProfile profile = ProfileCreate();
    const bool loaded = ProfileLoad(profile, path.c_str()) != 0;
    if (loaded) {
        // Bytes and Disc are each read twice: index 0 for this disc, index 1 for the whole set.
        out->bytes = ProfileGetUInt(profile, u"CDROM", u"Bytes", 1, 0);
        out->allBytes = ProfileGetUInt(profile, u"CDROM", u"Bytes", 1, 1);
        out->disc = ProfileGetUInt(profile, u"CDROM", u"Disc", 1, 0);
        out->discs = ProfileGetUInt(profile, u"CDROM", u"Disc", 1, 1);
        out->chapter = ProfileGetUInt(profile, u"CDROM", u"Chapter", 0, 0);
    }
    else LogPrintfA(2, "DnArchiveInstallFromDiscs: no disc description at %S", path.c_str());
    HandleClose(profile);
    return loaded;
}

std::u16string Join(const std::u16string& dir, const char16_t* name) {
    char16_t out[PathChars];
    PathCombine(out, PathChars, dir.c_str(), name);
    return out;
}

// Disc 1 holds "Vl.dat", disc 2 "Vl2.dat", and so on.
std::u16string DiscArchive(const std::u16string& source, uint32_t disc) {
    char16_t name[32];
    if (disc == 1) StrPrintf(name, 32, u"Vl.dat");
    else StrPrintf(name, 32, u"Vl%u.dat", disc);
    return Join(source, name);
}

// The source in the file layer's form: '/' taken as '\\', no separator at the end.
std::u16string SourceForm(std::u16string source) {
    // Separators are unified first so that the trimming sees just one kind: "a/b/" becomes "a\b".
    // A lone separator is kept.
    for (char16_t& c : source)
        if (c == u'/') c = u'\\';
    while (source.size() > 1 && source.back() == u'\\') source.pop_back();
    return source;
}

// "..\\CDROM.ini" from the source: the profile one folder above it.
std::u16string DiscProfile(const std::u16string& source) {
    char16_t parent[PathChars];
    PathGetDir(parent, PathChars, source.c_str());
    return Join(parent, u"CDROM.ini");
}

}  // namespace

void DnArchiveSetDiscOps(const DnDiscOps* ops) { g_ops = ops ? ops : &kPlatform; }

// Needs the local archive open, as DnArchiveGetFs asserts it. Returns 1 when there is no source or
// the last disc is done, and 0 when the window cannot be created or is closed.
uint32_t DnArchiveInstallFromDiscs() {
    const std::u16string source = SourceForm(g_ops->sourceFolder());
    if (source.empty()) return 1;
    CDiscWindow window;
    if (!window.Create(ConstGetEmbeddedText(27), kW, kH, true)) return 0;
    window.DiscPage();
    const std::u16string ini = DiscProfile(source);
    bool first = true, cancelled = false;
    uint32_t discs = 1, chapter = 0;
    uint64_t all = 1, copied = 0;
    for (uint32_t i = 1; !cancelled; ++i) {
        HArchive disc = nullptr;
        DiscKeys keys{};
        // Repeats for disc i until its archive opens or the user closes the window. The
        // description is read afresh on each try, since the disc may have changed.
        while (!disc) {
            if (!ReadKeys(ini, &keys)) {
                if (!window.Prompt(i)) cancelled = true;
                if (cancelled) break;
                continue;
            }
            if (first) {
                first = false;
                // The first description read fixes the total, the disc count and the chapter for
                // the run. A total of 0 becomes 1 because OnCopy divides by it.
                all = keys.allBytes ? keys.allBytes : 1;
                discs = keys.discs;
                chapter = keys.chapter;
            }
            uint32_t error = 0;
            // A refused disc leaves the handle null and so reaches the same prompt as an archive
            // that fails to open.
            if (keys.disc != i || keys.chapter != chapter) {
                LogPrintfA(2, "DnArchiveInstallFromDiscs: disc %u of chapter %u refused (disc %u of chapter %u wanted)",
                           keys.disc, keys.chapter, i, chapter);
            } else {
                const std::u16string path = DiscArchive(source, i);
                disc = ArchiveOpen(path.c_str(), FileFlagRead, &error, nullptr);
                if (!disc) LogPrintfA(2, "DnArchiveInstallFromDiscs: cannot open %S (error %u)", path.c_str(), error);
            }
            if (!disc && !window.Prompt(i)) cancelled = true;
            if (cancelled) break;
        }
        if (cancelled) break;
        // Only logged: the copy goes on, and OnCopy holds the display at 100 percent.
        if (copied >= all) LogPrintfA(2, "DnArchiveInstallFromDiscs: disc %u starts past the total of %llu bytes", i,
                                      static_cast<unsigned long long>(all));
        ArchiveFs* fs = FileArchiveFs(disc);
        TArray<ArchiveStreamRecord> records, wanted;
        ExeFileListStreams(fs, &records);
        // Streams without data are left out of the copy.
        for (const ArchiveStreamRecord& r : records)
            if (r.length) wanted.Add(r);
        // The last update is set 501 ms back, so the first callback already passes the 500 ms
        // limit.
        CopyProgress progress{&window, copied, keys.bytes, all, ExeTimeGetMs() - kUpdateMs - 1};
        bool stopped = false;
        ExeFileCopyArchive(fs, DnArchiveGetFs(), &wanted, &OnCopy, &progress, &stopped);
        // Closed before the next prompt, so the archive is not held open while the user changes
        // discs.
        HandleClose(disc);
        cancelled = stopped;
        if (i >= discs) {
            // Recorded after the last disc and not after a cancelled copy, so a partial
            // installation leaves no chapter record.
            if (!cancelled) g_ops->recordChapter(chapter);
            break;
        }
        copied += keys.bytes;
    }
    window.Destroy();
    return cancelled ? 0 : 1;
}
