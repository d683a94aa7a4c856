#include "text/strings/textdecode.h"

#include "base/crypto/crypt.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "text/text/text_internal.h"
#include "text/strings/textcache_internal.h"
#include "text/strings/textdecode_internal.h"
#include "text/strings/textfixup.h"
#include "text/text/textparser.h"

namespace {

// Packed codes 1 to 31.
constexpr char16_t kFixedChars[32] = {
    0,    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u's', u't', u'r', u'n', u'u', u'm', u'(', u')',
    u'[', u']', u'<', u'>', u'%', u'#', u'/', u':', u'-', u'\'', u'"', u' ', u',', u'.', u'!', u'\n',
};

// A reference's key opens its string: neither it nor the cipher key made from it
// stays in memory after use.
void Wipe(void* data, size_t size) {
    volatile uint8_t* p = static_cast<uint8_t*>(data);
    while (size--) *p++ = 0;
}

uint32_t KeyHash(TextDecodeFn callback, void* user) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(callback) ^ reinterpret_cast<uintptr_t>(user);
    return HashInit(&key, sizeof key);
}

TArray<char16_t>& Current(TextDecodeObject* o) { return o->buffers[o->current]; }
TArray<char16_t>& Other(TextDecodeObject* o) { return o->buffers[o->current ^ 1]; }

void Release(TextDecoder& d, TextDecodeObject* o) {
    o->callback = nullptr;
    o->user = nullptr;
    d.spare.LinkTail(o);  // leaves the active list
}

// The words before the terminator as "%04x " items, eight to a line.
void LogWords(const char* title, const char16_t* text) {
    LogPrintfA(2, "%s", title);
    char line[8 * 5 + 1];
    uint32_t n = 0;
    for (const char16_t* p = text; *p; ++p) {
        StrPrintfA(line + 5 * n, 6, "%04x ", unsigned(*p));
        if (++n == 8 || !p[1]) {
            LogPrintfA(2, "%s", line);
            n = 0;
        }
    }
}

// A finished text may carry line feeds but no other control character.
bool Displayable(const char16_t* text) {
    for (; *text; ++text) {
        if (*text < 32 && *text != u'\n') return false;
    }
    return true;
}

void LogOutsideFiles(TextStringId id, TextLanguage language) {
    LogPrintfA(2, "Text: string %u of language %u is outside the string files", id, language);
}

// Asks the cache for each collected id. A string outside the language's files can
// only come from a text made outside (a server's): it is logged and the decode ends
// with the empty text.
void RequestCollected(TextContext* c, TextDecodeObject* o) {
    for (uint32_t id : c->decoder.ids) {
        if (!TextCacheHasString(c->cache, o->language, id)) {
            LogOutsideFiles(id, o->language);
            o->failed = true;
            continue;
        }
        ++o->outstanding;
        TextCacheRequest(c->cache, o->language, id, o);
    }
    c->decoder.ids.Truncate(0);
}

// A tick now would call no decode's callback: no file waits to be read, no string to
// be served, or a tick is running already and only adds its time.
bool TickServesNothing(const TextCache& cache) {
    return cache.ticking || (cache.toLoad.Empty() && cache.ready.Empty());
}

// Every string a text names (at least one) lies outside the files of the language.
bool NoneInFiles(const TextContext& c, const TArray<TextStringId>& ids) {
    if (ids.Empty()) return false;
    for (TextStringId id : ids)
        if (TextCacheHasString(c.cache, c.language, id)) return false;
    return true;
}

// A bare reference (an unkeyed id and the closing 0), the shape of most decodes, is
// valid and names only its own string. end is past the closing 0.
bool BareReference(const char16_t* text, const char16_t* end, TextStringId* id) {
    if (end - text < 2) return false;
    TextReader r{text, end - 1, false};
    return r.ReadNumber32(id) && r.data == r.term;
}

