/*
 * Turns a table of option rows into a parser behind a handle, parses a command line against it and
 * answers queries by option id. Creation makes one record per row with its default value; parsing
 * goes through CmdParseText and then checks that enough positional arguments came; the getters
 * read the records. CmdReport and CmdSetValue work on the context of the parse under way. When the
 * caller passes no text, the process's own command line is used, captured once during static
 * initialisation.
 */
#include "base/data/cmdline.h"

#include <algorithm>

#include "base/data/cmdline_internal.h"
#include "base/data/cmdline_os.h"
#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"

namespace {

const char16_t kEmpty[] = u"";

// Indexed by error code, so the order must match the CmdError constants. The argument is formatted
// first and the value second.
const char16_t* const kMessages[] = {
    u"Invalid argument: %s",
    u"Invalid file: %s",
    u"Argument %s invalid value: %s",
    u"Too few arguments",
    u"Too many arguments: %s",
};

CmdParser* ParserOf(HCmdParser handle) {
    auto* parser = dynamic_cast<CmdParser*>(HandleGet(handle, CmdParserAccess));
    ED_ASSERT_MSG(parser, "not an HCmdParser");
    return parser;
}

CmdOptionRec* RecordOf(HCmdParser handle, uint32_t id) {
    CmdOptionRec* rec = ParserOf(handle)->FindById(id);
    ED_ASSERT_MSG(rec, "no option has this id");
    return rec;
}

// A terminated copy of length characters, for the runtime's conversions.
const char16_t* Terminated(TArray<char16_t>* scratch, const char16_t* text, uint32_t length) {
    // The result points into scratch and lasts only until scratch is changed or destroyed. Text
    // may be null when length is 0.
    scratch->Truncate(0);
    char16_t* out = scratch->AddSpace(length + 1);
    if (length) MemCopy(out, text, size_t{length} * sizeof(char16_t));
    out[length] = 0;
    return out;
}

}  // namespace

CmdParser::CmdParser(const CmdOption* table, uint32_t rowCount) {
    ED_ASSERT(table || !rowCount);
    uint32_t largestId = 0;
    for (uint32_t i = 0; i < rowCount; ++i) {
        const CmdOption& row = table[i];
        const uint32_t type = CmdValueType(row.flags);
        ED_ASSERT_MSG(type <= CmdValueType(CmdTypeUInt), "unknown option value type");
        if (CmdKind(row.flags) == CmdKindNamed) {
            ED_ASSERT_MSG(row.name, "a named option needs a name");
        } else {
            ED_ASSERT_MSG(!row.name, "a positional option has no name");
            if (CmdKind(row.flags) == CmdKindRequired) ++requiredCount;
        }
        // The record keeps the row's name pointer, so the name strings must outlive the parser.
        CmdOptionRec rec{row.flags, row.name, row.id, 0, nullptr, nullptr, row.name ? StrLen(row.name) : 0};
        if (type == CmdValueType(CmdTypeBool)) rec.value = (row.flags & CmdFlagDefaultTrue) ? 1 : 0;
        if (type == CmdValueType(CmdTypeString)) rec.text = kEmpty;
        options.Add(rec);
        if (row.id > largestId) largestId = row.id;
    }
    // The index maps an id straight to its row, capped at twice the row count so that one large id
    // cannot inflate it. Ids 1, 2 and 1000 give min(1001, 6) = 6 slots; 1000 is left to the scan
    // in FindById. The sum is 64-bit so that the largest possible id does not wrap to 0.
    const uint64_t indexSize = rowCount ? std::min<uint64_t>(uint64_t{largestId} + 1, uint64_t{rowCount} * 2) : 0;
    idIndex.SetCount(static_cast<uint32_t>(indexSize), true);
    for (uint32_t i = 0; i < rowCount; ++i) {
        if (table[i].id < indexSize) idIndex[table[i].id] = i;
    }
    // Required positionals come first, then the others, each group in table order. Rows optional,
    // required, named, required give 1, 3, 0. CmdParserParse relies on this when it compares a
    // plain count with requiredCount.
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < rowCount; ++i) {
            const uint32_t kind = CmdKind(table[i].flags);
            if (kind != CmdKindNamed && (kind == CmdKindRequired) == (pass == 0)) positional.Add(i);
        }
    }
}

CmdParser::~CmdParser() {
    for (CmdOptionRec& rec : options) MemFree(rec.owned);
}

CmdOptionRec* CmdParser::FindById(uint32_t id) {
    if (id < idIndex.Count()) {
        CmdOptionRec* rec = &options[idIndex[id]];
        // A slot no row filled still leads to some record, so the record's own id decides. A
        // mismatch needs no scan, since each id below the index size was entered in the index.
        return rec->id == id ? rec : nullptr;
    }
    for (CmdOptionRec& rec : options) {
        if (rec.id == id) return &rec;
    }
    return nullptr;
}

