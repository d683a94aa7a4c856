/*
 * Keeps registry keys and values in one text file per root. A read loads the whole file, looks up
 * one entry and drops the rest; a write loads it, lets a small function edit the keys in memory
 * and saves them whole. A key object therefore holds only a root number and a path, and its entry
 * is searched for again on each read or write. Modify, Lookup and OsRegOpenKey hold the process
 * mutex and the file lock around this work. Parse and Format turn the text into keys and back, and
 * must agree on the escapes.
 */
#include "platform/os/osreg.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/str.h"
#include "platform/os/osreg_internal.h"
#include "platform/os/osstr.h"

// The path is relative to the root, with single '\' between levels, and empty for the root itself.
// It is not checked again while the key is open, so a deletion shows only at the next search.
struct OsRegKeyState {
    uint32_t root;  // 0 the current user, 1 the machine
    std::u16string path;
    bool isRoot;
};

using namespace osreg;

namespace {

OsRegKeyState g_roots[2] = {{0, u"", true}, {1, u"", true}};
// Serialises the threads of this process, while HiveLock works across processes; this one is taken
// first. It is not recursive, so a change passed to Modify must not call a function that takes it.
std::mutex g_lock;

// Only A to Z fold ('A', 65, becomes 97); other letters, accented ones among them, must match
// exactly.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

// Key and value names are case-blind, as the system's are.
bool SameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

// The parent's path joined with a subkey, separators tidied; false for an empty name.
bool JoinPath(const std::u16string& parent, const char16_t* subkey, std::u16string* out) {
    *out = parent;
    const char16_t* p = subkey;
    while (*p) {
        while (*p == u'\\') ++p;
        const char16_t* start = p;
        while (*p && *p != u'\\') ++p;
        // Reached after trailing separators. Parent "Software" with subkey "\A\\B\" gives
        // "Software\A\B".
        if (p == start) break;
        if (!out->empty()) out->push_back(u'\\');
        out->append(start, size_t(p - start));
    }
    // A parent below the root with an empty subkey gives its own path and true; false needs an
    // empty parent path as well.
    return !out->empty();
}

Key* FindKey(Hive& hive, const std::u16string& path) {
    for (Key& k : hive) {
        if (SameName(k.path, path)) return &k;
    }
    return nullptr;
}

// A key exists when it was made itself or lies above one that was.
bool KeyExists(Hive& hive, const std::u16string& path) {
    if (FindKey(hive, path)) return true;
    // The added separator keeps "Soft" from being taken for a parent of "Software".
    const std::u16string prefix = path + u"\\";
    for (const Key& k : hive) {
        if (k.path.size() > prefix.size() && SameName(k.path.substr(0, prefix.size()), prefix)) return true;
    }
    return false;
}

// The key's own entry, made when the key exists only as a parent; null when it is gone.
Key* EnsureKey(Hive& hive, const std::u16string& path) {
    if (Key* k = FindKey(hive, path)) return k;
    if (!KeyExists(hive, path)) return nullptr;
    return &hive.emplace_back(Key{path, {}});
}

Value* FindValue(Key& key, const std::u16string& name) {
    for (Value& v : key.values) {
        if (SameName(v.name, name)) return &v;
    }
    return nullptr;
}

// Loads the key's root, lets the change edit it, and saves when it reports a change.
template <class Change>
void Modify(OsRegKey key, Change change) {
    if (!key) return;
    std::lock_guard<std::mutex> hold(g_lock);
    // Exclusive from before the load until after the save, so another process cannot write in
    // between and have its change lost.
    HiveLock fileLock(key->root, true);
    Hive hive;
    // A file that exists but cannot be read is never replaced by a smaller one.
    if (LoadHive(key->root, &hive) && change(hive)) SaveHive(key->root, hive);
}

// Reads the key's value under the shared lock; false when key or value is missing.
bool Lookup(OsRegKey key, const char16_t* name, Value* out) {
    std::lock_guard<std::mutex> hold(g_lock);
    HiveLock fileLock(key->root, false);
    Hive hive;
    LoadHive(key->root, &hive);
    Key* k = FindKey(hive, key->path);
    Value* v = k ? FindValue(*k, name) : nullptr;
    if (!v) return false;
    *out = *v;
    return true;
}

}  // namespace

