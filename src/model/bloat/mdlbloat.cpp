// The expansion driver: streams, chunk order, the two-call form.
#include "model/bloat/mdlbloat.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/data/riff.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "model/bloat/mdlbloat_internal.h"
#include "model/bloat/mdlcopy.h"
#include "model/bloat/mdldecompanim.h"
#include "model/bloat/mdldecompgeom.h"
#include "model/fmt/mdlfmt.h"
#include "model/load/mdlload.h"
#include "platform/file/file.h"

// What one expansion keeps between the two calls that share a slot. An open stream2 tells a later
// call that the setup is done, and written that the model has been expanded. failed and missing
// hold the first call's outcome until the last one reports it.
struct MdlBloatState {
    uint32_t id = 0;
    uint8_t type = 0;
    HFile stream2 = nullptr, stream11 = nullptr;
    bool written = false, failed = false, missing = false;
    char16_t name[3] = {};
    char16_t display[260] = {};
};

namespace {

using mdlbloat::Put;

// Ids whose expansion has begun and not reached Finish. The list is per thread, so both calls for
// a slot must come from the same thread, or the entry stays behind.
thread_local std::vector<uint32_t> t_running;

// Holds a chunk locked for the length of a scope. For an absent chunk data stays null, and then
// the destructor unlocks nothing.
struct Locked {
    Locked(Handle riff, uint32_t id) : riff(riff), id(id) {
        data = static_cast<const uint8_t*>(RiffLockChunk(riff, id, &size));
    }
    ~Locked() {
        if (data) RiffUnlockChunk(riff, id);
    }
    Handle riff;
    uint32_t id, size = 0;
    const uint8_t* data = nullptr;
};

void Emit(Handle riff, uint32_t id, const std::vector<uint8_t>& bytes) {
    TArray<uint8_t>* chunk = RiffBeginChunk(riff, id);
    // Without bytes the chunk is still begun and ended, so it exists in the output with no
    // content.
    if (!bytes.empty()) std::memcpy(chunk->AddSpace(uint32_t(bytes.size())), bytes.data(), bytes.size());
    RiffEndChunk(riff, id);
}

// One source chunk through `expand` into an output chunk; a failure is reported and
// leaves the output empty.
template <typename Expand>
bool Chunk(const char16_t* display, Handle source, uint32_t from, Handle target, uint32_t to, Expand expand) {
    // The lock lasts to the end of the function because the failure report still reads the source
    // bytes.
    Locked in(source, from);
    std::vector<uint8_t> out;
    uint32_t flags = 0;
    // Runs even when the chunk is absent, with null data; each expander decides whether that is a
    // failure.
    const bool ok = expand(in.data, in.size, &out, &flags);
    if (!ok) MdlDecompReportFailure(display, from, &out, in.size, in.data, flags);
    Emit(target, to, out);
    return ok;
}

bool Write(HFile file, uint32_t id, uint32_t stream, const TArray<uint8_t>& bytes) {
    if (FileWrite(file, bytes.Data(), bytes.Count())) return true;
    LogPrintfA(2, "MdlBloat: writing stream %u of %#x failed", stream, id);
    return false;
}

// An absent chunk writes nothing; false only when the stream could not be written.
bool CopyChunkToStream(uint32_t id, Handle source, uint32_t chunk, uint32_t stream) {
    Locked in(source, chunk);
    return !in.data || MdlDecompWriteStream(id, stream, in.size, in.data);
}

// Ends an expansion on success and failure alike. Clearing the slot makes the next call with it
// start afresh instead of using the deleted state.
void Finish(MdlBloatState* state, MdlBloatState** slot) {
    if (state->stream2) HandleClose(state->stream2);
    if (state->stream11) HandleClose(state->stream11);
    // Does nothing when the id was never entered, as when the streams could not be opened.
    t_running.erase(std::remove(t_running.begin(), t_running.end(), state->id), t_running.end());
    delete state;
    if (slot) *slot = nullptr;
}

}  // namespace

// Sees only expansions on the calling thread.
bool MdlBloatIsRunning(uint32_t id) { return std::find(t_running.begin(), t_running.end(), id) != t_running.end(); }

