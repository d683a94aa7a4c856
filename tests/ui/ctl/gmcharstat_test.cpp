// The stat line's live tooltip: the notification it listens to, the messages that make
// it fetch its text again (stat 13 follows stats 13 and 14), and the texts of stats
// without numbers.
#include "ui/ctl/gmcharstat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/notify/uinotify.h"
#include "text/text/text.h"

namespace {

uint32_t CsAsk(GmCharStatTipSource& s, uint32_t msgId, uintptr_t changed) {
    const FrameMsg msg{1, msgId, nullptr, 0, 0, 0};
    return s.OnMessage(&msg, reinterpret_cast<void*>(changed), nullptr);
}

}  // namespace

TEST(GmCharStatTipTest, StatThirteenFollowsStatsThirteenAndFourteen) {
    GmCharStatTipSource thirteen(13), nine(9);
    TArray<uint32_t> ids;
    thirteen.GetNotifications(&ids);
    EXPECT_EQ(std::vector<uint32_t>(ids.Data(), ids.Data() + ids.Count()),
              (std::vector<uint32_t>{UiNotifyProgressValue}));
    struct Case {
        uint32_t msg;
        uintptr_t changed;
        uint32_t thirteen, nine;
    };
    for (const Case& c : {Case{UiNotifyProgressValue, 13, 1, 0}, Case{UiNotifyProgressValue, 14, 1, 0},
                          Case{UiNotifyProgressValue, 12, 0, 0}, Case{UiNotifyProgressValue, 9, 0, 0},
                          Case{UiNotifyAttribute, 14, 0, 0}, Case{46, 13, 0, 0}}) {
        EXPECT_EQ(CsAsk(thirteen, c.msg, c.changed), c.thirteen) << std::hex << c.msg << " " << c.changed;
        EXPECT_EQ(CsAsk(nine, c.msg, c.changed), c.nine) << std::hex << c.msg << " " << c.changed;
    }
    // Texts of stats without numbers.
    EXPECT_EQ(std::u16string(nine.GetText()), std::u16string(TextEncodeString(769)));
    GmCharStatTipSource other(4);
    EXPECT_EQ(std::u16string(other.GetText()), std::u16string(TextEncodeString(3)));
    // The factory record makes a source of its stat.
    const GmCharStatTipFactory f = GmCharStatTipFactoryFor(9);
    UiTipSource* made = f.base.create(&f.base);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::u16string(made->GetText()), std::u16string(TextEncodeString(769)));
    delete made;
}