OsRegKey OsRegCurrentUser() { return &g_roots[0]; }
OsRegKey OsRegLocalMachine() { return &g_roots[1]; }

OsRegKey OsRegCreateKey(OsRegKey root, const char16_t* subkey, uint32_t access) {
    ED_ASSERT(root != nullptr && subkey != nullptr);
    std::u16string path;
    if (!JoinPath(root->path, subkey, &path)) return nullptr;
    // Stays false when Modify cannot load the file and so does not run the change; the caller then
    // gets null.
    bool ok = false;
    Modify(root, [&](Hive& hive) {
        ok = true;
        // Every level of the path exists afterwards, as the system makes them.
        bool changed = false;
        // For "A\B" the first search finds the separator at 1 and gives "A"; the next finds none,
        // and substr up to npos gives the whole "A\B". Searching from index 1 is enough because
        // JoinPath leaves no leading separator.
        for (size_t end = 0; end != std::u16string::npos;) {
            end = path.find(u'\\', end + 1);
            const std::u16string level = path.substr(0, end);
            if (!FindKey(hive, level)) {
                hive.push_back(Key{level, {}});
                changed = true;
            }
        }
        // False when all levels were there already, which spares rewriting the file.
        return changed;
    });
    return ok ? new OsRegKeyState{root->root, path, false} : nullptr;
}

OsRegKey OsRegOpenKey(OsRegKey root, const char16_t* subkey, uint32_t access) {
    if (!root || !subkey) return nullptr;
    std::u16string path;
    // An empty name at a root opens the root again, as a separate object that OsRegCloseKey can
    // delete. The file need not be read for it.
    if (!JoinPath(root->path, subkey, &path)) return new OsRegKeyState{root->root, root->path, false};
    std::lock_guard<std::mutex> hold(g_lock);
    HiveLock fileLock(root->root, false);
    Hive hive;
    LoadHive(root->root, &hive);
    return KeyExists(hive, path) ? new OsRegKeyState{root->root, path, false} : nullptr;
}

void OsRegCloseKey(OsRegKey key) {
    if (key && !key->isRoot) delete key;
}

uint32_t OsRegDeleteKey(OsRegKey root, const char16_t* subkey) {
    if (!root || !subkey) return 0;
    std::u16string path;
    // Without a name at a root the path is empty, and the root itself cannot be deleted.
    if (!JoinPath(root->path, subkey, &path)) return 87;
    uint32_t result = 2;
    Modify(root, [&](Hive& hive) {
        for (size_t i = 0; i < hive.size(); ++i) {
            if (!SameName(hive[i].path, path)) continue;
            const std::u16string prefix = path + u"\\";
            for (const Key& k : hive) {
                if (k.path.size() > prefix.size() && SameName(k.path.substr(0, prefix.size()), prefix)) {
                    result = 5;  // the system refuses a key that still has subkeys
                    return false;
                }
            }
            hive.erase(hive.begin() + ptrdiff_t(i));
            result = 0;
            return true;
        }
        return false;
    });
    return result;
}

void OsRegReadString(OsRegKey key, const char16_t* name, uint32_t size, char16_t* out) {
    ED_ASSERT(name != nullptr && out != nullptr && size != 0);
    out[0] = 0;
    Value v;
    if (!key || !Lookup(key, name, &v) || v.type != kTypeString) return;
    StrCopy(out, v.text.c_str(), size);
}

bool OsRegReadDword(OsRegKey key, const char16_t* name, uint32_t* out) {
    ED_ASSERT(name != nullptr && out != nullptr);
    if (!key) return false;
    Value v;
    const bool ok = Lookup(key, name, &v) && v.type == kTypeDword;
    *out = ok ? v.number : 0;
    return ok;
}

void OsRegWriteString(OsRegKey key, const char16_t* name, const char16_t* text) {
    ED_ASSERT(name != nullptr && text != nullptr);
    Modify(key, [&](Hive& hive) {
        // EnsureKey rather than FindKey: a key known only as the parent of others gets its own
        // entry here, while a deleted one is not brought back.
        Key* k = EnsureKey(hive, key->path);
        if (!k) return false;
        Value* v = FindValue(*k, name);
        // A new value takes the caller's spelling. An existing one keeps its stored spelling while
        // type, text and number are replaced, so a number can become a string.
        if (!v) v = &k->values.emplace_back(Value{name, kTypeString, u"", 0});
        *v = Value{v->name, kTypeString, text, 0};
        return true;
    });
}

