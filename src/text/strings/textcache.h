// The string files: per language, one archive file (or OS file) per block of
// consecutive string ids, loaded on demand into each text context's string cache,
// which frees a string a minute after its last use. Set up once per context at
// start; TextUpdate (textdecode.h) advances it. The calling thread's context only.
#pragma once
#include <cstdint>

#include "text/text/text.h"

constexpr uint32_t TextLanguageCount = 18;
// Strings idle longer than this are freed.
constexpr uint32_t TextCacheIdleMs = 60000;

// Told, once per file and context, of a string file named by an archive file id,
// so that it can be fetched when missing.
using TextStringFileHandler = void (*)(uint32_t fileId);

// The handler and the number of strings per file (the program uses 1024).
void TextSetStringFileHandler(TextStringFileHandler handler, uint32_t stringsPerFile);
// File i of the language holds strings i x B .. (i + 1) x B - 1. Names are OS paths
// or FileIdName names and stay the caller's for the life of the context. Fatal when
// the language already has files or the strings per file are not set.
void TextSetLanguageFiles(TextLanguage language, uint32_t count, const char16_t* const* names);
// How many files the language has (0 until TextSetLanguageFiles), for start-ups that
// may run more than once on a thread.
uint32_t TextGetLanguageFileCount(TextLanguage language);
// Lets go of string files still being read, so the archive can close at shutdown; a
// string still wanted reopens its file at the next update.
void TextCloseStringFiles();
