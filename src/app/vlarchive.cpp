// vlarchive: the maintainer's tool for data archives, built on the client's own file
// layer. Creates archives, stores files under ids, lists, extracts, links and deletes
// ids, and checks or repairs an archive. Run without arguments for the usage.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/containers/array.h"
#include "platform/archive/archivefs.h"
#include "platform/file/file.h"
#include "platform/os/osstr.h"

namespace {

const char kUsage[] =
    "usage: vlarchive COMMAND ARCHIVE [ARGUMENTS]\n"
    "  create ARCHIVE                      make a new, empty archive\n"
    "  add ARCHIVE ID[:STREAM] FILE ...    store files under ids (compressed; --raw stores as is)\n"
    "  list ARCHIVE                        one line per stream: ids, stream, size, stored size, position\n"
    "  extract ARCHIVE ID[:STREAM] FILE ... write streams out to files\n"
    "  link ARCHIVE NEWID ID               let NEWID name the file of ID\n"
    "  delete ARCHIVE ID ...               remove ids\n"
    "  check ARCHIVE                       read every stream; exit 1 when any is damaged\n"
    "  repair ARCHIVE                      drop damaged files and rebuild what the archive lost\n";

std::u16string Wide(const char* text) {
    std::u16string out(std::strlen(text) + 1, u'\0');
    const uint32_t n = OsCodePageToWide(out.data(), text, uint32_t(out.size()), OsCodePageUtf8);
    out.resize(n);
    return out;
}

bool ParseNumber(const char* text, uint32_t* out, uint32_t max) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (errno || end == text || value > max) return false;
    *out = uint32_t(value);
    return *end == 0 || *end == ':';
}

// "ID" or "ID:STREAM", ids from 1, streams 0 to 255.
bool ParseId(const char* text, uint32_t* id, uint32_t* stream) {
    *stream = 0;
    if (!ParseNumber(text, id, 0xFFFFFFFFu) || *id == 0) return false;
    const char* colon = std::strchr(text, ':');
    return !colon || ParseNumber(colon + 1, stream, 255);
}

int Fail(const char* format, const char* what, uint32_t code = 0) {
    std::fprintf(stderr, "vlarchive: ");
    std::fprintf(stderr, format, what, code);
    std::fprintf(stderr, "\n");
    return 2;
}

HArchive Open(const char* path, bool write) {
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(Wide(path).c_str(), write ? FileFlagWrite : 0, &error, nullptr);
    if (!archive) Fail("cannot open %s (error %u)", path, error);
    return archive;
}

// Closes the archive and waits until its last writes and truncation are on disk.
void Close(HArchive archive) {
    HandleClose(archive);
    ExeFileWaitClosed(nullptr);
}

// The stream's content; false when it is missing. `size` 0 with a nonzero stored
// length means damaged.
bool ReadStream(HArchive archive, uint32_t id, uint32_t stream, std::string* out) {
    HFile file = FileOpenInArchive(archive, id, stream, FileFlagRead, nullptr);
    if (!file) return false;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    out->assign(static_cast<const char*>(data), size);
    FileFreeBuffer(file, data);
    HandleClose(file);
    return true;
}

int Create(int argc, char** argv) {
    if (argc != 1) return Fail("%s", "create takes one archive");
    HArchive archive = Open(argv[0], true);
    if (!archive) return 2;
    Close(archive);
    return 0;
}

int Add(int argc, char** argv) {
    bool raw = false;
    TArray<char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0) raw = true;
        else args.Add(argv[i]);
    }
    if (args.Empty() || args.Count() % 2) return Fail("%s", "add takes pairs of ID[:STREAM] FILE");
    HArchive archive = Open(argv[0], true);
    if (!archive) return 2;
    ArchiveFs* fs = FileArchiveFs(archive);
    int status = 0;
    for (uint32_t i = 0; i < args.Count() && status == 0; i += 2) {
        uint32_t id, stream, error = 0, size = 0;
        if (!ParseId(args[i], &id, &stream)) {
            status = Fail("bad id %s", args[i]);
            break;
        }
        HFile input = FileOpen(Wide(args[i + 1]).c_str(), FileFlagRead | FileFlagReadOnly, &error);
        if (!input) {
            status = Fail("cannot read %s (error %u)", args[i + 1], error);
            break;
        }
        const void* data = FileReadAll(input, &size);
        ArchiveHeld held = nullptr;
        ExeFileWriteEntry(fs, id, stream, data, size, raw ? ArchiveWriteRaw : 0, &held);
        ExeFileReleaseEntry(fs, &held);
        FileFreeBuffer(input, data);
        HandleClose(input);
    }
    Close(archive);
    return status;
}

