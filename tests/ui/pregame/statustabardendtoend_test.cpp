// The district and guild window's tabard against the local server: the game server
// tells of the character's guild only after the window exists, so the tabard must take
// the guild's cape when it hears that the tabard changed, and draw it.
#include <gtest/gtest.h>

#include <string>

#include "base/file/fileseam.h"
#include "frame/api/frapi.h"
#include "frame/content/frcontent.h"
#include "frame/loop/frloop.h"
#include "frame/relation/frrelation.h"
#include "game/guild/gucli.h"
#include "graphics/image/grimage.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmattex.h"
#include "graphics/texture/grtex2d.h"
#include "image/format/imgfmt.h"
#include "support/loglines.h"
#include "ui/ctl/uitabard.h"
#include "ui/game/gmstatusextras.h"
#include "ui/pregame/localrun.h"

namespace {

constexpr uint32_t kTabardEndCape[7] = {0x11, 0x22, 0xC8, 0, 0, 0, 0};

class StatusTabardEndToEnd : public LocalRunTest {
protected:
    void SetUp() override {
        FileInstallSeam();
        GameRoleConfig::Guild& g = gameRole_.guild;
        g.index = 3;  // not the first record: index 0 must still name the own guild
        for (uint8_t k = 0; k < 16; ++k) g.key[k] = uint8_t(0xA0 + k);
        g.name = u"Lantern Wardens";
        g.tag = u"LW";
        std::copy(kTabardEndCape, kTabardEndCape + 7, g.cape);
        g.rank = 5;
        LocalRunTest::SetUp();
    }
    void TearDown() override {
        LocalRunTest::TearDown();
        FileSeamInstall(nullptr);
    }
    // The painted picture's texels that are not fully transparent, once its pixel work
    // is done (-1 while some is still waiting).
    static int64_t PaintedTexels(uint32_t emblemId) {
        const Handle material = UiTabardCacheGetTexture(emblemId);
        if (!material) return -1;
        int64_t count = -1;
        const HGrTexture t = GrTextureHandle(GrMaterialFromHandle(material)->textures->textures[0]);
        const GrTextureState s = GrTextureInspect(t);
        if (s.pixels && s.loaded && !s.pending) {
            ImgImage* argb = GrImageAlloc(ImgFormatArgb8888, &s.size, 1, nullptr);
            GrImageBlt(argb, nullptr, ImgFormatArgb8888, s.pixels, nullptr, s.format, &s.size, 1, 0);
            const auto* texels = static_cast<const uint32_t*>(argb[0]);
            count = 0;
            for (size_t i = 0; i < size_t{s.size.width} * s.size.height; ++i) count += (texels[i] >> 24) != 0;
            GrImageFree(argb);
        }
        HandleClose(t);
        HandleClose(material);
        return count;
    }
    static FrameId Tabard() {
        const FrameId window = GmStatusExtrasStarted();
        return window ? FrameGetChild(window, GmStatusExtrasTabardId) : 0;
    }
};

TEST_F(StatusTabardEndToEnd, TheWindowsTabardTakesTheGuildsCapeAndDrawsIt) {
    LogLines logs(2);
    ASSERT_NO_FATAL_FAILURE(DownloadStartupFiles());
    StartUi();
    game_.Run([] { FrOnWindowSize(1024, 768); });
    ASSERT_TRUE(game_.PollUntil([&] {
        bool held = false;
        game_.Run([&] { held = Tabard() && UiTabardGetId(Tabard()) != 0; });
        return held;
    }, 30000)) << [&] {
        std::string said;
        for (const std::string& line : logs.Take()) said += "\n  " + line;
        return said;
    }();
    game_.Run([] {
        ASSERT_NE(GuCliGetGuildTabard(0), nullptr);
        EXPECT_EQ(std::u16string(GuCliGetGuildNameByIndex(0)), u"Lantern Wardens");
        EXPECT_EQ(GuCliGetMyGuildRank(), 5u);
        const UiTabardEmblem& shown = *UiTabardCacheGetEmblem(UiTabardGetId(Tabard()));
        EXPECT_EQ(shown.flags & UiTabardNoCape, 0u);
        EXPECT_EQ(std::vector<uint32_t>(shown.cape, shown.cape + 7),
                  std::vector<uint32_t>(kTabardEndCape, kTabardEndCape + 7));
    });
    // The picture goes into the tabard's layer once the frames rebuild it.
    EXPECT_TRUE(game_.PollUntil([&] {
        uint32_t count = 0;
        game_.Run([&] { FrContentLayer(Tabard(), 5, &count); });
        return count != 0;
    }, 10000));
    // The picture holds the cape's paint, not the transparent stand-in of art that had
    // not arrived when it was painted.
    int64_t texels = -1;
    EXPECT_TRUE(game_.PollUntil([&] {
        game_.Run([&] {
            // What each presented frame does: textures stream and their waiting work runs.
            GrTextureResetBudget();
            GrTextureUpkeep();
            texels = PaintedTexels(UiTabardGetId(Tabard()));
        });
        return texels > 0;
    }, 20000)) << "painted texels " << texels;
    EXPECT_EQ(logs.Count("GuCli"), 0);
}

}  // namespace
