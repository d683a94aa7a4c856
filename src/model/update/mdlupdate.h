// The per-frame update of an instance: level of detail, sequence advance, posing,
// fade-in, part colours, visibility tracks and its linked children, appending the
// graphics models to draw to the caller's draw list. Game thread only; the list holds
// plain handle values valid while the instances live.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "model/instance/mdlinstance.h"

// Update flags.
constexpr uint32_t ModelUpdateImpostorOnly = 0x1;
constexpr uint32_t ModelUpdateKeepDetail = 0x2;
constexpr uint32_t ModelUpdateHideEmitters = 0x4;
constexpr uint32_t ModelUpdateNotSelf = 0x8;
constexpr uint32_t ModelUpdateHideGeosets = 0x10;
// Ticks of a fade-in.
constexpr int32_t ModelFadeTicks = 40000;

void ModelUpdate(HModel model, TArray<HGrModel>* drawList, float dt, uint32_t updateFlags);
// The level of detail for a squared eye distance and the file's bound record 0.
uint32_t ModelDetailLevel(float distanceSq, float radius, float height);
// Sets the drawn opacity (materials change when crossing 255) and passes it on.
void ModelSetCurrentOpacity(CModelInstance* m, uint32_t opacity);
// The longest remaining particle time of the instance and its children; with stop
// set their emitters stop.
float ModelStopEmitters(HModel model, bool stop);
float ModelStopEmittersOf(CModelInstance* m, bool stop);
