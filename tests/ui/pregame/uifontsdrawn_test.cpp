// The interface's fonts over the range files the local server serves: text of every
// script the game's languages use, committed into edit boxes by an input method with no
// key event, drawn on the headless GL device and read back against its golden.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "drawn/drawn.h"
#include "drawn/goldenbmp.h"
#include "frame/ctledit/ctledit.h"
#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "graphics/font/grfont.h"
#include "peer/fontcontent.h"
#include "ui/pregame/uifontranges.h"
#include "ui/pregame/uifonts.h"

namespace {

constexpr uint32_t kUfdClear = 0xFF204080;

// The range files by their archive names, read as the archive would hand them over.
struct UfdFiles {
    static inline std::map<std::u16string, std::vector<uint8_t>> files;
    static inline uint32_t opened = 0;
    static void* Open(const char16_t* name) {
        const auto f = files.find(name);
        if (f == files.end()) return nullptr;
        ++opened;
        return &f->second;
    }
    static bool Arrived(void*) { return true; }
    static const void* ReadAll(void* file, uint32_t* size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(file);
        *size = static_cast<uint32_t>(bytes->size());
        return bytes->data();
    }
    static void Free(void*, const void*) {}
    static void Close(void*) {}
};
constexpr GrFontFileOps kUfdOps = {&UfdFiles::Open, &UfdFiles::Arrived, &UfdFiles::ReadAll, &UfdFiles::Free,
                                   &UfdFiles::Close};

class UiFontsDrawn : public FrameDrawnTest {
protected:
    void SetUp() override {
        UfdFiles::files.clear();
        UfdFiles::opened = 0;
        for (auto& [fileId, bytes] : PeerFontRangeFiles()) {
            char16_t name[3];
            FileIdToName(fileId, name);
            UfdFiles::files[name] = std::move(bytes);
        }
        GrFontSetFileOps(&kUfdOps);
        UiFontsDefine();
        FrameDrawnTest::SetUp();
    }
    void TearDown() override {
        FrameDrawnTest::TearDown();
        FrFontReset();
        GrFontSetFileOps(nullptr);
    }
};

// Each box's text arrives as the input method commits it: characters posted with no key
// held. Unfocused before drawing, so no caret blinks in the picture.
TEST_F(UiFontsDrawn, CommittedTextOfEveryScriptIsDrawn) {
    ASSERT_EQ(UfdFiles::files.size(), UiFontRangeFileCount) << "range files missing: run tools/fontgen";
    const std::u16string scripts[] = {u"\uD55C\uAD6D\uC5B4 \uAE00\uAF34",                    // Korean
                                      u"\u65E5\u672C\u8A9E\u3072\u3089\u304C\u306A\u30AB\u30CA",  // Japanese
                                      u"\u4E2D\u6587\u5B57\u4F53",                             // Chinese
                                      u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439 \u0449\u0451",  // Cyrillic
                                      u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC",     // Greek
                                      u"Fran\u00E7ais \u00C9t\u00E9 \u0141\u00F3d\u017A"};     // Latin
    const FrameId window = FrameCreate(0, FrameStyleTopLevel, 0, nullptr, nullptr, nullptr);
    FrameSetRect(window, 100, 200, 300, 300);
    std::vector<FrameId> boxes;
    for (const std::u16string& text : scripts) {
        const FrameId e = FrameCreate(window, 0, uint32_t(boxes.size() + 1), &CtlEditProc, nullptr, nullptr);
        FrameSetRect(e, 10, 250 - 46 * float(boxes.size()), 280, 32);
        FrProcessPositionQueue();
        FrameSetFocus(e);
        for (char16_t unit : text) {
            const uint32_t words[3] = {unit, 0, 0};
            FrKeyOnPostedChar(words, sizeof words);
        }
        char16_t stored[64] = {};
        CtlEditGetText(e, 64, stored);
        EXPECT_EQ(std::u16string(stored), text);
        boxes.push_back(e);
    }
    FrameSetFocus(0);
    FrProcessPositionQueue();
    const std::vector<uint32_t> frame = Draw(kUfdClear);
    // Every box shows ink beyond its background where its text stands: the glyphs came.
    for (size_t i = 0; i < boxes.size(); ++i) {
        float client[4];
        FrameGetClientRect(client, boxes[i]);
        const uint32_t back = frame[size_t(client[1] + 2) * FrCanvas::kWidth + size_t(client[2] - 3)];
        uint32_t ink = 0;
        for (uint32_t y = uint32_t(client[1]); y < uint32_t(client[3]); ++y)
            for (uint32_t x = uint32_t(client[0]); x < uint32_t(client[2]); ++x)
                ink += frame[size_t{y} * FrCanvas::kWidth + x] != back;
        EXPECT_GT(ink, 60u) << "box " << i << " draws its text blank";
    }
    EXPECT_GE(UfdFiles::opened, 6u);

    // The boxes' pixels with a margin of 4, top row first, against the golden.
    float first[4], last[4];
    FrameGetOuterRect(first, boxes.front());
    FrameGetOuterRect(last, boxes.back());
    const uint32_t x0 = uint32_t(last[0]) - 4, y0 = uint32_t(last[1]) - 4;
    const uint32_t x1 = uint32_t(first[2]) + 4, y1 = uint32_t(first[3]) + 4;
    std::vector<uint32_t> crop;
    for (uint32_t y = y1; y-- > y0;)
        for (uint32_t x = x0; x < x1; ++x) crop.push_back(frame[size_t{y} * FrCanvas::kWidth + x]);
    DrawnExpectGolden(VL_UI_GOLDEN_DIR "/pregame/golden", VL_UI_GOLDEN_OUT, "every_script_typed", crop, x1 - x0,
                      y1 - y0);
}

}  // namespace
