// The fast paths: the generic element walk specialised at compile time for the
// frequent (destination, source, transform) triples, with fixed offsets and no
// per-element tests, and the registry that finds them.
#include <cstring>
#include <utility>

#include "graphics/fvf/grfvf_internal.h"

using namespace grfvf;

namespace {

// The hash only picks a bucket, so all three fields are compared. Keys (1, 0, 0) and (0, 0, 1)
// both hash to 1 and differ only here.
struct KeyEqual {
    bool operator()(const CGrFvfConverter& c, const CGrFvfConverter& key) const {
        return c.dst == key.dst && c.src == key.src && c.transform == key.transform;
    }
};

using Registry = THash<CGrFvfConverter, KeyEqual>;

// Made on first use, so it exists before the first converter links itself in and
// outlives the last one.
Registry& SetUpTable() {
    static Registry table;
    // A second static runs the setup exactly once, after the table is constructed and before any
    // caller receives the reference.
    static const bool ready = [] {
        table.HashSetup(&CGrFvfConverter::link, 8);
        table.SetMaxTableSize(1024);
        return true;
    }();
    (void)ready;
    return table;
}

// One converter per triple: D and S are the formats, X says whether matrices are applied.
// Everything that depends on them is settled at compile time, leaving only the vertex loop and the
// matrix lookup at run time.
template <GrFvf D, GrFvf S, bool X>
class Fast final : public CGrFvfConverter {
public:
    // Offsets and lookups assume layout form. 0x0201 would fail here, because Layout fills in the
    // lower texture set and gives 0x0301.
    static_assert(D == Layout(D) && S == Layout(S));
    static_assert(!(X && (D & GrFvfMatrixIndex)));

    Fast() : CGrFvfConverter(D, S, X) {}

    // The loop runs on count alone; end serves only the closing check, so it must equal begin plus
    // count times the destination size. Without X the matrices are not read.
    void Convert(uint8_t* begin, uint8_t* end, const uint8_t* src, uint32_t count,
                 const GrMatrix* matrices) const override {
        constexpr uint32_t kDst = Size(D), kSrc = Size(S);
        uint8_t* d = begin;
        for (uint32_t i = 0; i < count; ++i, d += kDst, src += kSrc) {
            const GrMatrix* m = nullptr;
            // The index is the first byte of its four-byte element, so matrices needs an entry for
            // each value the source uses. A source without indices takes matrices[0] for all its
            // vertices.
            if constexpr (X) m = &matrices[(S & GrFvfMatrixIndex) ? src[Offset(S, 1)] : 0];
            Steps(d, src, m, std::make_index_sequence<16>{});
        }
        ED_ASSERT(d == end);
    }

private:
    template <size_t... B>
    static void Steps(uint8_t* d, const uint8_t* s, const GrMatrix* m, std::index_sequence<B...>) {
        (Step<static_cast<uint32_t>(B)>(d, s, m), ...);
    }

