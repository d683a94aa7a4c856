#include "ui/options/optgrdevice.h"

#include "agentview/shadow/avshadow.h"
#include "graphics/device/grdev.h"
#include "graphics/postproc/postproc.h"
#include "map/current/map.h"
#include "platform/drawwin/osmsgbox.h"
#include "platform/event/evt.h"
#include "text/txtemb/consttxtemb.h"

namespace {

constexpr uint32_t kRevertFailedText = 60;

uint32_t EnumMode(uint32_t n, uint32_t* w, uint32_t* h, uint32_t* bits, uint32_t* rate) {
    return GrDevEnumDisplayMode(GrDevGetApi(), 0, n, w, h, bits, rate);
}

// The map keeps no terrain detail of its own yet: re-reading it is the option itself.
void TerrainDetail() { (void)MapGetOption(MapOptTerrainDetail); }

const OptGrOps kEngine = {
    [](uint32_t bank, uint32_t index) { return GrDevGetModeValue(nullptr, bank, index); },
    [](uint32_t bank, uint32_t index, uint32_t value) { GrDevSetModeValue(nullptr, bank, index, value); },
    [] { return GrDevGetMode(nullptr); },
    [](uint32_t bank) { GrDevSetMode(nullptr, bank); },
    [](uint32_t index) { return GrDevGetCap(nullptr, index); },
    [] { return GrDevExists() ? GrDevValidate(nullptr) : 0u; },
    &EnumMode,
    [] { return GrDevExists() ? GrDevGetDeviceApi(nullptr) : GrDevGetApi(); },
    &MapGetOption,
    &MapSetOption,
    &TerrainDetail,
    [] { return AvShadowGetLevel(); },
    [](uint32_t level) { (void)AvShadowSetLevel(level); },
    [] { return PostProcIsEnabled(); },
    [](bool on) { on ? PostProcInitialize() : PostProcShutdown(); },
    [] {
        OsMessageBox(OsWindow{}, ConstGetEmbeddedText(kRevertFailedText), "");
        EvtQuit();
    },
};
const OptGrOps* g_ops = &kEngine;

}  // namespace

void OptGrSetOps(const OptGrOps* ops) { g_ops = ops ? ops : &kEngine; }
const OptGrOps& OptGr() { return *g_ops; }