void ListRecords(HArchive archive, TArray<ArchiveStreamRecord>* records) {
    ExeFileListStreams(FileArchiveFs(archive), records);
}

int List(int argc, char** argv) {
    if (argc != 1) return Fail("%s", "list takes one archive");
    HArchive archive = Open(argv[0], false);
    if (!archive) return 2;
    TArray<ArchiveStreamRecord> records;
    ListRecords(archive, &records);
    std::printf("%-10s %-10s %6s %10s %10s %12s\n", "id", "last id", "stream", "size", "stored", "position");
    for (const ArchiveStreamRecord& r : records) {
        std::string content;
        ReadStream(archive, r.smallestId, r.stream, &content);
        std::printf("%-10u %-10u %6u %10zu %10u %12lld\n", r.smallestId, r.largestId, uint32_t{r.stream},
                    content.size(), r.length, r.length ? (long long)r.position : -1ll);
    }
    Close(archive);
    return 0;
}

int Extract(int argc, char** argv) {
    if (argc < 3 || (argc - 1) % 2) return Fail("%s", "extract takes pairs of ID[:STREAM] FILE");
    HArchive archive = Open(argv[0], false);
    if (!archive) return 2;
    int status = 0;
    for (int i = 1; i + 1 < argc && status == 0; i += 2) {
        uint32_t id, stream, error = 0;
        std::string content;
        if (!ParseId(argv[i], &id, &stream)) status = Fail("bad id %s", argv[i]);
        else if (!ReadStream(archive, id, stream, &content)) status = Fail("no stream %s", argv[i]);
        if (status) break;
        HFile output = FileOpen(Wide(argv[i + 1]).c_str(), FileFlagWrite, &error);
        if (!output) {
            status = Fail("cannot write %s (error %u)", argv[i + 1], error);
            break;
        }
        FileWrite(output, content.data(), uint32_t(content.size()));
        HandleClose(output);
    }
    Close(archive);
    return status;
}

int Link(int argc, char** argv) {
    uint32_t newId, id, stream;
    if (argc != 3 || !ParseId(argv[1], &newId, &stream) || !ParseId(argv[2], &id, &stream))
        return Fail("%s", "link takes an archive and two ids");
    HArchive archive = Open(argv[0], true);
    if (!archive) return 2;
    const bool found = ExeFileLinkId(FileArchiveFs(archive), newId, id);
    Close(archive);
    return found ? 0 : Fail("no id %s", argv[2]);
}

int Delete(int argc, char** argv) {
    if (argc < 2) return Fail("%s", "delete takes an archive and ids");
    HArchive archive = Open(argv[0], true);
    if (!archive) return 2;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        uint32_t id, stream;
        if (!ParseId(argv[i], &id, &stream) || !FileArchiveDeleteId(archive, id)) status = Fail("no id %s", argv[i]);
    }
    Close(archive);
    return status;
}

// Reads every stream; the damaged ones are reported (and, writable, flag the archive).
uint32_t CheckStreams(HArchive archive) {
    TArray<ArchiveStreamRecord> records;
    ListRecords(archive, &records);
    uint32_t damaged = 0;
    for (const ArchiveStreamRecord& r : records) {
        std::string content;
        if (ReadStream(archive, r.smallestId, r.stream, &content) && (content.size() || !r.length)) continue;
        std::printf("damaged: id %u stream %u\n", r.smallestId, uint32_t{r.stream});
        ++damaged;
    }
    return damaged;
}

int Check(int argc, char** argv) {
    if (argc != 1) return Fail("%s", "check takes one archive");
    HArchive archive = Open(argv[0], false);
    if (!archive) return 2;
    const uint32_t damaged = CheckStreams(archive);
    Close(archive);
    std::printf("%u damaged stream%s\n", damaged, damaged == 1 ? "" : "s");
    return damaged ? 1 : 0;
}

int Repair(int argc, char** argv) {
    if (argc != 1) return Fail("%s", "repair takes one archive");
    HArchive archive = Open(argv[0], true);
    if (!archive) return 2;
    const uint32_t damaged = CheckStreams(archive);
    Close(archive);
    if (damaged) {
        // The damaged streams flagged the archive; its next opening drops their files.
        archive = Open(argv[0], true);
        if (!archive) return 2;
        Close(archive);
    }
    std::printf("%u damaged stream%s dropped\n", damaged, damaged == 1 ? "" : "s");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    FileInstallSeam();
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const struct {
        const char* name;
        int (*run)(int, char**);
    } commands[] = {{"create", Create}, {"add", Add},       {"list", List},   {"extract", Extract},
                    {"link", Link},     {"delete", Delete}, {"check", Check}, {"repair", Repair}};
    for (const auto& command : commands)
        if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
    std::fputs(kUsage, stderr);
    return 2;
}
