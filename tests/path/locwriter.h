// The Stripped locations data, written record by record for the tests.
#pragma once
#include <cstdint>
#include <vector>

#include "path/loc/loc.h"
#include "path/sightwriter.h"

// Builds the packed locations source that LocBloat reads. The constructor writes the header,
// chained List calls append tagged lists of 11-byte records, and End or Open returns the bytes.
struct LocSourceRecord {
    float x, y;
    uint8_t angle;
    uint16_t value;
};

class LocSourceWriter {
public:
    LocSourceWriter() { b_.U32(kLocMagic).U32(kLocVersion); }
    LocSourceWriter& List(uint8_t tag, const std::vector<LocSourceRecord>& records) {
        b_.U8(tag);
        // The count is 16 bits, low byte first: 300 records are written as 44, 1.
        b_.b.push_back(uint8_t(records.size()));
        b_.b.push_back(uint8_t(records.size() >> 8));
        for (const LocSourceRecord& r : records) {
            b_.F32(r.x).F32(r.y).U8(r.angle);
            b_.b.push_back(uint8_t(r.value));
            b_.b.push_back(uint8_t(r.value >> 8));
        }
        return *this;
    }
    std::vector<uint8_t> End() {
        // The end tag goes on a copy, so List, Open and End can still be called afterwards.
        SgtBytes done = b_;
        done.U8(255);
        return done.b;
    }
    std::vector<uint8_t> Open() const { return b_.b; }  // without the end tag

private:
    SgtBytes b_;
};
