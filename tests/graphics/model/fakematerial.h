// A material of the tests: the fields the model code reads, behind a 'grmt'
// handle, and the table of operations that reads them while installed.
#pragma once
#include <cstdint>
#include <vector>

#include "base/time/handle.h"
#include "graphics/model/grmodelmat.h"

struct FakeMaterial : RefObject {
    GrModelMaterialInfo info{};
    uint32_t texArrayCount = 0;
    uint32_t texTransformCount = 0;
    uint32_t ready = 1;
    uint32_t wanted = 0;  // marks received
};

class FakeMaterials {
public:
    FakeMaterials();
    ~FakeMaterials();
    FakeMaterials(const FakeMaterials&) = delete;
    FakeMaterials& operator=(const FakeMaterials&) = delete;

    // Owned by the list; closed with it.
    HGrMaterial Make(uint32_t sortOrder = 0, uint32_t texTransformCount = 0, uint32_t stagesFlags = 0);
    FakeMaterial* Of(HGrMaterial handle);

    // What createSolid received, and the materials it made.
    struct Solid {
        Handle texture;
        uint32_t op, flags, sortOrder;
    };
    std::vector<Solid> solids;

private:
    std::vector<HGrMaterial> handles_;
};
