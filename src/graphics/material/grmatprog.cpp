/*
 * Keeps pixel and vertex programs, and the lists of constant names that go with them, as shared
 * objects. Creation interns the name list first and then the program, so equal code of the same
 * kind gives the same program object, and a new handle is made on it each time. The tables do not
 * keep their entries alive: a program holds a reference on its name list, and both objects take
 * themselves out of their table when destroyed. The Ddi functions look a program up by id and lend
 * out pointers into it.
 */
#include "graphics/material/grmatprog.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/time/prop.h"

namespace {

struct NamesKey {
    uint32_t count;
    const char* const* names;
};

struct NamesEqual {
    // Names are compared by content and in order, so the same names in another order make a
    // different list.
    bool operator()(const GrMaterialConstNames& node, const NamesKey& key) const {
        if (node.names.size() != key.count) return false;
        for (uint32_t i = 0; i < key.count; ++i)
            if (node.names[i] != key.names[i]) return false;
        return true;
    }
};

struct ProgramKey {
    uint32_t kind;
    uint32_t size;
    const void* code;
};

struct ProgramEqual {
    bool operator()(const GrMaterialProgram& node, const ProgramKey& key) const {
        // The sizes must match before memcmp runs, or it could read past the shorter code. Kind
        // takes part too, so identical bytes used as pixel and as vertex code stay two programs.
        return node.kind == key.kind && node.code.size() == key.size &&
               std::memcmp(node.code.data(), key.code, key.size) == 0;
    }
};

THash<GrMaterialConstNames, NamesEqual>* namesTable = nullptr;
THash<GrMaterialProgram, ProgramEqual>* programTable = nullptr;

// The table hash runs over the concatenated bytes; one buffer keeps it a single pass.
uint32_t HashNames(uint32_t count, const char* const* names) {
    std::string all;
    // No separator is added, so the lists "ab", "c" and "a", "bc" both hash as "abc". That costs
    // only a comparison, because NamesEqual tells them apart.
    for (uint32_t i = 0; i < count; ++i) all += names[i];
    return HashInit(all.data(), static_cast<uint32_t>(all.size()));
}

uint32_t HashProgram(uint32_t kind, uint32_t size, const void* code) {
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(code), static_cast<const uint8_t*>(code) + size);
    uint8_t kindBytes[4];
    std::memcpy(kindBytes, &kind, 4);
    bytes.insert(bytes.end(), kindBytes, kindBytes + 4);
    return HashInit(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void DdiGet(uint32_t type, uint32_t programId, uint32_t* size, const uint8_t** code, uint32_t* constantCount,
            const char* const** constantNames) {
    // Code and names are not copied: the pointers returned belong to the program and its name
    // list, and are good only while the program lives.
    auto* program = GrIdFromIdAs<GrMaterialProgram>(type, programId);
    *size = static_cast<uint32_t>(program->code.size());
    *code = program->code.data();
    if (program->constNames == nullptr) {
        *constantCount = 0;
        *constantNames = nullptr;
        return;
    }
    *constantCount = static_cast<uint32_t>(program->constNames->names.size());
    *constantNames = program->constNames->pointers.data();
}

}  // namespace

class GrMaterialProgramAccess {
public:
    static GrMaterialConstNames* InternNames(uint32_t count, const char* const* names) {
        if (namesTable == nullptr) {
            namesTable = new THash<GrMaterialConstNames, NamesEqual>();
            namesTable->HashSetup(&GrMaterialConstNames::hashLink, 8);
        }
        uint32_t hash = HashNames(count, names);
        if (GrMaterialConstNames* found = namesTable->Find(NamesKey{count, names}, hash)) return found;
        auto* list = new GrMaterialConstNames();
        list->names.assign(names, names + count);
        // The pointers are taken only after all names are in place, because a growing vector moves
        // its strings and would leave earlier pointers dangling. For the same reason names must
        // not change afterwards.
        for (const std::string& s : list->names) list->pointers.push_back(s.c_str());
        namesTable->Add(list, hash);
        return list;
    }

    static GrMaterialProgram* InternProgram(uint32_t kind, uint32_t size, const void* code,
                                            GrMaterialConstNames* names) {
        if (programTable == nullptr) {
            programTable = new THash<GrMaterialProgram, ProgramEqual>();
            programTable->HashSetup(&GrMaterialProgram::hashLink, 8);
        }
        uint32_t hash = HashProgram(kind, size, code);
        // A program found here keeps the name list it was first made with; the names passed in are
        // not compared or attached.
        if (GrMaterialProgram* found = programTable->Find(ProgramKey{kind, size, code}, hash)) return found;
        auto* program = new GrMaterialProgram();
        program->code.assign(static_cast<const uint8_t*>(code), static_cast<const uint8_t*>(code) + size);
        program->kind = kind;
        if (names != nullptr) {
            // This reference belongs to the program and is given back in its destructor, after the
            // caller has dropped its own.
            names->AddRef();
            program->constNames = names;
        }
        programTable->Add(program, hash);
        GrIdObjectRegisterLate(program, kind == GrMaterialProgramKindPixel ? GrIdTypePixelProgram
                                                                             : GrIdTypeVertexProgram);
        return program;
    }
};

GrMaterialConstNames::~GrMaterialConstNames() {
    // The table links to the object itself, so the object has to leave before its memory goes.
    if (namesTable != nullptr) namesTable->Remove(this);
}

GrMaterialProgram::~GrMaterialProgram() {
    if (programTable != nullptr) programTable->Remove(this);
    if (constNames != nullptr) constNames->Release();
}

HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* code, uint32_t constantCount,
                                           const char* const constantNames[]) {
    ED_ASSERT(size != 0);
    ED_ASSERT(code != nullptr);
    ED_ASSERT(constantCount == 0 || constantNames != nullptr);
    // Repeats the asserted conditions so that a call which continues after a failed assertion
    // returns null and creates nothing.
    if (size == 0 || code == nullptr || (constantCount != 0 && constantNames == nullptr)) return nullptr;
    GrMaterialConstNames* names =
        constantCount != 0 ? GrMaterialProgramAccess::InternNames(constantCount, constantNames) : nullptr;
    // A list nobody took (the program existed already with its own names) goes again.
    if (names != nullptr) names->AddRef();
    GrMaterialProgram* program = GrMaterialProgramAccess::InternProgram(kind, size, code, names);
    if (names != nullptr) names->Release();
    PROP_ASSERT_INTERACTIVE();
    // Both kinds get the pixel program's access key, so a handle does not tell them apart; code
    // that cares has to look at the program's kind.
    return HandleCreate(program, "HGrMaterialProgram", GrIdAccessKeys[GrIdTypePixelProgram], nullptr, nullptr);
}

GrMaterialProgram* GrMaterialProgramFromHandle(HGrMaterialProgram handle) {
    // Uses the same key as GrMaterialProgramCreate, and so finds vertex programs as well as pixel
    // programs.
    return HandleGetAs<GrMaterialProgram>(handle, GrIdAccessKeys[GrIdTypePixelProgram]);
}

void GrMaterialProgramDdiGetPixel(uint32_t programId, uint32_t* size, const uint8_t** code, uint32_t* constantCount,
                                  const char* const** constantNames) {
    DdiGet(GrIdTypePixelProgram, programId, size, code, constantCount, constantNames);
}

void GrMaterialProgramDdiGetVertex(uint32_t programId, uint32_t* size, const uint8_t** code,
                                   uint32_t* constantCount, const char* const** constantNames) {
    DdiGet(GrIdTypeVertexProgram, programId, size, code, constantCount, constantNames);
}
