// libFuzzer target for event recordings played back: the input is the file, read
// through the event system's own file calls from a temporary folder, on the fake
// executive of the event tests. Whatever the file holds, the replay ends: by its
// own end, by a refusal, or by a quit when it waits for a checkpoint that never comes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/core/edassert.h"
#include "fuzz/fuzzinput.h"
#include "platform/event/evt_test_util.h"
#include "platform/event/evtfile.h"

namespace {
const char16_t* FileName() {
    static const std::u16string name = [] {
        const char* dir = std::getenv("TMPDIR");
        const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/velmora-playback-fuzz-" +
                                 std::to_string(getpid()) + ".rec";
        return std::u16string(path.begin(), path.end());
    }();
    return name.c_str();
}

uint32_t Poll(uint32_t advanceMs) {
    FakeExe::now += advanceMs;
    return EvtSchedulerPoll(FakeExe::now, 1);
}
bool Running() { return FakeExe::periodic != nullptr; }

void Handler(const EvtDispatchInfo*, const void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    static const bool installed = (EvtInstallHost(FakeExe::Host()), true);
    (void)installed;
    FuzzQuietLog quiet;
    const void* parts[] = {data};
    const uint32_t sizes[] = {uint32_t(size)};
    ED_ASSERT_MSG(EvtFileStore(FileName(), 1, parts, sizes), "cannot write the recording");

    FakeExe::now = 0xFFFF0000u;
    FakeExe::periodic = nullptr;
    EvtResetForTest();
    CallLog::calls.clear();
    CallLog::onStart = [] {
        for (uint32_t type = 0; type < EvtTypeTimer; ++type) EvtRegisterHandler(type, &Handler, 0);
    };
    if (EvtCreatePlaybackContext(&CallLog::Start, FileName())) {
        for (int i = 0; i < 400 && Running(); ++i) Poll(1 + i % 40);
        if (Running()) {
            EvtQuit();
            for (int i = 0; i < 10 && Running(); ++i) Poll(1);
        }
        ED_ASSERT_MSG(!Running(), "a replay did not end after a quit");
    }
    EvtResetForTest();
    CallLog::calls.clear();
    return 0;
}
