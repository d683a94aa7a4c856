// Licence-agreement rows.
#include <gtest/gtest.h>

#include <set>

#include "base/file/fileid.h"
#include "support/fatal.h"
#include "text/eula/consteula.h"

namespace {

// Checks that each licence row carries its own index as id and the expected version, that no two
// file names share an id or map to id 0, and that index 7 is fatal.
TEST(ConstEula, Rows) {
    const uint32_t versions[] = {17, 1, 23, 10, 0, 0, 0};
    std::set<uint32_t> files;
    for (uint32_t id = 0; id < ConstEulaCount; ++id) {
        const EulaRow* row = ConstGetEula(id);
        EXPECT_EQ(row->id, id);
        EXPECT_EQ(row->version, versions[id]);
        for (const char16_t* f : row->files) EXPECT_TRUE(files.insert(FileNameToId(f)).second);
    }
    EXPECT_EQ(files.count(0), 0u);
    EXPECT_FATAL(ConstGetEula(7), "");
}

}  // namespace
