/*
 * Binds the options pages to the real device, map, shadow and post-processing functions through
 * one table of function pointers. Callers fetch the current table with OptGr() on each use, so
 * replacing it through OptGrSetOps redirects later calls without changes to the pages.
 */
#include "ui/options/optgrdevice.h"

#include "agentview/shadow/avshadow.h"
#include "graphics/device/grdev.h"
#include "graphics/postproc/postproc.h"
#include "map/current/map.h"
#include "platform/drawwin/osmsgbox.h"
#include "platform/event/evt.h"
#include "text/txtemb/consttxtemb.h"

namespace {

constexpr uint32_t kGrDevRevertFailedText = 60;

uint32_t GrDevEnumMode(uint32_t n, uint32_t* w, uint32_t* h, uint32_t* bits, uint32_t* rate) {
    return GrDevEnumDisplayMode(GrDevGetApi(), 0, n, w, h, bits, rate);
}

// The map keeps no terrain detail of its own yet: re-reading it is the option itself.
void GrDevTerrainDetail() { (void)MapGetOption(MapOptTerrainDetail); }

// Entries are matched by position, so their order must follow the members of OptGrOps. Without a
// device, validate returns 0, which the graphics page treats as a failed mode.
const OptGrOps kGrDevEngine = {
    [](uint32_t bank, uint32_t index) { return GrDevGetModeValue(nullptr, bank, index); },
    [](uint32_t bank, uint32_t index, uint32_t value) { GrDevSetModeValue(nullptr, bank, index, value); },
    [] { return GrDevGetMode(nullptr); },
    [](uint32_t bank) { GrDevSetMode(nullptr, bank); },
    [](uint32_t index) { return GrDevGetCap(nullptr, index); },
    [] { return GrDevExists() ? GrDevValidate(nullptr) : 0u; },
    &GrDevEnumMode,
    [] { return GrDevExists() ? GrDevGetDeviceApi(nullptr) : GrDevGetApi(); },
    &MapGetOption,
    &MapSetOption,
    &GrDevTerrainDetail,
    [] { return AvShadowGetLevel(); },
    [](uint32_t level) { (void)AvShadowSetLevel(level); },
    [] { return PostProcIsEnabled(); },
    [](bool on) { on ? PostProcInitialize() : PostProcShutdown(); },
    [] {
        OsMessageBox(OsWindow{}, ConstGetEmbeddedText(kGrDevRevertFailedText), "");
        EvtQuit();
    },
};
const OptGrOps* g_grDevOps = &kGrDevEngine;

}  // namespace

// Only the pointer is kept, so the given table must outlive its use.
void OptGrSetOps(const OptGrOps* ops) { g_grDevOps = ops ? ops : &kGrDevEngine; }
const OptGrOps& OptGr() { return *g_grDevOps; }
