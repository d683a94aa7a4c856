// File and archive handles over the file layer.
#include <atomic>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/file/fileid.h"
#include "base/file/fileseam.h"
#include "base/file/path.h"
#include "base/time/prop.h"
#include "base/core/str.h"
#include "platform/archive/archivefs.h"
#include "platform/file/file.h"
#include "platform/os/ospath.h"

namespace {

constexpr uint32_t kAccessFlags = FileFlagRead | FileFlagWrite;

// One class serves three kinds of handle, told apart by its fields: an OS file has os set, an
// archive has fs with a zero id, and an archive stream has fs with a nonzero id.
class FileHandleObject : public RefObject {
public:
    ArchiveFs* fs = nullptr;
    OsFile* os = nullptr;
    uint32_t id = 0;
    uint32_t stream = 0;
    uint32_t flags = 0;
    uint32_t failuresAtOpen = 0;  // the object's refused writes when this handle opened
    // Passed by address to the entry calls that open, write and release a stream; it stays null
    // for OS files and archives.
    ArchiveHeld held = nullptr;
    // Content pointers given out and not yet freed: FileReadAll raises it, FileFreeBuffer lowers
    // it, and it must be back at zero when the object is destroyed.
    std::atomic<int32_t> dataOut{0};

    bool IsArchive() const { return fs && !id; }
    bool IsStream() const { return fs && id; }

protected:
    ~FileHandleObject() override;
};

// A plain pointer that holds no reference, so the default archive lasts only as long as its
// handles; the destructor clears it.
std::atomic<FileHandleObject*> g_default{nullptr};

// True when the thread has no property set, has the PropSetNone marker, or has a set whose event
// context slot is empty. The marker is ruled out before slots is read.
bool OutsideEvents() {
    const PropSet* set = ExeGetThreadProps();
    return !set || set == PropSetNone || !set->slots[PropSlotEvtContext];
}

FileHandleObject::~FileHandleObject() {
    ED_ASSERT_MSG(dataOut.load() == 0, "File closed with data still out");
    FileHandleObject* self = this;
    if (g_default.load() == self) {
        ED_ASSERT_MSG(OutsideEvents(), "Default archive closed inside the event system");
        // Clears the default only if it is still this object, so a default stored by another
        // thread since the load above is kept.
        g_default.compare_exchange_strong(self, nullptr);
    }
    // The entry is released while this handle still holds its reference on fs; releasing fs first
    // could destroy the archive the entry belongs to.
    if (IsStream()) ExeFileReleaseEntry(fs, &held);
    if (fs) ExeFileRelease(ExeFileObject(fs));
    if (os) ExeFileRelease(ExeFileObject(os));
}

FileHandleObject* Get(Handle handle) {
    FileHandleObject* object = HandleGetAs<FileHandleObject>(handle, FileAccess);
    ED_ASSERT_MSG(object, "Null file handle");
    return object;
}

// A null handle picks the default archive, and the result is null when none is set, so callers
// must test it or use RequireArchive. Stream and OS file handles fail the assertion.
FileHandleObject* ArchiveOf(HArchive archive) {
    FileHandleObject* object = archive ? Get(archive) : g_default.load();
    if (object) ED_ASSERT_MSG(object->IsArchive(), "Not an archive handle");
    return object;
}

FileHandleObject* RequireArchive(HArchive archive) {
    FileHandleObject* object = ArchiveOf(archive);
    ED_ASSERT_MSG(object, "No default archive");
    return object;
}

// Both handle types share the FileAccess key, so Get accepts either one; callers must check the
// kind themselves.
Handle Wrap(FileHandleObject* object, const char* type) {
    return HandleCreate(object, type, FileAccess, nullptr, nullptr);
}

// A name too long for the path buffer is refused here: cut short, it would name
// another file.
bool FullPath(const char16_t* name, char16_t* full) {
    return StrLen(name) < PathChars && OsGetFullPath(full, name, PathChars);
}

}  // namespace

HFile FileOpenInArchive(HArchive archive, uint32_t id, uint32_t stream, uint32_t flags, uint32_t* error) {
    uint32_t ignored;
    // Callers may pass a null error; pointing it at a local lets the code below store through it
    // unconditionally.
    if (!error) error = &ignored;
    ED_ASSERT_MSG(id != 0, "Zero file id");
    ED_ASSERT(stream <= 0xFF);
    FileHandleObject* owner = ArchiveOf(archive);
    if (!owner) {
        *error = FileErrMissing;
        return nullptr;
    }
    // Only the read and write bits are compared: a stream opened for writing in an archive opened
    // for reading trips this, while a bit such as FileFlagWaitWrite is masked out.
    ED_ASSERT_MSG((flags & kAccessFlags & ~owner->flags) == 0, "Access beyond the archive's");
    auto* object = new FileHandleObject;
    object->fs = owner->fs;
    object->id = id;
    object->stream = stream;
    object->flags = flags;
    // The stream takes its own reference on the archive, so the archive handle may be closed
    // first. It is taken before the entry is opened because the destructor gives it back on the
    // failure path too.
    ExeFileAddRef(ExeFileObject(owner->fs));
    Handle handle = Wrap(object, "HFile");
    if (!ExeFileOpenEntry(owner->fs, id, stream, flags & kAccessFlags, &object->held)) {
        // Closing the only handle destroys the object, which drops the archive reference; object
        // must not be touched after this.
        HandleClose(handle);
        *error = FileErrNotFound;
        return nullptr;
    }
    object->failuresAtOpen = ExeFileWriteFailures(ExeFileObject(owner->fs));
    *error = FileErrNone;
    return handle;
}