// Fills both containers, the rebuilt model and its collision data. The order matters: geometry
// yields the class flags and animation the file flags and bounds that the collision container
// needs afterwards. Absent animation files are told through missing, apart from the result.
bool MdlDecompModel(const char16_t* name, const char16_t* display, Handle source, Handle rebuilt, Handle collision,
                    bool* missing) {
    bool ok = true;
    uint32_t classFlags = 0;
    // &= does not short-circuit, so the remaining chunks are expanded and reported even after one
    // has failed.
    ok &= Chunk(display, source, MdlChunkGeomSource, rebuilt, MdlChunkGeometry,
                [&](const uint8_t* p, uint32_t n, std::vector<uint8_t>* out, uint32_t* flags) {
                    // The class flags go to a variable outside the lambda because the collision
                    // header needs them later, besides the failure report.
                    const bool done = MdlDecompGeometry(p, n, out, &classFlags);
                    *flags = classFlags;
                    return done;
                });
    const std::pair<uint32_t, uint32_t> lists[] = {{MdlChunkTexNamesSource, MdlChunkTexNames},
                                                   {MdlChunkSoundNamesSource, MdlChunkSoundNames},
                                                   {MdlChunkMatNamesSource, MdlChunkMatNames},
                                                   {MdlChunkAttachNamesSource, MdlChunkAttachNames},
                                                   {MdlChunkOpaqueSource, MdlChunkOpaque}};
    for (const auto& l : lists)
        ok &= Chunk(display, source, l.first, rebuilt, l.second,
                    [&](const uint8_t* p, uint32_t n, std::vector<uint8_t>* out, uint32_t*) {
                        // Only the opaque chunk passes true here; the four name lists pass false.
                        return MdlDecompVersionedCopy(p, n, l.first == MdlChunkOpaqueSource, out);
                    });
    MdlAnimExpansion anim;
    ok &= Chunk(display, source, MdlChunkAnimSource, rebuilt, MdlChunkAnimation,
                [&](const uint8_t* p, uint32_t n, std::vector<uint8_t>* out, uint32_t* flags) {
                    const bool done = MdlDecompAnimation(name, display, source, p, n, out, &anim);
                    *flags = anim.fileFlags;
                    return done;
                });
    *missing = anim.missing;
    // The list is the number of files, then each name with a closing 0: a single file "ab" is put
    // as 1, a, b, 0. Without files there is no such chunk.
    if (!anim.animFiles.empty()) {
        std::vector<uint8_t> list;
        Put(&list, uint32_t(anim.animFiles.size()));
        for (const std::u16string& file : anim.animFiles)
            for (size_t i = 0; i <= file.size(); ++i) Put(&list, uint16_t(i < file.size() ? file[i] : 0));
        Emit(rebuilt, MdlChunkAnimFiles, list);
    }

    // Three words: 1, the geometry's class flags and the animation's file flags. It can be built
    // only after both of those expansions.
    std::vector<uint8_t> header;
    for (uint32_t w : {1u, classFlags, anim.fileFlags}) Put(&header, w);
    Emit(collision, MdlChunkCollisionHeader, header);
    ok &= Chunk(display, source, MdlChunkLinesSource, collision, MdlChunkCollisionLines,
                [](const uint8_t* p, uint32_t n, std::vector<uint8_t>* out, uint32_t*) {
                    return MdlDecompCollisionLines(p, n, out);
                });
    // A model without bounds gets no such chunk; otherwise 1 and the count precede the bound
    // records.
    if (anim.boundCount) {
        std::vector<uint8_t> bounds;
        Put(&bounds, 1u);
        Put(&bounds, anim.boundCount);
        bounds.insert(bounds.end(), anim.bounds.begin(), anim.bounds.end());
        Emit(collision, MdlChunkBounds, bounds);
    }
    ok &= Chunk(display, source, MdlChunkSurfacesSource, collision, MdlChunkSurfaces,
                [](const uint8_t* p, uint32_t n, std::vector<uint8_t>* out, uint32_t*) {
                    return MdlDecompCollisionSurfaces(p, n, out);
                });
    return ok;
}

