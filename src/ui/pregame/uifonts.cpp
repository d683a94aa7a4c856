#include "ui/pregame/uifonts.h"

#include "base/file/fileid.h"
#include "frame/font/frfont.h"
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

}  // namespace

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
