/*
 * Turns the command line into a static store that the rest of the program reads by index. Parse
 * strips the developer switches, runs the table parser over what is left, and CopyResults moves
 * each row's result into the slot its id selects. The id alone ties table, parser and store
 * together: each kind has its own array, and string and number ids are shifted down by the first
 * index of their kind. ParamInit fills the store once, ParamInitFromText clears and refills it,
 * and ParamTakePassword erases the one secret after handing it over.
 */
#include "client/param/param.h"

#include <cstring>
#include <string>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/diag/tell.h"
#include "base/core/str.h"
#include "base/data/cmdline.h"
#include "base/data/cmdline_internal.h"
#include "base/data/cmdredact.h"
#include "client/param/param_internal.h"
#include "client/param/paramdev.h"

namespace {

constexpr uint32_t kKindBool = CmdTypeBool;      // 0
constexpr uint32_t kKindString = CmdTypeString;  // 0x300
constexpr uint32_t kKindNumber = CmdTypeUInt;    // 0x400

// Each id is both the parser's key and the store slot, so rows may stand in any order, but an id
// must lie in the range of its kind or CopyResults stops. Keep ParamSwitchCount equal to the
// number of rows: a larger count would leave zeroed rows with a null name at the end.
const CmdOption kSwitches[ParamSwitchCount] = {
    {kKindString, u"authsrv", ParamAuthSrv},
    {kKindBool, u"bmp", ParamBmp},
    {kKindString, u"character", ParamCharacter},
    {kKindBool, u"diag", ParamDiag},
    {kKindBool, u"dsound", ParamDsound},
    {kKindBool, u"dx8", ParamDx8},
    {kKindString, u"email", ParamEmail},
    {kKindBool, u"exit", ParamExit},
    {kKindNumber, u"fps", ParamFps},
    {kKindBool, u"fqdn", ParamFqdn},
    {kKindBool, u"image", ParamImage},
    {kKindString, u"map", ParamMap},
    {kKindBool, u"mce", ParamMce},
    {kKindBool, u"mute", ParamMute},
    {kKindBool, u"newauth", ParamNewAuth},
    {kKindBool, u"oldauth", ParamOldAuth},
    {kKindString | CmdFlagSecret, u"password", ParamPassword},
    {kKindBool, u"perf", ParamPerf},
    {kKindNumber, u"port", ParamPort},
    {kKindString, u"portal", ParamPortal},
    {kKindString, u"portaldll", ParamPortalDll},
    {kKindBool, u"repair", ParamRepair},
    {kKindBool, u"resetmap", ParamResetMap},
    {kKindBool, u"nofqdn", ParamNoFqdn},
    {kKindBool, u"noshaders", ParamNoShaders},
    {kKindBool, u"nosound", ParamNoSound},
    {kKindBool, u"noui", ParamNoUi},
    {kKindBool, u"sndasio", ParamSndAsio},
    {kKindBool, u"sndfastbuf", ParamSndFastBuf},
    {kKindBool, u"sndwinmm", ParamSndWinmm},
    {kKindBool, u"uninstall", ParamUninstall},
    {kKindBool, u"update", ParamUpdate},
    {kKindBool, u"windowed", ParamWindowed},
};

// The switches a player uses, in the order the list shows them; the names come from
// the switch table.
struct PlayerSwitch {
    ParamIndex id;
    // Text put straight after the switch name in the list, empty for a plain flag.
    const char* value;
    const char* words;
};
constexpr PlayerSwitch kPlayerSwitches[] = {
    {ParamEmail, "=address", "log in with this account's e-mail address"},
    {ParamPassword, "=text", "its password (safer: type it at the prompt)"},
    {ParamCharacter, "=name", "play this character without the character screen"},
    {ParamAuthSrv, "=host[:port]", "use another authentication server"},
    {ParamWindowed, "", "run in a window instead of full screen"},
    {ParamFps, "=N", "draw at most N frames a second (60 without it)"},
    {ParamNoSound, "", "start without sound"},
    {ParamMute, "", "start with the sound muted"},
    {ParamRepair, "", "check and repair the data archive"},
    {ParamDiag, "", "run the network diagnostic instead of the game"},
    {ParamExit, "", "quit at once after start-up"},
};

// Searches by id because table order is not id order. An id without a row gives an empty name
// rather than null, which keeps the result printable.
const char16_t* SwitchName(uint32_t id) {
    for (const CmdOption& row : kSwitches)
        if (row.id == id) return row.name;
    return u"";
}

struct ParamStore {
    bool initialised;
    // Indexed by the id itself; some indexes, such as 2, have no switch row and stay 0 unless
    // ParamSetFlag writes them.
    uint32_t flags[ParamFlagCount];
    char16_t strings[ParamStringCount][ParamStringChars];
    uint32_t numbers[ParamNumberCount];
};
ParamStore g_params;

// Wipes a secret so the compiler cannot drop the stores as dead.
void WipeUnits(char16_t* units, uint32_t count) {
    volatile char16_t* p = units;
    for (uint32_t i = 0; i < count; ++i) p[i] = 0;
}

// A mistyped switch may carry a secret as its value ("-pasword=..."): only the part
// before '=' or ':' reaches the log.
void ReportBadSwitch(const char16_t*, uint32_t code, const char16_t* argument, const char16_t*, void*) {
    char16_t name[64];
    uint32_t n = 0;
    // Stops at 63 characters to leave room for the terminator, and a null argument gives an empty
    // name. For "-pasword=abc" the name is "-pasword".
    for (const char16_t* p = argument; p && *p && *p != u'=' && *p != u':' && n + 1 < 64; ++p) name[n++] = *p;
    name[n] = 0;
    LogPrintfA(2, "ParamInit: switch '%S' refused (parser code %u)", name, code);
    // An unknown switch comes back once more as a left-over word: told once.
    const bool marked = name[0] == u'-' || name[0] == u'/';
    // Other parser codes, and a left-over word that starts with a marker, reach the log but not
    // the player.
    if (code == CmdErrorArgument)
        TellPrintfA("Unknown switch -%S: run with -help for the list of switches", name);
    else if (code == CmdErrorValue)
        TellPrintfA("Switch -%S has a value it cannot take: run with -help for the list of switches", name);
    else if (code == CmdErrorTooMany && !marked)
        TellPrintfA("Unexpected word %S: switches start with -; run with -help for the list", name);
}

void CopyResults(HCmdParser parser) {
    for (const CmdOption& row : kSwitches) {
        // The secret bit is masked off first; with it the password row would match no kind and end
        // in the default case.
        switch (row.flags & ~CmdFlagSecret) {
            case kKindBool:
                ED_ASSERT(row.id < ParamFlagCount);
                g_params.flags[row.id] = CmdParserGetFlag(parser, row.id);
                break;
            case kKindString:
                // The subtraction is unsigned, so an id below 34 wraps to a huge number and one
                // comparison checks both ends. ParamPassword, 40, lands in string slot 6.
                ED_ASSERT(row.id - ParamStringFirst < ParamStringCount);
                StrCopy(g_params.strings[row.id - ParamStringFirst], CmdParserGetString(parser, row.id),
                        ParamStringChars);
                break;
            case kKindNumber:
                ED_ASSERT(row.id - ParamNumberFirst < ParamNumberCount);
                // ParamFps is 47 and the first number index is 46, so its value goes to
                // numbers[1].
                g_params.numbers[row.id - ParamNumberFirst] = CmdParserGetNumber(parser, row.id);
                break;
            default:
                ED_ASSERT_MSG(false, "Unknown switch kind");
        }
    }
}

void Parse(const char16_t* commandLine) {
    g_params.initialised = true;
    // Command lines logged from now on show no secret value.
    CmdRedactSetTable(kSwitches, ParamSwitchCount);
    HCmdParser parser = CmdParserCreate(kSwitches, ParamSwitchCount);
    // Null means the process's own line, whose program name has to be skipped; a given text is
    // taken as switches from its first character. The stripped copy is a named local so that the
    // pointer passed to the parser stays valid during the parse.
    const std::u16string line = ParamDevStrip(commandLine ? commandLine : CmdSkipProgramName(OsGetCommandLine()));
    CmdParserParse(parser, nullptr, &ReportBadSwitch, line.c_str(), nullptr);
    // The results are read through the parser handle, so this must come before the handle is
    // closed.
    CopyResults(parser);
    HandleClose(parser);
}

}  // namespace

