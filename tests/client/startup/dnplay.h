// Playing the user in the start-up windows' tests: input records as the window
// layer translates them, what a window shows, and a hash of its bitmap.
#pragma once
#include <cstdint>
#include <string>

#include "client/startup/dndlg.h"

inline OsInputRecord DnKey(uint32_t kind, uint32_t code) { return {kind, 0, 0, code, 0, nullptr}; }
inline OsInputRecord DnMouse(uint32_t kind, int32_t x, int32_t y) { return {kind, x, y, 0, 0, nullptr}; }

// A key pressed and released.
inline void DnPress(DnDlg* d, uint32_t key) {
    d->Message(DnKey(OsInputKeyDown, key));
    d->Message(DnKey(OsInputKeyUp, key));
}

inline bool DnShows(const DnDlg* d, const std::string& text) {
    for (const DnControl& c : d->Controls())
        if (c.text == text) return true;
    return false;
}

// FNV-1a over the bitmap; 0 before the first paint.
inline uint64_t DnBitmapHash(const DnDlg* d) {
    uint32_t w = 0, h = 0;
    const uint8_t* p = OsWindowBitmap(d, &w, &h);
    if (!p) return 0;
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size_t(w) * h * 3; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}
