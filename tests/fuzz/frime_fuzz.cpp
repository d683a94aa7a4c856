// libFuzzer target for input-method events as the frame engine routes them (they may come
// from a playback file): the first byte picks the event type, the rest is its payload,
// delivered to a focused edit box with the input-method indicator on. Nothing may read
// outside the payload or reach a fatal check.
#include <cstdint>

#include "frame/api/frapi.h"
#include "frame/ctledit/ctledit.h"
#include "frame/key/frkey.h"
#include "frame/rect/frrect.h"
#include "fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzQuietLog quiet;
    if (size < 1 || size > (1u << 16)) return 0;
    static constexpr uint32_t kTypes[8] = {10, 11, 12, 14, 15, 16, 17, 18};
    FuzzInput in(data, size);
    const uint32_t type = kTypes[in.U8() % 8];
    uint32_t length = 0;
    const uint8_t* bytes = in.Rest(&length);
    FrRootCreate();
    FrSetScreenSize(1000, 1000);
    const FrameId edit = FrameCreate(0, 0, 1, &CtlEditProc, nullptr, nullptr);
    FrameSetRect(edit, 100, 100, 300, 30);
    FrProcessPositionQueue();
    FrameSetFocus(edit);
    uint32_t indicator[2] = {4, 1};
    FrameHandlerSend(edit, FrameMsgImeLanguage, indicator, nullptr);
    FrKeyOnIme(type, bytes, length);
    // A candidate list after the event meets what it left behind.
    if (type != 10) FrKeyOnIme(10, bytes, length);
    FrProcessPositionQueue();
    FrRootDestroy();
    FrKeyReset();
    FrRecycleIds();
    return 0;
}
