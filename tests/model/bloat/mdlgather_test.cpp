// Names of animation files as a model's list gives them: ids stand as they are; a
// path follows only from a file named by path, stays below its folder, and is joined
// to that folder.
#include "model/bloat/mdlgather.h"

#include <gtest/gtest.h>

#include "base/file/fileid.h"

namespace {

TEST(MdlGatherTest, NamesResolveAgainstTheReferringFile) {
    char16_t id[3], other[3];
    FileIdToName(0x1234, id);
    FileIdToName(0x99, other);
    struct Case {
        const char16_t* name;
        const char16_t* referring;
        const char16_t* resolved;  // null: refused
    } cases[] = {
        {id, other, id},
        {id, u"/art/hero.mdl", id},
        {u"walk.mdl", other, nullptr},  // a model loaded by id names files only by id
        {u"walk.mdl", u"hero.mdl", nullptr},  // a relative referring name has no folder to join
        {u"/etc/walk.mdl", u"/art/hero.mdl", nullptr},
        {u"../walk.mdl", u"/art/hero.mdl", nullptr},
        {u"anims/../../walk.mdl", u"/art/hero.mdl", nullptr},
        {u"", u"/art/hero.mdl", nullptr},
        {u"anims/walk.mdl", u"/art/hero.mdl", u"/art/anims/walk.mdl"},
        {u"..walk.mdl", u"/art/hero.mdl", u"/art/..walk.mdl"},
    };
    for (const Case& c : cases) {
        std::u16string resolved;
        const bool ok = MdlBloatResolveName(c.name, c.referring, &resolved);
        EXPECT_EQ(ok, c.resolved != nullptr) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        if (ok && c.resolved) {
            std::u16string expected = c.resolved;
            // The path helpers may write either separator.
            for (char16_t& ch : resolved)
                if (ch == u'\\') ch = u'/';
            EXPECT_EQ(resolved, expected);
        }
    }
}

}  // namespace
