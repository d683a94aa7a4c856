// libFuzzer target for model instances: a model file that the loader accepts is built
// into an instance (through a file of the run's temporary folder, as a plain-path model),
// then updated and drawn for a few frames, opaque and then faded, on the recording back
// end. Whatever the loader accepts must build, animate and draw without a fatal check.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "base/data/riff.h"
#include "fuzz/fuzzinput.h"
#include "graphics/device/grdev.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/support/recbackend.h"
#include "graphics/xform/grtrans.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"
#include "model/matset/mdlmatset.h"
#include "model/update/mdlclock.h"
#include "model/update/mdlupdate.h"

namespace {

// The file the inputs go to, for the whole run.
struct MdlInstFuzzFile {
    std::string path;
    std::u16string name;
    MdlInstFuzzFile() {
        path = (std::filesystem::temp_directory_path() / ("vl_mdlinst_" + std::to_string(getpid()) + ".mdl")).string();
        name.assign(path.begin(), path.end());
    }
    ~MdlInstFuzzFile() { std::remove(path.c_str()); }
};

bool MdlInstFuzzAccepted(const uint8_t* data, size_t size) {
    HRiff riff = RiffOpen(RiffModeBorrow, uint32_t(size), data);
    bool ok;
    {
        ModelGeomData geom;
        ModelAnimData anim;
        ok = ModelParseGeometry(&geom, u"m/t.mdl", riff) == 0 && ModelParseChunks(&anim, u"m/t.mdl", riff) == 0;
        for (ModelAnimData* d : anim.animFiles)
            if (d) ModelDataRelease(d);
    }
    HandleClose(riff);
    ModelDataCacheClear();
    return ok;
}

void MdlInstFuzzDraw(HGrDevice device, HModel h) {
    for (uint32_t frame = 0; frame < 4; ++frame) {
        if (frame == 2) ModelSetOpacity(h, 100);
        TArray<HGrModel> list;
        ModelAdvanceClock(0.1f);
        ModelUpdate(h, &list, 0.1f, 0);
        if (list.Count()) {
            GrTransPush(GrTransProjection);
            GrTransPush(GrTransView);
            const Vec3 eye{0, -60, 0}, target{0, 0, 0}, up{0, 0, -1};
            GrTransLoadIdentity(GrTransView);
            GrTransLookAt(GrTransView, &eye, &target, &up);
            GrTransLoadIdentity(GrTransProjection);
            GrTransPerspective(GrTransProjection, 1.0f, 500.0f);
            GrModelCaptureViewMany(list.Count(), &list[0]);
            GrDevRenderModels(nullptr, list.Count(), &list[0], 0);
            GrTransPop(GrTransView, 1);
            GrTransPop(GrTransProjection, 1);
        }
        GrDevPresent(device);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18) || !RiffGetType(uint32_t(size), data)) return 0;
    FuzzQuietLog quiet;
    const std::vector<uint8_t> exact(data, data + size);
    if (!MdlInstFuzzAccepted(exact.data(), exact.size())) return 0;
    static MdlInstFuzzFile file;
    if (FILE* f = std::fopen(file.path.c_str(), "wb")) {
        std::fwrite(exact.data(), 1, exact.size(), f);
        std::fclose(f);
    } else {
        return 0;
    }
    {
        // A device of the recording back end for this input alone: everything drawn
        // is gone with it.
        RecBackEnd rec;
        rec.record = false;
        HGrDevice device = GrDeviceCreate(3, 0, nullptr);
        ModelViewChanged(0, -60, 0, 0, 1, 0);
        const Vec3 origin{0, 0, 0};
        if (HModel h = ModelCreate(file.name.c_str(), &origin, 0)) {
            MdlInstFuzzDraw(device, h);
            HandleClose(h);
        }
        ModelMaterialSetFlushIdle();
        ModelMaterialDefaultsShutdown();
        ModelDataCacheClear();
        HandleClose(device);
    }
    GrTransLoadIdentity(GrTransWorld);
    quiet.Drain();
    return 0;
}
