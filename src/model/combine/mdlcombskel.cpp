// The skeleton side of a combine: link locations, the compacted bone table of the
// base and its dependent files, and the texture-coordinate animations kept.
#include <algorithm>
#include <cstring>

#include "base/diag/log.h"
#include "model/combine/mdlcombine_internal.h"

namespace MdlCombine {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
// A bone's flags word holds the number of stack entries to leave in bits 0 to 7 and its link count
// in bits 8 to 12. For example, 0x0302 means leave two entries and own three links.
constexpr uint32_t kLinkShift = 8, kLinkMask = 0x1F, kMaxLinks = 30;
constexpr uint32_t kNoSlot = 0x10000000, kKeptFlags = 0xC0000000;

void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutF32(uint8_t* p, float v) { std::memcpy(p, &v, 4); }

uint8_t* NewBlock(ModelAnimData* a, size_t size) {
    a->ownBlocks.emplace_back(size, 0);
    return a->ownBlocks.back().data();
}

// The bone of each base link: the bones' link counts when they add up to the link
// count, else the record's own bone word.
std::vector<uint32_t> BaseLinkBones(const ModelAnimData* a) {
    // Link records follow bone order, so the counts can be spread out: counts 2, 0, 1 give bones
    // 0, 0, 2. A sum that differs from linkCount makes the counts unusable, and the records' own
    // words are taken.
    std::vector<uint32_t> out;
    for (uint32_t j = 0; j < a->bones.size(); ++j) {
        const uint32_t n = (ModelReadU32(a->bones[j].record + 12) >> kLinkShift) & kLinkMask;
        out.insert(out.end(), n, j);
    }
    if (out.size() == a->linkCount) return out;
    out.clear();
    for (uint32_t k = 0; k < a->linkCount; ++k) out.push_back(ModelReadU32(a->links + 24 * k + 16));
    return out;
}

// Each file keeps its own tracks but shares the new records, which live in blocks owned by the
// base. Bones without a new number drop out, and the rest keep their order.
void RewriteBones(ModelAnimData* file, const ModelAnimData* base, const std::vector<BoneInfo>& info,
                  const std::vector<uint8_t*>& records) {
    std::vector<ModelBone> kept;
    for (uint32_t j = 0; j < info.size() && j < file->bones.size(); ++j)
        if (info[j].number >= 0) kept.push_back({records[uint32_t(info[j].number)], file->bones[j].track});
    (void)base;
    file->bones = std::move(kept);
}

// Bone references here count from 1, with 0 for none. If bone 1 of four is dropped, a reference of
// 3 (bone 2, now number 1) becomes 2, while a reference of 2 becomes 0. The change is made in a
// copy, leaving the original record untouched.
void RewriteDeformers(ModelAnimData* file, const std::vector<BoneInfo>& info) {
    for (const uint8_t*& d : file->deformers) {
        const uint32_t k = ModelReadU32(d + 12);
        uint8_t* copy = NewBlock(file, 16 + size_t(k) * 4);
        std::memcpy(copy, d, 16 + size_t(k) * 4);
        for (uint32_t i = 0; i < k; ++i) {
            const uint32_t b = ModelReadU32(copy + 16 + 4 * i);
            PutU32(copy + 16 + 4 * i, b >= 1 && b <= info.size() ? uint32_t(info[b - 1].number + 1) : 0);
        }
        d = copy;
    }
}

}  // namespace

// Must run before CompactSkeleton, which needs the final link counts and the bones that links keep
// alive.
void GatherLinks(Context* c) {
    const ModelAnimData* a = c->base;
    if (!(c->out->flags & 0x10)) {
        const std::vector<uint32_t> bones = BaseLinkBones(a);
        for (uint32_t k = 0; k < a->linkCount; ++k) {
            const uint8_t* r = a->links + 24 * k;
            if (bones[k] >= c->bones.size()) continue;
            c->links.push_back({ModelReadU32(r), ModelReadF32(r + 4), ModelReadF32(r + 8), ModelReadF32(r + 12),
                                bones[k], ModelReadU32(r + 20), -1});
        }
    }
    int32_t stage = 0;
    for (MaterialGroup* g : c->groups)
        for (EmitterCopy& e : g->emitters) {
            e.stageLinks.assign(e.stages.size(), -1);
            for (const std::vector<uint8_t>& s : e.stages) {
                uint32_t bone = ModelReadU32(s.data());
                // A stage without a bone of its own uses the emitter's. If that is out of range
                // too, the stage gets no link and its entry stays -1.
                if (bone == kNone) bone = ModelReadU32(e.record + 4);
                if (bone < c->bones.size())
                    c->links.push_back({0, ModelReadF32(s.data() + 4), ModelReadF32(s.data() + 8),
                                        ModelReadF32(s.data() + 12), bone, 0, stage});
                // Counted even when no link was made, so the numbers agree with the second walk
                // over the emitters below.
                ++stage;
            }
        }
    // Per-bone counts only work if a bone's links lie together. The stable sort also keeps base
    // links ahead of stage links on the same bone.
    std::stable_sort(c->links.begin(), c->links.end(),
                     [](const LinkEntry& x, const LinkEntry& y) { return x.bone < y.bone; });
    // A bone takes at most 30 link locations (five bits of its flags).
    std::vector<LinkEntry> kept;
    for (const LinkEntry& l : c->links) {
        BoneInfo& b = c->bones[l.bone];
        if (b.links == kMaxLinks) {
            LogPrintfA(2, "MdlCombine: more than 30 link locations on one bone; the rest are left out");
            continue;
        }
        ++b.links;
        // A bone needed only as a link location is kept, but gets no deforming number.
        if (!b.use) b.use = 2;
        kept.push_back(l);
    }
    c->links = std::move(kept);
    // Entry numbers are final only after sorting and the limit, so stages are matched now. Taking
    // off each emitter's stage count finds the owner: with emitters of 2 and 3 stages, stage 3
    // becomes stage 1 of the second, and s is negative from then on.
    for (uint32_t k = 0; k < c->links.size(); ++k) {
        if (c->links[k].stage < 0) continue;
        int32_t s = c->links[k].stage;
        for (MaterialGroup* g : c->groups)
            for (EmitterCopy& e : g->emitters) {
                if (s >= 0 && s < int32_t(e.stages.size())) e.stageLinks[uint32_t(s)] = int32_t(k);
                s -= int32_t(e.stages.size());
            }
    }
}

