// String-file lists and their registration with the text system.
#include <gtest/gtest.h>

#include <set>

#include "base/file/fileid.h"
#include "support/fatal.h"
#include "text/strings/textcache.h"
#include "text/strlist/consttext.h"
#include "text/text/text_support.h"

namespace {

TEST(ConstText, ListsNameDistinctArchiveFiles) {
    // One set collects the IDs of all slots, so a file named twice is caught even when the two
    // slots differ.
    std::set<uint32_t> ids;
    for (uint32_t slot = 0; slot < ConstStringFileSlots; ++slot) {
        const char16_t* const* list = ConstGetStringFileList(slot);
        // Slots 0 to 10 and 17 are filled, which makes 12.
        EXPECT_EQ(ConstStringFileSlotFilled(slot), slot <= 10 || slot == 17) << slot;
        for (uint32_t i = 0; i < ConstStringFilesPerSlot; ++i) {
            const uint32_t id = FileNameToId(list[i]);
            if (!ConstStringFileSlotFilled(slot)) {
                EXPECT_EQ(list[i][0], 0) << slot;
                continue;
            }
            ASSERT_NE(id, 0u) << slot << "/" << i;
            // A file name is two units and a terminator, and it must survive the trip to an ID and
            // back.
            EXPECT_EQ(list[i][2], 0);
            char16_t name[3];
            FileIdToName(id, name);
            EXPECT_EQ(std::u16string(name), std::u16string(list[i]));
            EXPECT_TRUE(ids.insert(id).second);
        }
    }
    // 12 slots with 99 files each make 1188 distinct IDs.
    EXPECT_EQ(ids.size(), 12u * 99);
    const uint32_t* bits = ConstGetSecurityBits();
    for (uint32_t w = 0; w < ConstSecurityWords; ++w) EXPECT_EQ(bits[w], 0u);
    EXPECT_FATAL(ConstGetStringFileList(18), "");
    EXPECT_FATAL(ConstStringFileSlotFilled(18), "");
}

class ConstTextRegister : public texttest::TextTest {};

TEST_F(ConstTextRegister, RegistersTheFilledSlots) {
    TextSetStringFileHandler([](uint32_t) {}, ConstStringsPerFile);
    ConstRegisterStringFiles();
    const char16_t* names[1] = {u"x"};
    // The fatal check is the evidence: a second registration fails only where
    // ConstRegisterStringFiles has already filled the slot.
    for (uint32_t slot : {0u, 5u, 10u, 17u}) EXPECT_FATAL(TextSetLanguageFiles(slot, 1, names), "language files already set");
    TextSetLanguageFiles(11, 1, names);  // the empty slots stay free
    TextSetLanguageFiles(16, 1, names);
    // A count of 40 clashes with the count set during registration, which shows that the security
    // bits were registered too.
    EXPECT_FATAL(TextSetSecurityBits(40, ConstGetSecurityBits()), "security bit count changed");
}

}  // namespace