void Step(TextDecodeObject* o) {
    ED_ASSERT_MSG(o->outstanding > 0, "decode step without an outstanding event");
    if (--o->outstanding) return;
    TextContext* c = TextGetContext();
    const char16_t* result = u"";
    if (!o->failed) {
        TextFixup::Apply(Current(o).Data(), o->language, o->female, &Other(o));
        o->current ^= 1;
        const TArray<char16_t>& text = Current(o);
        ED_ASSERT_MSG(!text.Empty() && *text.Last() == 0, "fixup result not terminated");
        result = text.Data();
        if (!Displayable(result)) {
            LogWords("Invalid string:", result);
            result = u"";
        }
    }
    // Out of the table first: a cancel from inside the callback finds nothing, and
    // a request from inside it takes another object, so the text stays put.
    c->decoder.requests.Remove(o);
    if (o->callback) o->callback(o->user, result);
    Release(c->decoder, o);
}

}  // namespace

TextDecoder::TextDecoder() : active(&TextDecodeObject::listLink), spare(&TextDecodeObject::listLink) {
    requests.HashSetup(&TextDecodeObject::tableLink, 8);
}

TextDecoder::~TextDecoder() {
    ED_ASSERT_MSG(requests.Empty(), "decode requests pending");
    // Cancelled decodes may still wait for strings that never came.
    for (TList<TextDecodeObject>* list : {&active, &spare}) {
        while (TextDecodeObject* o = list->First()) {
            o->~TextDecodeObject();
            MemFree(o);
        }
    }
}

const char16_t* TextDecode::DecodeString(const uint8_t* record, uint64_t key) {
    TextDecoder& d = TextGetContext()->decoder;
    const TextRecordHeader h = TextReadRecordHeader(record);
    ED_ASSERT_MSG(h.length >= TextRecordHeaderBytes, "string record shorter than its header");
    const uint32_t size = h.length - TextRecordHeaderBytes;
    const uint8_t* payload = record + TextRecordHeaderBytes;
    if (key) {
        uint8_t keyBytes[8];
        for (int i = 0; i < 8; ++i) keyBytes[i] = uint8_t(key >> (8 * i));
        TArray<uint8_t> cipherKey;
        CptDeriveKey(CptAlgRc4, sizeof keyBytes, keyBytes, &cipherKey);
        const HCryptKey handle = CptKeyCreate(CptAlgRc4, cipherKey.Count(), cipherKey.Data());
        CptKeyCrypt(handle, &d.bytes, size, payload);
        HandleClose(handle);
        Wipe(keyBytes, sizeof keyBytes);
        Wipe(cipherKey.Data(), cipherKey.Count());
        payload = d.bytes.Data();
    }
    TArray<char16_t>& out = d.chars;
    out.Truncate(0);
    if (h.base == 0 && h.bits == 16 && size % 2 == 0) {
        for (uint32_t i = 0; i < size; i += 2) out.Add(char16_t(payload[i] | payload[i + 1] << 8));
        out.Add(0);
        return out.Data();
    }
    ED_ASSERT_MSG(h.bits >= 1 && h.bits <= TextRecordMaxBits, "bits per character out of range");
    const uint32_t count = uint32_t(uint64_t(size) * 8 / h.bits) + 1;
    const uint32_t mask = (1u << h.bits) - 1;
    uint32_t held = 0, bits = 0, at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        while (bits <= 24) {
            if (at < size) held |= uint32_t(payload[at++]) << bits;
            bits += 8;
        }
        const uint32_t code = held & mask;
        held >>= h.bits;
        bits -= h.bits;
        if (code == 0) break;
        out.Add(code < 32 ? kFixedChars[code] : char16_t(h.base + code - 32));
    }
    out.Add(0);
    return out.Data();
}

