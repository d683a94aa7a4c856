// Tokens, option groups, name matching and response files. Everything here reads
// text the user typed or a file held, so every walk is bounded by its terminator.
#include "base/data/cmdline_internal.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/file/fileseam.h"
#include "base/core/str.h"

namespace {

constexpr char16_t kMark = 0xFEFF;
const char16_t kTokenSeparators[] = u" \"\t\r\n\x1A";
const char16_t kPieceSeparators[] = u" \"\t\r\n\x1A-/=:+";

bool CmdInSet(char16_t c, const char16_t* set) {
    for (; *set; ++set) {
        if (*set == c) return true;
    }
    return false;
}

bool IsBool(const CmdOptionRec& rec) { return CmdValueType(rec.flags) == CmdValueType(CmdTypeBool); }

bool SameText(const CmdOptionRec& rec, const char16_t* a, const char16_t* b, uint32_t n) {
    return (rec.flags & CmdFlagCaseSensitive) ? StrCmpN(a, b, n) == 0 : StrCmpIN(a, b, n) == 0;
}

// The named option whose name begins the text [*pos, end), longest first; after a
// boolean (previous >= 0) a name may leave out what it shares with the previous one.
int32_t MatchName(CmdParser* parser, const char16_t** pos, const char16_t* end, int32_t previous) {
    const uint32_t textLength = static_cast<uint32_t>(end - *pos);
    const CmdOptionRec* prev = previous >= 0 ? &parser->options[uint32_t(previous)] : nullptr;
    for (uint32_t shared = prev ? prev->nameLength : 0;; --shared) {
        int32_t best = -1;
        uint32_t bestLength = 0;
        for (uint32_t i = 0; i < parser->options.Count(); ++i) {
            const CmdOptionRec& rec = parser->options[i];
            if (CmdKind(rec.flags) != CmdKindNamed || rec.nameLength <= shared) continue;
            // A later name of equal length replaces an earlier one; a match takes at least one character.
            const uint32_t rest = rec.nameLength - shared;
            if (rest < bestLength || rest > textLength) continue;
            if (shared && !SameText(rec, rec.name, prev->name, shared)) continue;
            if (!SameText(rec, rec.name + shared, *pos, rest)) continue;
            best = int32_t(i);
            bestLength = rest;
            if (rest == textLength) break;
        }
        if (best >= 0) {
            *pos += bestLength;
            return best;
        }
        if (shared == 0) return -1;
    }
}

void ReportUnmatched(CmdParseContext* ctx, const char16_t* from, const char16_t* to) {
    CmdReport(ctx, CmdErrorArgument, from, static_cast<uint32_t>(to - from), u"", 0);
}

// One token that starts with '-' or '/': options, booleans run together, and values.
bool ParseGroup(CmdParseContext* ctx, const char16_t* token) {
    CmdParser* parser = ctx->parser;
    const char16_t* p = token;
    for (;;) {
        while (*p && CmdInSet(*p, kPieceSeparators)) ++p;
        if (!*p) return true;
        const char16_t* pieceEnd = p;
        while (*pieceEnd && !CmdInSet(*pieceEnd, kPieceSeparators)) ++pieceEnd;
        int32_t index = MatchName(parser, &p, pieceEnd, -1);
        if (index < 0) {
            ReportUnmatched(ctx, p, pieceEnd);
            return false;
        }
        while (p < pieceEnd && IsBool(parser->options[uint32_t(index)])) {
            CmdSetValue(ctx, &parser->options[uint32_t(index)], u"", 0);
            index = MatchName(parser, &p, pieceEnd, index);
            if (index < 0) {
                ReportUnmatched(ctx, p, pieceEnd);
                return false;
            }
        }
        CmdOptionRec* rec = &parser->options[uint32_t(index)];
        const char16_t ender = *pieceEnd;
        if (ender == u'=' || ender == u':') {
            CmdSetValue(ctx, rec, pieceEnd + 1, StrLen(pieceEnd + 1));
            return true;
        }
        if (!IsBool(*rec)) {
            if (p < pieceEnd) {
                CmdSetValue(ctx, rec, p, static_cast<uint32_t>(pieceEnd - p));
            } else {
                ctx->pending = index;
            }
            return true;
        }
        if (ender == u'+' || ender == u'-') {
            CmdSetValue(ctx, rec, pieceEnd, 1);
            p = pieceEnd + 1;
        } else {
            CmdSetValue(ctx, rec, u"", 0);
            p = pieceEnd;
        }
    }
}

bool ParsePositional(CmdParseContext* ctx, const char16_t* token, uint32_t length) {
    CmdParser* parser = ctx->parser;
    if (ctx->positionalUsed < parser->positional.Count()) {
        CmdSetValue(ctx, &parser->options[parser->positional[ctx->positionalUsed++]], token, length);
        return true;
    }
    if (ctx->extra && ctx->extra(token, ctx->user)) return true;
    CmdReport(ctx, CmdErrorTooMany, token, length, u"", 0);
    return false;
}

// Whether the response file was read before on this command line; remembers it if not.
bool AlreadyRead(CmdParseContext* ctx, const char16_t* name) {
    for (const char16_t* seen = ctx->filesRead.Data(), *end = seen + ctx->filesRead.Count(); seen < end;
         seen += StrLen(seen) + 1) {
        if (StrCmpIN(seen, name, StrNoLimit) == 0) return true;
    }
    const uint32_t length = StrLen(name) + 1;
    MemCopy(ctx->filesRead.AddSpace(length), name, size_t{length} * sizeof(char16_t));
    return false;
}

// A response file's text goes through the same steps with the same context. A file
// that names itself, directly or through others, is refused as an invalid file. Each
// file is read once per command line: files naming the next one several times would
// otherwise be parsed a number of times exponential in their count.
bool ParseResponseFile(CmdParseContext* ctx, const char16_t* name) {
    bool loop = ctx->fileDepth >= CmdMaxFileDepth;
    for (const char16_t* open : ctx->files) loop = loop || StrCmpIN(open, name, StrNoLimit) == 0;
    if (!loop && AlreadyRead(ctx, name)) {
        LogPrintfA(2, "CmdParserParse: response file %S named again; read once only", name);
        return true;
    }
    Handle file = loop ? nullptr : FileSeamOpen(name, FileSeamFlagsRead, nullptr);
    if (!file) {
        CmdReport(ctx, CmdErrorFile, name, StrLen(name), u"", 0);
        return false;
    }
    uint32_t bytes = 0;
    const char16_t* data = FileSeamLoadText(file, &bytes);
    const uint32_t chars = data ? bytes / uint32_t{sizeof(char16_t)} : 0;
    const uint32_t skip = chars && data[0] == kMark ? 1 : 0;
    // Copied and terminated: the text ends at its size even if the loader's does not.
    TArray<char16_t> text;
    char16_t* out = text.AddSpace(chars - skip + 1);
    if (chars > skip) MemCopy(out, data + skip, size_t{chars - skip} * sizeof(char16_t));
    out[chars - skip] = 0;
    if (data) FileSeamFreeBuffer(file, data);
    HandleClose(file);

    ctx->files.Add(name);
    ++ctx->fileDepth;
    const bool ok = CmdParseText(ctx, text.Data());
    --ctx->fileDepth;
    ctx->files.Pop();
    return ok;
}

bool ParseToken(CmdParseContext* ctx, const char16_t* token, uint32_t length) {
    if (ctx->pending >= 0) {
        // Whatever it looks like, the token is the value the last option waits for.
        CmdOptionRec* rec = &ctx->parser->options[uint32_t(ctx->pending)];
        ctx->pending = -1;
        CmdSetValue(ctx, rec, token, length);
        return true;
    }
    if (token[0] == u'-' || token[0] == u'/') {
        if (ParseGroup(ctx, token)) return true;
    } else if (token[0] == u'@') {
        return ParseResponseFile(ctx, token + 1);
    }
    return ParsePositional(ctx, token, length);
}

}  // namespace

bool CmdParseText(CmdParseContext* ctx, const char16_t* text) {
    const char16_t* cursor = text;
    TArray<char16_t> token;
    for (;;) {
        token.Truncate(0);
        if (!StrTokenizeArray(&cursor, &token, kTokenSeparators)) return true;
        if (!ParseToken(ctx, token.Data(), token.Count() - 1)) return false;
    }
}

const char16_t* CmdSkipProgramName(const char16_t* commandLine) {
    ED_ASSERT(commandLine);
    const char16_t* p = commandLine;
    if (*p == u'"') {
        for (++p; *p && *p != u'"'; ++p) {
        }
        if (*p) ++p;
    } else {
        while (*p && !CmdInSet(*p, kTokenSeparators)) ++p;
    }
    while (*p == u' ' || *p == u'\t') ++p;
    return p;
}
