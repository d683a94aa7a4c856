// The crash dialog's request file and its helper program: the failing process writes
// the request without heap and waits for the helper; the helper reads it back.
#include <atomic>
#include <cstring>

#include "base/containers/array.h"
#include "base/diag/eddialog.h"
#include "base/diag/edmail.h"
#include "base/diag/edreport_internal.h"
#include "base/core/str.h"

namespace {

// A fixed array rather than the heap, so the path is ready when the process fails. It is read only
// while g_helperSet is true.
char g_helper[1024];
std::atomic<bool> g_helperSet{false};

// Writes little-endian words and counted strings; remembers the first failure.
class RequestWriter {
public:
    // The descriptor is borrowed: whoever opened it closes it.
    explicit RequestWriter(int fd) : fd_(fd) {}
    void Word(uint32_t v) {
        // Splitting by shifts fixes the byte order whatever the machine: the magic 0x44434C56 goes
        // out as 56 4C 43 44, which reads "VLCD".
        const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Bytes(bytes, 4);
    }
    void String(const char* text) {
        const uint32_t n = text ? StrLenA(text) : 0;
        // Longer strings are cut to the limit the reader enforces; a larger count would make it
        // refuse the whole file. Null is written as count 0 with no bytes.
        const uint32_t kept = n < EdDialogFileStringMax ? n : EdDialogFileStringMax;
        Word(kept);
        Bytes(text, kept);
    }
    // Once a write fails, every later one is skipped, so a caller can write all the fields and
    // check ok() once at the end.
    void Bytes(const void* data, uint32_t n) { ok_ = ok_ && (!n || EdOsWrite(fd_, data, n)); }
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = true;
};

// The report text as mailed: the raw memory rows left out, the text itself unchanged.
uint32_t MailedLength(const EdReportBuffer* report, const char* text, uint32_t used) {
    // With 100 bytes used and rows at 10-30 and 50-60, the length is 100 - 20 - 10 = 70. A range
    // that starts before the end of the last one taken, runs past the text or is reversed is
    // passed over, which keeps the subtraction from wrapping.
    uint32_t length = used, from = 0;
    for (uint32_t i = 0; report && i < report->memoryRangeCount; ++i) {
        const uint32_t start = report->memoryRanges[i][0], end = report->memoryRanges[i][1];
        if (start < from || end > used || start > end) continue;
        length -= end - start;
        from = end;
    }
    return length;
}

// The count goes first, so MailedLength must pass over exactly the ranges this loop does;
// otherwise the reader would find too few bytes or some left over. In the example above, the
// pieces are 10, 20 and 40 bytes, 70 in all.
void WriteMailedText(RequestWriter& out, const EdReportBuffer* report, const char* text, uint32_t used) {
    out.Word(MailedLength(report, text, used));
    uint32_t from = 0;
    for (uint32_t i = 0; report && i < report->memoryRangeCount; ++i) {
        const uint32_t start = report->memoryRanges[i][0], end = report->memoryRanges[i][1];
        if (start < from || end > used || start > end) continue;
        out.Bytes(text + from, start - from);
        from = end;
    }
    out.Bytes(text + from, used - from);
}

// "<folder of the log>/Crash.dlg".
void RequestPath(const EdReportBuffer* report, char* out, uint32_t capacity) {
    StrCopyA(out, report->logPath, capacity);
    // "/logs/game.log" becomes "/logs/Crash.dlg"; a log path without a slash gives plain
    // "Crash.dlg" in the working directory.
    char* slash = strrchr(out, '/');
    const uint32_t at = slash ? uint32_t(slash - out + 1) : 0;
    if (at < capacity) StrCopyA(out + at, "Crash.dlg", capacity - at);
}

// Reads counted fields within the file's bytes.
class RequestReader {
public:
    RequestReader(const uint8_t* data, uint32_t size) : p_(data), left_(size) {}
    bool Word(uint32_t* v) {
        if (left_ < 4) return false;
        *v = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
        p_ += 4;
        left_ -= 4;
        return true;
    }
    bool String(char* out, uint32_t capacity, uint32_t max) {
        uint32_t n;
        // The count comes from the file, so it is held against both the field's limit and the
        // bytes left before anything is copied.
        if (!Word(&n) || n > max || n > left_) return false;
        // A string too long for its field is cut, but the cursor still moves by the full count, so
        // the next field starts in the right place: 300 bytes read into kind[64] keep 63 and skip
        // 300.
        const uint32_t kept = n < capacity - 1 ? n : capacity - 1;
        std::memcpy(out, p_, kept);
        out[kept] = 0;
        p_ += n;
        left_ -= n;
        return true;
    }
    bool AtEnd() const { return left_ == 0; }
    uint32_t Remaining() const { return left_; }

private:
    const uint8_t* p_;
    uint32_t left_;
};

}  // namespace

void EdSetCrashHelper(const char* program) {
    // The flag is down while the path is copied, so a check made meanwhile finds no helper instead
    // of half a path. Null or an empty path leaves it down.
    g_helperSet.store(false);
    if (!program || !*program) return;
    StrCopyA(g_helper, program, sizeof g_helper);
    g_helperSet.store(true);
}

