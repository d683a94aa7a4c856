// vlarchive: the maintainer's tool for data archives, built on the client's own file
// layer. Creates archives, stores files under ids, lists, extracts, links and deletes
// ids, and checks or repairs an archive. Run with --help for the usage. Every failure
// prints one line naming the file and the reason and exits non-zero; a changing
// command works on a copy renamed into place (vlarchive_work.cpp), so nothing
// half-written is left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/vlarchive.h"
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
    "  check ARCHIVE                       read every stream; exit 1 when any is damaged or the\n"
    "                                      file is shorter than its tables (streams lost)\n"
    "  repair ARCHIVE                      drop damaged files and rebuild what the archive lost\n"
    "Inputs larger than a stream holds (2147418112 bytes) are refused before anything is read.\n"
    "A changing command works on a copy beside ARCHIVE, renamed onto it when complete.\n";

// Base 0 lets strtoull take decimal, 0x hexadecimal and leading-zero octal, so 0x10 is 16 and 010
// is 8. The digits must run up to the end of the text or a ':'. *out may already be changed when
// the result is false, so callers use it only after true.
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
    // "12:3" gives id 12 and stream 3, while plain "12" leaves the stream at 0. "12:256" is
    // refused by the limit of 255, and "0" because ids start at 1.
    if (!ParseNumber(text, id, 0xFFFFFFFFu) || *id == 0) return false;
    const char* colon = std::strchr(text, ':');
    return !colon || ParseNumber(colon + 1, stream, 255);
}

// A path that cannot be examined counts as no directory, so the step that follows gets to report
// the real reason.
bool IsDirectory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Lists of files to add are small text; a larger file is not one.
constexpr uint64_t kMaxListBytes = 16u << 20;

// Prints the reason itself before it returns null, so callers just return 2. The reading commands
// use this; the changing ones open their archive through CArchiveWork.
HArchive Open(const char* path) {
    if (IsDirectory(path)) {
        ToolFail("cannot open %s: %s", path, "it is a folder, not an archive");
        return nullptr;
    }
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(VlWide(path).c_str(), 0, &error, nullptr);
    if (!archive) ToolFail("cannot open %s: %s", path, VlErrorText(error));
    return archive;
}

void Close(HArchive archive) { VlClose(archive); }

// Missing means the id and stream could not be opened. Ok also covers a stream that is truly
// empty, with nothing stored for it.
enum class StreamRead { Ok, Missing, Damaged };

// The stream's content. The file layer reads a damaged stream as empty, so an empty
// result of a stream that stores bytes is damage.
StreamRead ReadStream(HArchive archive, uint32_t id, uint32_t stream, std::string* out) {
    out->clear();
    HFile file = FileOpenInArchive(archive, id, stream, FileFlagRead, nullptr);
    if (!file) return StreamRead::Missing;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    // The content is copied out here because the buffer goes back to the file layer on the next
    // line.
    out->assign(static_cast<const char*>(data), size);
    FileFreeBuffer(file, data);
    HandleClose(file);
    uint32_t stored = 0, trailer = 0;
    // The stored length is looked up only for an empty result: 0 bytes read with 40 stored is
    // Damaged, 0 read with 0 stored is Ok.
    if (size == 0 && ExeFileStreamInfo(FileArchiveFs(archive), id, stream, &stored, &trailer) && stored)
        return StreamRead::Damaged;
    return StreamRead::Ok;
}

int Create(int argc, char** argv) {
    if (argc != 1) return ToolFail("%s", "create takes one archive");
    CArchiveWork work;
    if (!work.Begin(argv[0], -1)) return 2;
    const HArchive archive = work.Open();
    // Finish is called even when the open failed. In the changing commands each path after a
    // successful Begin ends in Finish, and a new early return has to keep to that.
    return work.Finish(archive, archive ? 0 : 2);
}

