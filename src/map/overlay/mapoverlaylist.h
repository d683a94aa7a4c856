// The overlay object and the map's overlay list (kept inside the map record). The
// handle owns the overlay; the list only links it, so closing the handle takes the
// overlay off the list, and a list that goes first leaves open handles working (their
// overlays are drawn no more). Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/list.h"
#include "base/time/handle.h"
#include "game/host/mapops.h"

constexpr uint32_t MapOverlayParamCount = 7;

// Layer flags.
constexpr uint32_t MapOverlayPulseAlpha = 0x1, MapOverlaySecondBlend = 0x2, MapOverlayPulseScale = 0x4,
                   MapOverlayStageBit = 0x8, MapOverlaySpin = 0x10;

struct MapOverlayLayer {
    Handle texture;
    uint32_t flags;
    float params[MapOverlayParamCount];
};

// Overlay flags.
constexpr uint32_t MapOverlayDisc = 0x1, MapOverlayRebuild = 0x2, MapOverlayHidden = 0x4;

class CMapOverlay final : public RefObject {
public:
    uint32_t geometryHash = 0;
    uint32_t color = 0xFFFFFFFF;  // its alpha is also the overlay's visibility
    float sa = 0, ca = 0;
    uint32_t flags = 0;
    Handle geoset = nullptr;
    TArray<MapOverlayLayer> layers{1};
    Handle material = nullptr, model = nullptr;
    PathPosition position{};
    float radius = 0;
    float rect[4] = {};  // minX, minY, maxX, maxY relative to the position
    float texScale[2] = {};
    float texScaleFactor = 1;
    TLink<CMapOverlay> link;

    CMapOverlay() = default;

private:
    ~CMapOverlay() override;
};

struct MapOverlayList {
    double time = 0;
    TListDeclare<CMapOverlay, &CMapOverlay::link> list;

    MapOverlayList() = default;
    MapOverlayList(const MapOverlayList&) = delete;
    MapOverlayList& operator=(const MapOverlayList&) = delete;
    ~MapOverlayList();
};

void MapOverlayListInit(MapOverlayList* list);
// Takes every overlay off the list; their handles stay valid.
void MapOverlayListDestroy(MapOverlayList* list);
