#include "base/data/cmdredact.h"

#include <atomic>

namespace {

std::atomic<const CmdOption*> g_table{nullptr};
std::atomic<uint32_t> g_rows{0};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether the ASCII switch name starts the text (case-blind); its length when it does.
uint32_t NameAt(const char* text, const char* end, const char16_t* name) {
    uint32_t n = 0;
    for (; name[n]; ++n) {
        if (text + n >= end || name[n] > 0x7F || Lower(text[n]) != Lower(char(name[n]))) return 0;
    }
    return n;
}

// The end of the first secret name inside a switch word [begin, end), or null. Names
// are looked for anywhere before the first '=' or ':' (booleans may run together
// before them), never inside a value.
const char* SecretNameEnd(const char* begin, const char* end) {
    const CmdOption* table = g_table.load(std::memory_order_acquire);
    const uint32_t rows = table ? g_rows.load(std::memory_order_relaxed) : 0;
    if (begin == end || (*begin != '-' && *begin != '/')) return nullptr;
    for (const char* at = begin + 1; at < end && *at != '=' && *at != ':'; ++at) {
        for (uint32_t i = 0; i < rows; ++i) {
            const CmdOption& row = table[i];
            if (!(row.flags & CmdFlagSecret) || !row.name) continue;
            if (const uint32_t n = NameAt(at, end, row.name)) return at + n;
        }
    }
    return nullptr;
}

struct Out {
    char* at;
    char* last;  // room for the terminator
    void Put(const char* from, const char* to) {
        while (from < to && at < last) *at++ = *from++;
    }
    void Put(const char* text) {
        while (*text && at < last) *at++ = *text++;
    }
};

const char* WordEnd(const char* p) {
    bool quoted = false;
    for (; *p; ++p) {
        if (*p == '"') quoted = !quoted;
        else if ((*p == ' ' || *p == '\t') && !quoted) break;
    }
    return p;
}

}  // namespace

void CmdRedactSetTable(const CmdOption* table, uint32_t rowCount) {
    g_rows.store(table ? rowCount : 0, std::memory_order_relaxed);
    g_table.store(table, std::memory_order_release);
}

uint32_t CmdRedactLine(char* out, uint32_t size, const char* line) {
    if (!size) return 0;
    Out o{out, out + size - 1};
    bool valueNext = false;
    for (const char* p = line ? line : ""; *p;) {
        if (*p == ' ' || *p == '\t') {
            o.Put(p, p + 1);
            ++p;
            continue;
        }
        const char* end = WordEnd(p);
        // A quoted word is looked at without its quotes.
        const char* begin = *p == '"' ? p + 1 : p;
        if (valueNext) {
            valueNext = false;
            o.Put(CmdRedacted);
        } else if (const char* nameEnd = SecretNameEnd(begin, end)) {
            const bool separator = nameEnd < end && (*nameEnd == '=' || *nameEnd == ':');
            o.Put(p, nameEnd + (separator ? 1 : 0));
            const bool closingQuote = *p == '"' && end > begin && end[-1] == '"';
            const bool valueHere = nameEnd + (separator ? 1 : 0) < end - (closingQuote ? 1 : 0);
            if (valueHere || separator) o.Put(CmdRedacted);
            else valueNext = true;
            if (closingQuote) o.Put("\"");
        } else {
            o.Put(p, end);
        }
        p = end;
    }
    *o.at = 0;
    return uint32_t(o.at - out);
}