HFile FileOpenId(uint32_t id, uint32_t flags, uint32_t* error) { return FileOpenInArchive(nullptr, id, 0, flags, error); }

HFile FileOpen(const char16_t* name, uint32_t flags, uint32_t* error) {
    uint32_t ignored;
    if (!error) error = &ignored;
    ED_ASSERT_MSG(name, "Null file name");
    uint32_t stream = 0;
    // A name that spells a file id goes to the default archive; any other name is treated as an OS
    // path.
    if (const uint32_t id = FileNameToIdStream(name, &stream)) return FileOpenInArchive(nullptr, id, stream, flags, error);
    char16_t full[PathChars];
    if (!FullPath(name, full)) {
        *error = FileErrBadPath;
        return nullptr;
    }
    OsFile* os = ExeFileOpenOs(full, flags, error);
    if (!os) return nullptr;
    auto* object = new FileHandleObject;
    // No reference is added here: the object takes over the one that came with the open, and its
    // destructor releases it.
    object->os = os;
    object->flags = flags;
    object->failuresAtOpen = ExeFileWriteFailures(ExeFileObject(os));
    return Wrap(object, "HFile");
}

HArchive ArchiveOpen(const char16_t* path, uint32_t flags, uint32_t* error, ArchiveProgress progress) {
    uint32_t ignored;
    if (!error) error = &ignored;
    ED_ASSERT_MSG(path, "Null archive path");
    char16_t full[PathChars];
    // An archive must itself be an OS file, so a name that spells a file id is refused as a bad
    // path.
    if (FileNameToId(path) || !FullPath(path, full)) {
        *error = FileErrBadPath;
        return nullptr;
    }
    ArchiveFs* fs = ExeFileOpenArchive(full, flags, error, progress);
    if (!fs) return nullptr;
    auto* object = new FileHandleObject;
    object->fs = fs;
    // Write access implies read access, so streams can be opened either way. Without FileFlagWrite
    // the handle grants reading only, even if the system file could be opened writable.
    object->flags = (flags & FileFlagWrite) ? kAccessFlags : FileFlagRead;
    return Wrap(object, "HArchive");
}

void ArchiveSetDefault(HArchive archive) {
    FileHandleObject* object = Get(archive);
    ED_ASSERT_MSG(object->IsArchive(), "Not an archive handle");
    ED_ASSERT_MSG(OutsideEvents(), "Default archive set inside the event system");
    // Replacing a default leaves the earlier archive open; its handle stays with its owner.
    g_default.store(object);
}

bool FileIsReady(HFile file) {
    FileHandleObject* object = Get(file);
    ED_ASSERT_MSG(object->flags & FileFlagRead, "File not opened for reading");
    if (object->os) return ExeFileOsReady(object->os);
    // An archive handle also carries FileFlagRead and so passes the check above; it is stopped
    // here.
    ED_ASSERT_MSG(object->IsStream(), "Not a file handle");
    return ExeFileEntryReady(object->fs, object->id, object->stream, object->held);
}

const void* FileReadAll(HFile file, uint32_t* size) {
    FileHandleObject* object = Get(file);
    ED_ASSERT_MSG(object->flags & FileFlagRead, "File not opened for reading");
    uint32_t ignored;
    if (!size) size = &ignored;
    // Counted before the data is fetched; each call needs its own FileFreeBuffer, even when the
    // same file is read twice.
    ++object->dataOut;
    if (object->os) return ExeFileOsGetData(object->os, size);
    ED_ASSERT_MSG(object->IsStream(), "Not a file handle");
    return ExeFileGetEntryData(object->fs, object->id, object->stream, object->held, size);
}

// The read goes through FileReadAll and counts as data out, so this call too must be matched by
// FileFreeBuffer before the handle closes.
const char16_t* FileLoadText(HFile file, uint32_t* size) {
    uint32_t bytes = 0;
    const void* data = FileReadAll(file, &bytes);
    uint32_t ignored;
    return ExeFileDecodeText(data, bytes, size ? size : &ignored);
}

void FileFreeBuffer(HFile file, const void* data) {
    FileHandleObject* object = Get(file);
    ED_ASSERT_MSG(object->flags & FileFlagRead, "Buffer freed through a file not opened for reading");
    // fetch_sub returns the count before the subtraction: 1 passes for the last pointer out, 0
    // means nothing was left to free.
    ED_ASSERT_MSG(object->dataOut.fetch_sub(1) > 0, "Buffer freed twice");
    ExeFileReleaseData(data);
}

