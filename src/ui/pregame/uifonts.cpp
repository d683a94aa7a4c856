#include "ui/pregame/uifonts.h"

#include <algorithm>
#include <vector>

#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "client/download/dnapi.h"
#include "frame/font/frfont.h"
#include "graphics/font/grfont.h"
#include "platform/file/file.h"
#include "ui/pregame/uifontranges.h"

namespace {

// Ours: every font is the engine's built-in face (DejaVu Sans glyphs, codes 33..126)
// at these line heights, extended by the range files of the other scripts, which the
// archive serves (an unnamed first face over 33..126 stands for the built-in glyphs).
constexpr UiFontRow kFonts[] = {
    {0, 0, 14}, {0, 1, 12}, {0, 2, 16}, {0, 3, 20},
    {1, 0, 15}, {1, 1, 13}, {1, 2, 17}, {1, 3, 22},
    {2, 0, 16}, {2, 1, 14}, {2, 2, 18}, {2, 3, 24},
};

// Ours: the styles the interface names.
constexpr UiStyleRow kStyles[] = {
    {0, 0, 0, 0xFFFFFFFF, u"Body"},
    {1, 1, 0, 0xFFC8C8C8, u"Small"},
    {2, 2, 0, 0xFFFFFFFF, u"Title"},
    {3, 3, 0, 0xFFFFFFFF, u"Large"},
    {4, 0, 0x10, 0xFFFFFFFF, u"Shadowed"},
};

// Range files asked for; a file the archive lacks is asked for once, on the first
// lookup of its range, and waited for from then on.
std::vector<uint32_t> g_fontAsked;
char g_fontWaiting;  // the handle of a file still on its way

void* FontOpen(const char16_t* name) {
    if (HFile file = FileOpen(name, FileFlagRead, nullptr)) return file;
    const uint32_t id = FileNameToId(name);
    if (!id || !FileArchiveHasDefault()) return nullptr;
    if (std::find(g_fontAsked.begin(), g_fontAsked.end(), id) == g_fontAsked.end()) {
        g_fontAsked.push_back(id);
        LogPrintfA(1, "Fonts: asking for range file 0x%06x", id);
        DnRequestFiles(1, &id, DnFlagTop);
    }
    return &g_fontWaiting;
}
bool FontArrived(void* file) { return file != &g_fontWaiting && FileIsReady(static_cast<HFile>(file)); }
const void* FontReadAll(void* file, uint32_t* size) { return FileReadAll(static_cast<HFile>(file), size); }
void FontFree(void* file, const void* data) { FileFreeBuffer(static_cast<HFile>(file), data); }
void FontClose(void* file) {
    if (file != &g_fontWaiting) HandleClose(static_cast<HFile>(file));
}
constexpr GrFontFileOps kFontFiles = {&FontOpen, &FontArrived, &FontReadAll, &FontFree, &FontClose};

}  // namespace

void UiFontsStart() {
    g_fontAsked.clear();
    GrFontSetFileOps(&kFontFiles);
}

void UiFontsStop() {
    GrFontSetFileOps(nullptr);
    g_fontAsked.clear();
}

const UiFontRow* UiFontRows(uint32_t* count) {
    *count = sizeof kFonts / sizeof kFonts[0];
    return kFonts;
}

const UiStyleRow* UiStyleRows(uint32_t* count) {
    *count = sizeof kStyles / sizeof kStyles[0];
    return kStyles;
}

void UiFontsDefine() {
    FrFontReset();
    constexpr uint32_t kFaces = UiFontRangeFileCount + 1;
    char16_t names[kFaces][3] = {};
    const char16_t* faceNames[kFaces];
    FrFontRange ranges[kFaces];
    faceNames[0] = names[0];
    ranges[0] = {FrFontBuiltinFirst, FrFontBuiltinLast};
    for (uint32_t i = 1; i < kFaces; ++i) {
        const UiFontRangeFile& file = UiFontRangeFiles[i - 1];
        FileIdToName(file.fileId, names[i]);
        faceNames[i] = names[i];
        ranges[i] = {file.first, file.last};
    }
    for (const UiFontRow& row : kFonts) {
        const uint32_t size[2] = {row.height / 2, row.height};
        FrFontDefine(0, row.sizeSet, row.fontId, 0, size, kFaces, faceNames, ranges);
    }
    for (const UiStyleRow& row : kStyles) FrTextDefineStyle(row.style, row.fontId, row.effects, row.colour, row.name);
}
