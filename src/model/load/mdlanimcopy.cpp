/*
 * Builds a private copy of an animation record and brings it back to its source's state. Create
 * takes a reference on the source, copies its fields and then copies the dependent files
 * recursively. Reset repeats the field copy but keeps those dependent copies. The copied views
 * point into the source, which must outlive the copy.
 */
#include "model/load/mdlanimcopy.h"

#include "base/core/edassert.h"
#include "model/load/mdlload.h"

namespace {

// The source's body without its chunk copy: the views keep pointing into the source.
void CopyBody(ModelAnimData* copy, const ModelAnimData* source) {
    ModelAnimChanged();
    static_cast<ModelAnimFields&>(*copy) = static_cast<const ModelAnimFields&>(*source);
    std::vector<uint8_t>().swap(copy->bytes);
    copy->flags = source->flags;
}

}  // namespace

ModelAnimData* ModelAnimCopyCreate(ModelAnimData* source) {
    ED_ASSERT_MSG(source && !source->source, "ModelAnimCopyCreate: the source is a copy itself");
    auto* copy = new ModelAnimData;
    copy->kind = ModelDataAnim;
    copy->name = source->name;
    copy->hash = source->hash;
    copy->owned = true;
    copy->refs = 1;
    copy->source = source;
    ModelDataAddRef(source);
    CopyBody(copy, source);
    for (ModelAnimData*& dep : copy->animFiles) {
        ED_ASSERT_MSG(dep && !dep->source, "ModelAnimCopyCreate: a merged animation file is missing or a copy");
        // A record that lists itself maps to its own copy; recursing there would not end.
        dep = dep == source ? copy : ModelAnimCopyCreate(dep);
    }
    return copy;
}

void ModelAnimCopyReset(ModelAnimData* copy) {
    ED_ASSERT_MSG(copy->source, "ModelAnimCopyReset: not a copy");
    // Saved first, because CopyBody overwrites the list with the source's files.
    const std::vector<ModelAnimData*> deps = copy->animFiles;
    CopyBody(copy, copy->source);
    copy->animFiles = deps;
    for (ModelAnimData* dep : deps)
        if (dep && dep != copy) ModelAnimCopyReset(dep);
}
