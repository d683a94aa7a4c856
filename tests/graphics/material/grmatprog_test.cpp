// Material programs: interned by kind and code (the first names stay), constant-name
// lists interned by their names, and both handed to the back end by id.
#include "graphics/material/grmatprog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fatal.h"

namespace {

// The two codes have the same length and differ in the third byte, 0xFF against 0xFE, so telling
// them apart takes a comparison of the bytes, and sizeof kCodeA serves for both.
const uint8_t kCodeA[] = {0x01, 0x01, 0xFF, 0xFF, 0x42, 0x00, 0x00, 0x00};
const uint8_t kCodeB[] = {0x01, 0x01, 0xFE, 0xFF, 0x42, 0x00, 0x00, 0x00};

struct Fetched {
    uint32_t size = 0;
    const uint8_t* code = nullptr;
    // The count starts at 99 and the name pointer at address 1, so later checks for 0 and null
    // prove that the getter wrote both.
    uint32_t count = 99;
    const char* const* names = reinterpret_cast<const char* const*>(1);
};

// Picks the getter from the program's own type. The code pointer it brings back is the program's
// storage, so the result has to be read before the last handle is closed.
Fetched Fetch(const GrMaterialProgram* p) {
    Fetched f;
    if (p->Type() == GrIdTypePixelProgram)
        GrMaterialProgramDdiGetPixel(p->Id(), &f.size, &f.code, &f.count, &f.names);
    else
        GrMaterialProgramDdiGetVertex(p->Id(), &f.size, &f.code, &f.count, &f.names);
    return f;
}

// Copies the names so that lists compare by text, not by pointer. It needs a filled Fetched, as
// the starting count of 99 would send the loop through address 1.
std::vector<std::string> Names(const Fetched& f) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < f.count; ++i) out.emplace_back(f.names[i]);
    return out;
}

TEST(GrMaterialProgramTest, SameCodeKeepsTheFirstNames) {
    const char* first[] = {"grWorldViewProjT0", "grFogColor"};
    const char* second[] = {"grOne"};
    HGrMaterialProgram a = GrMaterialProgramCreate(0, sizeof kCodeA, kCodeA, 2, first);
    // Kind and code match the first call, so this yields the existing program and the one-name
    // list is ignored.
    HGrMaterialProgram b = GrMaterialProgramCreate(0, sizeof kCodeA, kCodeA, 1, second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    GrMaterialProgram* pa = GrMaterialProgramFromHandle(a);
    EXPECT_EQ(pa, GrMaterialProgramFromHandle(b));
    Fetched f = Fetch(pa);
    EXPECT_EQ(f.size, sizeof kCodeA);
    EXPECT_EQ(std::vector<uint8_t>(f.code, f.code + f.size), std::vector<uint8_t>(kCodeA, kCodeA + sizeof kCodeA));
    EXPECT_EQ(Names(f), (std::vector<std::string>{"grWorldViewProjT0", "grFogColor"}));
    HandleClose(a);
    HandleClose(b);
}

TEST(GrMaterialProgramTest, KindAndCodeDecideIdentityAndType) {
    const struct {
        uint32_t kind;
        const uint8_t* code;
        uint32_t type;
        int sameAs;  // index of an earlier row naming the same program, -1 none
    } rows[] = {
        {0, kCodeA, GrIdTypePixelProgram, -1},
        {1, kCodeA, GrIdTypeVertexProgram, -1},
        {7, kCodeA, GrIdTypeVertexProgram, -1},  // every non-zero kind is its own vertex kind
        {0, kCodeB, GrIdTypePixelProgram, -1},
        {0, kCodeA, GrIdTypePixelProgram, 0},
        {1, kCodeA, GrIdTypeVertexProgram, 1},
    };
    // The handles stay open until the loop is done. Closing one early could let a later program
    // take the same address, which would spoil the pointer comparison.
    std::vector<HGrMaterialProgram> handles;
    std::vector<GrMaterialProgram*> programs;
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        handles.push_back(GrMaterialProgramCreate(rows[i].kind, sizeof kCodeA, rows[i].code, 0, nullptr));
        programs.push_back(GrMaterialProgramFromHandle(handles.back()));
        EXPECT_EQ(programs[i]->Type(), rows[i].type);
        // Checks both sharing and its absence: row 4 must match row 0 and differ from rows 1 to 3,
        // and row 5 must match row 1 alone.
        for (size_t j = 0; j < i; ++j)
            EXPECT_EQ(programs[i] == programs[j], static_cast<int>(j) == rows[i].sameAs) << j;
        Fetched f = Fetch(programs[i]);
        EXPECT_EQ(f.code, programs[i]->code.data());
        EXPECT_EQ(f.count, 0u);
        EXPECT_EQ(f.names, nullptr);
    }
    for (Handle h : handles) HandleClose(h);
}

