// Scrolling a list by one row per frame on the recording back end (every block
// accepted): 10,000 rows beside the same list with 100 rows. Rows are measured and
// drawn only while visible, so the frame's cost must not grow with the row count
// (goal: at most 2x). The cells are owner-drawn: the parent lays out "Row n" in each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "frame/api/frapi.h"
#include "frame/cache/frcache.h"
#include "frame/content/frcontent.h"
#include "frame/ctllist/ctllist.h"
#include "frame/font/frfont.h"
#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "graphics/cmd/ddibackend.h"
#include "graphics/device/grdev.h"
#include "graphics/xform/grtrans.h"

namespace {

uint32_t AcceptAllBlocks(uint32_t, uint32_t, const void*) { return 0; }
const DdiBackEndOps kAcceptAllBlocks = {&AcceptAllBlocks};

std::u16string RowText(int32_t row) {
    char text[32];
    std::snprintf(text, sizeof text, "Row %d", row);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The list's parent measures and draws its cells.
uint32_t OwnerProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg != FrameMsgNotifyParent) return 0;
    const auto* n = static_cast<const FrameNotifyRecord*>(arg);
    if (n->code == CtlNotifyListMeasureCell) {
        auto* m = static_cast<CtlListOwnerMeasure*>(n->arg);
        const std::u16string text = RowText(m->row);
        const float area[4] = {0, 0, m->available[0], 1e6f};
        FrameMeasureText(m->size, n->frame, text.c_str(), -1, area, FrTextSingleLine, -1, 0, nullptr);
    } else if (n->code == CtlNotifyListDrawCell) {
        auto* d = static_cast<CtlListOwnerDraw*>(n->arg);
        const std::u16string text = RowText(d->row);
        FrameSetLayerText(n->frame, text.c_str(), -1, d->rect, FrTextSingleLine, -1, 0, 0, nullptr,
                          static_cast<TArray<HGrModel>*>(d->models), 6);
    }
    return 0;
}

void BM_CtlListScroll(benchmark::State& state) {
    DdiInstallBackEnd(DdiApi9, &kAcceptAllBlocks);
    HGrDevice device = GrDeviceCreate(DdiApi9, 0, nullptr);
    for (uint32_t stack : {GrTransProjection, GrTransView, GrTransWorld}) GrTransLoadIdentity(stack);
    FrRootCreate();
    FrLoopSetDevice(device);
    FrSetScreenSize(1024, 768);
    const FrameId owner = FrameCreate(0, FrameStyleTopLevel, 0, &OwnerProc, nullptr, nullptr);
    FrameSetRect(owner, 0, 0, 1024, 768);
    const FrameId list = FrameCreate(owner, CtlListStyleOwnerDrawn, 1, &CtlListProc, nullptr, nullptr);
    FrameSetRect(list, 100, 100, 300, 400);
    FrProcessPositionQueue();
    const auto rows = int32_t(state.range(0));
    CtlListCell cell{};
    cell.flags = CtlListCellData;
    for (int32_t r = 0; r < rows; ++r) {
        cell.data = uint32_t(r);
        CtlListAddRow(list, &cell);
    }
    FrProcessPositionQueue();
    FrContentUpdate(0.016f);
    FrCacheDraw(0.016f);
    GrDevPresent(device);
    int32_t position = 0;
    for (auto _ : state) {
        FrameSendMsg(list, CtlListMsgScrollTo, reinterpret_cast<void*>(intptr_t{position}), nullptr);
        FrContentUpdate(0.016f);
        FrCacheDraw(0.016f);
        state.PauseTiming();
        GrDevPresent(device);
        state.ResumeTiming();
        if (CtlListGetScrollPos(list) != position) {
            position = 0;   // the end: start over
        } else {
            ++position;
        }
    }
    FrRootDestroy();
    FrCacheReset();
    FrLoopSetDevice(nullptr);
    FrRecycleIds();
    HandleClose(device);
    DdiInstallBackEnd(DdiApi9, nullptr);
}
BENCHMARK(BM_CtlListScroll)->Arg(10000)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
