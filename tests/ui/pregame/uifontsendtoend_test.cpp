// The interface's font range files on their whole way against the local server in one
// process: a range's file the archive lacks is fetched on its first lookup, and a
// hangul syllable then measures as a glyph, not as a space.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frame/font/frfont.h"
#include "graphics/font/grfont.h"
#include "peer/fontcontent.h"
#include "support/loglines.h"
#include "ui/pregame/localrun.h"
#include "ui/pregame/uifontranges.h"

namespace {

class UiFontsEndToEnd : public LocalRunTest {
protected:
    void SetUp() override {
        // Archive files are opened by name, as the client program sets it up.
        FileInstallSeam();
        LocalRunTest::SetUp();
    }
};

TEST_F(UiFontsEndToEnd, TheRangeFilesArriveAfterStartAndDrawTheirGlyphs) {
    LogLines log;
    std::string lines;
    const auto take = [&] {
        for (const std::string& line : log.Take()) lines += "\n  " + line;
        return lines;
    };
    const std::map<uint32_t, std::vector<uint8_t>> files = PeerFontRangeFiles();
    ASSERT_EQ(files.size(), UiFontRangeFileCount);
    DownloadStartupFiles();
    for (const UiFontRangeFile& r : UiFontRangeFiles) EXPECT_TRUE(Stored(r.fileId).empty()) << "no start-up file";
    StartUi();
    // A syllable measures as a space until its range file is in, then as a glyph.
    const auto measure = [&](const char16_t* text) {
        float width = 0;
        game_.Run([&] {
            HGrFont font = nullptr;
            FrFontGet(0, &font, nullptr, nullptr);
            GrFontMeasure(font, text, 1, 21, 1e6f, 0, nullptr, &width);
            HandleClose(font);
        });
        return width;
    };
    const float space = measure(u" ");
    EXPECT_EQ(measure(u"\uD55C"), space);
    const UiFontRangeFile& hangul = UiFontRangeFiles[7];
    ASSERT_EQ(hangul.first, 0xAC00u);
    ASSERT_TRUE(game_.PollUntil([&] { return !Stored(hangul.fileId).empty(); }, 30000)) << take();
    EXPECT_EQ(Stored(hangul.fileId), files.at(hangul.fileId));
    // The stored file is read from disk in the background: a lookup or two later.
    EXPECT_TRUE(game_.PollUntil([&] { return measure(u"\uD55C") > 2 * space; }, 10000));
    // Only the range looked up was fetched.
    EXPECT_TRUE(Stored(UiFontRangeFiles[6].fileId).empty());
    EXPECT_EQ(take().find("Failed to load font range"), std::string::npos) << lines;
}

}  // namespace
