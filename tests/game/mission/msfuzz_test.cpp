// Seeded mutation loop over the mission client's messages: any field values reach
// the handlers without a fatal check; the instance state stays within its rules.
#include "msfuzz.h"

using namespace mstest;

namespace {

class MsFuzzTest : public MsTest {};

TEST_F(MsFuzzTest, RandomFieldsNeverReachAFatalCheck) {
    // 400 and 419 start travel and connects; their loop runs beside the authentication peer.
    const uint32_t ids[] = {369, 383, 384, 385, 386, 387, 388, 389, 390, 392, 393, 397, 404,
                            408, 414, 415, 416, 417, 418, 425, 426, 427, 428, 430};
    std::mt19937 random(40);
    for (int round = 0; round < 1500; ++round) {
        const uint32_t id = ids[random() % std::size(ids)];
        Send(id, RandomFields(id, random));
        OnGame([&] {
            const uint32_t map = MsCliGetMapId();
            ASSERT_TRUE(map < MsCliMapNone || map == MsCliMapNone) << "round " << round;
            ASSERT_LE(MsCliGetInstanceType(), 2u) << "round " << round;
            MsCliProgressAdvance(0.1f);
            MsProgressBarInfo info;
            for (uint32_t k = 0; k < 33; ++k) MsCliGetProgressBar(k, &info);
            uint32_t t;
            MsCliGetClockTime(&t);
            if (MsCliGetInstanceType() == InstanceExplorable) {
                TArray<uint32_t> sides;
                MsCliListSides(&sides);
                for (uint32_t k = 0; k < sides.Count(); ++k) MsCliGetPartyDisplayName(MsCliFindPartyBySide(sides[k], 0));
            }
            if (map != MsCliMapNone) {
                MsCliGetMapFlags();
                MsCliIsCrossRegionArea();
            }
        });
        if (round % 100 == 99) OnGame([] { MsCliContextReset(); });
        Sent();
    }
}

}  // namespace
