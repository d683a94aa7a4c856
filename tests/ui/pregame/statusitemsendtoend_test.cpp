// The status window's equipment strip against the local server: the character's
// equipped items come as item icons in their equipment slots, each with the item's
// name as its tooltip once the server has sent the item's details; an item the server
// never details keeps its icon without a tip, and nothing fails on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file/fileseam.h"
#include "frame/api/frapi.h"
#include "frame/api/frame_internal.h"
#include "frame/loop/frloop.h"
#include "frame/relation/frrelation.h"
#include "frame/tip/frtip.h"
#include "game/item/item.h"
#include "support/loglines.h"
#include "text/strings/textdecode.h"
#include "ui/ctl/uictlstatusitems.h"
#include "ui/pregame/localrun.h"
#include "ui/pregame/uistatus.h"

namespace {

struct StripDecoded {
    bool done = false;
    std::u16string text;
    static void Take(void* user, const char16_t* text) {
        auto* self = static_cast<StripDecoded*>(user);
        self->done = true;
        self->text = text ? text : u"";
    }
};

class StatusItemsEndToEnd : public LocalRunTest {
protected:
    void SetUp() override {
        FileInstallSeam();
        // The helm comes without details; the coat's name carries the literal's escapes.
        gameRole_.equipment = {{7101, 27, 0, 0x3F7101, 0xB0B8C8, u"Steel Sword", 120},
                               {7102, 24, 1, 0x3F7102, 0x8A5A2B, u"Oak Shield", 60},
                               {7103, 7, 2, 0x3F7103, 0xD8B040, u"", 0},
                               {7104, 4, 5, 0x3F7104, 0x3C8C4C, u"Coat [green]", 30}};
        LocalRunTest::SetUp();
    }
    void TearDown() override {
        LocalRunTest::TearDown();
        FileSeamInstall(nullptr);
    }
    void Enter() {
        ASSERT_NO_FATAL_FAILURE(DownloadStartupFiles());
        StartUi();
        // No back end makes a window: the frame loop gets the size a window would give it,
        // so that it runs its frames and the window updates.
        game_.Run([] { FrOnWindowSize(1024, 768); });
    }
    static FrameId Icon(uint32_t slot) {
        const FrameId bar = UiStatusPanelProgressBar();
        const FrameId panel = bar ? FrameGetParent(bar) : 0;
        const FrameId strip = panel ? FrameGetChild(panel, UiStatusItemsId) : 0;
        return strip ? FrameGetChild(strip, slot + 1) : 0;
    }
    // The display text of an icon's tip, "(no tip)" without one.
    std::u16string TipText(uint32_t slot) {
        StripDecoded got;
        bool tipped = false;
        game_.Run([&] {
            const FrameId icon = Icon(slot);
            const FrTipDesc* tip = icon && FrameHasTip(icon) ? FrTipGet(icon) : nullptr;
            tipped = tip != nullptr;
            if (tip) TextDecodeRequest(static_cast<const char16_t*>(tip->param), &StripDecoded::Take, &got);
        });
        if (!tipped) return u"(no tip)";
        game_.PollUntil([&] { return got.done; }, 10000);
        game_.Run([&] { TextDecodeCancel(&StripDecoded::Take, &got); });
        return got.done ? got.text : u"(never decoded)";
    }
};

TEST_F(StatusItemsEndToEnd, TheStripShowsTheEquippedItemsWithTheirNames) {
    LogLines logs(2);
    ASSERT_NO_FATAL_FAILURE(Enter());
    const std::vector<uint32_t> tipped = {0, 1, 5};
    ASSERT_TRUE(game_.PollUntil([&] {
        bool all = true;
        game_.Run([&] {
            for (const uint32_t slot : tipped) all = all && Icon(slot) && FrameHasTip(Icon(slot));
        });
        return all;
    }, 30000)) << [&] {
        std::string said;
        for (const std::string& line : logs.Take()) said += "\n  " + line;
        return said;
    }();
    // Each slot holds the item the server put there: the helm too, details or not.
    game_.Run([] {
        const uint32_t owner = ItCliGetInventoryOwner();
        const std::vector<std::pair<uint32_t, ItemId>> slots = {{0, 7101}, {1, 7102}, {2, 7103}, {3, 0},
                                                                {4, 0},    {5, 7104}, {6, 0}};
        for (const auto& [slot, item] : slots) {
            uint32_t usable = 0;
            EXPECT_EQ(ItCliGetEquippedItem(owner, slot, &usable), item) << "slot " << slot;
        }
        EXPECT_TRUE(ItCliHasItemDetails(7101));
        EXPECT_FALSE(ItCliHasItemDetails(7103));
    });
    const std::vector<std::pair<uint32_t, std::u16string>> names = {
        {0, u"Steel Sword"}, {1, u"Oak Shield"}, {5, u"Coat [green]"}};
    for (const auto& [slot, name] : names) {
        const std::u16string text = TipText(slot);
        // The name is the tip's first line.
        EXPECT_EQ(text.substr(0, text.find(u'\n')), name) << "slot " << slot;
    }
    // A few more frames: the undetailed helm still has no tip, and nothing failed.
    game_.PollFor(500);
    EXPECT_EQ(TipText(2), u"(no tip)");
    for (const uint32_t slot : {3u, 4u, 6u}) EXPECT_EQ(TipText(slot), u"(no tip)") << slot;
    EXPECT_EQ(logs.Count("ItCli"), 0) << [&] {
        std::string said;
        for (const std::string& line : logs.Take()) said += "\n  " + line;
        return said;
    }();
}

}  // namespace
