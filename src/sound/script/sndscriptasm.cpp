/*
 * Translates sound scripts between text and their binary chunk file. The assembler reads the text
 * once, collecting names and code bytes, then fills in the jumps to labels and writes both chunks.
 * The disassembler walks the code three times: to collect jump targets, to find where instructions
 * start, and to print. Both directions take instruction sizes from SndScriptOpLength and spellings
 * from one mnemonic table, whose order is the opcode numbering.
 */
#include "sound/script/sndscriptasm.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "sound/script/sndscript.h"

namespace {

// Ours: the instruction set's names as the text spells them.
constexpr const char* kMnemonics[kSndScriptOpCount] = {
    "pushreg",  "setreg",       "push",       "pop",        "add",          "sub",         "less",
    "jumpzero", "jumpnonzero",  "jump",       "stop",       "wait",         "random",      "play",
    "pan",      "volume",       "pitch",      "mode3d",     "group",        "duration",    "volumepoint",
    "panpoint", "pitchpoint",   "level",      "category",   "musicmode",    "music",       "waitsounds",
    "equal",    "environment",  "hasmusic",   "stopmusic",  "setmusic",     "interface",   "musictheme",
    "themebit", "filter",       "trigger",    "fademusic",  "randomexcept", "notequal",    "fadevolume",
    "fadeocclusion", "distance", "setvar",    "getvar",     "setoption",    "getoption",
};

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Base 0 lets strtoll take decimal, 0x hex and leading-zero octal. The whole string must be a
// number within lo..hi; on failure *out is left alone.
bool Number(const std::string& s, int64_t lo, int64_t hi, int64_t* out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

std::u16string Widen(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t c = uint8_t(utf8[i]);
        uint32_t cp = c, extra = 0;
        if (c >= 0xF0) cp = c & 7, extra = 3;
        else if (c >= 0xE0) cp = c & 15, extra = 2;
        else if (c >= 0xC0) cp = c & 31, extra = 1;
        ++i;
        for (uint32_t k = 0; k < extra && i < utf8.size(); ++k, ++i) cp = cp << 6 | (uint8_t(utf8[i]) & 63);
        // Code points past 16 bits become a surrogate pair: 0x1F600 leaves 0xF600 after the
        // subtraction and yields D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

// UTF-16 back to UTF-8 for printing, one to four bytes per code point: 0xE9 becomes C3 A9.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size()) cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | cp >> 6), out += char(0x80 | (cp & 63));
        } else if (cp < 0x10000) {
            out += char(0xE0 | cp >> 12), out += char(0x80 | (cp >> 6 & 63)), out += char(0x80 | (cp & 63));
        } else {
            out += char(0xF0 | cp >> 18), out += char(0x80 | (cp >> 12 & 63));
            out += char(0x80 | (cp >> 6 & 63)), out += char(0x80 | (cp & 63));
        }
    }
    return out;
}

void PutLe(std::vector<uint8_t>* code, uint32_t v, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) code->push_back(uint8_t(v >> (8 * i)));
}

// A jump operand waiting for its label: the offset of its two bytes in the code, and the source
// line to blame if the label never turns up.
struct Fixup {
    size_t at;
    std::string label;
    int line;
};

}  // namespace

const char* SndScriptMnemonic(uint32_t op) { return op < kSndScriptOpCount ? kMnemonics[op] : nullptr; }

