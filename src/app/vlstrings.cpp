// vlstrings: the maintainer's tool that writes one string file (a block of strings of
// one language) from a UTF-8 text list, for archives built with vlarchive. Line i of
// the list is string first + i of the block; "\n" in a line writes a line feed, and
// other backslashes stay for the fix-ups ("\\" shows one, "\[" a bracket). Run
// with --help for the usage. A list that is not UTF-8 text is refused by line.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/containers/array.h"
#include "platform/os/osstr.h"
#include "text/strings/textwriter.h"

namespace {

const char kUsage[] =
    "usage: vlstrings STRINGS_PER_FILE LIST OUTPUT\n"
    "  LIST    UTF-8 text, one string per line (missing lines are empty strings)\n"
    "  OUTPUT  the string file, ready for: vlarchive add ARCHIVE ID OUTPUT\n";

std::u16string Wide(const std::string& text) {
    std::u16string out(text.size() + 1, u'\0');
    const uint32_t n = OsCodePageToWide(out.data(), text.c_str(), uint32_t(out.size()), OsCodePageUtf8);
    out.resize(n);
    return out;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool IsUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80) continue;
        uint32_t need, code;
        if (c >= 0xC2 && c <= 0xDF) need = 1, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) need = 2, code = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) need = 3, code = c & 0x07;
        else return false;
        if (uint32_t(end - p) < need) return false;
        for (uint32_t i = 0; i < need; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return false;
            code = code << 6 | (*p & 0x3F);
        }
        if ((need == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (need == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
    }
    return true;
}

std::string Unescape(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
            out += line.substr(i++, 2);  // a backslash the fix-ups will show
        } else if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else if (line[i] != '\r') {
            out += line[i];
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 4) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    char* end = nullptr;
    const unsigned long perFile = std::strtoul(argv[1], &end, 10);
    if (*end || perFile == 0 || perFile > 65536) {
        std::fprintf(stderr, "vlstrings: bad strings per file %s\n", argv[1]);
        return 2;
    }
    struct stat st;
    if (stat(argv[2], &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "vlstrings: %s is a folder, not a list\n", argv[2]);
        return 2;
    }
    std::ifstream list(argv[2], std::ios::binary);
    if (!list) {
        std::fprintf(stderr, "vlstrings: cannot read %s\n", argv[2]);
        return 2;
    }
    TArray<uint8_t> file;
    std::string line;
    unsigned long count = 0;
    for (; count < perFile && std::getline(list, line); ++count) {
        if (!IsUtf8(line)) {
            std::fprintf(stderr, "vlstrings: %s line %lu is not UTF-8 text\n", argv[2], count + 1);
            return 2;
        }
        const std::u16string text = Wide(Unescape(line));
        if (!TextWriteString(&file, text.data(), uint32_t(text.size()))) {
            std::fprintf(stderr, "vlstrings: line %lu cannot be stored\n", count + 1);
            return 2;
        }
    }
    if (std::getline(list, line)) {
        std::fprintf(stderr, "vlstrings: more than %lu lines\n", perFile);
        return 2;
    }
    for (; count < perFile; ++count) TextWriteString(&file, u"", 0);
    if (list.bad()) {
        std::fprintf(stderr, "vlstrings: cannot read %s\n", argv[2]);
        return 2;
    }
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.Data()), file.Count());
    if (!out.flush()) {
        out.close();
        std::remove(argv[3]);
        std::fprintf(stderr, "vlstrings: cannot write %s\n", argv[3]);
        return 2;
    }
    return 0;
}
