// libFuzzer target for the command line and response files: the input holds the
// command line and the bytes of three response files ("a", "b", "c", in any of the
// encodings the loader takes), each piece's length from the input. Any line parses
// to a result with reports, and the files are opened no more often than named. The
// same line, redacted for a log, stays inside its buffer, terminated.
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/core/edassert.h"
#include "base/data/cmdline.h"
#include "base/data/cmdredact.h"
#include "base/file/memfiles.h"
#include "base/time/handle.h"
#include "fuzz/fuzzinput.h"

namespace {

const CmdOption kOptions[] = {
    {CmdTypeBool, u"windowed", 1},
    {CmdTypeBool | CmdFlagDefaultTrue, u"sound", 2},
    {CmdTypeUInt, u"port", 3},
    {CmdTypeString | CmdFlagSecret, u"image", 4},
    {CmdTypeInt, u"offset", 5},
    {CmdTypeFloat, u"scale", 6},
    {CmdTypeBool | CmdFlagCaseSensitive, u"Exact", 7},
};

void Ignore(const char16_t*, uint32_t, const char16_t*, const char16_t*, void*) {}
int TakeExtra(const char16_t*, void*) { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    FuzzQuietLog quiet;
    FuzzInput in(data, size);
    MemFiles files;
    // Every open is of a name written after an '@', so the opens are at most the
    // '@'s in the line and the files, however the files name each other.
    size_t mentions = 0;
    for (const char16_t* name : {u"a", u"b", u"c"}) {
        uint32_t length;
        const uint8_t* bytes = in.Piece(4096, &length);
        files.Put(name, FileBytes(bytes, bytes + length));
        mentions += size_t(std::count(bytes, bytes + length, uint8_t('@')));
    }
    uint32_t length;
    const uint8_t* rest = in.Rest(&length);
    std::u16string line;
    for (uint32_t i = 0; i < length; ++i) {
        // Mostly the characters the parser cares about, so lines reach its paths.
        static const char16_t kAlphabet[] = u" \t\"-/=:+@abcwindowsoundportimageoffsetscaleExact0123456789.,";
        const uint8_t b = rest[i];
        line.push_back(b < 0xC0 ? kAlphabet[b % (sizeof kAlphabet / 2 - 1)] : char16_t(b << 4));
    }
    mentions += size_t(std::count(line.begin(), line.end(), u'@'));
    HCmdParser parser = CmdParserCreate(kOptions, sizeof kOptions / sizeof kOptions[0]);
    CmdParserParse(parser, (length & 1) ? &TakeExtra : nullptr, &Ignore, line.c_str(), nullptr);
    ED_ASSERT_MSG(size_t(files.opens) <= mentions, "a response file was read more often than it was named");
    HandleClose(parser);
    CmdRedactSetTable(kOptions, sizeof kOptions / sizeof kOptions[0]);
    std::string narrow;
    for (char16_t c : line) narrow.push_back(c < 0x80 ? char(c) : '?');
    char shown[256];
    const uint32_t room = uint32_t(length % sizeof shown);
    const uint32_t n = CmdRedactLine(shown, room, narrow.c_str());
    ED_ASSERT_MSG(room ? n < room && shown[n] == 0 : n == 0, "redaction overran its buffer");
    CmdRedactSetTable(nullptr, 0);
    return 0;
}
