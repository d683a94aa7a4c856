// The status window's health bar reads the controlled character's record: nothing
// without a controlled agent or a record, the shown fraction in points once the
// maximum is known (out of 100 before), and an empty bar for the dead.
#include <gtest/gtest.h>

#include "agentview/char/avchardata.h"
#include "game/chstate/chstatetest.h"
#include "ui/ctl/uictlstatusitems.h"

namespace {

constexpr AgentId kShAgent = 12;

class UiStatusHealth : public chstatetest::ChStateTest {
protected:
    void TearDown() override {
        AvCharFreeRecords();
        chstatetest::ChStateTest::TearDown();
    }
};

TEST_F(UiStatusHealth, ReadsTheControlledCharactersRecord) {
    uint32_t value = 7, maximum = 7;
    EXPECT_FALSE(UiCtlStatusItemsRecordHealth(&value, &maximum));  // no controlled agent
    chstatetest::SetControlled(kShAgent);
    EXPECT_FALSE(UiCtlStatusItemsRecordHealth(&value, &maximum));  // no record yet
    EXPECT_EQ(value, 7u);
    struct Case {
        uint32_t maxUnits;
        float fraction, cap;
        uint32_t state;
        uint32_t value, maximum;
    };
    for (const Case& c : {Case{0, 0.5f, 1.0f, 0, 50, 100}, Case{480, 0.25f, 1.0f, 0, 120, 480},
                          Case{480, 0.75f, 0.5f, 0, 240, 480}, Case{480, 1.0f, 1.0f, CharStateDead, 0, 480},
                          Case{3, 0.5f, 1.0f, 0, 2, 3}}) {
        AvCharRecordSetState(kShAgent, c.state, false);
        AvCharRecordSetMaxUnits(kShAgent, CharBarHealth, c.maxUnits);
        AvCharRecordSetBar(kShAgent, CharBarHealth, c.fraction, 0.0f, c.cap, 0.0f);
        ASSERT_TRUE(UiCtlStatusItemsRecordHealth(&value, &maximum)) << c.maxUnits;
        EXPECT_EQ(value, c.value) << c.maxUnits << " " << c.fraction;
        EXPECT_EQ(maximum, c.maximum) << c.maxUnits << " " << c.fraction;
    }
}

}  // namespace