const CmdOption* ParamSwitchTable() { return kSwitches; }

// Every leading - or / is skipped, so "--help" and a bare "help" both count.
bool ParamIsHelpSwitch(const char* argument) {
    if (!argument) return false;
    while (*argument == '-' || *argument == '/') ++argument;
    // The compared length includes the terminator, so the whole word must match: "-hello" is not
    // taken for "-h".
    for (const char* word : {"help", "h", "?"})
        if (StrCmpINA(argument, word, uint32_t(std::strlen(word)) + 1) == 0) return true;
    return false;
}

const char* ParamHelpText() {
    struct Text {
        char chars[2048];
        Text() {
            uint32_t at = StrPrintfA(chars, sizeof chars, "Switches (-name or -name=value):\n");
            for (const PlayerSwitch& row : kPlayerSwitches) {
                char name[64];
                StrPrintfA(name, sizeof name, "-%S%s", SwitchName(row.id), row.value);
                // at is the length so far, so each row starts on the terminator of the one before.
                // The name column is 22 wide; "-authsrv=host[:port]" takes 20 of it.
                at += StrPrintfA(chars + at, sizeof chars - at, "  %-22s %s\n", name, row.words);
            }
            StrPrintfA(chars + at, sizeof chars - at, "  %-22s %s\n", "-help", "show this list and quit");
        }
    };
    // Built on the first call and kept for the life of the process, so callers may hold the
    // pointer.
    static const Text text;
    return text.chars;
}

