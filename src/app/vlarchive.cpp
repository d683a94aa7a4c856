// vlarchive: the maintainer's tool for data archives, built on the client's own file
// layer. Creates archives, stores files under ids, lists, extracts, links and deletes
// ids, and checks or repairs an archive. Run with --help for the usage. Every failure
// prints what went wrong and exits non-zero; nothing half-written is left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "platform/archive/archivefs.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"
#include "platform/os/osstr.h"

namespace {

const char kUsage[] =
    "usage: vlarchive COMMAND ARCHIVE [ARGUMENTS]\n"
    "  create ARCHIVE                      make a new, empty archive (refused if ARCHIVE exists)\n"
    "  add ARCHIVE ID[:STREAM] FILE ...    store files under ids (compressed; --raw stores as is)\n"
    "  add ARCHIVE --dir FOLDER            store every file of FOLDER named ID[:STREAM][.EXT]\n"
    "  add ARCHIVE --list LIST             store the files LIST names, one \"ID[:STREAM] FILE\" a line\n"
    "                                      (FILE relative to the list's folder; '#' starts a comment)\n"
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

__attribute__((format(printf, 1, 2))) int Fail(const char* format, ...) {
    std::fprintf(stderr, "vlarchive: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n");
    return 2;
}

// The file layer's error codes in words.
const char* ErrorText(uint32_t error) {
    switch (error) {
    case FileErrMissing: return "no file name given";
    case FileErrNotFound: return "no such file";
    case FileErrBadPath: return "the folder does not exist or the name is not valid";
    case FileErrDenied: return "permission denied";
    case FileErrInUse: return "in use by another program (sharing conflict)";
    case FileErrNotArchive: return "not a data archive";
    }
    return "unknown error";
}

bool IsDirectory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

HArchive Open(const char* path, bool write) {
    if (IsDirectory(path)) {
        Fail("cannot open %s: %s", path, "it is a folder, not an archive");
        return nullptr;
    }
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(Wide(path).c_str(), write ? FileFlagWrite : 0, &error, nullptr);
    if (!archive) Fail("cannot open %s: %s", path, ErrorText(error));
    return archive;
}

// Closes the archive and waits until its last writes and truncation are on disk.
void Close(HArchive archive) {
    HandleClose(archive);
    ExeFileWaitClosed(nullptr);
}

enum class StreamRead { Ok, Missing, Damaged };

// The stream's content. The file layer reads a damaged stream as empty, so an empty
// result of a stream that stores bytes is damage.
StreamRead ReadStream(HArchive archive, uint32_t id, uint32_t stream, std::string* out) {
    out->clear();
    HFile file = FileOpenInArchive(archive, id, stream, FileFlagRead, nullptr);
    if (!file) return StreamRead::Missing;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    out->assign(static_cast<const char*>(data), size);
    FileFreeBuffer(file, data);
    HandleClose(file);
    uint32_t stored = 0, trailer = 0;
    if (size == 0 && ExeFileStreamInfo(FileArchiveFs(archive), id, stream, &stored, &trailer) && stored)
        return StreamRead::Damaged;
    return StreamRead::Ok;
}

// Writes the bytes to a new file beside `path`, then moves it into place, so a failed
// write never leaves a partial file under the wanted name.
bool WriteWholeFile(const char* path, const std::string& content) {
    const std::string temporary = std::string(path) + ".vlarchive-part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), std::streamsize(content.size()));
        if (!out.flush()) {
            out.close();
            unlink(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

int Create(int argc, char** argv) {
    if (argc != 1) return Fail("%s", "create takes one archive");
    if (Exists(argv[0]))
        return Fail("%s already exists: create makes only new archives (use add to store files in it)", argv[0]);
    HArchive archive = Open(argv[0], true);
    if (!archive) return 2;
    Close(archive);
    return 0;
}

struct AddItem {
    std::string id;    // ID[:STREAM] as given
    std::string path;  // the file to store
};

// "ID[:STREAM]" from a file name: the name up to its first '.'.
std::string IdOfName(const std::string& name) { return name.substr(0, name.find('.')); }

bool ReadFolder(const char* folder, TArray<AddItem>* items) {
    if (!IsDirectory(folder)) {
        Fail("%s is not a folder", folder);
        return false;
    }
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (!entry.is_directory()) names.push_back(entry.path().filename().string());
    if (error) {
        Fail("cannot read the folder %s: %s", folder, error.message().c_str());
        return false;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        uint32_t id, stream;
        const std::string idText = IdOfName(name);
        if (!ParseId(idText.c_str(), &id, &stream)) {
            Fail("%s/%s: file names in a folder must be ID[:STREAM][.EXT]", folder, name.c_str());
            return false;
        }
        items->Add(AddItem{idText, std::string(folder) + "/" + name});
    }
    return true;
}

bool ReadList(const char* listPath, TArray<AddItem>* items) {
    if (IsDirectory(listPath)) {
        Fail("%s is a folder, not a list", listPath);
        return false;
    }
    std::ifstream list(listPath, std::ios::binary);
    if (!list) {
        Fail("cannot read %s", listPath);
        return false;
    }
    std::string base = listPath;
    const size_t slash = base.rfind('/');
    base = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    std::string line;
    for (uint32_t number = 1; std::getline(list, line); ++number) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] == '#') continue;
        const size_t gap = line.find_first_of(" \t", at);
        const size_t file = gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
        uint32_t id, stream;
        const std::string idText = line.substr(at, gap - at);
        if (file == std::string::npos || !ParseId(idText.c_str(), &id, &stream)) {
            std::fprintf(stderr, "vlarchive: %s line %u: expected \"ID[:STREAM] FILE\"\n", listPath, number);
            return false;
        }
        const std::string name = line.substr(file);
        items->Add(AddItem{idText, name[0] == '/' ? name : base + name});
    }
    return true;
}

int Add(int argc, char** argv) {
    bool raw = false;
    TArray<AddItem> items;
    TArray<char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else if (std::strcmp(argv[i], "--dir") == 0 || std::strcmp(argv[i], "--list") == 0) {
            if (i + 1 >= argc) return Fail("%s needs a path", argv[i]);
            const bool ok = argv[i][2] == 'd' ? ReadFolder(argv[i + 1], &items) : ReadList(argv[i + 1], &items);
            if (!ok) return 2;
            ++i;
        } else {
            args.Add(argv[i]);
        }
    }
    if (args.Count() % 2) return Fail("%s", "add takes pairs of ID[:STREAM] FILE");
    for (uint32_t i = 0; i < args.Count(); i += 2) items.Add(AddItem{args[i], args[i + 1]});
    if (items.Empty()) return Fail("%s", "add takes pairs of ID[:STREAM] FILE, --dir FOLDER or --list LIST");
    // Every input is read before the archive changes, so a bad one leaves it as it was.
    TArray<std::string> contents;
    for (const AddItem& item : items) {
        uint32_t id, stream;
        if (!ParseId(item.id.c_str(), &id, &stream)) return Fail("bad id %s", item.id.c_str());
        if (IsDirectory(item.path.c_str())) return Fail("cannot read %s: %s", item.path.c_str(), "it is a folder");
        std::ifstream input(item.path, std::ios::binary);
        if (!input) return Fail("cannot read %s: %s", item.path.c_str(), std::strerror(errno));
        std::string content((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        if (input.bad()) return Fail("cannot read %s: %s", item.path.c_str(), std::strerror(errno));
        contents.Add(std::move(content));
    }
    HArchive archive = Open(argv[0], true);
    if (!archive) return 2;
    ArchiveFs* fs = FileArchiveFs(archive);
    for (uint32_t i = 0; i < items.Count(); ++i) {
        uint32_t id, stream;
        ParseId(items[i].id.c_str(), &id, &stream);
        ArchiveHeld held = nullptr;
        ExeFileWriteEntry(fs, id, stream, contents[i].data(), uint32_t(contents[i].size()),
                          raw ? ArchiveWriteRaw : 0, &held);
        ExeFileReleaseEntry(fs, &held);
    }
    Close(archive);
    std::printf("%u file%s stored\n", items.Count(), items.Count() == 1 ? "" : "s");
    return 0;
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
        const bool damaged = ReadStream(archive, r.smallestId, r.stream, &content) == StreamRead::Damaged;
        std::printf("%-10u %-10u %6u %10zu %10u %12lld\n", r.smallestId, r.largestId, uint32_t{r.stream},
                    content.size(), r.length, r.length ? (long long)r.position : -1ll);
        if (damaged) std::printf("%-10s damaged\n", "");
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
        uint32_t id, stream;
        std::string content;
        if (!ParseId(argv[i], &id, &stream)) {
            status = Fail("bad id %s", argv[i]);
            break;
        }
        switch (ReadStream(archive, id, stream, &content)) {
        case StreamRead::Missing: status = Fail("no stream %s in the archive", argv[i]); break;
        case StreamRead::Damaged:
            status = Fail("stream %s is damaged: %s", argv[i], "its stored bytes do not expand or fail their check");
            break;
        case StreamRead::Ok:
            if (IsDirectory(argv[i + 1])) status = Fail("cannot write %s: %s", argv[i + 1], "it is a folder");
            else if (!WriteWholeFile(argv[i + 1], content))
                status = Fail("cannot write %s: %s", argv[i + 1], std::strerror(errno));
            break;
        }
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
        if (ReadStream(archive, r.smallestId, r.stream, &content) != StreamRead::Damaged) continue;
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
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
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
    std::fprintf(stderr, "vlarchive: unknown command %s\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
}
