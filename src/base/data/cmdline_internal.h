// The parser object shared by cmdline.cpp (building, values, reports) and
// cmdline_parse.cpp (tokens, option groups, names, response files).
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/data/cmdline.h"

struct CmdOptionRec {
    uint32_t flags;
    const char16_t* name;
    uint32_t id;
    uint32_t value;        // boolean, integer or a float's bits
    const char16_t* text;  // a string's value: the shared empty string or `owned`
    char16_t* owned;
    uint32_t nameLength;   // 0 for positional rows
};

class CmdParser : public RefObject {
public:
    CmdParser(const CmdOption* table, uint32_t rowCount);

    CmdOptionRec* FindById(uint32_t id);

    TArray<CmdOptionRec> options;
    TArray<uint32_t> idIndex;
    TArray<uint32_t> positional;  // required rows first, then optional ones, each in table order
    uint32_t requiredCount = 0;

protected:
    ~CmdParser() override;
};

struct CmdParseContext {
    CmdParser* parser;
    CmdExtraArgProc extra;
    CmdErrorProc error;
    void* user;
    int32_t pending;  // the record waiting for its value in the next token, or -1
    uint32_t positionalUsed;
    uint32_t fileDepth;  // response files open around the current text
    TArray<const char16_t*> files;  // their names, to refuse one that names itself
    TArray<char16_t> filesRead;     // every response file read, each name terminated
};

constexpr uint32_t CmdMaxFileDepth = 16;

constexpr uint32_t CmdValueType(uint32_t flags) { return (flags >> 8) & 0xFF; }
constexpr uint32_t CmdKind(uint32_t flags) { return flags & 0xFF; }

// Sets a record from value text (length characters); a bad value reports code 2.
void CmdSetValue(CmdParseContext* ctx, CmdOptionRec* rec, const char16_t* value, uint32_t length);
// Reports through the error callback; argument and value need not be terminated.
void CmdReport(CmdParseContext* ctx, uint32_t code, const char16_t* argument, uint32_t argumentLength,
               const char16_t* value, uint32_t valueLength);
// Parses one text (a command line or a response file's) with the context.
bool CmdParseText(CmdParseContext* ctx, const char16_t* text);
// The command line after its first token (the program path) and the blanks after it.
const char16_t* CmdSkipProgramName(const char16_t* commandLine);
