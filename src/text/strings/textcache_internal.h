// The string cache of one text context: file records per language, cache entries
// per (string, language) in one table whose list of all nodes is the use order, the
// ready list and the list of files to load. Only the text folder includes this.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/time/handle.h"
#include "base/containers/hash.h"
#include "base/containers/list.h"
#include "text/strings/textcache.h"

struct TextDecodeObject;

// String record layout (6 bytes, then the payload):
//   u16 length in bytes, header included; u16 base character of packed codes;
//   u8 bits per packed character (1..16); u8 unused.
constexpr uint32_t TextRecordHeaderBytes = 6;
constexpr uint32_t TextRecordMaxBits = 16;

struct TextRecordHeader {
    uint16_t length;
    uint16_t base;
    uint8_t bits;
    uint8_t unused;
};
static_assert(sizeof(TextRecordHeader) == TextRecordHeaderBytes);

// Reads the little-endian header at p (6 readable bytes).
inline TextRecordHeader TextReadRecordHeader(const uint8_t* p) {
    return TextRecordHeader{uint16_t(p[0] | p[1] << 8), uint16_t(p[2] | p[3] << 8), p[4], p[5]};
}

struct TextFileRecord {
    const char16_t* name = nullptr;
    TextLanguage language = 0;
    uint32_t first = 0;
    uint32_t end = 0;
    bool notified = false;
    uint32_t pollClock = 0;
    Handle file = nullptr;
    TLink<TextFileRecord> loadLink;
    uint32_t polls = 0;  // for the tests of the polling pace
};

struct TextCacheKey {
    TextStringId id;
    TextLanguage language;
};

struct TextCacheEntry {
    TextStringId id = 0;
    TextLanguage language = 0;
    TArray<TextDecodeObject*> waiters{64};
    uint8_t* record = nullptr;  // a copy of the record (length in its header), or none
    uint32_t lastUse = 0;
    THashLink<TextCacheEntry> hashLink;
    TLink<TextCacheEntry> readyLink;

    bool operator==(const TextCacheKey& k) const { return id == k.id && language == k.language; }
};

struct TextCache {
    TextCache();
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    TextStringFileHandler handler = nullptr;
    uint32_t perFile = 0;
    TArray<TextFileRecord> languages[TextLanguageCount];
    // All entries; the list of all nodes runs from least to most recently used.
    THash<TextCacheEntry> entries;
    TList<TextCacheEntry> ready;
    TList<TextFileRecord> toLoad;
    uint32_t clock = 0;
    bool ticking = false;
};

// Asks for string id of the language for the decode object: served on the next
// tick when cached, else once its file has been read. Fatal for an id outside the
// language's files.
void TextCacheRequest(TextCache& cache, TextLanguage language, TextStringId id, TextDecodeObject* waiter);
// True when the language's files hold the string id.
bool TextCacheHasString(const TextCache& cache, TextLanguage language, TextStringId id);
// Advances the cache clock: frees idle strings, polls the files to load, serves the
// ready entries. A tick inside a tick (from a decode callback) only adds its time.
void TextCacheTick(TextCache& cache, uint32_t elapsedMs);

// Takes the content of file index of the language as if just read: stores its
// records and serves the strings waiting for it; false when the data is damaged.
bool TextCacheAcceptFile(TextCache& cache, TextLanguage language, uint32_t index, const uint8_t* data,
                         uint32_t size);

// Debug views for the tests.
uint32_t TextCacheEntryCount(const TextCache& cache);
bool TextCacheHasEntry(const TextCache& cache, TextLanguage language, TextStringId id);
uint32_t TextCacheFilePolls(const TextCache& cache, TextLanguage language, uint32_t index);
// True when file index of the language is waiting to be loaded.
bool TextCacheFileListed(const TextCache& cache, TextLanguage language, uint32_t index);