    // The branch order must mirror Plan in the generic walk. The packed frame is tried before the
    // zero fill, and the zero fill before the transforms, because kSo is meaningless for an
    // element the source lacks.
    template <uint32_t B>
    static void Step(uint8_t* d, const uint8_t* s, [[maybe_unused]] const GrMatrix* m) {
        constexpr uint32_t kBit = 1u << B;
        constexpr bool kInD = (D & kBit) != 0, kInS = (S & kBit) != 0;
        constexpr uint32_t kDo = Offset(D, B), kSo = Offset(S, B), kSize = kElementSize[B];
        constexpr uint32_t kFrame = GrFvfNormal | GrFvfTangent | GrFvfBinormal;
        if constexpr (B == 7 || !kInD) {
            return;
        } else if constexpr (B == 6 && !kInS && (S & kFrame) == kFrame) {
            // The frame is built only when normal, tangent and binormal are all present; otherwise
            // the next branch zeroes it.
            PackFrame(d + kDo, s + Offset(S, 2), s + Offset(S, 4), s + Offset(S, 5), X ? m : nullptr);
        } else if constexpr (!kInS) {
            std::memset(d + kDo, 0, kSize);
        } else if constexpr (X && B == 0) {
            StoreVec3(d + kDo, XformPoint(m, LoadVec3(s + kSo)));
        } else if constexpr (X && (B == 2 || B == 4 || B == 5)) {
            // Normals, tangents and binormals skip the matrix's translation column, unlike
            // positions, and are not renormalised.
            StoreVec3(d + kDo, XformDir(m, LoadVec3(s + kSo)));
        } else {
            std::memcpy(d + kDo, s + kSo, kSize);
        }
    }
};

// Constructing each object registers it. This first group drops the normal: 0x0005 is 24 bytes a
// vertex and 0x0001 is 12, so only the position is copied.
const Fast<0x0001, 0x0005, false> g_fast0;
const Fast<0x0101, 0x0105, false> g_fast1;
const Fast<0x0301, 0x0305, false> g_fast2;
const Fast<0x0701, 0x0705, false> g_fast3;
const Fast<0x0F01, 0x0F05, false> g_fast4;
// The reverse direction: the normal is missing from the source and is written as zeros.
const Fast<0x0005, 0x0001, false> g_fast5;
const Fast<0x0105, 0x0101, false> g_fast6;
const Fast<0x0305, 0x0301, false> g_fast7;
const Fast<0x0705, 0x0701, false> g_fast8;
const Fast<0x0F05, 0x0F01, false> g_fast9;
const Fast<0x0105, 0x0105, true> g_fast10;
const Fast<0x0305, 0x0305, true> g_fast11;
const Fast<0x0705, 0x0705, true> g_fast12;
const Fast<0x0F05, 0x0F05, true> g_fast13;
// These apply the matrix named by each vertex's index and leave the index out of the result.
const Fast<0x0005, 0x0007, true> g_fast14;
const Fast<0x0105, 0x0107, true> g_fast15;
const Fast<0x0305, 0x0307, true> g_fast16;
const Fast<0x0705, 0x0707, true> g_fast17;
const Fast<0x0F05, 0x0F07, true> g_fast18;
const Fast<0x0101, 0x0103, true> g_fast19;
const Fast<0x0005, 0x0105, false> g_fast20;
const Fast<0x0005, 0x0305, false> g_fast21;
const Fast<0x0005, 0x0705, false> g_fast22;
const Fast<0x0005, 0x0F05, false> g_fast23;
const Fast<0x0005, 0x0107, true> g_fast24;
const Fast<0x0005, 0x0307, true> g_fast25;
const Fast<0x0005, 0x0707, true> g_fast26;
const Fast<0x0005, 0x0F07, true> g_fast27;
// Sources with fewer texture sets: going from 0x0105 to 0x0705, bytes 32 to 47 of each 48-byte
// vertex are zeroed.
const Fast<0x0705, 0x0105, false> g_fast28;
const Fast<0x0705, 0x0305, false> g_fast29;
const Fast<0x0105, 0x0305, false> g_fast30;
const Fast<0x0705, 0x0105, true> g_fast31;
const Fast<0x0705, 0x0305, true> g_fast32;
const Fast<0x0105, 0x0305, true> g_fast33;
// Frame packing: a 56-byte 0x0135 vertex becomes 32 bytes, with the position at 0, the packed
// frame at 12 and the texture set moved from 48 to 24.
const Fast<0x0141, 0x0135, false> g_fast34;
const Fast<0x0341, 0x0335, false> g_fast35;
const Fast<0x0341, 0x0337, true> g_fast36;
const Fast<0x0343, 0x0337, false> g_fast37;
const Fast<0x0741, 0x0735, false> g_fast38;
const Fast<0x0741, 0x0737, true> g_fast39;
const Fast<0x0743, 0x0737, false> g_fast40;
const Fast<0x0F41, 0x0F37, true> g_fast41;
const Fast<0x0F43, 0x0F37, false> g_fast42;
const Fast<0x0F41, 0x0F35, false> g_fast43;

}  // namespace

// Registration and lookup must share this function, or entries would be sought in the wrong
// bucket. For (0x0005, 0x0001, 0) it gives 5 ^ 2 ^ 0 ^ 0 = 7.
uint32_t GrFvfKeyHash(GrFvf dst, GrFvf src, uint32_t transform) {
    return dst ^ (src << 1) ^ (dst >> 4) ^ transform;
}

CGrFvfConverter::CGrFvfConverter(GrFvf dstFvf, GrFvf srcFvf, uint32_t transformFlag)
    : dst(dstFvf), src(srcFvf), transform(transformFlag) {
    ED_ASSERT(transform <= 1);
    // Dropping the index without transforming would lose the skinning.
    ED_ASSERT(transform || !(src & GrFvfMatrixIndex) || (dst & GrFvfMatrixIndex));
    Registry& table = SetUpTable();
    // A triple may be registered only once; a second instance with the same arguments stops here
    // during start-up.
    ED_ASSERT(table.Find(*this, GrFvfKeyHash(dst, src, transform)) == nullptr);
    // The table keeps the object's address, so converters must stay in place while registered.
    table.Add(this, GrFvfKeyHash(dst, src, transform));
}

const CGrFvfConverter* GrFvfFindConverter(GrFvf dst, GrFvf src, uint32_t transform) {
    struct Key {
        GrFvf dst, src;
        uint32_t transform;
    };
    // A plain key is used because CGrFvfConverter is abstract and its constructor would register
    // the probe. Formats must be in layout form and transform exactly 0 or 1, or nothing matches.
    const Key key{dst, src, transform};
    return SetUpTable().FindIf(GrFvfKeyHash(dst, src, transform), [&key](const CGrFvfConverter& c) {
        return c.dst == key.dst && c.src == key.src && c.transform == key.transform;
    });
}

const CGrFvfConverter* GrFvfFirstConverter() { return SetUpTable().First(); }

const CGrFvfConverter* GrFvfNextConverter(const CGrFvfConverter* c) { return SetUpTable().Next(c); }

uint32_t GrFvfRegistryBuckets() { return SetUpTable().TableSize(); }
