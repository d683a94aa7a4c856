#include "text/strings/textcache.h"

#include "base/core/edassert.h"
#include "base/file/fileid.h"
#include "base/diag/log.h"
#include "base/core/mem.h"
#include "base/time/prop.h"
#include "platform/file/file.h"
#include "text/text/text_internal.h"
#include "text/strings/textcache_internal.h"
#include "text/strings/textdecode_internal.h"

namespace {

constexpr uint32_t kPurgePerTick = 128;

uint32_t KeyHash(TextStringId id) { return HashUInt32(&id); }

TextCacheEntry* FindEntry(const TextCache& cache, TextLanguage language, TextStringId id) {
    return cache.entries.Find(TextCacheKey{id, language}, KeyHash(id));
}

TextCacheEntry* CreateEntry(TextCache& cache, TextLanguage language, TextStringId id) {
    auto* e = new (MEM_ALLOC(sizeof(TextCacheEntry), 0)) TextCacheEntry();
    e->id = id;
    e->language = language;
    cache.entries.Add(e, KeyHash(id));
    return e;
}

void FreeEntry(TextCacheEntry* e) {
    MemFree(e->record);
    e->~TextCacheEntry();
    MemFree(e);
}

void Use(TextCache& cache, TextCacheEntry* e) {
    e->lastUse = cache.clock;
    cache.entries.Touch(e);
}

// Hands the entry's record to its waiters, last added first. A waiter that asks
// for the string again while being served joins a fresh list and is served by the
// same drain.
void Deliver(TextCache& cache, TextCacheEntry* e) {
    e->readyLink.Unlink();
    TArray<TextDecodeObject*> waiters(64);
    waiters.Swap(e->waiters);
    for (uint32_t i = waiters.Count(); i-- > 0;) TextDecodeStringArrived(waiters[i], e->id, e->record);
    if (e->waiters.Empty()) {
        waiters.Truncate(0);
        waiters.Swap(e->waiters);
    }
}

void Store(TextCache& cache, TextLanguage language, TextStringId id, const uint8_t* record, uint32_t length) {
    TextCacheEntry* e = FindEntry(cache, language, id);
    if (!e) {
        // An empty string nobody asked for is not worth an entry.
        if (length <= TextRecordHeaderBytes) return;
        e = CreateEntry(cache, language, id);
    }
    Use(cache, e);
    if (e->record) return;
    e->record = static_cast<uint8_t*>(MEM_ALLOC(length, 0));
    MemCopy(e->record, record, length);
}

// Stores the block's records in id order; false at the first record that does not
// fit the data or cannot be decoded (no payload width, or a length below the header).
bool ReadBlock(TextCache& cache, const TextFileRecord& f, const uint8_t* data, uint32_t size) {
    uint32_t at = 0;
    for (TextStringId id = f.first; id < f.end; ++id) {
        bool ok = size - at >= TextRecordHeaderBytes;
        TextRecordHeader h{};
        if (ok) {
            h = TextReadRecordHeader(data + at);
            ok = h.length >= TextRecordHeaderBytes && h.length <= size - at && h.bits >= 1 &&
                 h.bits <= TextRecordMaxBits;
        }
        if (!ok) {
            LogPrintfA(2, "Invalid text string file data at language %u string %u", f.language, id);
            return false;
        }
        Store(cache, f.language, id, data + at, h.length);
        at += h.length;
    }
    return true;
}

// After a block was read: serves the waiting entries. When the block was damaged,
// the strings it could not give are answered as missing, so their decodes end with
// the empty text instead of waiting for ever; their entries go.
void ServeBlock(TextCache& cache, const TextFileRecord& f, bool valid) {
    for (TextStringId id = f.first; id < f.end; ++id) {
        TextCacheEntry* e = FindEntry(cache, f.language, id);
        if (!e) continue;
        if (e->record) {
            Deliver(cache, e);
            continue;
        }
        if (valid) continue;
        e->readyLink.Unlink();
        TArray<TextDecodeObject*> waiters(64);
        waiters.Swap(e->waiters);
        for (uint32_t i = waiters.Count(); i-- > 0;) TextDecodeStringArrived(waiters[i], id, nullptr);
        if (!e->record && e->waiters.Empty()) FreeEntry(e);
    }
}

bool PollDue(uint32_t before, uint32_t after) {
    if (before == 0) return true;
    const uint32_t shift = before <= 256 ? 5 : 7;
    return (before >> shift) != (after >> shift);
}

// Steps after a read: the file leaves the list and its waiting strings are served.
void FinishFile(TextCache& cache, TextFileRecord& f, bool valid) {
    f.pollClock = 0;
    f.loadLink.Unlink();
    ServeBlock(cache, f, valid);
}

void Poll(TextCache& cache, TextFileRecord& f, uint32_t elapsed) {
    const uint32_t before = f.pollClock;
    f.pollClock += elapsed;
    if (!PollDue(before, f.pollClock)) return;
    ++f.polls;
    if (const uint32_t id = FileNameToId(f.name); id && !f.notified) {
        f.notified = true;
        ED_ASSERT_MSG(cache.handler, "no string file handler");
        cache.handler(id);
    }
    if (!f.file) {
        uint32_t error = 0;
        f.file = FileOpen(f.name, FileFlagRead, &error);
        if (!f.file) return;
    }
    // The game thread does not wait for the disk: a file still loading is read at
    // a later poll.
    if (!FileIsReady(f.file)) return;
    uint32_t size = 0;
    const void* data = FileReadAll(f.file, &size);
    if (size == 0) {
        FileFreeBuffer(f.file, data);
        return;
    }
    const bool valid = ReadBlock(cache, f, static_cast<const uint8_t*>(data), size);
    FileFreeBuffer(f.file, data);
    HandleClose(f.file);
    f.file = nullptr;
    FinishFile(cache, f, valid);
}

// The least recently used entry goes once it holds its string, nobody waits for it and
// it has been idle long enough.
bool Purgeable(const TextCache& cache, const TextCacheEntry* e) {
    return e && e->record && e->waiters.Empty() && cache.clock - e->lastUse > TextCacheIdleMs;
}

void CloseFiles(TextCache& cache) {
    for (TArray<TextFileRecord>& files : cache.languages) {
        for (TextFileRecord& f : files) {
            if (f.file) HandleClose(f.file);
            f.file = nullptr;
        }
    }
}

}  // namespace

