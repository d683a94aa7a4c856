// Gathering animation files.
#include "model/bloat/mdlgather.h"

#include <cstring>

#include "base/core/str.h"
#include "base/data/riff.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "base/file/pathparts.h"
#include "model/bloat/mdlbloat.h"
#include "model/bloat/mdlbloat_internal.h"
#include "model/fmt/mdlfmt.h"
#include "platform/file/file.h"

namespace {

using mdlbloat::Cursor;
using mdlbloat::Get;

// A stream read whole and copied, so that no handle outlives the read.
bool ReadStream(const char16_t* name, uint32_t stream, std::vector<uint8_t>* bytes, bool* exists) {
    HFile file = nullptr;
    // A name that stands for an archive id selects one stream of that file. A plain path is opened
    // as it is and ignores stream.
    if (const uint32_t id = FileNameToId(name))
        file = FileOpenInArchive(nullptr, id, stream, FileFlagRead, nullptr);
    else
        file = FileOpen(name, FileFlagRead, nullptr);
    *exists = file != nullptr;
    if (!file) return false;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    if (data && size) bytes->assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    if (data) FileFreeBuffer(file, data);
    HandleClose(file);
    // An empty read counts as a failure. The caller must pass an empty vector, since a failed read
    // does not clear it.
    return !bytes->empty();
}

void LogMissing(const char16_t* name) {
    if (const uint32_t id = FileNameToId(name))
        LogPrintfA(2, "MdlBloat: unable to find anim file 0x%x", id);
    else
        LogPrintfA(2, "MdlBloat: unable to find anim file %S", name);
}

void LogUnlocked(const char16_t* name) {
    const uint32_t id = FileNameToId(name);
    if (id)
        LogPrintfA(2, "MdlBloat: unable to lock file %x", id);
    else
        LogPrintfA(2, "MdlBloat: unable to lock file %S", name);
}

// The rebuilt stream of an animation file. A file that has only its shipped stream is
// expanded first (once; never one whose expansion is running on this thread).
bool OpenAnimFile(const char16_t* name, MdlGather* gather, MdlSkeletonInfo* info, MdlAnimTables* tables) {
    // The rebuilt stream is tried first and read again after an expansion. Only names with an id
    // can be expanded, so a path that does not open fails at once.
    std::vector<uint8_t> bytes;
    bool exists = false;
    ReadStream(name, MDL_STREAM_BLOATED_MODEL, &bytes, &exists);
    const uint32_t id = FileNameToId(name);
    if (!exists && id && !MdlBloatIsRunning(id)) {
        std::vector<uint8_t> source;
        bool sourceExists = false;
        if (ReadStream(name, MDL_STREAM_SOURCE, &source, &sourceExists))
            MdlBloat(id, uint32_t(source.size()), source.data(), nullptr);
        // Missing means that the shipped stream could not be opened either. A file that is present
        // but fails to expand does not set it.
        if (!sourceExists) gather->missing = true;
        ReadStream(name, MDL_STREAM_BLOATED_MODEL, &bytes, &exists);
    }
    if (!exists) {
        LogMissing(name);
        return false;
    }
    if (bytes.empty()) {
        LogUnlocked(name);
        return false;
    }
    if (!RiffGetType(uint32_t(bytes.size()), bytes.data())) {
        LogPrintfA(2, "failed to create riff");
        return false;
    }
    // The riff is opened over bytes, so it has to be closed before that vector goes away. The
    // tables are copied out while the chunk is locked and keep no pointer into it.
    HRiff riff = RiffOpen(RiffModeBorrow, uint32_t(bytes.size()), bytes.data());
    uint32_t size = 0;
    const uint8_t* chunk = static_cast<const uint8_t*>(RiffLockChunk(riff, MdlChunkAnimation, &size));
    const bool ok = chunk && MdlBloatReadSkeleton(chunk, chunk + size, info, tables);
    if (chunk) RiffUnlockChunk(riff, MdlChunkAnimation);
    HandleClose(riff);
    return ok;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
    return StrCmpIN(a.c_str(), b.c_str(), 0xFFFFFFFFu) == 0;
}

}  // namespace