void OsRegWriteDword(OsRegKey key, const char16_t* name, uint32_t value) {
    ED_ASSERT(name != nullptr);
    Modify(key, [&](Hive& hive) {
        Key* k = EnsureKey(hive, key->path);
        if (!k) return false;
        Value* v = FindValue(*k, name);
        if (!v) v = &k->values.emplace_back(Value{name, kTypeDword, u"", 0});
        *v = Value{v->name, kTypeDword, u"", value};
        return true;
    });
}

void OsRegDeleteValue(OsRegKey key, const char16_t* name) {
    ED_ASSERT(name != nullptr);
    Modify(key, [&](Hive& hive) {
        Key* k = FindKey(hive, key->path);
        if (!k) return false;
        for (size_t i = 0; i < k->values.size(); ++i) {
            if (SameName(k->values[i].name, name)) {
                k->values.erase(k->values.begin() + ptrdiff_t(i));
                return true;
            }
        }
        return false;
    });
}

void OsRegReadSoftwareString(const char16_t* subkey, const char16_t* name, char16_t* out, uint32_t size) {
    ED_ASSERT(subkey != nullptr && name != nullptr && out != nullptr && size != 0);
    const std::u16string path = std::u16string(u"Software\\") + subkey;
    OsRegKey key = OsRegOpenKey(OsRegLocalMachine(), path.c_str(), OsRegRead);
    // The key decides, not the value: when the machine's key exists without this value, the result
    // is empty and the user's root is not tried.
    if (!key) key = OsRegOpenKey(OsRegCurrentUser(), path.c_str(), OsRegRead);
    out[0] = 0;
    if (!key) return;
    OsRegReadString(key, name, size, out);
    OsRegCloseKey(key);
}