TextDecodeObject* TextDecodeRequest(const char16_t* text, TextDecodeFn callback, void* user, uint32_t options) {
    ED_ASSERT_MSG(text && IsDigitWord(text[0]), "decode text must start with a string reference");
    ED_ASSERT_MSG(callback, "no decode callback");
    TextContext* c = TextGetContext();
    TextDecoder& d = c->decoder;
    ED_ASSERT_MSG(c->language < TextLanguageCount, "language out of range");

    const char16_t* end = TextEnd(text);
    TextStringId bareId;
    const bool bare = BareReference(text, end, &bareId);
    d.ids.Truncate(0);
    if (!bare) {
        TextValidateStrict(text, end);
        TextCollectReady(text, end, &d.ids);
    }
    // A text naming only strings outside the files, when the tick has nothing to serve,
    // is answered (empty) before this returns and no other request's callback runs first:
    // nothing can look it up or cancel it, so it needs no decode object.
    if (TickServesNothing(c->cache) && (bare ? !TextCacheHasString(c->cache, c->language, bareId)
                                             : NoneInFiles(*c, d.ids))) {
        if (bare) {
            { TextParseScope noParseOpen(c->parser, text, end); }
            LogOutsideFiles(bareId, c->language);
        } else {
            for (uint32_t id : d.ids) LogOutsideFiles(id, c->language);
            d.ids.Truncate(0);
        }
        TextCacheTick(c->cache, 0);
        callback(user, u"");
        return nullptr;
    }

    TextDecodeObject* o = d.spare.First();
    if (!o) o = new (MEM_ALLOC(sizeof(TextDecodeObject), 0)) TextDecodeObject();
    d.active.LinkTail(o);
    o->callback = callback;
    o->user = user;

    ED_ASSERT_MSG(o->outstanding == 0, "decode object still busy");
    o->current = 0;
    Current(o).Truncate(0);
    MemCopy(Current(o).AddSpace(uint32_t(end - text)), text, size_t(end - text) * sizeof(char16_t));
    o->language = c->language;
    o->female = c->female;
    o->options = options;
    o->failed = false;

    o->outstanding = 1;  // the start's own count
    const TArray<char16_t>& words = Current(o);
    if (bare) {
        TextParseScope noParseOpen(c->parser, words.Data(), words.Data() + words.Count());
        d.ids.Add(bareId);
    }
    d.requests.Add(o, KeyHash(callback, user));
    ED_ASSERT_MSG(!d.ids.Empty(), "decode text names no string");
    RequestCollected(c, o);
    TextCacheTick(c->cache, 0);
    Step(o);
    return o;
}

void TextDecodeStringArrived(TextDecodeObject* o, TextStringId id, const uint8_t* record) {
    if (!record) o->failed = true;
    if (o->failed) return Step(o);
    TextContext* c = TextGetContext();
    TArray<char16_t>& in = Current(o);
    TArray<char16_t>& out = Other(o);
    TextValidateStrict(in);
    out.Truncate(0);
    uint64_t key = 0;
    TextFindKey(in.Data(), in.Data() + in.Count(), id, &key);
    const char16_t* chars = TextDecode::DecodeString(record, key);
    c->decoder.ids.Truncate(0);
    TextReplaceResolved(in.Data(), in.Data() + in.Count(), id, chars, &out, &c->decoder.ids,
                        (o->options & TextDecodeQuoteLiterals) != 0);
    TextValidateStrict(out);
    o->current ^= 1;
    RequestCollected(c, o);
    Step(o);
}

void TextDecodeCancel(TextDecodeFn callback, void* user) {
    TextDecoder& d = TextGetContext()->decoder;
    const uint32_t hash = KeyHash(callback, user);
    while (TextDecodeObject* o = d.requests.Find(TextDecodeKey{callback, user}, hash)) {
        d.requests.Remove(o);
        o->callback = nullptr;
        o->user = nullptr;
        // One still waiting for strings stays with the cache; its last step frees it.
        if (o->outstanding == 0) Release(d, o);
    }
}

void TextUpdate(uint32_t elapsedMs) { TextCacheTick(TextGetContext()->cache, elapsedMs); }

uint32_t TextDecodePendingCount() {
    const TextDecoder& d = TextGetContext()->decoder;
    uint32_t n = 0;
    for (auto it = d.requests.begin(); it != d.requests.end(); ++it) ++n;
    return n;
}