// With a slot, a UI model takes two calls: the first writes the model and collision streams and
// keeps the state, the second writes the impostor streams and frees it. Other types, and any call
// without a slot, finish in one. The slot must hold null before the first call.
bool MdlBloat(uint32_t id, uint32_t size, const void* source, MdlBloatState** slot) {
    MdlBloatState* state = slot ? *slot : nullptr;
    if (!state) {
        state = new MdlBloatState;
        state->id = id;
        if (slot) *slot = state;
    }
    // A null source gives type 0, which the first call rejects; a second call accepts it and skips
    // the impostors.
    const uint8_t type = source ? RiffGetType(size, source) : 0;
    if (!state->stream2) {
        if (type != MdlFileType && type != MdlFileTypeUi) {
            LogPrintfA(2, "MdlBloat: %#x is not a model file (type %u)", id, type);
            Finish(state, slot);
            return false;
        }
        state->type = type;
        FileIdToName(id, state->name);
        MdlDisplayName(state->name, state->display);
        uint32_t error = 0;
        const uint32_t flags = FileFlagWrite | FileFlagWaitWrite;
        if (FileArchiveIsWritable(nullptr)) state->stream2 = FileOpenInArchive(nullptr, id, MDL_STREAM_BLOATED_MODEL, flags, &error);
        // Tried only once stream2 is open, so the test of stream11 below covers both. Finish
        // closes stream2 if it alone was opened.
        if (state->stream2) state->stream11 = FileOpenInArchive(nullptr, id, MDL_STREAM_COLLISION, flags, &error);
        if (!state->stream11) {
            LogPrintfA(2, "MdlBloat: the streams of %S cannot be written (%u)", state->display, error);
            Finish(state, slot);
            return false;
        }
    }
    if (!state->written) {
        state->written = true;
        // Entered before the expansion so that code running beneath it can ask MdlBloatIsRunning.
        t_running.push_back(id);
        // The container borrows the source bytes, which must stay valid until it is closed below.
        HRiff in = RiffOpen(RiffModeBorrow, size, source);
        // The rebuilt file keeps the source's type, while the collision file is a plain model file
        // even for a UI model.
        HRiff rebuilt = RiffCreate(state->type), collision = RiffCreate(MdlFileType);
        state->failed = !MdlDecompModel(state->name, state->display, in, rebuilt, collision, &state->missing);
        TArray<uint8_t> bytes(256);
        // With animation files missing the model stream is left unwritten, yet the collision
        // stream is still stored. The last call then returns false.
        if (state->missing) {
            LogPrintfA(2, "MdlBloat: animation files of %S are not in the archive yet; not stored", state->display);
        } else {
            RiffWrite(rebuilt, &bytes);
            state->failed |= !Write(state->stream2, id, MDL_STREAM_BLOATED_MODEL, bytes);
        }
        // The buffer is reused, so the model's bytes must go before the collision file is written
        // into it.
        bytes.Truncate(0);
        RiffWrite(collision, &bytes);
        state->failed |= !Write(state->stream11, id, MDL_STREAM_COLLISION, bytes);
        HandleClose(collision);
        HandleClose(rebuilt);
        HandleClose(in);
        // The caller comes back with the same slot for the impostor streams.
        if (slot && state->type == MdlFileTypeUi) return true;
    }
    bool ok = !state->failed && !state->missing;
    // Checks the type of the source passed to this call too, since a second call brings its own.
    if (state->type == MdlFileTypeUi && source && RiffGetType(size, source) == MdlFileTypeUi) {
        HRiff in = RiffOpen(RiffModeBorrow, size, source);
        ok &= CopyChunkToStream(id, in, MdlChunkUiImpostor, MDL_STREAM_UI_IMPOSTOR);
        ok &= CopyChunkToStream(id, in, MdlChunkUiImpostor2, MDL_STREAM_UI_IMPOSTOR2);
        HandleClose(in);
    }
    // Frees the state, so the result has to be worked out before this.
    Finish(state, slot);
    return ok;
}

// Opens, writes and closes one stream. When the archive is not writable nothing is opened, and the
// log shows error 0.
bool MdlDecompWriteStream(uint32_t id, uint32_t stream, uint32_t size, const void* bytes) {
    uint32_t error = 0;
    HFile file = FileArchiveIsWritable(nullptr)
                     ? FileOpenInArchive(nullptr, id, stream, FileFlagWrite | FileFlagWaitWrite, &error)
                     : nullptr;
    const bool ok = file && FileWrite(file, bytes, size);
    if (file) HandleClose(file);
    if (!ok) LogPrintfA(2, "MdlDecompWriteStream: stream %u of %#x not written (%u)", stream, id, error);
    return ok;
}

// Writes the impostor streams straight from the stored source file, without expanding the model.
// False also when the file has no first impostor chunk.
bool IMdlDecompUnpackUiImpostor(uint32_t id) {
    HFile file = FileOpenInArchive(nullptr, id, MDL_STREAM_SOURCE, FileFlagRead, nullptr);
    if (!file) return false;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    bool ok = false;
    if (!data || !size) {
        LogPrintfA(2, "IMdlDecompUnpackUiImpostor: unable to lock file %x", id);
    } else if (RiffGetType(size, data)) {
        HRiff in = RiffOpen(RiffModeBorrow, size, data);
        uint32_t bytes = 0;
        // Only a probe: CopyChunkToStream counts an absent chunk as success, so without it a file
        // lacking the impostor would return true.
        if (RiffLockChunk(in, MdlChunkUiImpostor, &bytes)) {
            RiffUnlockChunk(in, MdlChunkUiImpostor);
            // The second stream is tried only after the first succeeded, and an absent second
            // chunk still counts as success.
            ok = CopyChunkToStream(id, in, MdlChunkUiImpostor, MDL_STREAM_UI_IMPOSTOR) &&
                 CopyChunkToStream(id, in, MdlChunkUiImpostor2, MDL_STREAM_UI_IMPOSTOR2);
        }
        HandleClose(in);
    }
    // Freed only after the container that borrows it has been closed.
    if (data) FileFreeBuffer(file, data);
    HandleClose(file);
    return ok;
}

// The context serves as the slot, so it carries the state from one call to the next. The output
// array is left untouched, as the results go to archive streams.
bool MdlBloatExpander(uint32_t fileId, uint32_t size, const void* data, TArray<uint8_t>*, void** context) {
    return MdlBloat(fileId, size, data, reinterpret_cast<MdlBloatState**>(context));
}

void MdlBloatFillLoadOps(MdlLoadOps* ops) {
    // Without a slot everything, a UI model's impostors included, is done in this one call.
    ops->bloat = [](uint32_t id, uint32_t size, const void* source) { return MdlBloat(id, size, source, nullptr); };
}