TextCache::TextCache() : ready(&TextCacheEntry::readyLink), toLoad(&TextFileRecord::loadLink) {
    entries.HashSetup(&TextCacheEntry::hashLink, 8);
}

TextCache::~TextCache() {
    while (TextCacheEntry* e = entries.First()) FreeEntry(e);
    CloseFiles(*this);
}

void TextCacheRequest(TextCache& cache, TextLanguage language, TextStringId id, TextDecodeObject* waiter) {
    ED_ASSERT_MSG(language < TextLanguageCount, "string language out of range");
    TArray<TextFileRecord>& files = cache.languages[language];
    ED_ASSERT_MSG(cache.perFile && id / cache.perFile < files.Count(), "string id outside the string files");
    TextCacheEntry* e = FindEntry(cache, language, id);
    if (!e) e = CreateEntry(cache, language, id);
    Use(cache, e);
    e->waiters.Add(waiter);
    if (e->record) {
        if (!e->readyLink.IsLinked()) cache.ready.LinkTail(e);
        return;
    }
    TextFileRecord& f = files[id / cache.perFile];
    if (!f.loadLink.IsLinked()) cache.toLoad.LinkTail(&f);
}

void TextCacheTick(TextCache& cache, uint32_t elapsed) {
    cache.clock += elapsed;
    if (cache.ticking) return;
    // Most ticks (one per decode) find nothing to purge, read or serve.
    if (!Purgeable(cache, cache.entries.First()) && cache.toLoad.Empty() && cache.ready.Empty()) return;
    cache.ticking = true;

    for (uint32_t freed = 0; freed < kPurgePerTick && Purgeable(cache, cache.entries.First()); ++freed)
        FreeEntry(cache.entries.First());

    // Files listed while these are polled wait for the next tick, so a decode that
    // asks again for a damaged block cannot keep this tick reading it.
    TArray<TextFileRecord*> due(16);
    for (TextFileRecord& f : cache.toLoad) due.Add(&f);
    for (TextFileRecord* f : due) {
        if (f->loadLink.IsLinked()) Poll(cache, *f, elapsed);
    }

    while (TextCacheEntry* e = cache.ready.First()) Deliver(cache, e);
    cache.ticking = false;
}

