/*
 * Writes the threads, module list and report text of a crash to a binary file, and parses such
 * bytes back into a view. EdWriteMiniDump puts out a header and then the records, each led by its
 * type and payload size, so WriteThread settles all its counts before it writes the first byte.
 * Write failures gather in DumpFile and come out once, as the final result. EdDumpParse walks the
 * same layout with one Cursor over the whole input and a second one confined to each record.
 */
#include "base/diag/edminidump.h"

#include <cstring>

#include "base/diag/edreport_internal.h"
#include "base/core/str.h"

namespace {

constexpr uint32_t kStackBytesMax = 64 * 1024;
constexpr uint32_t kProbeBytes = 512;

class DumpFile {
public:
    explicit DumpFile(int fd) : fd_(fd) {}
    bool ok() const { return ok_; }
    // The first failed write leaves ok_ false and turns every later call into a no-op, so callers
    // write on without checking and ask ok() at the end.
    void Put(const void* data, size_t n) {
        if (ok_ && n) ok_ = EdOsWrite(fd_, data, n);
    }
    void U16(uint16_t v) { Put(&v, 2); }
    void U32(uint32_t v) { Put(&v, 4); }
    void U64(uint64_t v) { Put(&v, 8); }
    // Brings a payload up to a multiple of 8: 13 bytes get 3 zeros, while 16 get none, which is
    // what the outer modulo is for.
    void Pad(uint32_t payload) {
        static const uint8_t zeros[8] = {};
        Put(zeros, (8 - payload % 8) % 8);
    }

private:
    int fd_;
    bool ok_ = true;
};

// How many bytes from the address can be read, in steps, up to the limit.
uint32_t ReadableBytes(uint64_t from, uint32_t limit) {
    uint8_t probe[kProbeBytes];
    // Only whole steps count, so the result is a multiple of kProbeBytes: with 1300 readable bytes
    // the probes at 0 and 512 succeed, the one at 1024 fails, and 1024 is returned.
    uint32_t n = 0;
    while (n < limit && EdReadMemory(probe, from + n, kProbeBytes)) n += kProbeBytes;
    return n;
}

void WriteThread(DumpFile& out, const EdThreadState& t, bool failing) {
    // Held to the limit above which EdDumpParse rejects a record. A thread without registers gets
    // no frames and no stack, only the fixed part.
    const uint32_t frames = t.captured ? (t.trace.count < EdDumpMaxFrames ? t.trace.count : EdDumpMaxFrames) : 0;
    const uint64_t sp = t.captured ? t.regs.rsp : 0;
    const uint32_t stackBytes = t.captured ? ReadableBytes(sp, kStackBytesMax) : 0;
    // Must equal the bytes put out below, since the reader finds the next record by it: 3 frames
    // and 1024 stack bytes give 216 + 24 + 1024 = 1264.
    const uint32_t payload = EdDumpThreadFixedBytes + frames * 8 + stackBytes;
    out.U32(EdDumpRecordThread);
    out.U32(payload);
    out.U64(t.tid);
    out.Put(t.name, sizeof t.name);
    const EdRegs& r = t.regs;
    const uint64_t regs[18] = {r.rax, r.rbx, r.rcx, r.rdx, r.rsi, r.rdi, r.rbp, r.rsp, r.r8,
                               r.r9, r.r10, r.r11, r.r12, r.r13, r.r14, r.r15, r.rip, r.eflags};
    out.Put(regs, sizeof regs);
    const uint16_t segments[6] = {r.cs, r.ss, r.ds, r.es, r.fs, r.gs};
    out.Put(segments, sizeof segments);
    out.U32((t.captured ? 1u : 0u) | (failing ? 2u : 0u));
    out.U32(frames);
    out.U32(stackBytes);
    out.U64(sp);
    out.Put(t.trace.pc, frames * 8);
    uint8_t chunk[kProbeBytes];
    for (uint32_t at = 0; at < stackBytes; at += kProbeBytes) {
        // Read again as written; a row that went away meanwhile is written as zeros.
        if (!EdReadMemory(chunk, sp + at, kProbeBytes)) std::memset(chunk, 0, sizeof chunk);
        out.Put(chunk, kProbeBytes);
    }
    out.Pad(payload);
}

void WriteText(DumpFile& out, uint32_t type, const char* text, uint32_t bytes) {
    out.U32(type);
    out.U32(bytes);
    out.Put(text, bytes);
    out.Pad(bytes);
}

struct Cursor {
    const uint8_t* p;
    size_t left;
    // All or nothing: when fewer than n bytes are left, neither the output nor the position
    // changes.
    bool Take(void* out, size_t n) {
        if (n > left) return false;
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
};

bool Fail(const char** error, const char* why) {
    if (error) *error = why;
    return false;
}

}  // namespace

bool EdWriteMiniDump(EdReportBuffer* report, const EdFault* fault, EdReportKind kind) {
    const int fd = EdOsCreateFile(report->dumpPath);
    if (fd < 0) return false;
    DumpFile out(fd);
    char* modules = report->modules;
    const uint32_t moduleBytes = EdOsModuleMap(modules, sizeof report->modules);
    const uint32_t reportBytes = StrLenA(report->text);
    EdDumpHeader header{};
    header.magic = EdDumpMagic;
    header.version = EdDumpVersion;
    header.headerBytes = sizeof header;
    header.kind = kind;
    header.code = fault ? fault->code : 0;
    header.faultAddress = fault ? fault->address : 0;
    header.processId = EdOsProcessId();
    // The two extra records are the modules and the report text written after the threads; the
    // reader loops exactly this many times.
    header.recordCount = report->threadCount + 2;
    out.Put(&header, sizeof header);
    for (uint32_t i = 0; i < report->threadCount; ++i) WriteThread(out, report->threads[i], i == 0);
    WriteText(out, EdDumpRecordModules, modules, moduleBytes);
    WriteText(out, EdDumpRecordReport, report->text, reportBytes);
    EdOsClose(fd);
    // After a failed write the partial file stays on disk and the result is false.
    return out.ok();
}

bool EdDumpParse(const uint8_t* data, size_t size, EdDumpView* view, const char** error) {
    std::memset(view, 0, sizeof *view);
    Cursor in{data, size};
    if (!in.Take(&view->header, sizeof view->header)) return Fail(error, "short header");
    const EdDumpHeader& h = view->header;
    if (h.magic != EdDumpMagic) return Fail(error, "not a crash dump");
    if (h.version != EdDumpVersion) return Fail(error, "unknown version");
    if (h.headerBytes != sizeof h) return Fail(error, "bad header size");
    for (uint32_t i = 0; i < h.recordCount; ++i) {
        uint32_t type, bytes;
        if (!in.Take(&type, 4) || !in.Take(&bytes, 4)) return Fail(error, "short record header");
        // Rounded up in 64 bits, because a size of 0xFFFFFFFF would wrap to 0 in 32 bits and pass
        // the check against what is left.
        const uint64_t padded = (uint64_t(bytes) + 7) & ~uint64_t(7);
        if (padded > in.left) return Fail(error, "record past the end");
        // Bounded by the unpadded size, while the outer cursor already moves past the padding to
        // the next record.
        Cursor rec{in.p, bytes};
        in.p += padded;
        in.left -= padded;
        if (type == EdDumpRecordModules || type == EdDumpRecordReport) {
            const char* text = reinterpret_cast<const char*>(rec.p);
            if (type == EdDumpRecordModules) view->modules = text, view->modulesBytes = bytes;
            else view->report = text, view->reportBytes = bytes;
            continue;
        }
        if (type != EdDumpRecordThread) continue;
        if (bytes < EdDumpThreadFixedBytes) return Fail(error, "short thread record");
        EdDumpThreadView scratch;
        // Threads beyond the array are still parsed and checked, but into scratch. threadCount may
        // therefore exceed EdDumpViewThreads, and users of the view must limit their index.
        EdDumpThreadView& t = view->threadCount < EdDumpViewThreads ? view->threads[view->threadCount] : scratch;
        ++view->threadCount;
        // These fixed fields add up to EdDumpThreadFixedBytes, checked above, so none of the reads
        // up to the stack address can fail.
        rec.Take(&t.tid, 8);
        rec.Take(t.name, 32);
        t.name[16] = 0;
        rec.Take(t.regs, sizeof t.regs);
        rec.Take(t.segments, sizeof t.segments);
        rec.Take(&t.flags, 4);
        rec.Take(&t.frameCount, 4);
        rec.Take(&t.stackBytes, 4);
        rec.Take(&t.stackAddress, 8);
        if (t.frameCount > EdDumpMaxFrames) return Fail(error, "too many frames");
        // Frames and stack must fill the rest of the record exactly; this also bounds the frame
        // copy and the stack pointer below.
        if (uint64_t(t.frameCount) * 8 + t.stackBytes != rec.left) return Fail(error, "thread record size");
        rec.Take(t.frames, size_t(t.frameCount) * 8);
        t.stack = rec.p;
    }
    return true;
}