bool FileWrite(HFile file, const void* data, uint32_t size) {
    FileHandleObject* object = Get(file);
    ED_ASSERT_MSG(object->flags & FileFlagWrite, "File not opened for writing");
    FileObject* target;
    if (object->os) {
        ExeFileWriteOs(object->os, data, size, object->flags & FileFlagOrdered);
        target = ExeFileObject(object->os);
    } else {
        ED_ASSERT_MSG(object->IsStream(), "Not a file handle");
        ExeFileWriteEntry(object->fs, object->id, object->stream, data, size, 0, &object->held);
        target = ExeFileObject(object->fs);
    }
    const uint32_t failures =
        (object->flags & FileFlagWaitWrite) ? ExeFileWaitWrites(target) : ExeFileWriteFailures(target);
    // With 2 failures at open, a count still at 2 gives true and 3 gives false. The stored count
    // is not moved on, so after one failure later writes through this handle report false as well.
    return failures == object->failuresAtOpen;
}

bool FileDelete(const char16_t* name, uint32_t* error) {
    uint32_t ignored;
    if (!error) error = &ignored;
    ED_ASSERT_MSG(name, "Null file name");
    if (const uint32_t id = FileNameToId(name)) {
        FileHandleObject* owner = ArchiveOf(nullptr);
        if (!owner) {
            *error = FileErrMissing;
            return false;
        }
        // A default archive opened for reading gives an error code here, not an assertion, as the
        // name may come from any caller.
        if (!(owner->flags & FileFlagWrite)) {
            *error = FileErrDenied;
            return false;
        }
        if (!ExeFileDelete(owner->fs, id)) {
            *error = FileErrNotFound;
            return false;
        }
        *error = FileErrNone;
        return true;
    }
    char16_t full[PathChars];
    if (!FullPath(name, full)) {
        *error = FileErrBadPath;
        return false;
    }
    return ExeFileDeleteOs(full, error);
}

bool FileArchiveDeleteId(HArchive archive, uint32_t id) {
    FileHandleObject* owner = RequireArchive(archive);
    ED_ASSERT_MSG(id != 0, "Zero file id");
    // False covers both an archive not open for writing and a failed delete; FileDelete tells the
    // two apart.
    return (owner->flags & FileFlagWrite) && ExeFileDelete(owner->fs, id);
}

bool FileArchiveHasName(HArchive archive, const char16_t* name) {
    FileHandleObject* owner = RequireArchive(archive);
    ED_ASSERT_MSG(name, "Null file name");
    uint32_t stream = 0;
    const uint32_t id = FileNameToIdStream(name, &stream);
    // An OS path yields id 0 and so is never found in an archive.
    return id && ExeFileHasStream(owner->fs, id, stream);
}

bool FileArchiveIsWritable(HArchive archive) {
    const FileHandleObject* owner = ArchiveOf(archive);
    // Uses ArchiveOf so that a missing default archive answers false where RequireArchive would
    // assert.
    return owner && (owner->flags & FileFlagWrite);
}

bool FileArchiveHasStream(HArchive archive, uint32_t id, uint32_t stream) {
    FileHandleObject* owner = RequireArchive(archive);
    ED_ASSERT_MSG(id != 0, "Zero file id");
    return ExeFileHasStream(owner->fs, id, stream);
}

bool FileArchiveHasDefault() { return ArchiveOf(nullptr) != nullptr; }

bool FileArchiveGetInfo(HArchive archive, uint32_t id, uint32_t* first, uint32_t* last) {
    FileHandleObject* owner = RequireArchive(archive);
    uint32_t a = 0, b = 0;
    const bool found = ExeFileGetInfo(owner->fs, id, &a, &b);
    // Either output may be null; when the id is not found, those given are set to 0.
    if (first) *first = found ? a : 0;
    if (last) *last = found ? b : 0;
    return found;
}

void FileArchiveSetAutoFlush(HArchive archive, bool on) { ExeFileSetAutoFlush(RequireArchive(archive)->fs, on); }

// Takes any kind of handle. No reference is added, so the result must not outlive the handle
// unless the caller takes its own.
FileObject* HFileGetArchive(Handle file) {
    FileHandleObject* object = Get(file);
    if (object->os) return ExeFileObject(object->os);
    return ExeFileObject(object->fs);
}

ArchiveFs* FileArchiveFs(HArchive archive) { return RequireArchive(archive)->fs; }

// Seam callers pass these flag values straight to FileOpen, so both sets must have the same bits.
static_assert(FileSeamFlagsRead == (FileFlagRead | FileFlagReadOnly) && FileSeamFlagsWrite == FileFlagWrite &&
              FileSeamFlagsWriteWait == (FileFlagWrite | FileFlagWaitWrite));

namespace {
const FileSeamOps kSeam = {&FileOpen, &FileReadAll, &FileLoadText, &FileFreeBuffer, &FileWrite};
}

void FileInstallSeam() { FileSeamInstall(&kSeam); }