// The default dialog: the helper program, else the report on stderr.
void EdRunDialogHelper(EdDialogParams* params) {
    const EdReportBuffer* report = params->report;
    if (g_helperSet.load() && report) {
        char path[1100];
        RequestPath(report, path, sizeof path);
        const int fd = EdOsCreateFile(path);
        if (fd >= 0) {
            RequestWriter out(fd);
            out.Word(EdDialogFileMagic);
            out.Word(EdDialogFileVersion);
            out.Word(uint32_t(params->line));
            out.String(params->kind);
            out.String(params->file);
            out.String(params->caption);
            // The relay and reply address travel in the file because the helper is another process
            // and does not share these settings.
            out.String(EdGetMailRelay());
            out.String(EdGetReplyAddressUtf8());
            for (uint32_t i = 0; i < EdDialogTextCount; ++i) out.String(EdGetDialogText(i));
            WriteMailedText(out, report, params->text, StrLenA(params->text));
            EdOsClose(fd);
            // The file is closed before the helper opens it. A failed write gives -1 without
            // starting the helper, and any code but 0, EdHelperNoDisplay included, falls through
            // to stderr.
            const int32_t code = out.ok() ? EdOsRunHelper(g_helper, path) : -1;
            EdOsDeleteFile(path);
            if (code == 0) return;
        }
    }
    // This is the whole text, memory rows included; only the request file leaves them out.
    EdOsWriteStderr(params->text, StrLenA(params->text));
}

EdDialogRequest::~EdDialogRequest() { delete[] report; }

bool EdReadDialogRequest(const char* path, EdDialogRequest* out) {
    const int fd = EdOsOpenRead(path);
    if (fd < 0) return false;
    // The largest request: the header, fifteen strings and the whole text.
    constexpr uint32_t kMax = 12 + (5 + EdDialogTextCount) * (4 + EdDialogFileStringMax) + 4 + EdReportTextBytes;
    TArray<uint8_t> data;
    int32_t n = 0;
    do {
        const uint32_t size = data.Count();
        uint8_t* at = data.AddSpace(4096);
        n = EdOsRead(fd, at, 4096);
        // AddSpace grew the array by a full block, so it is cut back to what was read; on an error
        // nothing of the block is kept.
        data.Truncate(size + (n > 0 ? uint32_t(n) : 0));
    } while (n > 0 && data.Count() <= kMax);
    EdOsClose(fd);
    // Only a clean end of file passes: n is negative after a read error, and still positive when
    // the loop stopped because the file is too large.
    bool ok = n == 0 && data.Count() <= kMax;
    RequestReader in(data.Data(), data.Count());
    uint32_t magic = 0, version = 0, line = 0;
    ok = ok && in.Word(&magic) && magic == EdDialogFileMagic && in.Word(&version) &&
         version == EdDialogFileVersion && in.Word(&line);
    ok = ok && in.String(out->kind, sizeof out->kind, EdDialogFileStringMax) &&
         in.String(out->file, sizeof out->file, EdDialogFileStringMax) &&
         in.String(out->caption, sizeof out->caption, EdDialogFileStringMax) &&
         in.String(out->relay, sizeof out->relay, EdDialogFileStringMax) &&
         in.String(out->reply, sizeof out->reply, EdDialogFileStringMax);
    for (uint32_t i = 0; ok && i < EdDialogTextCount; ++i)
        ok = in.String(out->texts[i], sizeof out->texts[i], EdDialogFileStringMax);
    // The text area has the report's full size: the mail request is carved from its end.
    if (ok && in.Remaining() >= 4) {
        // Frees the text of an earlier read, so one request object can be filled again.
        delete[] out->report;
        out->report = new char[EdReportTextBytes + 1];
        // Leaves an empty, terminated text should the read on the next line fail.
        out->report[0] = 0;
        ok = in.String(out->report, EdReportTextBytes + 1, EdReportTextBytes) && in.AtEnd();
    } else {
        ok = false;
    }
    // Fields read before a failure stay in the request, so its contents count only when the result
    // is true.
    out->line = int32_t(line);
    return ok;
}

// The parameters borrow the request's strings and report, so the request must outlive them.
void EdApplyDialogRequest(const EdDialogRequest& request, EdDialogParams* params) {
    for (uint32_t i = 0; i < EdDialogTextCount; ++i) EdSetDialogText(i, request.texts[i]);
    EdSetMailRelay(request.relay);
    // An empty address is passed as null, so it counts as unset and the mail names the null
    // sender.
    EdSetReplyAddressUtf8(request.reply[0] ? request.reply : nullptr);
    *params = EdDialogParams{};
    params->kind = request.kind;
    params->file = request.file;
    params->line = request.line;
    // One byte less than was allocated; the mail request is placed at the end of this capacity.
    params->capacity = EdReportTextBytes;
    params->text = request.report;
    params->caption = request.caption;
}