// An id name is taken as it is, whoever refers to it. A path is joined to the folder of the
// referring file: anim\walk.mdl named by C:\art\bear.mdl becomes C:\art\anim\walk.mdl.
bool MdlBloatResolveName(const char16_t* name, const char16_t* referring, std::u16string* resolved) {
    if (FileNameToId(name)) {
        *resolved = name;
        return true;
    }
    // A model loaded by id names its files by id; a path stays inside the referring
    // file's folder and below it.
    if (FileNameToId(referring) || !*name || !OsPathIsRelative(name) || OsPathIsRelative(referring)) return false;
    for (const char16_t* part = name; *part; part = OsPathNextComponent(part)) {
        // Refuses a component that is exactly two dots, wherever it stands in the path. A name
        // such as ..walk passes, because its third character is neither the end nor a separator.
        if (part[0] == u'.' && part[1] == u'.' && (!part[2] || PathIsSeparator(part[2]))) return false;
        if (!*OsPathNextComponent(part)) break;
    }
    char16_t drive[PathPartChars], dir[PathPartChars], joined[PathChars];
    // Name and extension of the referring file are dropped, leaving the folder to join with.
    OsPathSplit(referring, drive, dir, nullptr, nullptr);
    OsPathMake(joined, PathChars, drive, dir, name, nullptr);
    *resolved = joined;
    return true;
}

