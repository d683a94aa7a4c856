// The device event hook: attaching validates the device once and keeps it alive; the
// end of the interactive context lets go of it through the release hook, once.
#include "graphics/device/evtgr.h"

#include <gtest/gtest.h>

#include "base/time/handle.h"
#include "graphics/support/gfxtest.h"
#include "platform/event/evt_test_util.h"
#include "support/fatal.h"

namespace {

// Runs the scheduler on a fake host, so time moves only when a test or the teardown advances it,
// and puts the former host back at the end.
class EvtGrTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        previous_ = EvtInstallHost(FakeExe::Host());
        FakeExe::periodic = nullptr;
        CallLog::calls.clear();
        CallLog::onStart = nullptr;
        EvtResetForTest();
    }
    void TearDown() override {
        // Quits and polls, one tick at a time, until the periodic callback is gone. The limit of
        // 100 keeps a context that does not end from hanging the run.
        for (int i = 0; i < 100 && FakeExe::periodic; ++i) {
            EvtQuit();
            FakeExe::now += 1;
            EvtSchedulerPoll(FakeExe::now, 1);
        }
        // A test may leave the hook attached, and releasing an empty hook is fatal, hence the
        // check.
        if (EvtGrAttached()) EvtGrRelease(nullptr);
        EvtResetForTest();
        EvtInstallHost(previous_);
        CallLog::onStart = nullptr;
        GfxTest::TearDown();
    }
    // The device, held by the hook alone.
    HGrDevice HookedDevice() {
        HGrDevice h = Device();
        // Takes the handle out of the fixture's list, so the test has to close it itself.
        devices.clear();
        return h;
    }

private:
    EvtHost previous_{};
};

TEST_F(EvtGrTest, AttachValidatesAndTheContextEndReleasesOnce) {
    HGrDevice h = HookedDevice();
    Take();
    CallLog::onStart = [h] { EvtGrAttach(EvtGetContext(), h); };
    EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr);
    EvtSchedulerPoll(FakeExe::now, 1);
    EXPECT_TRUE(EvtGrAttached());
    EXPECT_EQ(RecCodeLists(Take()), (std::vector<std::vector<uint32_t>>{{DdiCmdApplySettings}}));
    HandleClose(h);
    EXPECT_EQ(GrDevCount(), 1u) << "the hook's duplicate keeps the device";
    // With the test's handle closed, the hook's duplicate is the last one, so the end of the
    // context brings the device count to 0.
    EvtQuit();
    EvtSchedulerPoll(FakeExe::now, 1);
    EXPECT_FALSE(EvtGrAttached());
    EXPECT_EQ(GrDevCount(), 0u);
    EXPECT_FATAL(EvtGrRelease(nullptr), nullptr);
}

TEST_F(EvtGrTest, MisuseAndAFailedValidationAreFatal) {
    HGrDevice h = Device();
    Take();
    rec.results = {DdiApplyFailed};
    EXPECT_FATAL(EvtGrAttach(nullptr, h), "Failed to validate Gr device");
    // A failed validation still leaves the device attached, so it has to be released before the
    // next attempt.
    EvtGrRelease(nullptr);
    EXPECT_FATAL(EvtGrAttach(nullptr, nullptr), nullptr);
    EvtGrAttach(nullptr, h);
    EXPECT_FATAL(EvtGrAttach(nullptr, h), nullptr);
}

}  // namespace