void CmdReport(CmdParseContext* ctx, uint32_t code, const char16_t* argument, uint32_t argumentLength,
               const char16_t* value, uint32_t valueLength) {
    if (!ctx->error) return;
    ED_ASSERT(code < sizeof kMessages / sizeof kMessages[0]);
    TArray<char16_t> argumentText, valueText;
    const char16_t* arg = Terminated(&argumentText, argument, argumentLength);
    const char16_t* val = Terminated(&valueText, value, valueLength);
    // In characters: both texts plus 256 for the fixed wording and the terminator.
    const uint32_t size = argumentLength + valueLength + 256;
    auto* message = static_cast<char16_t*>(MEM_ALLOC(size * uint32_t{sizeof(char16_t)}, 0));
    StrPrintf(message, size, kMessages[code], arg, val);
    // The message and both texts are freed after this call, so the callback must copy what it
    // wants to keep.
    ctx->error(message, code, arg, val, ctx->user);
    MemFree(message);
}

void CmdSetValue(CmdParseContext* ctx, CmdOptionRec* rec, const char16_t* value, uint32_t length) {
    TArray<char16_t> scratch;
    const char16_t* text = Terminated(&scratch, value, length);
    const char16_t* end = text;
    const char16_t* name = rec->name ? rec->name : kEmpty;
    switch (CmdValueType(rec->flags)) {
        case CmdValueType(CmdTypeBool):
            // Only the first character counts when it is a sign; whatever follows it is ignored.
            if (text[0] == u'+' || text[0] == u'-') {
                rec->value = text[0] == u'+';
            } else if (!length) {
                // A bare switch gives the opposite of the default, not of the current value, so
                // repeating it changes nothing more.
                rec->value = (rec->flags & CmdFlagDefaultTrue) ? 0 : 1;
            } else {
                CmdReport(ctx, CmdErrorValue, name, rec->nameLength, value, length);
            }
            return;
        case CmdValueType(CmdTypeFloat):
            // Stored as the float's bit pattern: 1.0 is kept as 0x3F800000, and a reader of the
            // number must cast the bits back.
            rec->value = std::bit_cast<uint32_t>(static_cast<float>(StrToFloat(text, &end)));
            break;
        case CmdValueType(CmdTypeInt):
            rec->value = static_cast<uint32_t>(StrToInt(text, &end));
            break;
        case CmdValueType(CmdTypeUInt):
            rec->value = StrToUInt(text, &end, 0);
            break;
        case CmdValueType(CmdTypeString):
            // The last value given wins. Freeing the earlier copy invalidates any pointer
            // CmdParserGetString returned for this option; text itself lives in scratch and is
            // unaffected.
            MemFree(rec->owned);
            rec->owned = StrDup(text);
            rec->text = rec->owned;
            return;
    }
    // The number read is kept even when text follows it.
    if (*end) CmdReport(ctx, CmdErrorValue, name, rec->nameLength, value, length);
}

HCmdParser CmdParserCreate(const CmdOption* table, uint32_t rowCount) {
    return HandleCreate(new CmdParser(table, rowCount), "HCmdParser", CmdParserAccess, nullptr, nullptr);
}

int CmdParserParse(HCmdParser handle, CmdExtraArgProc extra, CmdErrorProc error, const char16_t* commandLine,
                   void* user) {
    CmdParser* parser = ParserOf(handle);
    CmdParseContext ctx{parser, extra, error, user, -1, 0, 0, {}, {}};
    // The program name is skipped only in the process's own command line; text from the caller
    // must start with the arguments.
    const char16_t* text = commandLine ? commandLine : CmdSkipProgramName(OsGetCommandLine());
    if (!CmdParseText(&ctx, text)) return 0;
    if (ctx.positionalUsed < parser->requiredCount) {
        CmdReport(&ctx, CmdErrorTooFew, kEmpty, 0, kEmpty, 0);
        return 0;
    }
    return 1;
}

uint32_t CmdParserGetFlag(HCmdParser handle, uint32_t id) { return RecordOf(handle, id)->value; }

const char16_t* CmdParserGetString(HCmdParser handle, uint32_t id) {
    const CmdOptionRec* rec = RecordOf(handle, id);
    // The string belongs to the parser: it is valid until the option is set again or the parser is
    // destroyed. Options of other types have no text and give the empty string.
    return rec->text ? rec->text : kEmpty;
}

uint32_t CmdParserGetNumber(HCmdParser handle, uint32_t id) { return RecordOf(handle, id)->value; }

namespace {
// Captured during static initialisation, before main, and kept for the process.
const TArray<char16_t>& ProcessCommandLine() {
    // The array is never deleted, so the pointer OsGetCommandLine returns stays valid even while
    // static objects are being destroyed.
    static const TArray<char16_t>* captured = [] {
        auto* text = new TArray<char16_t>;
        CmdOsReadCommandLine(text);
        // The count includes the terminator, so more than 1 means at least one character.
        ED_ASSERT_MSG(text->Count() > 1, "no command line");
        return text;
    }();
    return *captured;
}
// Forces the capture during static initialisation. If another initialiser asks for the command
// line earlier, the function's static captures it then, and this call finds it done.
[[maybe_unused]] const bool g_captured = (ProcessCommandLine(), true);
}  // namespace

const char16_t* OsGetCommandLine() { return ProcessCommandLine().Data(); }