// Calls itself for the list of each accepted file, with all levels sharing one gather: visited
// ends cycles, files and names grow together, and tooMany stops every level. The caller must
// already have put the model into files and visited. The return value is true in all cases; a file
// that cannot be used is logged and skipped, and only tooMany tells the caller to give up.
bool MdlBloatCombineSkeletons(const char16_t* referring, Handle source, MdlGather* gather) {
    uint32_t size = 0;
    const uint8_t* chunk = static_cast<const uint8_t*>(RiffLockChunk(source, MdlChunkAnimFilesSource, &size));
    // No list in this source, and nothing was locked that would need unlocking.
    if (!chunk) return true;
    if (size >= 8 && Get<uint32_t>(chunk) == 1) {
        // The names are read as bytes: the chunk need not be aligned.
        uint32_t count = Get<uint32_t>(chunk + 4);
        Cursor c{chunk + 8, chunk + size};
        // tooMany is tested here as well, so that a limit reached further down also ends the loops
        // above it.
        for (; count && !gather->tooMany; --count) {
            std::u16string name;
            // Starts nonzero to enter the loop. Afterwards zero means that a terminator was read,
            // and anything else that the chunk ended inside the name.
            uint16_t ch = 1;
            while (ch && c.Read(&ch))
                if (ch) name += char16_t(ch);
            if (ch) break;  // no terminator before the end
            if (name.empty()) continue;
            std::u16string resolved;
            if (!MdlBloatResolveName(name.c_str(), referring, &resolved)) {
                LogMissing(name.c_str());
                LogPrintfA(2, "failed to combine skeleton %S", name.c_str());
                continue;
            }
            bool seen = false;
            for (const std::u16string& v : gather->visited) seen = seen || SameName(v, resolved);
            if (seen) continue;
            // Marked before the file is opened, so a file that fails is not tried again when
            // another list names it.
            gather->visited.push_back(resolved);
            // Entry 0 is the model itself, hence the greater-than: with a limit of 2, files are
            // accepted at sizes 1 and 2 and refused at 3.
            if (gather->files.size() > MdlMaxAnimFiles) {
                LogPrintfA(2, "MdlBloat: more than %u animation files", MdlMaxAnimFiles);
                gather->tooMany = true;
                break;
            }
            MdlSkeletonInfo info{};
            MdlAnimTables tables{};
            const char* problem = nullptr;
            // A file is merged only if it parses and its signatures and bone count equal the
            // model's. The chain stops at the first mismatch, so one reason is logged.
            if (!OpenAnimFile(resolved.c_str(), gather, &info, &tables))
                problem = "MdlBloat: Parse error";
            else if (info.modelSignature != gather->modelSignature)
                problem = "MdlBloat: Model signatures differ";
            else if (info.boneCount != gather->boneCount)
                problem = "MdlBloat: Animation counts differ";
            else if (info.visualSignature != gather->visualSignature)
                problem = "MdlBloat: Vis signatures differ";
            if (problem) {
                char16_t shown[260];
                MdlDisplayName(resolved.c_str(), shown);
                LogPrintfA(2, "%s", problem);
                LogPrintfA(2, "failed to combine skeleton %S", shown);
                // Skipping the file here also skips its own list.
                continue;
            }
            // The index is the file's position in files, so it is set just before the push and
            // only for accepted files, which leaves no gaps. names gets one entry for each of
            // them, so names[i] belongs to index i + 1.
            tables.fileIndex = uint32_t(gather->files.size());
            gather->files.push_back(std::move(tables));
            char16_t relative[PathChars];
            if (!FileNameToId(resolved.c_str()) &&
                OsPathMakeRelative(relative, 0, gather->model.c_str(), 0, resolved.c_str(), PathChars))
                gather->names.push_back(relative);
            else
                gather->names.push_back(FileNameToId(resolved.c_str()) ? resolved : name);
            // Depth first through the file's own shipped list.
            std::vector<uint8_t> shipped;
            bool exists = false;
            // The nested list is taken from the shipped stream, not from the rebuilt one read
            // above. A file without a shipped stream stays merged and simply adds no further
            // files.
            if (!ReadStream(resolved.c_str(), MDL_STREAM_SOURCE, &shipped, &exists)) {
                if (exists) LogUnlocked(resolved.c_str());
                continue;
            }
            if (!RiffGetType(uint32_t(shipped.size()), shipped.data())) {
                LogPrintfA(2, "failed to create riff");
                continue;
            }
            HRiff riff = RiffOpen(RiffModeBorrow, uint32_t(shipped.size()), shipped.data());
            // shipped must stay alive until this returns and the riff is closed, as the riff was
            // opened over its bytes.
            MdlBloatCombineSkeletons(resolved.c_str(), riff, gather);
            HandleClose(riff);
        }
    }
    // Reached from every break above, so the lock taken at the top is released once whichever way
    // the loop ended.
    RiffUnlockChunk(source, MdlChunkAnimFilesSource);
    return true;
}

namespace {

// n records {u32 key, u32 K, K times, K values of `valueSize`}.
bool KeyTracks(Cursor* c, uint32_t n, uint32_t valueSize) {
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t key = 0, keys = 0;
        const uint8_t* skip;
        // Only steps over the records to check that they fit. The product is 64-bit, so a large
        // key count fails the check instead of wrapping.
        if (!c->Read(&key) || !c->Read(&keys) || !c->Take(uint64_t(keys) * (4 + valueSize), &skip)) return false;
    }
    return true;
}

}  // namespace

