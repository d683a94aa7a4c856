// The deck and the ground-cover tuft the project's maps place about the spawn point,
// in the run's archive under their own ids in the shipped form (as the local server
// sends them), with the model bloat installed while the object lives, so a test can
// bloat those maps as the client does once the files have arrived.
#pragma once
#include "base/file/fileid.h"
#include "model/bloat/mdlbloat.h"
#include "model/fmt/mdlfmt.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"
#include "model/write/mdlsample.h"

struct SpawnModels {
    MdlLoadOps ops{};
    const MdlLoadOps* previous = nullptr;
    SpawnModels() {
        char16_t texture[3];
        FileIdToName(MdlDeckTextureFileId, texture);
        mdltest::WriteStream(MdlDeckFileId, MDL_STREAM_SOURCE, MdlWriteSource(MdlSampleDeckSource(texture)));
        FileIdToName(MdlTuftTextureFileId, texture);
        mdltest::WriteStream(MdlTuftFileId, MDL_STREAM_SOURCE, MdlWriteSource(MdlSampleTuftSource(texture)));
        MdlBloatFillLoadOps(&ops);
        previous = MdlLoadSetOps(&ops);
    }
    ~SpawnModels() { MdlLoadSetOps(previous); }
    SpawnModels(const SpawnModels&) = delete;
    SpawnModels& operator=(const SpawnModels&) = delete;
};