// Writes *file only on success and *error only on failure. Names and code grow separately, so name
// lines may stand anywhere without moving a label.
bool SndScriptAssemble(const std::string& text, std::vector<uint8_t>* file, std::string* error) {
    std::vector<uint8_t> code;
    std::u16string names;
    std::map<std::string, uint32_t> labels;
    std::vector<Fixup> fixups;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++line;
        // The comment is cut before anything else is read, so a semicolon ends even a name.
        const size_t semi = raw.find(';');
        std::string s = Trim(semi == std::string::npos ? raw : raw.substr(0, semi));
        if (s.empty()) continue;
        if (s.back() == ':') {
            const std::string label = Trim(s.substr(0, s.size() - 1));
            if (label.empty() || labels.count(label)) return fail("label '" + label + "' empty or repeated");
            // A label is the offset of the next code byte. One after the last instruction is
            // allowed: the loader appends a stop at that offset.
            labels[label] = uint32_t(code.size());
            continue;
        }
        const size_t space = s.find_first_of(" \t");
        const std::string word = s.substr(0, space);
        const std::string operand = space == std::string::npos ? "" : Trim(s.substr(space));
        if (word == "name") {
            int64_t id = 0;
            if (!operand.empty() && operand[0] == '#') {
                if (!Number(operand.substr(1), 1, FileIdMax, &id)) return fail("no archive file id '" + operand + "'");
                char16_t idName[3];
                FileIdToName(uint32_t(id), idName);
                names += idName;
            } else {
                names += Widen(operand);
            }
            // Each entry is closed by a zero, even an empty one, so a bare name line still takes
            // up an index.
            names += char16_t(0);
            continue;
        }
        int64_t value = 0;
        if (word == "byte") {
            if (!Number(operand, 0, 255, &value)) return fail("no byte '" + operand + "'");
            code.push_back(uint8_t(value));
            continue;
        }
        uint32_t op = 0;
        while (op < kSndScriptOpCount && word != kMnemonics[op]) ++op;
        if (op == kSndScriptOpCount) return fail("no instruction '" + word + "'");
        const uint32_t length = SndScriptOpLength(op);
        // One-byte instructions must have no operand and longer ones must have one; the two tests
        // disagree exactly when that is broken.
        if ((length == 1) != operand.empty()) return fail(length == 1 ? "'" + word + "' takes no operand"
                                                                      : "'" + word + "' needs an operand");
        code.push_back(uint8_t(op));
        if (length == 2) {
            if (!Number(operand, 0, 255, &value)) return fail("no register '" + operand + "'");
            PutLe(&code, uint32_t(value), 1);
        } else if (length == 5) {
            // The range covers signed and unsigned spellings: -1 and 4294967295 both store FF FF
            // FF FF.
            if (!Number(operand, INT32_MIN, UINT32_MAX, &value)) return fail("no 32-bit value '" + operand + "'");
            PutLe(&code, uint32_t(value), 4);
        } else if (length == 3) {
            // A number is tried first and taken as an absolute code offset; anything else is a
            // label, which may be defined further down.
            if (Number(operand, 0, 0xFFFF, &value)) {
                PutLe(&code, uint32_t(value), 2);
            } else {
                // The position is noted before the two placeholder bytes go in. They must be there
                // now, or the labels that follow would get offsets two too low.
                fixups.push_back({code.size(), operand, line});
                PutLe(&code, 0, 2);
            }
        }
    }
    for (const Fixup& f : fixups) {
        // fail() reports the current line, which by now is the last one, so it is set back to the
        // jump's own.
        line = f.line;
        auto it = labels.find(f.label);
        if (it == labels.end()) return fail("no label '" + f.label + "'");
        // The operand has 16 bits; offset 65536 would be stored as 0.
        if (it->second > 0xFFFF) return fail("label '" + f.label + "' beyond 65535");
        // Low byte first, as U16 reads it: offset 300 is stored as 2C 01.
        code[f.at] = uint8_t(it->second);
        code[f.at + 1] = uint8_t(it->second >> 8);
    }
    HRiff riff = RiffCreate(kSndScriptFileType);
    TArray<uint8_t>* chunk = RiffBeginChunk(riff, kSndScriptNamesChunk);
    for (char16_t c : names) chunk->Add(uint8_t(c)), chunk->Add(uint8_t(c >> 8));
    RiffEndChunk(riff, kSndScriptNamesChunk);
    chunk = RiffBeginChunk(riff, kSndScriptCodeChunk);
    for (uint8_t b : code) chunk->Add(b);
    RiffEndChunk(riff, kSndScriptCodeChunk);
    TArray<uint8_t> out;
    RiffWrite(riff, &out);
    HandleClose(riff);
    file->assign(out.Data(), out.Data() + out.Count());
    return true;
}