// Walks the layout that MdlDecompAnimation writes, section by section in the same order. Only the
// signatures, bone count, events and sequences are kept; the rest is stepped over so that the
// final position proves the chunk whole. A change to either side needs the same change in the
// other. On failure info may already be filled and must not be used.
bool MdlBloatReadSkeleton(const uint8_t* chunk, const uint8_t* end, MdlSkeletonInfo* info, MdlAnimTables* tables) {
    Cursor c{chunk, end};
    const uint8_t *h, *skip;
    if (!c.Take(MdlAnimHeaderSize, &h) || Get<uint32_t>(h) != MdlVersion) return false;
    info->modelSignature = Get<uint32_t>(h + 12);
    info->visualSignature = Get<uint32_t>(h + 16);
    info->boneCount = Get<uint32_t>(h + 44);
    const uint32_t bones = info->boneCount, sequences = Get<uint32_t>(h + 24), events = Get<uint16_t>(h + 60);
    // Bound records, links and bone records, in that order, none of them needed here.
    if (!c.Take(16ull * Get<uint32_t>(h + 20), &skip) || !c.Take(24ull * Get<uint32_t>(h + 52), &skip) ||
        !c.Take(16ull * bones, &skip))
        return false;
    for (uint32_t b = 0; b < bones; ++b) {
        uint16_t np = 0, nr = 0, ns = 0;
        if (!c.Read(&np) || !c.Read(&nr) || !c.Read(&ns) ||
            !c.Take(16ull * (uint64_t(np) + ns) + 20ull * nr, &skip))
            return false;
    }
    for (uint32_t v = Get<uint32_t>(h + 56); v; --v) {
        uint32_t group = 0, keys = 0, state = 0;
        if (!c.Read(&group) || !c.Read(&keys) || !c.Read(&state)) return false;
        if (keys > 0xFFFF) {
            LogPrintfA(2, "PartialSkeleton decomp error");
            return false;
        }
        if (!c.Take(4ull * keys, &skip)) return false;
    }
    const uint8_t *times, *codes, *records;
    if (!c.Take(4ull * events, &times) || !c.Take(events, &codes) || !c.Take(23ull * sequences, &records))
        return false;
    tables->eventTimes.resize(events);
    if (events) std::memcpy(tables->eventTimes.data(), times, 4 * size_t(events));
    tables->eventCodes.assign(codes, codes + events);
    tables->sequences.clear();
    for (uint32_t s = 0; s < sequences; ++s) {
        const uint8_t* r = records + 23 * size_t(s);
        // The byte that opens a rebuilt record becomes the last member, which the shipped form
        // fills with 0. The words at 15 and 19 are read in swapped order to fit the same
        // structure.
        tables->sequences.push_back({Get<uint32_t>(r + 1), Get<int32_t>(r + 5), Get<int32_t>(r + 9), r[13], r[14],
                                     Get<uint32_t>(r + 19), Get<int32_t>(r + 15), r[0]});
    }
    for (uint32_t d = Get<uint16_t>(h + 82); d; --d) {
        const uint8_t* head;
        if (!c.Take(16, &head) || !c.Take(4ull * Get<uint32_t>(head + 12), &skip)) return false;
    }
    // Rebuilt sound records take 22 bytes, whereas shipped ones take 20 or 21.
    if (!c.Take(22ull * Get<uint32_t>(h + 64) + 12ull * Get<uint32_t>(h + 68), &skip)) return false;
    const uint32_t uvAnims = Get<uint32_t>(h + 72);
    if (!c.Take(20ull * uvAnims, &skip)) return false;
    // All heads come first, then the tracks, each opened by its two key counts.
    for (uint32_t u = 0; u < uvAnims; ++u) {
        uint16_t np = 0, ns = 0;
        if (!c.Read(&np) || !c.Read(&ns) || !c.Take(16ull * (uint64_t(np) + ns), &skip)) return false;
    }
    // Colors, group 2, group 3, byte tracks and 16-byte tracks, in the order they were written.
    // The header holds the first count as a u16 and the others as single bytes.
    if (!KeyTracks(&c, Get<uint16_t>(h + 80), 4) || !KeyTracks(&c, h[84], 4) || !KeyTracks(&c, h[85], 4) ||
        !KeyTracks(&c, h[86], 1) || !KeyTracks(&c, h[87], 16))
        return false;
    // The attach entries close the chunk, which must end exactly behind them.
    return c.Take(12ull * Get<uint16_t>(h + 62), &skip) && c.p == c.end;
}
