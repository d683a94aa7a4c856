// The reference index's search, in each of its forms, against the plain chain walk
// it must equal, at every source position of inputs chosen to stress its edges:
// long and cut buckets, hash collisions, copies reaching either buffer's end, and
// tiny buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/compress/cmp_testutil.h"
#include "base/compress/cmprefindex.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
    std::string name;
    Bytes ref, src;
    bool copies = true;  // whether the walk finds copies here
};

Bytes Random(std::mt19937& rng, size_t n, uint32_t alphabet = 256, uint8_t base = 0) {
    Bytes out(n);
    for (auto& b : out) b = uint8_t(base + rng() % alphabet);
    return out;
}

Bytes Text(std::mt19937& rng, size_t n) {
    static const char* words[] = {"the ", "map ", "model ", "guild ", "quest ", "\n"};
    Bytes out;
    while (out.size() < n)
        for (const char* w = words[rng() % 6]; *w; ++w) out.push_back(uint8_t(*w));
    out.resize(n);
    return out;
}

Bytes Runs(std::mt19937& rng, size_t n) {
    Bytes out;
    while (out.size() < n) out.insert(out.end(), 1 + rng() % 600, uint8_t(rng() % 3));
    out.resize(n);
    return out;
}

// Shuffles of the same six bytes: the byte-sum hash of every aligned string is equal.
Bytes Permutations(std::mt19937& rng, size_t n) {
    Bytes out, six = {'a', 'b', 'c', 'd', 'e', 'f'};
    while (out.size() < n) {
        std::shuffle(six.begin(), six.end(), rng);
        out.insert(out.end(), six.begin(), six.end());
    }
    out.resize(n);
    return out;
}

// The earlier version: scattered byte edits, a cut and an insertion.
Bytes Edited(std::mt19937& rng, Bytes data) {
    if (data.empty()) return data;
    for (size_t k = 0; k < data.size() / 200 + 1; ++k) data[rng() % data.size()] = uint8_t(rng());
    const size_t at = rng() % data.size();
    data.erase(data.begin() + at, data.begin() + std::min(data.size(), at + 300));
    const Bytes piece = Random(rng, 100, 4, 'a');
    data.insert(data.begin() + rng() % (data.size() + 1), piece.begin(), piece.end());
    return data;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Case> Cases() {
    std::mt19937 rng(56);
    std::vector<Case> cases;
    auto add = [&](std::string name, Bytes ref, Bytes src, bool copies = true) {
        cases.push_back({std::move(name), std::move(ref), std::move(src), copies});
    };
    const size_t n = 8 << 10;
    for (const auto& [name, data] : std::vector<std::pair<std::string, Bytes>>{
             {"random", Random(rng, n)},
             {"text", Text(rng, n)},
             {"records", cmptest::RecordBytes(rng, n)},
             {"runs", Runs(rng, n)},
             {"permutations", Permutations(rng, n)},
             {"two bytes", Random(rng, n, 2, 'x')},  // seven hash values: long, cut buckets
         }) {
        add(name + " edited", Edited(rng, data), data);
        add(name + " small", Edited(rng, Bytes(data.begin(), data.begin() + 2048)),
            Bytes(data.begin(), data.begin() + 2048));
    }
    // Copies that reach the end of the reference, of the source, or of both; the
    // reference longer than the source, so that the source's size bounds candidates.
    const Bytes text = Text(rng, 4096), two = Random(rng, 4096, 2, 'x');
    add("same", text, text);
    add("same collisions", two, two);
    add("source ends the reference", Cat(Text(rng, 3000), text), text);
    add("reference ends the source", text, Cat(Text(rng, 3000), text));
    add("reference is a prefix", Bytes(text.begin(), text.begin() + 3000), text);
    add("source is a prefix", text, Bytes(text.begin(), text.begin() + 3000));
    add("reference twice as long", Cat(two, two), two);
    add("source twice as long", two, Cat(two, two));
    add("run", Bytes(4000, 'r'), Bytes(5000, 'r'));
    // The latest 255 positions all lie past the source's size: none is examined.
    add("run past the source's size", Bytes(5000, 'r'), Bytes(4000, 'r'), false);
    for (uint32_t r = 0; r <= 20; ++r)
        for (uint32_t s = 0; s <= 20; ++s) {
            const Bytes pattern = Random(rng, 40, 2, 'x');
            const uint32_t from = (r + s) % 21;
            add("tiny " + std::to_string(r) + "/" + std::to_string(s), Bytes(pattern.begin(), pattern.begin() + r),
                Bytes(pattern.begin() + from, pattern.begin() + from + s));
        }
    return cases;
}

// Every case in every form, whatever its size, against one walk.
TEST(CmpRefIndex, FindEqualsTheWalkEverywhere) {
    using Form = CmpRefIndex::Form;
    for (const Case& c : Cases()) {
        const auto refSize = uint32_t(c.ref.size()), size = uint32_t(c.src.size());
        std::vector<CmpRefCopy> walk(size);
        {
            const CmpRefIndex index(c.ref.data(), refSize, c.src.data(), size, Form::kChains);
            CmpHashRing ring(c.src.data(), size);
            for (uint32_t i = 0; i < size; ++i, ring.Advance(i - 1)) walk[i] = index.FindByWalk(i, ring);
        }
        // Every larger case offers copies; a search that never found one proves nothing.
        const auto copies = std::count_if(walk.begin(), walk.end(), [](CmpRefCopy w) { return w.length != 0; });
        if (c.copies && refSize >= 1000 && size >= 1000) {
            EXPECT_GT(copies, size / 100) << c.name;
        }
        for (const auto& [form, formName] : {std::pair{Form::kBySize, "by size"}, {Form::kNumbered, "numbered"},
                                             {Form::kByHash, "by hash"}}) {
            // Hash-numbered buckets cost a full table each; a few tiny sizes suffice.
            if (form == Form::kByHash && refSize < 20 && refSize != 7) continue;
            SCOPED_TRACE(c.name + ", " + formName);
            const CmpRefIndex index(c.ref.data(), refSize, c.src.data(), size, form);
            CmpHashRing ring(c.src.data(), size);
            for (uint32_t i = 0; i < size; ++i) {
                const CmpRefCopy found = index.Find(i, ring);
                ASSERT_EQ(found.length, walk[i].length) << "at " << i;
                ASSERT_EQ(found.position, walk[i].position) << "at " << i;
                ring.Advance(i);
            }
        }
    }
}

}  // namespace