// Bytes that form no whole instruction are printed as byte lines, so damaged code can still be
// listed and assembled again.
bool SndScriptDisassemble(const void* data, uint32_t size, std::string* text) {
    if (!SndScriptIsFile(data, size)) return false;
    HRiff riff = RiffOpen(RiffModeBorrow, size, data);
    std::ostringstream out;
    uint32_t bytes = 0;
    if (const auto* p = static_cast<const uint8_t*>(RiffLockChunk(riff, kSndScriptNamesChunk, &bytes))) {
        std::u16string name;
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            const char16_t c = char16_t(p[i] | p[i + 1] << 8);
            if (c) {
                name += c;
                continue;
            }
            // An archive file id is stored as a two-character name; only those are printed in the
            // # form.
            if (const uint32_t id = FileNameToId(name.c_str()); id && name.size() == 2) {
                out << "name #" << id << "\n";
            } else {
                out << (name.empty() ? "name" : "name " + Narrow(name)) << "\n";
            }
            name.clear();
        }
        RiffUnlockChunk(riff, kSndScriptNamesChunk);
    }
    std::vector<uint8_t> code;
    if (const auto* p = static_cast<const uint8_t*>(RiffLockChunk(riff, kSndScriptCodeChunk, &bytes))) {
        code.assign(p, p + bytes);
        RiffUnlockChunk(riff, kSndScriptCodeChunk);
    }
    HandleClose(riff);
    // Jump targets inside the code get labels; others stay numbers.
    std::set<uint32_t> targets;
    // This walk must step exactly as the two below do, one byte past anything undecodable, or the
    // labels would not match the printed lines.
    for (uint32_t at = 0; at < code.size();) {
        const uint32_t length = SndScriptOpLength(code[at]);
        if (length == 0 || at + length > code.size()) {
            ++at;
            continue;
        }
        if (length == 3) targets.insert(uint32_t(code[at + 1] | code[at + 2] << 8));
        at += length;
    }
    // Offsets that get a line of their own. A target inside an operand or at the very end of the
    // code has no line to carry a label, so it stays a number: a lone jump to its own end prints
    // as jump 3.
    std::set<uint32_t> starts;
    for (uint32_t at = 0; at < code.size();) {
        const uint32_t length = SndScriptOpLength(code[at]);
        starts.insert(at);
        at += (length == 0 || at + length > code.size()) ? 1 : length;
    }
    auto label = [&](uint32_t target) {
        return starts.count(target) ? "at" + std::to_string(target) : std::to_string(target);
    };
    for (uint32_t at = 0; at < code.size();) {
        if (targets.count(at)) out << label(at) << ":\n";
        const uint32_t op = code[at];
        const uint32_t length = SndScriptOpLength(op);
        // Either no such opcode, or an operand cut off by the end of the code: a final 2 with
        // nothing after it prints as byte 2.
        if (length == 0 || at + length > code.size()) {
            out << "    byte " << op << "\n";
            ++at;
            continue;
        }
        out << "    " << kMnemonics[op];
        if (length == 2) out << " " << unsigned(code[at + 1]);
        if (length == 3) out << " " << label(uint32_t(code[at + 1] | code[at + 2] << 8));
        if (length == 5) {
            const uint32_t v = uint32_t(code[at + 1]) | uint32_t(code[at + 2]) << 8 | uint32_t(code[at + 3]) << 16 |
                               uint32_t(code[at + 4]) << 24;
            // Printed signed; the assembler's range takes negative values back to the same four
            // bytes.
            out << " " << int32_t(v);
        }
        out << "\n";
        at += length;
    }
    *text = out.str();
    return true;
}