bool TextCacheAcceptFile(TextCache& cache, TextLanguage language, uint32_t index, const uint8_t* data,
                         uint32_t size) {
    ED_ASSERT_MSG(language < TextLanguageCount && index < cache.languages[language].Count(), "no such string file");
    TextFileRecord& f = cache.languages[language][index];
    // Served as inside a tick, so a decode finished here cannot start a purge.
    const bool outer = !cache.ticking;
    cache.ticking = true;
    const bool valid = ReadBlock(cache, f, data, size);
    FinishFile(cache, f, valid);
    while (TextCacheEntry* e = cache.ready.First()) Deliver(cache, e);
    if (outer) cache.ticking = false;
    return valid;
}

bool TextCacheHasString(const TextCache& cache, TextLanguage language, TextStringId id) {
    return language < TextLanguageCount && cache.perFile && id / cache.perFile < cache.languages[language].Count();
}

uint32_t TextCacheEntryCount(const TextCache& cache) {
    uint32_t n = 0;
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) ++n;
    return n;
}

bool TextCacheHasEntry(const TextCache& cache, TextLanguage language, TextStringId id) {
    return FindEntry(cache, language, id) != nullptr;
}

uint32_t TextCacheFilePolls(const TextCache& cache, TextLanguage language, uint32_t index) {
    return cache.languages[language][index].polls;
}

bool TextCacheFileListed(const TextCache& cache, TextLanguage language, uint32_t index) {
    return language < TextLanguageCount && index < cache.languages[language].Count() &&
           cache.languages[language][index].loadLink.IsLinked();
}

void TextSetStringFileHandler(TextStringFileHandler handler, uint32_t stringsPerFile) {
    ED_ASSERT_MSG(stringsPerFile > 0, "no strings per file");
    TextCache& cache = TextGetContext()->cache;
    cache.handler = handler;
    cache.perFile = stringsPerFile;
}

void TextCloseStringFiles() {
    // A thread that never used text has nothing open and gets no context for this.
    if (auto* context = static_cast<TextContext*>(PropGet(PropSlotText))) CloseFiles(context->cache);
}

uint32_t TextGetLanguageFileCount(TextLanguage language) {
    ED_ASSERT_MSG(language < TextLanguageCount, "string language out of range");
    return TextGetContext()->cache.languages[language].Count();
}

void TextSetLanguageFiles(TextLanguage language, uint32_t count, const char16_t* const* names) {
    TextCache& cache = TextGetContext()->cache;
    ED_ASSERT_MSG(language < TextLanguageCount, "string language out of range");
    ED_ASSERT_MSG(cache.perFile, "strings per file not set");
    TArray<TextFileRecord>& files = cache.languages[language];
    ED_ASSERT_MSG(files.Empty(), "language files already set");
    ED_ASSERT_MSG(names || !count, "null string file names");
    ED_ASSERT_MSG(uint64_t(count) * cache.perFile <= 0xFFFFFFFFu, "too many string files");
    files.SetCapacity(count, count);
    for (uint32_t i = 0; i < count; ++i) {
        ED_ASSERT_MSG(names[i], "null string file name");
        TextFileRecord& f = files[i];
        f.name = names[i];
        f.language = language;
        f.first = i * cache.perFile;
        f.end = f.first + cache.perFile;
    }
}
