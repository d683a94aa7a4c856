// Seeded random mission messages: every field of a message's definition filled with
// values a hostile server might send (small, boundary and random numbers, texts up
// to their capacity, any bytes), for the mutation loops of the mission tests.
#pragma once
#include <random>
#include <utility>

#include "mstest.h"

namespace mstest {

inline uint32_t RandomNumber(std::mt19937& random, uint32_t bytes) {
    const uint32_t mask = bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    switch (random() % 4) {
        case 0: return random() % 40;
        case 1: return mask - random() % 3;
        case 2: return 870 + random() % 10;  // around the end of the map table
        default: return uint32_t(random()) & mask;
    }
}

inline std::vector<Field> RandomFields(uint32_t id, std::mt19937& random) {
    const CatRow* row = InRow(id);
    std::vector<Field> fields;
    for (uint32_t f = 1; row && f < row->words; ++f) {
        const uint32_t d = row->def[f];
        switch (MsgDescCode(d)) {
            case MsgCodeInt: fields.emplace_back(RandomNumber(random, MsgDescN(d))); break;
            case MsgCodeVec2:
                fields.emplace_back(uint32_t(random()));
                fields.emplace_back(uint32_t(random()));
                break;
            case MsgCodeWstr: {
                std::u16string text(random() % MsgDescN(d), u'x');
                for (char16_t& c : text) c = char16_t(1 + random() % 0xFFFE);
                fields.emplace_back(std::move(text));
                break;
            }
            case MsgCodeBlob: {
                std::vector<uint8_t> bytes(MsgDescN(d));
                for (uint8_t& b : bytes) b = uint8_t(random());
                fields.emplace_back(std::move(bytes));
                break;
            }
            default: fields.emplace_back(uint32_t(random())); break;
        }
    }
    return fields;
}

}  // namespace mstest