// ---- the text of a settings file ----
//   [Software\\Corvaine\\Velmora]     a key; '\', '"', ']' and controls escaped
//   "Path"="C:\\Games\\Velmora"       a string value
//   "Chapter1"=dword:00000001         a 32-bit number
namespace osreg {
namespace {

void Escape(std::string* out, const std::u16string& text) {
    // A UTF-16 unit takes at most 3 bytes in UTF-8, so a piece of 1000 needs at most 3000 and the
    // terminator, which 4096 holds.
    char utf8[4 * 1024];
    for (size_t i = 0; i < text.size();) {
        const size_t n = std::min<size_t>(1000, text.size() - i);
        std::u16string piece = text.substr(i, n);
        // A pair split between pieces is kept whole.
        if (n == 1000 && piece.back() >= 0xD800 && piece.back() <= 0xDBFF) piece.pop_back();
        OsWideToCodePage(utf8, piece.c_str(), sizeof(utf8), OsCodePageUtf8);
        for (const char* p = utf8; *p; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            // A bare quote or ']' would end the text early for Unescape. A literal x gets no
            // backslash, so "\x" can only mean a hex byte.
            if (c == '\\' || c == '"' || c == ']') {
                out->push_back('\\');
                out->push_back(char(c));
            } else if (c < 0x20 || c == 0x7F) {
                // A raw newline would split the line that Parse reads, so control bytes go out in
                // hex; a tab becomes \x09.
                out->push_back('\\');
                out->push_back('x');
                out->push_back(HexDigit(c >> 4));
                out->push_back(HexDigit(c));
            } else {
                out->push_back(char(c));
            }
        }
        i += piece.size() ? piece.size() : 1;
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads escaped text up to the closing character; false on a malformed escape or
// a missing close. *p ends after the close.
bool Unescape(const char** p, const char* end, char close, std::u16string* out) {
    // Escapes stand for UTF-8 bytes, not characters, so the conversion waits until all are
    // gathered: \xC3\xA9 gives one letter.
    std::string bytes;
    const char* s = *p;
    while (s < end && *s != close) {
        if (*s == '\\') {
            if (s + 1 >= end) return false;
            if (s[1] == 'x') {
                if (s + 3 >= end || HexValue(s[2]) < 0 || HexValue(s[3]) < 0) return false;
                const char c = char(HexValue(s[2]) * 16 + HexValue(s[3]));
                if (c == 0) return false;
                bytes.push_back(c);
                s += 4;
            } else {
                bytes.push_back(s[1]);
                s += 2;
            }
        } else {
            bytes.push_back(*s++);
        }
    }
    if (s >= end) return false;
    *p = s + 1;
    // UTF-8 text never needs more UTF-16 units than it has bytes, so the byte count plus a
    // terminator is room enough.
    std::u16string wide(bytes.size() + 1, u'\0');
    const uint32_t n = OsCodePageToWide(wide.data(), bytes.c_str(), uint32_t(wide.size()), OsCodePageUtf8);
    wide.resize(n);
    *out = wide;
    return true;
}

bool ParseValue(const char* s, const char* end, Value* value) {
    if (s >= end || *s != '"') return false;
    ++s;
    if (!Unescape(&s, end, '"', &value->name)) return false;
    if (s >= end || *s++ != '=') return false;
    if (s < end && *s == '"') {
        ++s;
        value->type = kTypeString;
        value->number = 0;
        return Unescape(&s, end, '"', &value->text) && s == end;
    }
    static const char kDword[] = "dword:";
    // Exactly 14 characters, checked before memcmp so that it cannot read past the line. Eight hex
    // digits just fill 32 bits, so the shifts below lose nothing: 0000001f gives 1 * 16 + 15 = 31.
    if (end - s != 6 + 8 || memcmp(s, kDword, 6) != 0) return false;
    uint32_t number = 0;
    for (const char* d = s + 6; d < end; ++d) {
        const int h = HexValue(*d);
        if (h < 0) return false;
        number = number << 4 | uint32_t(h);
    }
    value->type = kTypeDword;
    value->text.clear();
    value->number = number;
    return true;
}

}  // namespace

Hive Parse(const char* text, size_t length) {
    Hive hive;
    if (length > kMaxFileBytes) {
        LogPrintfA(2, "OsReg: settings file over %u bytes, rest ignored", uint32_t(kMaxFileBytes));
        length = kMaxFileBytes;
    }
    // Points into hive and is set anew whenever a key is added, since adding may move the others.
    // Values before the first key line are refused, as they have no key to go to.
    Key* current = nullptr;
    uint32_t line = 0;
    for (size_t i = 0; i < length;) {
        size_t stop = i;
        while (stop < length && text[stop] != '\n') ++stop;
        const char* s = text + i;
        const char* end = text + stop;
        if (end > s && end[-1] == '\r') --end;
        i = stop + 1;
        // Blank lines and comments are counted too, so the logged number matches the file.
        ++line;
        if (s == end || *s == ';') continue;
        bool ok = false;
        if (*s == '[') {
            const char* p = s + 1;
            std::u16string path;
            if (Unescape(&p, end, ']', &path) && p == end && !path.empty()) {
                // A key listed twice is merged into one entry, and a value given twice keeps the
                // last one.
                current = FindKey(hive, path);
                if (!current) current = &hive.emplace_back(Key{path, {}});
                ok = true;
            }
        } else if (current) {
            Value value;
            if (ParseValue(s, end, &value)) {
                if (Value* old = FindValue(*current, value.name)) *old = value;
                else current->values.push_back(value);
                ok = true;
            }
        }
        if (!ok) LogPrintfA(2, "OsReg: bad line %u in a settings file, skipped", line);
    }
    return hive;
}

std::string Format(const Hive& hive) {
    std::string out = "; Velmora settings\n";
    for (const Key& k : hive) {
        out += "\n[";
        Escape(&out, k.path);
        out += "]\n";
        for (const Value& v : k.values) {
            out += '"';
            Escape(&out, v.name);
            out += "\"=";
            if (v.type == kTypeString) {
                out += '"';
                Escape(&out, v.text);
                out += "\"\n";
            } else {
                // The 6 characters of "dword:", 8 digits, the newline and the terminator fill the
                // 16 exactly. ParseValue accepts only eight digits, hence the zero padding.
                char number[16];
                StrPrintfA(number, sizeof(number), "dword:%08x\n", v.number);
                out += number;
            }
        }
    }
    return out;
}

}  // namespace osreg
