// vlstrings: the maintainer's tool that writes one string file (a block of strings of
// one language) from a UTF-8 text list, for archives built with vlarchive. Line i of
// the list is string first + i of the block; "\n" in a line writes a line feed, and
// other backslashes stay for the fix-ups ("\\" shows one, "\[" a bracket). Run
// with --help for the usage. A list that is not UTF-8 text (a NUL byte included) is
// refused by line; the output is renamed into place only when complete.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "app/toolio/toolio.h"
#include "base/containers/array.h"
#include "text/strings/textlist.h"
#include "text/strings/textwriter.h"

namespace {

const char kUsage[] =
    "usage: vlstrings STRINGS_PER_FILE LIST OUTPUT\n"
    "  LIST    UTF-8 text, one string per line (missing lines are empty strings)\n"
    "  OUTPUT  the string file, ready for: vlarchive add ARCHIVE ID OUTPUT\n";

// A string file holds at most 65536 strings of at most 32764 characters; a list
// larger than this is no list of ours, and a line longer than four bytes per
// character cannot be stored.
constexpr uint64_t kMaxListBytes = TextListMaxBytes;
constexpr uint32_t kMaxLineBytes = TextListMaxLineBytes;

}  // namespace

int main(int argc, char** argv) {
    ToolBegin("vlstrings");
    if (ToolWantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return ToolFinish(0);
    }
    if (argc != 4) return ToolFail("usage: vlstrings STRINGS_PER_FILE LIST OUTPUT (vlstrings --help says more)");
    char* end = nullptr;
    const unsigned long perFile = std::strtoul(argv[1], &end, 10);
    if (*end || perFile == 0 || perFile > 65536) return ToolFail("bad strings per file %s (1 to 65536)", argv[1]);
    const char* listPath = argv[2];
    struct stat st;
    if (stat(listPath, &st) == 0 && S_ISDIR(st.st_mode)) return ToolFail("%s is a folder, not a list", listPath);
    if (!ToolCheckInput(listPath, kMaxListBytes, nullptr)) return 2;
    std::FILE* list = std::fopen(listPath, "rb");
    if (!list) return ToolFail("cannot read %s: %s", listPath, ToolReason(errno).c_str());
    CToolOutput out;
    if (!out.Open(argv[3])) {
        std::fclose(list);
        return 2;
    }
    // Each string goes out as it is made; memory holds one line.
    TArray<uint8_t> file;
    char* line = nullptr;
    size_t capacity = 0;
    unsigned long count = 0;
    int status = 0;
    for (ssize_t length; status == 0 && (length = getline(&line, &capacity, list)) >= 0; ++count) {
        std::string text(line, size_t(length));
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (count == perFile) status = ToolFail("%s has more than %lu lines", listPath, perFile);
        else if (text.size() > kMaxLineBytes)
            status = ToolFail("%s line %lu is longer than %u bytes", listPath, count + 1, kMaxLineBytes);
        else if (std::memchr(text.data(), 0, text.size()))
            status = ToolFail("%s line %lu holds a NUL byte: the list must be text", listPath, count + 1);
        else if (!TextListIsUtf8(text))
            status = ToolFail("%s line %lu is not UTF-8 text", listPath, count + 1);
        if (status) break;
        const std::u16string wide = TextListWide(TextListUnescape(text));
        file.Truncate(0);
        if (!TextWriteString(&file, wide.data(), uint32_t(wide.size())))
            status = ToolFail("%s line %lu cannot be stored (too long)", listPath, count + 1);
        else if (!out.Write(file.Data(), file.Count()))
            status = 2;
    }
    std::free(line);
    if (status == 0 && std::ferror(list)) status = ToolFail("cannot read %s: %s", listPath, ToolReason(errno).c_str());
    std::fclose(list);
    for (; status == 0 && count < perFile; ++count) {
        file.Truncate(0);
        TextWriteString(&file, u"", 0);
        if (!out.Write(file.Data(), file.Count())) status = 2;
    }
    if (status == 0 && !out.Commit()) status = 2;
    return ToolFinish(status);
}
