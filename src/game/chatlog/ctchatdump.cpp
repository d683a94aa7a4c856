// Chat dumps: the shown lines of the log written to a numbered file of the user's
// data folder. The file name is built here from the number alone, never from text.
#include <cstring>
#include <string>
#include <vector>

#include "base/core/str.h"
#include "base/file/path.h"
#include "game/chatlog/ctchatlog.h"
#include "game/chatlog/ctchatlog_internal.h"
#include "game/comm/commcli.h"
#include "platform/file/file.h"
#include "platform/install/inaction.h"
#include "platform/os/ospath.h"
#include "base/diag/log.h"
#include "text/strings/textdecode.h"
#include "text/text/text.h"

namespace {

constexpr char16_t kFolder[] = u"ChatDumps";
constexpr char16_t kPattern[] = u"vl???.txt";
constexpr TextStringId kLineBreakText = 2;
constexpr TextStringId kWrittenText = 37650;
constexpr TextStringId kFullText = 37651;

// The three digits just before the extension, or -1.
int32_t NumberOf(const std::u16string& name) {
    const size_t dot = name.rfind(u'.');
    // With fewer than three characters before the dot, dot - 3 would wrap around to a huge index.
    // For "vl012.txt" the dot is at 5, the digits at 2 to 4, and the result is 12.
    if (dot == std::u16string::npos || dot < 3) return -1;
    int32_t number = 0;
    for (size_t k = dot - 3; k < dot; ++k) {
        // One character that is not a digit rules out the whole name, since the pattern's question
        // marks match other characters too.
        if (name[k] < u'0' || name[k] > u'9') return -1;
        number = number * 10 + (name[k] - u'0');
    }
    return number;
}

void Write(const char16_t* folder, uint32_t number, const char16_t* display) {
    char16_t name[16], path[PathChars];
    StrPrintf(name, 16, u"vl%03u.txt", number);
    PathCombine(path, PathChars, folder, name);
    uint32_t error = 0;
    HFile file = FileOpen(path, FileFlagWrite | FileFlagWaitWrite, &error);
    if (!file) return;
    const std::vector<uint8_t> bytes = CtDumpBytes(display);
    // The player is told the dump is there only when its bytes reached the file.
    const bool written = FileWrite(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Closed before the result is looked at, so both outcomes release the file.
    HandleClose(file);
    if (!written) {
        LogPrintfA(2, "CtChatLogDump: the chat dump %u could not be written", number);
        return;
    }
    CommCliShowText(CtChannelNotice, TextEncodeStringArgs(kWrittenText, TextParamStr1, path));
}

void OnDecoded(void*, const char16_t* display) { CtDumpWrite(display); }

}  // namespace

// Runs when the log text has been decoded. Without a user data folder, or if the dump folder
// cannot be made, it ends without a message to the player.
void CtDumpWrite(const char16_t* display) {
    char16_t dir[PathChars], folder[PathChars];
    InGetUserDataDir(dir, PathChars);
    if (!dir[0]) return;
    PathCombine(folder, PathChars, dir, kFolder);
    if (PathCreateDirectory(folder, PathCreateChain) != 0) return;
    char16_t pattern[PathChars];
    PathCombine(pattern, PathChars, folder, kPattern);
    TArray<PathFindEntry> entries;
    PathFindFiles(&entries, pattern, PathFindFilesFlag);
    std::vector<std::u16string> names;
    // Only the file name is kept, since the number is read from the characters before its last
    // dot.
    for (const PathFindEntry& entry : entries) names.emplace_back(OsPathGetFileName(entry.path));
    const uint32_t number = CtDumpChooseNumber(names);
    // 0 stands for no free number, which is why numbering starts at 1.
    if (number == 0) {
        CommCliShowText(CtChannelNotice, TextEncodeStringArgs(kFullText, TextParamStr1, folder));
        return;
    }
    Write(folder, number, display);
}

uint32_t CtDumpChooseNumber(const std::vector<std::u16string>& names) {
    // The initializer sets just used[0], which keeps 0 from being handed out. NumberOf can return
    // up to 999, so the array needs an index that high.
    bool used[CtDumpNumberMax + 1] = {true};
    uint32_t highest = 0;
    for (const std::u16string& name : names) {
        const int32_t number = NumberOf(name);
        if (number < 0) continue;
        used[number] = true;
        highest = std::max(highest, static_cast<uint32_t>(number));
    }
    // Counts on from the highest number and leaves gaps alone: with 1, 2 and 5 present the next is
    // 6. Gaps are filled, lowest first, once the top number is taken.
    if (highest + 1 <= CtDumpNumberMax) return highest + 1;
    for (uint32_t n = 1; n <= CtDumpNumberMax; ++n)
        if (!used[n]) return n;
    return 0;
}

std::vector<uint8_t> CtDumpBytes(const char16_t* display) {
    std::vector<uint8_t> bytes;
    // Each unit is written low byte first, whatever the byte order of the machine.
    auto put = [&bytes](char16_t c) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    };
    for (const char16_t* p = display; *p; ++p) {
        // A line feed becomes a carriage return and a line feed, so "A\n" is written as 41 00 0D
        // 00 0A 00, followed by the closing 00 00.
        if (*p == u'\n') put(u'\r');
        put(*p);
    }
    put(0);
    return bytes;
}

// Joins the lines that are not hidden, oldest first, into one encoded text and hands it to the
// decoder. The file is written later in the chain, from OnDecoded through CtDumpWrite to Write.
void CtChatLogDump() {
    TArray<char16_t> text;
    uint32_t cursor = 0, channel = 0;
    while (const char16_t* line = CtChatLogNext(&cursor, &channel)) {
        if (CtChatLogIsChannelHidden(channel)) continue;
        const char16_t* encoded = TextFromOutside(line, "CtChatLogDump");
        if (!*encoded) continue;
        // Two line breaks after each line leave a blank line between entries.
        TextConcatTo(&text, encoded);
        TextAppendStringTo(&text, kLineBreakText);
        TextAppendStringTo(&text, kLineBreakText);
    }
    // With an empty log or every channel hidden there is nothing to decode, and no file number is
    // used up.
    if (text.Empty() || !text[0]) return;
    TextDecodeRequest(text.Data(), &OnDecoded, nullptr);
}
