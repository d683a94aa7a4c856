// Random encoded texts for the fuzz loops: valid ones built by the grammar, and
// mutations of them that break it in every way a hostile peer could.
#pragma once
#include <iterator>
#include <random>
#include <vector>

#include "text/text/textformat.h"

// One alias with the test support's, so files batched together may name either.
namespace texttest {
using Words = std::vector<char16_t>;
}  // namespace texttest

namespace textgen {

using texttest::Words;

// Builds a random text by the grammar, so the fuzz loop starts from valid input
// of every shape.
inline void AppendNumber(Words& w, uint64_t v) {
    char16_t out[TEXT_NUMBER_WORDS_MAX];
    const uint32_t n = TextEncodeNumber(v, out);
    w.insert(w.end(), out, out + n);
}

inline void AppendText(Words& w, std::mt19937& rng, int depth) {
    const int elements = 1 + rng() % 3;
    for (int e = 0; e < elements; ++e) {
        if (rng() % 4 == 0) {
            if (e > 0 && rng() % 2) w.push_back(2);  // a joined reference already replaced
            w.push_back(3);
            for (int i = rng() % 4; i > 0; --i) w.push_back(static_cast<char16_t>(10 + rng() % 0xFFF0));
            w.push_back(1);
            continue;
        }
        if (e > 0) w.push_back(2);
        AppendNumber(w, rng() % 3 ? rng() % 0x7F00 : rng());
        if (rng() % 5 == 0) AppendNumber(w, (uint64_t(rng()) << 32 | rng()) | 0x7F00);  // a key
        for (int p = rng() % 3; p > 0; --p) {
            const uint32_t code = 1 + rng() % 15;
            w.push_back(static_cast<char16_t>(0x100 + code));
            if (code >= 7 && code <= 9) {
                for (int i = rng() % 3; i > 0; --i) w.push_back(static_cast<char16_t>('a' + rng() % 26));
                w.push_back(1);
            } else if (code >= 10 && code <= 12) {
                if (depth < 3) AppendText(w, rng, depth + 1);
                w.push_back(1);
            } else {
                AppendNumber(w, rng());
            }
        }
    }
}

inline Words Mutate(Words w, std::mt19937& rng) {
    static const char16_t kInteresting[] = {0, 1, 2, 3, 4, 9, 10, 0xFF, 0x100, 0x101, 0x107,
                                            0x10A, 0x10F, 0x110, 0x8000, 0x80FF, 0x8100, 0xFFFF};
    const int edits = 1 + rng() % 4;
    for (int i = 0; i < edits; ++i) {
        const size_t at = w.empty() ? 0 : rng() % w.size();
        const char16_t word = rng() % 2 ? kInteresting[rng() % std::size(kInteresting)]
                                        : static_cast<char16_t>(rng());
        switch (rng() % 5) {
            case 0: if (!w.empty()) w[at] = word; break;
            case 1: w.insert(w.begin() + at, word); break;
            case 2: if (!w.empty()) w.erase(w.begin() + at); break;
            case 3: w.resize(at); break;
            default:
                if (!w.empty()) w.insert(w.begin() + at, w.begin() + rng() % w.size(), w.end());
        }
    }
    return w;
}

// A valid, 0-terminated random text.
inline Words RandomText(std::mt19937& rng) {
    Words w;
    AppendText(w, rng, 0);
    w.push_back(0);
    return w;
}

}  // namespace textgen
