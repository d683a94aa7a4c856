// The image control: a window of a material drawn into content layer 5, stretched over
// the frame, fitted inside it or covering it by style, with the mapping between frame
// points and view coordinates. Takes no mouse input unless its creator allows it;
// reports presses (7), hover changes (6) and drag ends (8) to its parent.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"
#include "frame/content/frcontent.h"

inline constexpr uint32_t CtlImgStyleCoverCentred = 0x800;
inline constexpr uint32_t CtlImgStyleCover = 0x1000;
inline constexpr uint32_t CtlImgStyleFit = 0x2000;

enum : uint32_t {
    CtlMsgImgToFrame = 64,       // arg: float {u, v}; out: float {x, y}
    CtlMsgImgToView = 65,        // arg: float {x, y}; out: float {u, v}
    CtlMsgImgSet = 66,           // arg: CtlImgRecord
    CtlMsgImgTransforms = 67,    // arg: CtlImgTransforms
};

struct CtlImgRecord {
    HGrMaterial material;   // null: nothing is drawn
    float viewSize[2];
    float viewOrigin[2];
    float naturalSize[2];
};
struct CtlImgTransform {
    uint32_t slot;
    float rows[3][4];
};
struct CtlImgTransforms {
    uint32_t count;
    const CtlImgTransform* records;
};

// The create parameter, when not null, is a CtlImgRecord.
uint32_t CtlImgProc(const FrameMsg* msg, void* arg, void* out);
void CtlImgSetImage(FrameId frame, HGrMaterial material, const float natural[2], const float viewSize[2],
                    const float viewOrigin[2]);
// The rectangle the view is drawn in and the view's size and origin after style, for a
// client of width by height.
void CtlImgLayout(uint32_t style, float width, float height, const CtlImgRecord& image, float drawn[4],
                  float whole[4], float viewSize[2], float viewOrigin[2]);