// Command-line pairs, --dir and --list are all turned into this form, so checking and storing
// treat them alike. The id stays text for use in messages and is parsed again when needed.
struct AddItem {
    std::string id;    // ID[:STREAM] as given
    std::string path;  // the file to store
};

// "ID[:STREAM]" from a file name: the name up to its first '.'.
std::string IdOfName(const std::string& name) { return name.substr(0, name.find('.')); }

// A single file with an unusable name refuses the whole folder. "12:1.txt" yields "12:1", but
// ".hidden" yields an empty id and fails. Subfolders are skipped, not searched.
bool ReadFolder(const char* folder, TArray<AddItem>* items) {
    if (!IsDirectory(folder)) {
        ToolFail("%s is not a folder", folder);
        return false;
    }
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (!entry.is_directory()) names.push_back(entry.path().filename().string());
    if (error) {
        ToolFail("cannot read the folder %s: %s", folder, error.message().c_str());
        return false;
    }
    // Directory iteration has no fixed order, so sorting makes the order of storing, and which bad
    // name is reported first, repeatable. The order is that of text: "10" comes before "9".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        uint32_t id, stream;
        const std::string idText = IdOfName(name);
        if (!ParseId(idText.c_str(), &id, &stream)) {
            ToolFail("%s/%s: file names in a folder must be ID[:STREAM][.EXT]", folder, name.c_str());
            return false;
        }
        items->Add(AddItem{idText, std::string(folder) + "/" + name});
    }
    return true;
}

