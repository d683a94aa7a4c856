// Frames whose handler answers message 46 with a size the test sets per frame.
#pragma once
#include <map>
#include <utility>

#include "frame/rect/frrect.h"

inline std::map<FrameId, std::pair<float, float>>& MeasuredSizes() {
    static std::map<FrameId, std::pair<float, float>> sizes;
    return sizes;
}

inline uint32_t MeasuredProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgMeasure) {
        auto* m = static_cast<FrameMeasureMsg*>(arg);
        auto it = MeasuredSizes().find(msg->frame);
        if (it != MeasuredSizes().end()) {
            m->desired[0] = it->second.first;
            m->desired[1] = it->second.second;
        }
    }
    return 0;
}
