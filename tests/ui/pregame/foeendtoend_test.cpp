// The local server's sparring foe against the client: its record names it by a served
// text, which the character client takes and the string files decode.
#include <gtest/gtest.h>

#include <string>

#include "base/file/fileseam.h"
#include "frame/loop/frloop.h"
#include "game/char/chquery.h"
#include "support/loglines.h"
#include "text/strings/textdecode.h"
#include "ui/pregame/localrun.h"

namespace {

class FoeEndToEnd : public LocalRunTest {
protected:
    void SetUp() override {
        FileInstallSeam();
        gameRole_.instanceType = 1;
        gameRole_.healthUnits = 480;
        gameRole_.foeAgentId = 1100;
        LocalRunTest::SetUp();
    }
    void TearDown() override {
        LocalRunTest::TearDown();
        FileSeamInstall(nullptr);
    }
};

struct FoeDecoded {
    std::u16string text;
    bool done = false;
    static void Take(void* user, const char16_t* text) {
        auto* d = static_cast<FoeDecoded*>(user);
        d->text = text;
        d->done = true;
    }
};

TEST_F(FoeEndToEnd, TheFoesRecordNamesItByAServedText) {
    LogLines logs(2);
    ASSERT_NO_FATAL_FAILURE(DownloadStartupFiles());
    StartUi();
    // The frame loop runs its frames, and with them the strings' updates, once it has
    // the size a window would give it.
    game_.Run([] { FrOnWindowSize(1024, 768); });
    std::u16string name;
    ASSERT_TRUE(game_.PollUntil([&] {
        game_.Run([&] {
            const char16_t* n = ChCliGetAgentDisplayName(1100);
            name = n ? n : u"";
        });
        return !name.empty() && name != TextEncodeString(3);  // no longer the stranger
    }, 30000));
    FoeDecoded decoded;
    game_.Run([&] { TextDecodeRequest(name.c_str(), &FoeDecoded::Take, &decoded); });
    EXPECT_TRUE(game_.PollUntil([&] {
        bool done = false;
        game_.Run([&] { done = decoded.done; });
        return done;
    }, 15000));
    game_.Run([&] {
        TextDecodeCancel(&FoeDecoded::Take, &decoded);
        EXPECT_EQ(decoded.text, u"Sparring Partner");
    });
    EXPECT_EQ(logs.Count("ChCliOnNpcRecord"), 0);
}

}  // namespace