bool ReadList(const char* listPath, TArray<AddItem>* items) {
    if (IsDirectory(listPath)) {
        ToolFail("%s is a folder, not a list", listPath);
        return false;
    }
    std::string text;
    if (!ToolReadFile(listPath, kMaxListBytes, &text)) return false;
    std::string base = listPath;
    const size_t slash = base.rfind('/');
    // "lists/a.txt" gives the base "lists/", and a bare "a.txt" gives an empty base, which leaves
    // names relative to the current folder.
    base = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    size_t next = 0;
    // The number also counts blank and comment lines, so messages match what a text editor shows.
    for (uint32_t number = 1; next < text.size(); ++number) {
        const size_t newline = text.find('\n', next);
        std::string line = text.substr(next, newline == std::string::npos ? std::string::npos : newline - next);
        next = newline == std::string::npos ? text.size() : newline + 1;
        // ParseId and the later opening of the file take C strings, which would silently end at a
        // NUL, so such a line is refused.
        if (line.find('\0') != std::string::npos) {
            ToolFail("%s line %u holds a NUL byte: a list is text", listPath, number);
            return false;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t at = line.find_first_not_of(" \t");
        // A '#' starts a comment only as the first character after leading blanks; later in the
        // line it belongs to the file name.
        if (at == std::string::npos || line[at] == '#') continue;
        // Only the first run of blanks separates the fields, so "7:2 my file.txt" gives id "7:2"
        // and the name "my file.txt". A line with no blank leaves gap and file at npos and is
        // refused below.
        const size_t gap = line.find_first_of(" \t", at);
        const size_t file = gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
        uint32_t id, stream;
        const std::string idText = line.substr(at, gap - at);
        if (file == std::string::npos || !ParseId(idText.c_str(), &id, &stream)) {
            ToolFail("%s line %u: expected \"ID[:STREAM] FILE\"", listPath, number);
            return false;
        }
        const std::string name = line.substr(file);
        items->Add(AddItem{idText, name[0] == '/' ? name : base + name});
    }
    return true;
}

// Every input is checked (id, kind, size) before the archive is touched, so a bad
// one is refused at once; each is then read only when it is stored, so memory holds
// one input at a time.
bool CheckInput(const AddItem& item) {
    uint32_t id, stream;
    if (!ParseId(item.id.c_str(), &id, &stream)) return ToolFail("bad id %s", item.id.c_str()), false;
    struct stat st;
    // Tested ahead of ToolCheckInput so that an oversized file gets the message about the stream
    // limit. A failed stat passes through here, and ToolCheckInput then reports it.
    if (stat(item.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > FileMaxContent)
        return ToolFail("cannot store %s: it is %llu bytes; an archive stream holds at most %u bytes", item.path.c_str(),
                        (unsigned long long)st.st_size, FileMaxContent),
               false;
    return ToolCheckInput(item.path.c_str(), FileMaxContent, nullptr);
}

// argv[0] is the archive, so options and pairs start at 1 and may be mixed. --raw applies to the
// whole run wherever it stands.
int Add(int argc, char** argv) {
    bool raw = false;
    TArray<AddItem> items;
    TArray<char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else if (std::strcmp(argv[i], "--dir") == 0 || std::strcmp(argv[i], "--list") == 0) {
            if (i + 1 >= argc) return ToolFail("%s needs a path", argv[i]);
            // The third character is enough to tell "--dir" from "--list", as the comparison above
            // admits no other text.
            const bool ok = argv[i][2] == 'd' ? ReadFolder(argv[i + 1], &items) : ReadList(argv[i + 1], &items);
            if (!ok) return 2;
            ++i;
        } else {
            args.Add(argv[i]);
        }
    }
    if (args.Count() % 2) return ToolFail("%s", "add takes pairs of ID[:STREAM] FILE");
    // Plain pairs are appended after the whole argument scan, so they are stored after the files
    // from --dir and --list, even if typed before them.
    for (uint32_t i = 0; i < args.Count(); i += 2) items.Add(AddItem{args[i], args[i + 1]});
    if (items.Empty()) return ToolFail("%s", "add takes pairs of ID[:STREAM] FILE, --dir FOLDER or --list LIST");
    for (const AddItem& item : items)
        if (!CheckInput(item)) return 2;
    CArchiveWork work;
    if (!work.Begin(argv[0], 0)) return 2;
    const HArchive archive = work.Open();
    if (!archive) return work.Finish(archive, 2);
    ArchiveFs* fs = FileArchiveFs(archive);
    // Compressed copies waiting for the disk are bounded too.
    ExeFileSetWriteLimit(ArchiveCopyWriteLimit);
    int status = 0;
    for (const AddItem& item : items) {
        uint32_t id, stream;
        // The result can be ignored because CheckInput has already parsed this same text.
        ParseId(item.id.c_str(), &id, &stream);
        std::string content;
        // The file may have changed since CheckInput, so the size limit is applied again here. A
        // failure stops the loop but still goes through Finish, with status 2.
        if (!ToolReadFile(item.path.c_str(), FileMaxContent, &content)) {
            status = 2;
            break;
        }
        ArchiveHeld held = nullptr;
        // The cast to 32 bits loses nothing, since ToolReadFile kept the content within
        // FileMaxContent. The held entry is released in the same round, before the next input is
        // read.
        ExeFileWriteEntry(fs, id, stream, content.data(), uint32_t(content.size()), raw ? ArchiveWriteRaw : 0, &held);
        ExeFileReleaseEntry(fs, &held);
    }
    status = work.Finish(archive, status);
    // The count is printed only after Finish has succeeded, because until then the stored files
    // are not yet in the user's archive.
    if (status == 0) std::printf("%u file%s stored\n", items.Count(), items.Count() == 1 ? "" : "s");
    return status;
}

void ListRecords(HArchive archive, TArray<ArchiveStreamRecord>* records) {
    ExeFileListStreams(FileArchiveFs(archive), records);
}

// One line on standard error when the file is shorter than its tables said; 1 then.
int ReportLoss(const char* path, const VlLengthFinding& finding, HArchive archive) {
    if (!finding.cut) return 0;
    TArray<ArchiveStreamRecord> records;
    ListRecords(archive, &records);
    ToolFail("%s", VlDescribeLoss(path, finding, records.Count()).c_str());
    return 1;
}

int List(int argc, char** argv) {
    if (argc != 1) return ToolFail("%s", "list takes one archive");
    const VlLengthFinding finding = VlInspectLength(argv[0]);
    HArchive archive = Open(argv[0]);
    if (!archive) return 2;
    TArray<ArchiveStreamRecord> records;
    ListRecords(archive, &records);
    std::printf("%-10s %-10s %6s %10s %10s %12s\n", "id", "last id", "stream", "size", "stored", "position");
    // The size column comes from reading each stream in full, so listing takes as long as a check.
    // A damaged stream shows size 0 and a second line, but does not change the exit status; only a
    // loss of length does.
    for (const ArchiveStreamRecord& r : records) {
        std::string content;
        const bool damaged = ReadStream(archive, r.smallestId, r.stream, &content) == StreamRead::Damaged;
        // A stream with no stored bytes has no place in the file, so its position is printed as
        // -1.
        std::printf("%-10u %-10u %6u %10zu %10u %12lld\n", r.smallestId, r.largestId, uint32_t{r.stream},
                    content.size(), r.length, r.length ? (long long)r.position : -1ll);
        if (damaged) std::printf("%-10s damaged\n", "");
    }
    const int status = ReportLoss(argv[0], finding, archive);
    Close(archive);
    return status;
}

// Pairs are handled in order and the first failure stops the run; files written by earlier pairs
// stay. argc includes the archive, so one pair makes 3 and argc - 1 must be even.
int Extract(int argc, char** argv) {
    if (argc < 3 || (argc - 1) % 2) return ToolFail("%s", "extract takes pairs of ID[:STREAM] FILE");
    HArchive archive = Open(argv[0]);
    if (!archive) return 2;
    int status = 0;
    for (int i = 1; i + 1 < argc && status == 0; i += 2) {
        uint32_t id, stream;
        std::string content;
        if (!ParseId(argv[i], &id, &stream)) {
            status = ToolFail("bad id %s", argv[i]);
            break;
        }
        // A break inside this switch leaves only the switch; the loop ends because its condition
        // tests status.
        switch (ReadStream(archive, id, stream, &content)) {
        case StreamRead::Missing: status = ToolFail("no stream %s in the archive", argv[i]); break;
        case StreamRead::Damaged:
            status =
                ToolFail("stream %s is damaged: %s", argv[i], "its stored bytes do not expand or fail their check");
            break;
        case StreamRead::Ok:
            if (!ToolWriteFile(argv[i + 1], content.data(), content.size())) status = 2;
            break;
        }
    }
    Close(archive);
    return status;
}

int Link(int argc, char** argv) {
    uint32_t newId, id, stream;
    if (argc != 3 || !ParseId(argv[1], &newId, &stream) || !ParseId(argv[2], &id, &stream))
        return ToolFail("%s", "link takes an archive and two ids");
    CArchiveWork work;
    if (!work.Begin(argv[0], 1)) return 2;
    const HArchive archive = work.Open();
    const bool found = archive && ExeFileLinkId(FileArchiveFs(archive), newId, id);
    const int status = work.Finish(archive, found ? 0 : 2);
    // The archive is tested as well, so a failed open is not reported as a missing id.
    if (archive && !found) ToolFail("no id %s; the archive was left as it was", argv[2]);
    return status;
}

int Delete(int argc, char** argv) {
    if (argc < 2) return ToolFail("%s", "delete takes an archive and ids");
    CArchiveWork work;
    if (!work.Begin(argv[0], 1)) return 2;
    const HArchive archive = work.Open();
    const char* missing = nullptr;
    // Stops at the first id that cannot be parsed or deleted. With ids 1, 2 and 99, where 99 does
    // not exist, 1 and 2 are already gone from the working copy, but Finish receives 2 and none of
    // the deletions is kept.
    for (int i = 1; archive && i < argc && !missing; ++i) {
        uint32_t id, stream;
        if (!ParseId(argv[i], &id, &stream) || !FileArchiveDeleteId(archive, id)) missing = argv[i];
    }
    const int status = work.Finish(archive, archive && !missing ? 0 : 2);
    if (missing) ToolFail("no id %s; the archive was left as it was", missing);
    return status;
}

// Reads every stream; the damaged ones are reported (and, writable, flag the archive).
uint32_t CheckStreams(HArchive archive) {
    TArray<ArchiveStreamRecord> records;
    ListRecords(archive, &records);
    uint32_t damaged = 0;
    for (const ArchiveStreamRecord& r : records) {
        std::string content;
        // Only Damaged counts; a listed stream that cannot be opened is passed over in silence.
        // The content is dropped after each round, so memory holds one stream at a time.
        if (ReadStream(archive, r.smallestId, r.stream, &content) != StreamRead::Damaged) continue;
        std::printf("damaged: id %u stream %u\n", r.smallestId, uint32_t{r.stream});
        ++damaged;
    }
    return damaged;
}

int Check(int argc, char** argv) {
    if (argc != 1) return ToolFail("%s", "check takes one archive");
    const VlLengthFinding finding = VlInspectLength(argv[0]);
    HArchive archive = Open(argv[0]);
    if (!archive) return 2;
    const uint32_t damaged = CheckStreams(archive);
    std::printf("%u damaged stream%s\n", damaged, damaged == 1 ? "" : "s");
    const int lost = ReportLoss(argv[0], finding, archive);
    Close(archive);
    // Status 1 means the archive was read and found faulty, which scripts can tell from 2, the
    // status for bad arguments or a failed open.
    return damaged || lost ? 1 : 0;
}

int Repair(int argc, char** argv) {
    if (argc != 1) return ToolFail("%s", "repair takes one archive");
    // Measured on the user's file before any work begins, since a successful Finish replaces that
    // file with the repaired copy.
    const VlLengthFinding finding = VlInspectLength(argv[0]);
    CArchiveWork work;
    if (!work.Begin(argv[0], 1)) return 2;
    HArchive archive = work.Open();
    if (!archive) return work.Finish(archive, 2);
    const uint32_t damaged = CheckStreams(archive);
    // The damaged streams flagged the archive; its next opening drops their files.
    if (damaged) archive = work.Reopen(archive);
    // The text is built while the archive is open, as it needs the number of remaining streams,
    // counted after damaged files were dropped. It is printed only once Finish has succeeded.
    // Unlike in Check, a loss here is a notice on stdout and the status stays 0.
    std::string loss;
    if (archive && finding.cut) {
        TArray<ArchiveStreamRecord> records;
        ListRecords(archive, &records);
        loss = VlDescribeLoss(argv[0], finding, records.Count());
    }
    const int status = work.Finish(archive, archive ? 0 : 2);
    if (status != 0) return status;
    if (!loss.empty()) std::printf("%s; the archive keeps what remains\n", loss.c_str());
    std::printf("%u damaged stream%s dropped\n", damaged, damaged == 1 ? "" : "s");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ToolBegin("vlarchive");
    FileInstallSeam();
    // Has to precede the argument count test, because "vlarchive --help" has just two arguments
    // and would be refused there.
    if (ToolWantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return ToolFinish(0);
    }
    if (argc < 3)
        return ToolFail("%s", argc < 2 ? "no command given (vlarchive --help lists them)"
                                       : "no archive given (vlarchive --help shows the usage)");
    // Each command sees the arguments from the archive on: "vlarchive link A 7 3" has argc 5 and
    // calls Link with argc 3 and argv[0] set to A. The returned value becomes the exit status
    // through ToolFinish.
    const struct {
        const char* name;
        int (*run)(int, char**);
    } commands[] = {{"create", Create}, {"add", Add},       {"list", List},   {"extract", Extract},
                    {"link", Link},     {"delete", Delete}, {"check", Check}, {"repair", Repair}};
    for (const auto& command : commands)
        if (std::strcmp(argv[1], command.name) == 0) return ToolFinish(command.run(argc - 2, argv + 2));
    return ToolFail("unknown command %s (vlarchive --help lists the commands)", argv[1]);
}
