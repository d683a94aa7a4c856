/*
 * Fills a map's mission data, either with defaults or from its chunk: the camera's eye and target,
 * then three arrays of points, each led by a 16-bit count. Reading appends to the arrays, so
 * points already there stay in front.
 */
#include "map/mission/mapmission.h"

#include <cstring>
#include <numbers>

#include "base/core/edassert.h"

void MapMissionInitDefault(MapMission* mission) {
    ED_ASSERT(mission);
    for (TArray<MapMissionPoint>& points : mission->points) points.Add({0, 0, 0, 0});
    mission->eye = {0, 0, -7000};
    mission->target = {0, 1, 0};
}

bool MapMissionRead(MapMission* mission, uint32_t size, const void* data) {
    ED_ASSERT(mission);
    if (size < MapMissionHeaderSize || !data) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t signature;
    std::memcpy(&signature, bytes, 4);
    if (signature != MapMissionSignature || bytes[4] != MapMissionVersion) return false;
    std::memcpy(&mission->eye, bytes + 5, 12);
    std::memcpy(&mission->target, bytes + 17, 12);
    uint32_t at = MapMissionHeaderSize;
    for (uint32_t array = 0; array < 3; ++array) {
        // The offset never passes size, so the subtraction cannot wrap. A chunk that ends here
        // still counts as read, with the remaining arrays left as they were.
        if (size - at < 2) break;
        uint16_t count;
        std::memcpy(&count, bytes + at, 2);
        at += 2;
        // 13 bytes are two int32 coordinates, a signed angle byte and a 4-byte value; 8 bytes are
        // two floats.
        const uint32_t stride = array < 2 ? 13 : 8;
        if (uint64_t(count) * stride > size - at) continue;
        for (uint32_t i = 0; i < count; ++i, at += stride) {
            const uint8_t* p = bytes + at;
            MapMissionPoint point{};
            if (array < 2) {
                int32_t xy[2];
                std::memcpy(xy, p, 8);
                point.x = float(xy[0]), point.y = float(xy[1]);
                // 127 maps to pi and -127 to -pi, so 64 is about 1.58 radians.
                point.angle = float(int8_t(p[8])) * float(std::numbers::pi / 127.0);
                std::memcpy(&point.value, p + 9, 4);
            } else {
                std::memcpy(&point.x, p, 4);
                std::memcpy(&point.y, p + 4, 4);
            }
            mission->points[array].Add(point);
        }
    }
    return true;
}