TEST(GrMaterialProgramTest, EqualNameListsAreSharedAndOutliveNoProgram) {
    const char* names[] = {"grFogColor", "grOne"};
    const char* same[] = {"grFogColor", "grOne"};
    const char* reordered[] = {"grOne", "grFogColor"};
    const char* joined[] = {"grFog", "ColorgrOne"};  // same bytes run together
    // The four calls use four different pairs of kind and code, so no two share a program and an
    // equal constNames can only come from interning the list itself.
    HGrMaterialProgram a = GrMaterialProgramCreate(0, sizeof kCodeA, kCodeA, 2, names);
    HGrMaterialProgram b = GrMaterialProgramCreate(1, sizeof kCodeA, kCodeA, 2, same);
    HGrMaterialProgram c = GrMaterialProgramCreate(0, sizeof kCodeB, kCodeB, 2, reordered);
    HGrMaterialProgram d = GrMaterialProgramCreate(1, sizeof kCodeB, kCodeB, 2, joined);
    GrMaterialProgram* p[] = {GrMaterialProgramFromHandle(a), GrMaterialProgramFromHandle(b),
                              GrMaterialProgramFromHandle(c), GrMaterialProgramFromHandle(d)};
    EXPECT_EQ(p[0]->constNames, p[1]->constNames);
    EXPECT_NE(p[0]->constNames, p[2]->constNames);
    // Both lists spell grFogColorgrOne when joined, so the comparison of lists has to respect
    // where one name ends and the next begins.
    EXPECT_NE(p[0]->constNames, p[3]->constNames);
    EXPECT_EQ(Names(Fetch(p[3])), (std::vector<std::string>{"grFog", "ColorgrOne"}));
    for (Handle h : {a, b, c, d}) HandleClose(h);
    // Every program and list is gone: the same code and names make fresh ones that
    // read back whole (the sanitizers catch a table still pointing at the old ones).
    HGrMaterialProgram e = GrMaterialProgramCreate(0, sizeof kCodeA, kCodeA, 2, reordered);
    // Had the first program survived, its names would have stayed and this would read grFogColor,
    // grOne instead of the reordered list.
    EXPECT_EQ(Names(Fetch(GrMaterialProgramFromHandle(e))), (std::vector<std::string>{"grOne", "grFogColor"}));
    HandleClose(e);
}

TEST(GrMaterialProgramTest, MissingCodeOrNamesIsFatal) {
    // Each call breaks one precondition: a zero size, a null code, then a count of 1 with null
    // names. Null names with a count of 0 are valid, as the identity test shows.
    EXPECT_FATAL(GrMaterialProgramCreate(0, 0, kCodeA, 0, nullptr), nullptr);
    EXPECT_FATAL(GrMaterialProgramCreate(0, sizeof kCodeA, nullptr, 0, nullptr), nullptr);
    EXPECT_FATAL(GrMaterialProgramCreate(0, sizeof kCodeA, kCodeA, 1, nullptr), nullptr);
}

}  // namespace
