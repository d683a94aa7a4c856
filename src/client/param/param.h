// The client's command-line switches: read once at start-up against a fixed table
// of 33 switches and kept in a process-wide store of 49 slots (flags 0..33, texts
// 34..45 of 260 units, numbers 46..48). ParamInit runs on the main thread before any
// other thread reads; afterwards the store is stable for readers on any thread, and
// only the game thread changes the three connection flags with ParamSetFlag.
#pragma once
#include <cstdint>

// ParamIndex: one number space for the three kinds of slot.
enum ParamIndex : uint32_t {
    ParamBmp = 1,
    ParamDiag = 3,
    ParamDsound = 4,
    ParamImage = 5,
    ParamDx8 = 6,
    ParamNoFqdn = 8,
    ParamFqdn = 9,
    ParamMute = 12,
    ParamNoShaders = 15,
    ParamNoSound = 16,
    ParamNoUi = 17,
    ParamPerf = 18,
    ParamOldAuth = 19,
    ParamMce = 21,
    ParamRepair = 22,
    ParamResetMap = 23,
    ParamSndAsio = 24,
    ParamSndFastBuf = 25,
    ParamSndWinmm = 26,
    ParamUninstall = 29,
    ParamUpdate = 30,
    ParamNewAuth = 31,
    ParamWindowed = 32,
    ParamExit = 33,
    ParamAuthSrv = 35,
    ParamCharacter = 36,
    ParamEmail = 37,
    ParamMap = 38,
    ParamPassword = 40,
    ParamPortalDll = 43,
    ParamPortal = 44,
    ParamPort = 46,
    ParamFps = 47,
};

constexpr uint32_t ParamFlagCount = 34;    // indexes 0..33
constexpr uint32_t ParamStringFirst = 34;  // indexes 34..45
constexpr uint32_t ParamStringCount = 12;
constexpr uint32_t ParamNumberFirst = 46;  // indexes 46..48
constexpr uint32_t ParamNumberCount = 3;
constexpr uint32_t ParamStringChars = 260;  // 259 characters and a terminator
constexpr uint32_t ParamSwitchCount = 33;

// Parses the process's own command line; a second call returns at once.
void ParamInit();

// True for the words that ask for the switch list: "-help", "--help", "-h", "/?" and
// their like. The list names the switches a player uses, one a line, from the
// switch table.
bool ParamIsHelpSwitch(const char* argument);
const char* ParamHelpText();

// An index outside the kind's range is fatal.
uint32_t ParamGetFlag(uint32_t index);
uint32_t ParamSetFlag(uint32_t index, uint32_t value);  // 1 when stored
const char16_t* ParamGetString(uint32_t index);
uint32_t ParamGetNumber(uint32_t index);

// Copies the `password` switch into out (size units with the terminator) and wipes
// the store's copy, so the secret lives only in the start-up record; later calls
// and ParamGetString(ParamPassword) give an empty text.
void ParamTakePassword(char16_t* out, uint32_t size);
