/*
 * Provides the stage descriptions whose content comes from material data, and checks a file
 * material against that data on first use. A description holds a reference on the data and its own
 * copy of the caller's transform table; the data is read by force when a pass, a chunk or the
 * check needs it. The check compares the header with what the material was given, then settles the
 * sort order and description flags, which can move the material to another description. Building a
 * pass turns entry numbers into the texture, coordinate set and transform of each stage.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/material/grmatdata.h"
#include "graphics/material/grmaterial_internal.h"
#include "graphics/material/grmatfile.h"
#include "graphics/material/grmatstages.h"
#include "graphics/material/grmatstages_internal.h"
#include "graphics/material/grmattex.h"
#include "graphics/material/grstage.h"

namespace {

class StagesFromFile final : public GrMaterialStages {
public:
    GrMaterialData* data = nullptr;  // referenced
    std::vector<uint32_t> transforms;  // the caller's table
    bool complained = false;  // outside data is reported once per description

    // Fills out with the packed records of one pass. It fails when the data has no stages, as
    // after a rejected file, or when the entries do not fit; single bad indices are replaced by -1
    // and the pass is still built.
    bool BuildPass(uint32_t passIndex, uint32_t recordCounts[], GrStageRecord out[], bool* lastPass) override {
        GrMaterialFileEnsureRead(data);
        if (!data->hasStages) return false;
        const auto n = static_cast<uint32_t>(data->ops.size());
        uint32_t last = 0;
        if (!GrStageBuild(n, data->ops.data(), data->stageFlags.data(), passIndex, recordCounts,
                          reinterpret_cast<uint32_t*>(out), &last)) {
            Complain("its stage entries cannot be packed into pass %u", passIndex);
            return false;
        }
        const uint32_t count = recordCounts[passIndex];
        GrStagesCompletePass(out, count);
        // Without a header the limit is 0, so each texture index from 0 up is refused below.
        const uint32_t textureLimit = data->hasHeader ? data->header.textureCount : 0;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t* w = out[i].w;
            // At this point w[4] holds the number of the data entry behind the record. It is saved
            // in e because w[4] is overwritten with the texture index.
            const int32_t e = w[4];
            // No data entry stands behind this record, so there is nothing to look up; w[4] stays
            // negative.
            if (e < 0) {
                w[5] = GrStageWordUnused;
                w[6] = -1;
                continue;
            }
            ED_ASSERT(static_cast<uint32_t>(e) < n);
            w[5] = data->texArrays[e];
            w[4] = data->textures[e];
            // -1 is accepted as it stands. With a limit of 2, indices 0 and 1 pass, while 2 or -2
            // is reported and becomes -1.
            if (w[4] < -1 || (w[4] >= 0 && static_cast<uint32_t>(w[4]) >= textureLimit)) {
                Complain("texture index %d is outside the %u textures it expects", w[4], textureLimit);
                w[4] = -1;
            }
            const int32_t t = data->texTransforms[e];
            w[6] = -1;
            // This test must come before the mask, which would turn -1 into slot 255.
            if (t == -1) continue;
            // Only the low byte selects the slot: 0x102 gives slot 2, and with a caller's table of
            // 4, 5, 7 the record gets 7.
            const uint32_t slot = static_cast<uint32_t>(t) & 0xFF;
            if (slot < transforms.size()) w[6] = static_cast<int32_t>(transforms[slot]);
            else Complain("texture transform %u is outside the caller's %u", slot, TransformCount());
        }
        *lastPass = last != 0;
        return true;
    }

    // The masks are copied from the header by CheckAgainstHeader, so the material has to be
    // resolved before they are asked for.
    uint32_t TextureMask(uint32_t level) override {
        ED_ASSERT(level < 4);
        return data->textureMasks[level];
    }

    bool IsFileBased() const override { return true; }

    uint32_t TransformCount() const { return static_cast<uint32_t>(transforms.size()); }

private:
    ~StagesFromFile() override {
        if (data != nullptr) data->Release();
    }

    template <class... A>
    void Complain(const char* what, A... args) {
        if (complained) return;
        complained = true;
        char text[160];
        std::snprintf(text, sizeof text, what, args...);
        LogPrintfA(2, "GrMaterialDdiGetPass: material data of stages %u: %s", Id(), text);
    }
};

StagesFromFile* AsFile(GrMaterialStages* stages) {
    ED_ASSERT(stages->IsFileBased());
    return static_cast<StagesFromFile*>(stages);
}

std::u16string ShownName(const GrMaterialData* data) {
    return data->file != nullptr ? GrMaterialFileShownName(data->file) : std::u16string(u"(embedded)");
}

// The header's word on the material; false when the material cannot be drawn.
bool CheckAgainstHeader(GrMaterial* m, StagesFromFile* s) {
    GrMaterialData* data = s->data;
    // Data that was never filled ends here, which is how a missing or rejected file makes its
    // material invalid.
    if (!data->hasHeader) return false;
    const GrMatHeader& h = data->header;
    if (h.texArrayRange > 8) {
        LogPrintfA(0, "Material texArrayRange %u invalid.", h.texArrayRange);
        return false;
    }
    if (h.texTransformRange > 8) {
        LogPrintfA(0, "Material texTransformRange %u invalid.", h.texTransformRange);
        return false;
    }
    // A stage reads one of the 8 texture-coordinate sets a vertex can carry (or a
    // generated one, below 0); the shader generators read others as something else.
    for (const int32_t set : data->texArrays)
        if (set >= 8) {
            LogPrintfA(2, "GrMaterialResolve: material '%S' stage reads texture-coordinate set %d",
                       ShownName(data).c_str(), set);
            return false;
        }
    const uint32_t headerFlags = GrMatDescFlagsFromFile(h.flags);
    // The description may be shared, so the header's flags are added to those it has. Its key is
    // left as it was built, from the creation flags alone.
    s->flags |= headerFlags;
    s->texArrayCount = h.texArrayRange;
    std::copy(std::begin(h.textureMasks), std::end(h.textureMasks), data->textureMasks);
    bool valid = true;
    const uint32_t got = m->textures->Count();
    if (h.textureCount != got) {
        LogPrintfA(0, "Material expected %u textures but got %u.", h.textureCount, got);
        // Surplus textures are only logged, missing ones rule the material out: if 2 are expected,
        // 3 will do but 1 will not. There is no return here, so the sort order and stages below
        // are settled either way.
        valid = got >= h.textureCount;
    }
    if (h.cubeMask != m->textures->cubeMask) {
        if (data->file != nullptr)
            LogPrintfA(2, "Material '%S' texture types 0x%x don't match collage 0x%x!", ShownName(data).c_str(),
                       h.cubeMask, m->textures->cubeMask);
        else
            LogPrintfA(2, "Embedded material texture types 0x%x don't match collage 0x%x!", h.cubeMask,
                       m->textures->cubeMask);
    }
    if (h.texTransformRange != s->TransformCount()) {
        LogPrintfA(0, "Material %S expected %u texture transform indices but got %u.", ShownName(data).c_str(),
                   h.texTransformRange, s->TransformCount());
        if (s->TransformCount() < h.texTransformRange) valid = false;
    }
    m->sortOrder = GrMatSortOrderFromCode(h.sortCode);
    const uint32_t own = GrMaterialFileDescFlags(m->flags);
    // The description should carry exactly this material's own flags plus the header's. If it has
    // others, the material moves to a description made for its own flags.
    if (s->flags != (own | headerFlags)) {
        auto* other = AsFile(GrMaterialStagesFromFile(data, s->TransformCount(), s->transforms.data(), own));
        if (other != s) {
            // The other description may not have been through this check yet, so it gets the
            // header's flags and array count. The texture masks need no copy, as both descriptions
            // share the data.
            other->flags |= headerFlags;
            other->texArrayCount = h.texArrayRange;
            GrMaterialSwitchStages(m, other);
        }
    }
    return valid;
}

}  // namespace

GrMaterialStages* GrMaterialStagesFromFile(GrMaterialData* data, uint32_t texTransformCount,
                                           const uint32_t texTransforms[], uint32_t descFlags) {
    auto* d = new StagesFromFile();
    data->AddRef();
    d->data = data;
    if (texTransformCount != 0) d->transforms.assign(texTransforms, texTransforms + texTransformCount);
    // This is the highest transform index plus one, not the table's length: a table of 0, 5, 2
    // gives 6, while TransformCount() gives 3.
    for (uint32_t t : d->transforms) d->texTransformCount = std::max(d->texTransformCount, t + 1);
    d->flags = descFlags & GrStagesFlagMask;
    GrStagesPut(d->key, GrStagesKindFile);
    GrStagesPut(d->key, d->flags);
    // The address can stand for the data in the key because the description's reference keeps the
    // data alive, so no other data can take that address meanwhile.
    const auto address = reinterpret_cast<uintptr_t>(data);
    GrStagesPut(d->key, static_cast<uint32_t>(address));
    GrStagesPut(d->key, static_cast<uint32_t>(address >> 32));
    GrStagesPut(d->key, texTransformCount);
    for (uint32_t t : d->transforms) GrStagesPut(d->key, t);
    return GrStagesIntern(d);
}

void GrMaterialResolveFile(GrMaterial* m) {
    StagesFromFile* s = AsFile(m->stages);
    GrMaterialFileEnsureRead(s->data);
    if (!CheckAgainstHeader(m, s)) m->valid = false;
    // Set after a failed check too, since the result is final: valid is only ever cleared here,
    // and the stages may have been switched by now.
    m->resolved = true;
}

// The transform table handed out is the description's own storage, so the pointer is good only as
// long as the description lives; an empty table is given as null.
const void* GrMaterialDdiGetChunk(uint32_t stagesId, uint32_t chunkId, uint32_t* descFlags,
                                  uint32_t* texTransformCount, const uint32_t** texTransforms) {
    StagesFromFile* s = AsFile(GrIdFromIdAs<GrMaterialStages>(GrIdTypeStages, stagesId));
    GrMaterialFileEnsureRead(s->data);
    *descFlags = s->flags;
    *texTransformCount = s->TransformCount();
    *texTransforms = s->transforms.empty() ? nullptr : s->transforms.data();
    return s->data->FindChunk(chunkId, nullptr);
}