void CompactSkeleton(Context* c) {
    ModelAnimData* a = c->base;
    const uint32_t n = uint32_t(c->bones.size());
    std::vector<uint32_t> flags(n), parents(n);
    for (uint32_t j = 0; j < n; ++j) flags[j] = ModelReadU32(a->bones[j].record + 12);
    MdlCombineParentsFromStack(n, flags.data(), parents.data());
    // Parents come before their children, so one backward walk keeps every ancestor of a used
    // bone. Parent numbers count from 1, and 0 means a root.
    for (uint32_t j = n; j-- > 0;) {
        BoneInfo& b = c->bones[j];
        if (!b.use) {
            b.deforming = -1;
            continue;
        }
        if (parents[j] && !c->bones[parents[j] - 1].use) c->bones[parents[j] - 1].use = 2;
    }
    std::vector<uint32_t> stack;
    int32_t number = 0, deforming = 0;
    std::vector<uint8_t*> records;
    for (uint32_t j = 0; j < n; ++j) {
        BoneInfo& b = c->bones[j];
        if (!b.use) {
            b.number = -1;
            continue;
        }
        b.number = number++;
        uint32_t f = 0;
        if (b.use == 1) {
            b.deforming = deforming++;
        } else {
            b.deforming = -1;
            f |= kNoSlot;
        }
        // The stack holds old bone numbers plus one, for kept bones only, so the leave counts must
        // be worked out afresh. With parents 0, 1, 2, 1 the last bone leaves two entries; if the
        // third bone is dropped, it leaves one. A root empties the stack.
        uint32_t popped = 0;
        while (!stack.empty() && stack.back() != parents[j]) stack.pop_back(), ++popped;
        f |= std::min(popped, 255u) | std::min(b.links, kMaxLinks) << kLinkShift | (flags[j] & kKeptFlags);
        stack.push_back(j + 1);
        b.flags = f;
        uint8_t* r = NewBlock(a, 16);
        std::memcpy(r, a->bones[j].record, 12);
        PutU32(r + 12, f);
        records.push_back(r);
    }
    // The low byte records how many entries are still open after the last bone.
    a->skeletonWord = (a->skeletonWord & ~0xFFu) | std::min(uint32_t(stack.size()), 255u);
    // The base is skipped here and done once below. A second pass would apply old bone numbers to
    // a table already compacted.
    for (ModelAnimData* dep : a->animFiles)
        if (dep && dep != a) {
            RewriteBones(dep, a, c->bones, records);
            RewriteDeformers(dep, c->bones);
        }
    RewriteBones(a, a, c->bones, records);
    RewriteDeformers(a, c->bones);
    // The link locations, in bone order, now name the bones by their new numbers.
    uint8_t* links = NewBlock(a, 24 * c->links.size());
    for (uint32_t k = 0; k < c->links.size(); ++k) {
        const LinkEntry& l = c->links[k];
        uint8_t* r = links + 24 * k;
        PutU32(r, l.id), PutF32(r + 4, l.x), PutF32(r + 8, l.y), PutF32(r + 12, l.z);
        PutU32(r + 16, uint32_t(c->bones[l.bone].number)), PutU32(r + 20, l.visibility);
    }
    a->links = links;
    a->linkCount = uint32_t(c->links.size());
}

// Reads the combined stages and params, so these must be filled in first or every animation would
// be dropped. Key 0 means none. Only the first animation with a given key is marked, and the
// survivors keep their order.
void FilterSecondaryTracks(Context* c) {
    ModelAnimData* a = c->base;
    std::vector<bool> marked(a->uvAnims.size(), false);
    auto mark = [&](uint32_t key) {
        if (!key) return;
        for (size_t k = 0; k < a->uvAnims.size(); ++k)
            if (ModelReadU32(a->uvAnims[k].head + 16) == key) {
                marked[k] = true;
                return;
            }
    };
    for (uint32_t v : c->out->stages.value) mark(v);
    for (const ModelParam& p : c->out->params) mark(p.second);
    std::vector<ModelUvAnim> kept;
    for (size_t k = 0; k < a->uvAnims.size(); ++k)
        if (marked[k]) kept.push_back(a->uvAnims[k]);
    a->uvAnims = std::move(kept);
}

}  // namespace MdlCombine

// Reads the encoding that CompactSkeleton writes. Leave counts 0, 0, 0, 2 give parents 0, 1, 2, 1.
// A count larger than the stack just empties it and makes the bone a root.
void MdlCombineParentsFromStack(uint32_t count, const uint32_t* flags, uint32_t* parents) {
    std::vector<uint32_t> stack;
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t leave = flags[j] & 0xFF;
        for (uint32_t k = 0; k < leave && !stack.empty(); ++k) stack.pop_back();
        parents[j] = stack.empty() ? 0 : stack.back();
        stack.push_back(j + 1);
    }
}
