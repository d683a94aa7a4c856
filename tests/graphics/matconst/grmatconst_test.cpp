// Material constants: ids from 0 in order of first registration, the clash of
// register counts logged with the smaller count kept, names by id for the back end.
#include "graphics/matconst/grmatconst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/matconst/grmatconst_internal.h"
#include "support/loglines.h"

namespace {

class GrMatConstTest : public ::testing::Test {
protected:
    void SetUp() override { GrMatConstRestart(); }
    void TearDown() override { GrMatConstRestart(); }
};

TEST_F(GrMatConstTest, IdsCountFromZeroInRegistrationOrder) {
    EXPECT_EQ(GrMatConstRegister("fogColor", 1), 0u);
    EXPECT_EQ(GrMatConstRegister("bones", 48), 1u);
    EXPECT_EQ(GrMatConstRegisterOne("time"), 2u);
    EXPECT_EQ(GrMatConstRegister("fogColor", 1), 0u);
    // Names are compared exactly: case and prefixes make new constants.
    EXPECT_EQ(GrMatConstRegister("FogColor", 1), 3u);
    EXPECT_EQ(GrMatConstRegister("fog", 1), 4u);
    const char* names[] = {"fogColor", "bones", "time", "FogColor", "fog"};
    for (uint32_t id = 0; id < 5; ++id) EXPECT_STREQ(DdiGetMatConst(id), names[id]) << id;
    EXPECT_STREQ(DdiGetMatConst(5), "");
    EXPECT_STREQ(DdiGetMatConst(0xFFFFFFFF), "");
}

TEST_F(GrMatConstTest, ACountClashIsLoggedAndTheSmallerCountKept) {
    struct Step {
        uint32_t count;
        const char* logged;  // null: nothing
        uint32_t kept;
    };
    const Step steps[] = {
        {4, nullptr, 4},
        {2, "Constant x already specified as 4 registers not 2.", 2},
        {4, "Constant x already specified as 2 registers not 4.", 2},
        {2, nullptr, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.count);
        LogLines lines(2);
        EXPECT_EQ(GrMatConstRegister("x", s.count), 0u);
        const std::vector<std::string> got = lines.Take();
        if (s.logged) {
            EXPECT_EQ(got, std::vector<std::string>{s.logged});
        } else {
            EXPECT_TRUE(got.empty());
        }
        EXPECT_EQ(GrMatConstRegisterCount(0), s.kept);
    }
}

TEST_F(GrMatConstTest, ManyNamesKeepTheirIds) {
    // Enough names to make the registry's table grow several times.
    for (uint32_t i = 0; i < 3000; ++i) ASSERT_EQ(GrMatConstRegisterOne(("c" + std::to_string(i)).c_str()), i);
    for (uint32_t i = 0; i < 3000; i += 7) {
        ASSERT_EQ(GrMatConstRegisterOne(("c" + std::to_string(i)).c_str()), i);
        ASSERT_EQ(DdiGetMatConst(i), "c" + std::to_string(i));
    }
}

}  // namespace
