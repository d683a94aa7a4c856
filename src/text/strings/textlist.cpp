/*
 * Turns the bytes of a string list into a map ordered by id, then writes a run of ids from that
 * map as string records. Each text is checked as UTF-8, unescaped, widened to UTF-16 and stored
 * once in a scratch array as a trial, in that order, before it enters the map. The write step can
 * therefore walk the map without meeting a parsed text it cannot store.
 */
#include "text/strings/textlist.h"

#include <cstring>

#include "platform/os/osstr.h"
#include "text/strings/textwriter.h"

bool TextListIsUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80) continue;
        uint32_t need, code;
        // Starting at 0xC2 shuts out 0xC0 and 0xC1, which could only begin overlong forms of
        // ASCII, so two-byte codes need no range check below.
        if (c >= 0xC2 && c <= 0xDF) need = 1, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) need = 2, code = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) need = 3, code = c & 0x07;
        else return false;
        // Checked before the loop, so a sequence cut off by the end of the text is never read past
        // it.
        if (uint32_t(end - p) < need) return false;
        for (uint32_t i = 0; i < need; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return false;
            code = code << 6 | (*p & 0x3F);
        }
        // E0 80 AF decodes to 0x2F, under 0x800, and is refused as overlong; ED A0 80 gives
        // 0xD800, a surrogate.
        if ((need == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (need == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
    }
    return true;
}

std::string TextListUnescape(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        // Taking both backslashes at once keeps the second from pairing with a following n: two
        // backslashes and an n stay three characters.
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
            out += line.substr(i++, 2);  // a backslash the fix-ups will show
        } else if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else if (line[i] != '\r') {
            out += line[i];
        }
    }
    return out;
}

std::u16string TextListWide(const std::string& utf8) {
    // UTF-16 never needs more units than UTF-8 has bytes, so this leaves at least one unit to
    // spare.
    std::u16string out(utf8.size() + 1, u'\0');
    const uint32_t n = OsCodePageToWide(out.data(), utf8.c_str(), uint32_t(out.size()), OsCodePageUtf8);
    out.resize(n);
    return out;
}

namespace {

bool Fail(std::string* error, size_t line, const char* reason) {
    if (error) *error = "line " + std::to_string(line) + ": " + reason;
    return false;
}

}  // namespace

bool TextListParse(const void* data, size_t size, TextList* out, std::string* error) {
    if (size > TextListMaxBytes) return Fail(error, 0, "the list is too large");
    const char* p = static_cast<const char*>(data);
    const char* end = p + size;
    TArray<uint8_t> scratch;
    for (size_t number = 1; p < end; ++number) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!eol) eol = end;
        std::string line(p, size_t(eol - p));
        p = eol < end ? eol + 1 : end;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.size() > TextListMaxLineBytes) return Fail(error, number, "the line is too long");
        const size_t tab = line.find('\t');
        // At most ten digits, so the 64-bit sum below cannot overflow before the 2^31 test.
        if (tab == std::string::npos || tab == 0 || tab > 10) return Fail(error, number, "no ID and tab");
        uint64_t id = 0;
        for (size_t i = 0; i < tab; ++i) {
            if (line[i] < '0' || line[i] > '9') return Fail(error, number, "the ID is not a decimal number");
            id = id * 10 + uint32_t(line[i] - '0');
        }
        if (id >= 0x80000000u) return Fail(error, number, "the ID is too large");
        const std::string text = line.substr(tab + 1);
        // The conversion gets a bare pointer without a length, so an inner NUL would cut the text
        // short.
        if (std::memchr(text.data(), 0, text.size())) return Fail(error, number, "the text holds a NUL byte");
        if (!TextListIsUtf8(text)) return Fail(error, number, "the text is not UTF-8");
        const std::u16string wide = TextListWide(TextListUnescape(text));
        scratch.Truncate(0);
        if (!TextWriteString(&scratch, wide.data(), uint32_t(wide.size())))
            return Fail(error, number, "the text cannot be stored");
        // *out is not cleared first, so an id it held before the call also counts as listed twice.
        if (!out->emplace(uint32_t(id), wide).second) return Fail(error, number, "the ID is listed twice");
    }
    return true;
}

void TextListWriteBlock(const TextList& list, uint32_t first, uint32_t count, TArray<uint8_t>* out) {
    auto it = list.lower_bound(first);
    // The 64-bit id keeps first + count from wrapping, and the iterator moves only on a match
    // because the map is sorted.
    for (uint64_t id = first; id < uint64_t(first) + count; ++id) {
        if (it != list.end() && it->first == id) {
            TextWriteString(out, it->second.data(), uint32_t(it->second.size()));
            ++it;
        } else {
            TextWriteString(out, u"", 0);
        }
    }
}
