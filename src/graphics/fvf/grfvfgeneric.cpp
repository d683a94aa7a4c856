// The generic conversion: the element plan is made once per call, then each vertex
// only runs the plan.
#include <cstring>

#include "graphics/fvf/grfvf_internal.h"

using namespace grfvf;

namespace {

// OpPoint applies the full matrix, OpDir leaves out translation, and OpPack builds the 12-byte
// frame from three source vectors.
enum OpKind : uint8_t { OpCopy, OpZero, OpPoint, OpDir, OpPack };

// Bytes are wide enough: a vertex with every element takes 132 bytes, which also limits a merged
// copy. OpZero and OpPack ignore srcOffset.
struct Op {
    OpKind kind;
    uint8_t size;
    uint8_t dstOffset;
    uint8_t srcOffset;
};

// Fills ops for one vertex and returns their number, at most 15 since bit 7 is skipped.
uint32_t Plan(Op* ops, GrFvf d, GrFvf s, uint32_t transform) {
    uint32_t n = 0;
    auto add = [&](OpKind kind, uint32_t bitNumber) {
        const Op op{kind, static_cast<uint8_t>(kElementSize[bitNumber]), static_cast<uint8_t>(Offset(d, bitNumber)),
                    static_cast<uint8_t>(Offset(s, bitNumber))};
        // Neighbouring copies become one.
        if (kind == OpCopy && n && ops[n - 1].kind == OpCopy &&
            ops[n - 1].dstOffset + ops[n - 1].size == op.dstOffset &&
            ops[n - 1].srcOffset + ops[n - 1].size == op.srcOffset) {
            // Extending the previous copy needs both sides to be contiguous. 0x0303 to itself
            // without transform becomes one 32-byte copy, but 0x0105 to 0x0101 stays two because
            // the normal separates them in the source.
            ops[n - 1].size = static_cast<uint8_t>(ops[n - 1].size + op.size);
            return;
        }
        ops[n++] = op;
    };
    // Ascending bits give ascending offsets, so a merge need only look at the last operation.
    for (uint32_t b = 0; b < 16; ++b) {
        const uint32_t bit = 1u << b;
        if (b == 7 || !(d & bit)) continue;
        const bool inSource = (s & bit) != 0;
        if (b == 6 && !inSource) {
            const bool canBuild = (s & (GrFvfNormal | GrFvfTangent | GrFvfBinormal)) ==
                                  (GrFvfNormal | GrFvfTangent | GrFvfBinormal);
            // All three vectors are needed; if one is missing the frame is zeroed.
            add(canBuild ? OpPack : OpZero, b);
        } else if (!inSource) {
            add(OpZero, b);
        } else if (transform && b == 0) {
            add(OpPoint, b);
        } else if (transform && (b == 2 || b == 4 || b == 5)) {
            add(OpDir, b);
        } else {
            add(OpCopy, b);
        }
    }
    return n;
}

}  // namespace

// Both formats must be in layout form, since sizes and offsets are taken from them directly. With
// transform 0, matrices is not read.
void GrFvfConvertGeneric(uint8_t* begin, uint8_t* end, GrFvf d, const uint8_t* src, GrFvf s, uint32_t count,
                         const GrMatrix* matrices, uint32_t transform) {
    Op ops[16];
    const uint32_t opCount = Plan(ops, d, s, transform);
    const uint32_t dstSize = Size(d), srcSize = Size(s);
    const bool indexed = (s & GrFvfMatrixIndex) != 0;
    const uint32_t indexOffset = Offset(s, 1);
    // These offsets mean something only when the elements exist; OpPack, their one user, is
    // planned only then.
    const uint32_t normal = Offset(s, 2), tangent = Offset(s, 4), binormal = Offset(s, 5);
    uint8_t* out = begin;
    for (uint32_t i = 0; i < count; ++i, out += dstSize, src += srcSize) {
        // A null matrix makes PackFrame pack the vectors untransformed. OpPoint and OpDir are
        // planned only with transform set, so they always have a matrix.
        const GrMatrix* m = transform ? &matrices[indexed ? src[indexOffset] : 0] : nullptr;
        for (uint32_t k = 0; k < opCount; ++k) {
            const Op& op = ops[k];
            uint8_t* o = out + op.dstOffset;
            const uint8_t* in = src + op.srcOffset;
            switch (op.kind) {
                case OpCopy: std::memcpy(o, in, op.size); break;
                case OpZero: std::memset(o, 0, op.size); break;
                case OpPoint: StoreVec3(o, XformPoint(m, LoadVec3(in))); break;
                case OpDir: StoreVec3(o, XformDir(m, LoadVec3(in))); break;
                case OpPack: PackFrame(o, src + normal, src + tangent, src + binormal, m); break;
            }
        }
    }
    ED_ASSERT(out == end);
}
