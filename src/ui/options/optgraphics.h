// The graphics page of the options window (DlgOptGr) with its advanced panel
// (DlgGraphics): display mode, refresh rate, multisampling, interface scale and a
// four-step quality slider over the shader, terrain, reflection, shadow, texture,
// filtering, post-processing, gamma and vertical-sync settings. Changes apply at once
// through OptGr() and are stored; a full-screen change reverts unless confirmed within
// 15 seconds. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "frame/api/frapi.h"

struct OptGrMode {
    uint32_t bank;   // 0 full screen, 2 windowed
    uint32_t flag;   // 1: the windowed full-screen entry
    uint32_t width, height;
    uint32_t firstRate, rateCount;
};
struct OptGrModeList {
    std::vector<OptGrMode> modes;
    std::vector<uint32_t> rates;
};
// The two windowed entries, then each enumerated size of more than 23 bits and at
// least 800 x 600, sorted by width then height, with rate 0 and its rates ascending.
OptGrModeList OptGrBuildModes();

struct OptGrPreset {
    uint32_t terrain, reflection, shader, shadows, textureReduce, forceFilter;
    bool post;
};
const OptGrPreset& OptGrGetPreset(uint32_t q);   // 0..3
// The slider position the settings read as (terrain 1..3, else fatal).
uint32_t OptGrQualityOf(uint32_t terrain, bool post, uint32_t reflection, uint32_t shadows);
// Gamma slider 0..1000 to the device's gamma word and back.
uint32_t OptGrGammaWord(int32_t slider);
int32_t OptGrGammaSlider(uint32_t word);
bool OptGrScaleEnabled(uint32_t width, uint32_t height, bool fixed);
// Multisample table entry i (0..4): value, capability mask, text.
struct OptGrMultiSample {
    uint32_t value, mask, text;
};
const OptGrMultiSample& OptGrGetMultiSample(uint32_t i);
inline constexpr uint32_t OptGrMultiSampleCount = 5;
inline constexpr uint32_t OptGrConfirmSeconds = 15;

enum : uint32_t {
    OptGrChildConfirm = 0,
    OptGrChildError = 1,
    OptGrChildAdvanced = 2,
    OptGrChildResolution = 5,
    OptGrChildRefresh = 7,
    OptGrChildMultiSample = 9,
    OptGrChildQuality = 13,
    OptGrChildScale = 15,
};
enum : uint32_t {
    OptAdvChildTerrain = 2,
    OptAdvChildReflection = 4,
    OptAdvChildTexture = 6,
    OptAdvChildShadows = 8,
    OptAdvChildShader = 10,
    OptAdvChildGamma = 12,
    OptAdvChildForceFilter = 13,
    OptAdvChildPost = 14,
    OptAdvChildVsync = 15,
    OptAdvChildPlayerRes = 16,
    OptAdvChildNoLod = 17,
    OptAdvChildApi = 18,
    OptAdvChildAutoDetect = 19,
};
// The panel re-reads every setting.
inline constexpr uint32_t OptAdvMsgReread = 64;

uint32_t DlgOptGrProc(const FrameMsg* msg, void* arg, void* out);
uint32_t DlgGraphicsProc(const FrameMsg* msg, void* arg, void* out);