void ParamInit() {
    if (g_params.initialised) return;
    Parse(nullptr);
}

void ParamInitFromText(const char16_t* commandLine) {
    // Parsing rewrites only slots that have a table row; the reset also clears the others.
    ParamReset();
    Parse(commandLine);
}

void ParamReset() {
    // The strings go through the volatile wipe because the password is among them. The
    // two-dimensional array is cleared as one run of 12 * 260 = 3120 units.
    WipeUnits(&g_params.strings[0][0], ParamStringCount * ParamStringChars);
    std::memset(g_params.flags, 0, sizeof g_params.flags);
    std::memset(g_params.numbers, 0, sizeof g_params.numbers);
    g_params.initialised = false;
}

uint32_t ParamGetFlag(uint32_t index) {
    ED_ASSERT_MSG(index < ParamFlagCount, "Switch flag index out of range");
    return g_params.flags[index];
}

uint32_t ParamSetFlag(uint32_t index, uint32_t value) {
    ED_ASSERT_MSG(index < ParamFlagCount, "Switch flag index out of range");
    // A value set before ParamInit is lost if the index has a switch row, because parsing writes
    // that slot again.
    g_params.flags[index] = value;
    return 1;
}

const char16_t* ParamGetString(uint32_t index) {
    ED_ASSERT_MSG(index - ParamStringFirst < ParamStringCount, "Switch text index out of range");
    // Points into the live store, so a later ParamTakePassword or ParamReset changes the text
    // under a held pointer.
    return g_params.strings[index - ParamStringFirst];
}

uint32_t ParamGetNumber(uint32_t index) {
    ED_ASSERT_MSG(index - ParamNumberFirst < ParamNumberCount, "Switch number index out of range");
    return g_params.numbers[index - ParamNumberFirst];
}

void ParamTakePassword(char16_t* out, uint32_t size) {
    ED_ASSERT(out || !size);
    char16_t* slot = g_params.strings[ParamPassword - ParamStringFirst];
    StrCopy(out, slot, size);
    // The whole slot is cleared whatever size was, so a password cut short by a small buffer
    // cannot be fetched again.
    WipeUnits(slot, ParamStringChars);
}
