// The command-line parser: the caller describes its switches in a constant table of
// CmdOption rows; a parse turns a UTF-16 command line (the process's own, or any text)
// into one value per row, reporting problems through a callback. Switches start with
// '-' or '/', take values after '=' or ':', directly after the name or as the next
// token; "@file" reads more tokens from a response file. Parsers live behind
// "HCmdParser" handles (HandleClose); one thread uses a parser at a time.
#pragma once
#include <bit>
#include <cstdint>

#include "base/time/handle.h"

using HCmdParser = Handle;
constexpr uint32_t CmdParserAccess = HandleKey("cmd");  // 0x00636D64

// CmdOption::flags: bits 0-7 positional kind, bits 8-15 value type.
constexpr uint32_t CmdKindNamed = 0;
constexpr uint32_t CmdKindOptional = 1;  // any kind but 0 and 2
constexpr uint32_t CmdKindRequired = 2;
constexpr uint32_t CmdTypeBool = 0 << 8;
constexpr uint32_t CmdTypeFloat = 1 << 8;
constexpr uint32_t CmdTypeInt = 2 << 8;
constexpr uint32_t CmdTypeString = 3 << 8;
constexpr uint32_t CmdTypeUInt = 4 << 8;
constexpr uint32_t CmdFlagDefaultTrue = 0x20000;     // a boolean's default is 1
constexpr uint32_t CmdFlagCaseSensitive = 0x1000000;  // otherwise A-Z fold to a-z

struct CmdOption {
    uint32_t flags;
    const char16_t* name;  // without the prefix; null for positional rows
    uint32_t id;           // the caller's number to read the value back by
};

// Error codes of the callback, with their messages.
constexpr uint32_t CmdErrorArgument = 0;       // "Invalid argument: %s"
constexpr uint32_t CmdErrorFile = 1;           // "Invalid file: %s"
constexpr uint32_t CmdErrorValue = 2;          // "Argument %s invalid value: %s"
constexpr uint32_t CmdErrorTooFew = 3;         // "Too few arguments"
constexpr uint32_t CmdErrorTooMany = 4;        // "Too many arguments: %s"

// message is formatted and freed after the call; value is empty unless code is 2.
using CmdErrorProc = void (*)(const char16_t* message, uint32_t code, const char16_t* argument,
                              const char16_t* value, void* user);
// Non-zero when it takes an argument that no positional row is left for.
using CmdExtraArgProc = int (*)(const char16_t* argument, void* user);

HCmdParser CmdParserCreate(const CmdOption* table, uint32_t rowCount);
// 1 on success, 0 on failure (codes 1, 3 and 4). A null command line means the
// process's own, without the program path. Values persist between parses.
int CmdParserParse(HCmdParser parser, CmdExtraArgProc extra, CmdErrorProc error, const char16_t* commandLine,
                   void* user);
// The value of the row with this id (an id no row has is fatal). Strings stay valid
// until the option is set again or the parser is destroyed.
uint32_t CmdParserGetFlag(HCmdParser parser, uint32_t id);
const char16_t* CmdParserGetString(HCmdParser parser, uint32_t id);
uint32_t CmdParserGetNumber(HCmdParser parser, uint32_t id);  // integers; a float's bits
inline float CmdParserGetFloat(HCmdParser parser, uint32_t id) {
    return std::bit_cast<float>(CmdParserGetNumber(parser, id));
}

// The process command line, captured once at start-up.
const char16_t* OsGetCommandLine();
