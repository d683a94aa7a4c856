// Saved templates: name cleaning, files under a temporary documents folder, the
// scan of folders and files, reads with their result codes, saves, renames and
// deletes, id reuse, and names that try to leave the templates folder.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>

#include <sys/resource.h>
#include <unistd.h>

#include "accttest.h"
#include "base/file/pathparts.h"
#include "game/account/acctemplate.h"
#include "platform/file/filelayer.h"
#include "support/userdatadir.h"
#include "text/skill/constskill.h"

namespace accttest {
namespace {

namespace fs = std::filesystem;

// Some notifications carry a number in the payload pointer itself, with nothing behind it to read,
// so PayloadWords() gives 0 for them and the value has to be taken from the pointer. The index
// counts entries of Payloads(), which gets none for AcctNotifyUpgradeSet; it matches the index in
// Log() only while no such notice was logged.
uint32_t Value(size_t k) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Payloads()[k])); }

// Slots after the listed skills stay 0 from the value initialisation, so Bar({}) is an empty bar
// with primary 1. The list is copied without a bound check and must fit the skills array.
SkillTemplate Bar(std::initializer_list<uint32_t> skills) {
    SkillTemplate t{};
    t.primary = 1;
    uint32_t k = 0;
    for (uint32_t s : skills) t.skills[k++] = s;
    return t;
}

// The first skill whose row keeps (or does not keep) its place on a saved bar.
uint32_t SkillWithByte51(bool one) {
    // Starts at 1 because 0 is both the empty slot and the answer for "none found". The profession
    // limit keeps the choice to 0 or 1, the latter being the primary that Bar() sets.
    for (uint32_t s = 1; s < ConstSkillCount; ++s)
        if ((ConstGetSkill(s)->value18 == 1) == one && ConstGetSkill(s)->profession <= 1) return s;
    return 0;
}

class AcctTemplateTest : public AcctTest {
protected:
    void SetUp() override {
        // The base fixture comes first, since it makes the client context. The temporary documents
        // folder then exists before a test makes its first template call.
        AcctTest::SetUp();
        user_ = std::make_unique<TempUserDataDir>();
        skills_ = user_->Native() / "Templates" / "Skills";
    }
    void TearDown() override {
        // Pending writes must end before their folder goes away. Kinds 0 (skills) and 1
        // (equipment) are both unloaded while folder and context still exist; the base TearDown
        // runs last because it destroys the property set.
        ExeFileWaitClosed(nullptr);
        AcctCliTemplateUnload(0);
        AcctCliTemplateUnload(1);
        user_.reset();
        AcctTest::TearDown();
    }
    // Writes straight to disk, past the template cache, so a test has to unload and load the kind
    // before the file shows up in it.
    void Put(const fs::path& relative, const std::string& bytes) {
        fs::create_directories((skills_ / relative).parent_path());
        WriteWholeFile((skills_ / relative).string(), bytes);
    }
    // Every file below the documents folder, relative to it.
    std::set<std::string> Files() {
        // A save can return while its file is still being written; without the wait the walk could
        // miss it.
        ExeFileWaitClosed(nullptr);
        std::set<std::string> out;
        // The walk covers Home() but names are taken relative to Native(). A file that landed in
        // Home() outside Native() would appear with a leading "../" and break the exact set
        // comparisons of the tests.
        for (const auto& e : fs::recursive_directory_iterator(user_->Home()))
            if (e.is_regular_file()) out.insert(fs::relative(e.path(), user_->Native()).generic_string());
        return out;
    }
    // Walks kind 0 with the id as cursor: 0 starts the walk, and each successful call leaves the
    // next id in it. The comparison uses the whole name, folder included, as in "sub\Deep".
    // Returns 0 when no template matches.
    uint32_t Find(const char16_t* name) {
        uint32_t it = 0;
        while (AcctCliTemplateNext(0, 0, &it))
            if (std::u16string(AcctCliTemplateName(it)) == name) return it;
        return 0;
    }

    std::unique_ptr<TempUserDataDir> user_;
    fs::path skills_;
};

// The last row fixes the order of the steps: from "  \t. x" the leading blanks go first, which
// leaves ". x"; then the dot is dropped and the blank behind it is not trimmed again, giving " x".
TEST(AcctTemplateName, CleaningKeepsLettersAndBackslashes) {
    struct Case {
        const char16_t* in;
        const char16_t* out;  // null: invalid
    };
    const Case cases[] = {
        {u"  ..My:Build?  ", u"MyBuild"}, {u"a.b", u"ab"},        {u"sub\\Bar", u"sub\\Bar"},
        {u"<x>|\"*/y", u"xy"},            {u"   ", nullptr},      {u"...", nullptr},
        {u"\x01\x1F", nullptr},           {u"  \t. x", u" x"},  // blanks after the dots stay
    };
    for (const Case& c : cases) {
        char16_t out[AcctTemplateNameUnits];
        const bool valid = AcctCleanTemplateName(c.in, out, AcctTemplateNameUnits);
        EXPECT_EQ(valid, c.out != nullptr);
        if (c.out) {
            EXPECT_EQ(std::u16string(out), c.out);
        }
    }
    // Too long a name is cut and still counts as valid: four units hold three letters and the
    // terminator.
    char16_t small[4];
    EXPECT_TRUE(AcctCleanTemplateName(u"abcdef", small, 4));
    EXPECT_EQ(std::u16string(small), u"abc");
}

// The first save adds a template, and the second, under the already cleaned name, must meet the
// same entry: it is announced as saved instead of added, with the same id in the payload.
TEST_F(AcctTemplateTest, SavingCleansTheNameAndSavingAgainKeepsTheId) {
    uint32_t result = 0;
    EXPECT_EQ(AcctCliTemplateSaveSkills(0, u"  ..My:Build?  ", Bar({}), &result), 1u);
    EXPECT_EQ(result, AcctTemplateDone);
    const uint32_t id = Find(u"MyBuild");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Files(), (std::set<std::string>{"Templates/Skills/MyBuild.txt"}));
    const std::string code = ReadWholeFile((skills_ / "MyBuild.txt").string());
    EXPECT_FALSE(code.empty());
    EXPECT_EQ(code.find('\0'), std::string::npos);  // no terminator, no line end
    EXPECT_EQ(code.find('\n'), std::string::npos);
    // The code is plain ASCII, so widening it byte by byte gives a usable UTF-16 text. Kind 0
    // means it is recognised as a skill code.
    EXPECT_EQ(AcctCliTemplateCodeKind(std::u16string(code.begin(), code.end()).c_str()), 0u);

    EXPECT_EQ(AcctCliTemplateSaveSkills(0, u"MyBuild", Bar({}), &result), 1u);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].code, AcctNotifyTemplateAdded);
    EXPECT_EQ(Log()[1].code, AcctNotifyTemplateSaved);
    EXPECT_EQ(Value(0), id);
    EXPECT_EQ(Value(1), id);
    // Cleaning " ?: " leaves nothing, so the save is refused by its name before any file matters.
    EXPECT_EQ(AcctCliTemplateSaveSkills(0, u" ?: ", Bar({}), &result), 0u);
    EXPECT_EQ(result, AcctTemplateBadName);
}

// A save whose write the system refuses (past the process's file size limit, in a
// child process) is a failed save: no template is added and nothing is announced.
class AcctTemplateLimitTest : public AcctTemplateTest {
protected:
    // The return value becomes the child's exit code and names the step that failed: 1 the limit
    // could not be set, 2 the save succeeded, 3 the result code was another, 4 a template or a
    // notification was left behind.
    int RefusedWriteFailsTheSave() {
        // The default action of SIGXFSZ ends the process. Ignored, it lets the write come back
        // with an error that the save can report.
        signal(SIGXFSZ, SIG_IGN);
        // Four bytes for both the soft and the hard limit. A first write may still get those four
        // bytes through, so a partly written code has to count as a failure too.
        const rlimit limit{4, 4};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
        uint32_t result = 0;
        if (AcctCliTemplateSaveSkills(0, u"Full", Bar({}), &result) != 0) return 2;
        if (result != AcctTemplateFileFailed) return 3;
        return Find(u"Full") == 0 && Log().empty() ? 0 : 4;
    }
};

TEST_F(AcctTemplateLimitTest, ARefusedWriteFailsTheSave) {
    // The "threadsafe" style starts the test binary anew for the child and runs this test there
    // from its SetUp, instead of going on from a bare fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(RefusedWriteFailsTheSave()), testing::ExitedWithCode(0), "");
}

TEST_F(AcctTemplateTest, ScanListsFoldersAndCleanedFileNames) {
    uint32_t result = 0;
    ASSERT_EQ(AcctCliTemplateSaveSkills(0, u"sub\\Deep", Bar({}), &result), 1u);  // makes the code file
    ExeFileWaitClosed(nullptr);
    const std::string code = ReadWholeFile((skills_ / "sub" / "Deep.txt").string());
    AcctCliTemplateUnload(0);
    Put("a.b.txt", code);
    Put("ignored.dat", code);
    // Drops the notice of the save above, so that the comparison after the load sees exactly one
    // notification.
    Take();
    AcctCliTemplateLoad(0);
    EXPECT_EQ(AcctCliTemplateIsLoaded(0), 1u);
    EXPECT_EQ(Take(), (std::vector<Posted>{{AcctNotifyTemplatesLoaded, {}}}));
    const uint32_t ab = Find(u"ab"), deep = Find(u"sub\\Deep");
    ASSERT_NE(ab, 0u);
    ASSERT_NE(deep, 0u);
    EXPECT_EQ(std::u16string(AcctCliTemplateDisplayName(deep)), u"Deep");
    SkillTemplate out;
    // The listed name is the cleaned one, and the read looks for a file of that name; "ab.txt"
    // does not exist.
    EXPECT_EQ(AcctCliTemplateGetSkills(ab, &out, &result), 0u);  // the file is a.b.txt
    EXPECT_EQ(result, AcctTemplateFileFailed);
    EXPECT_EQ(AcctCliTemplateGetSkills(deep, &out, &result), 1u);
    EXPECT_EQ(out.primary, 1u);

    // The folder is given with its trailing separator here, while the folder walk below starts
    // from an empty text for the top and returns "sub" without one.
    uint32_t it = 0;
    ASSERT_EQ(AcctCliTemplateNextInFolder(0, u"sub\\", &it), 1u);
    EXPECT_EQ(it, deep);
    EXPECT_EQ(AcctCliTemplateNextInFolder(0, u"sub\\", &it), 0u);
    it = 0;
    ASSERT_EQ(AcctCliTemplateNextFolder(0, u"", &it), 1u);
    EXPECT_EQ(std::u16string(AcctCliTemplateFolderName(it)), u"sub");

    // The scan lists a file by its name and does not judge its contents; the bad code shows up
    // only when the template is read.
    Put("bad.txt", "not a code!");
    AcctCliTemplateUnload(0);
    AcctCliTemplateLoad(0);
    EXPECT_EQ(AcctCliTemplateGetSkills(Find(u"bad"), &out, &result), 0u);
    EXPECT_EQ(result, AcctTemplateBadCode);
}

// Cleaning runs before the parts are checked, so ".." cannot survive as a part: "sub\..\x" becomes
// "sub\\x", whose empty middle part is refused.
TEST_F(AcctTemplateTest, NamesNeverLeaveTheTemplatesFolder) {
    struct Case {
        const char16_t* name;
        uint32_t result;
    };
    const Case cases[] = {
        {u"../evil", AcctTemplateDone},       // dots and slashes go: "evil"
        {u"/etc/passwd", AcctTemplateDone},   // "etcpasswd"
        {u"C:\\Windows", AcctTemplateDone},   // "C\\Windows", a subfolder
        {u"\\..\\..\\x", AcctTemplateBadName},  // a leading separator
        {u"sub\\..\\x", AcctTemplateBadName},   // an empty part
        {u"end\\", AcctTemplateBadName},
    };
    for (const Case& c : cases) {
        uint32_t result = 0;
        AcctCliTemplateSaveSkills(0, c.name, Bar({}), &result);
        EXPECT_EQ(result, c.result) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
    // The exact set also proves that the three refused names left no file anywhere below the
    // documents folder.
    EXPECT_EQ(Files(), (std::set<std::string>{"Templates/Skills/evil.txt", "Templates/Skills/etcpasswd.txt",
                                              "Templates/Skills/C/Windows.txt"}));
}

TEST_F(AcctTemplateTest, RenameAndDeleteReportFileFailures) {
    uint32_t result = 0;
    AcctCliTemplateSaveSkills(0, u"One", Bar({}), &result);
    AcctCliTemplateSaveSkills(0, u"Two", Bar({}), &result);
    ExeFileWaitClosed(nullptr);  // a file still being written cannot be deleted yet
    const uint32_t one = Find(u"One"), two = Find(u"Two");
    // The file operation decides: when it fails, the cached entry keeps its name and id. The
    // delete of "Two" below shows the same after its file was removed behind the cache.
    EXPECT_EQ(AcctCliTemplateRename(one, u"Two", &result), 0u);  // its file exists
    EXPECT_EQ(result, AcctTemplateFileFailed);
    EXPECT_EQ(Find(u"One"), one);

    EXPECT_EQ(AcctCliTemplateRename(one, u"Three", &result), 1u);
    EXPECT_EQ(result, AcctTemplateDone);
    EXPECT_EQ(Find(u"One"), 0u);
    EXPECT_EQ(Files(), (std::set<std::string>{"Templates/Skills/Two.txt", "Templates/Skills/Three.txt"}));

    fs::remove(skills_ / "Two.txt");
    EXPECT_EQ(AcctCliTemplateDelete(two, &result), 0u);
    EXPECT_EQ(result, AcctTemplateFileFailed);
    EXPECT_EQ(Find(u"Two"), two);

    const uint32_t three = Find(u"Three");
    // Empties Payloads() as well, so its last entry belongs to the delete.
    Take();
    EXPECT_EQ(AcctCliTemplateDelete(three, &result), 1u);
    EXPECT_EQ(Log().back().code, AcctNotifyTemplateRemoved);
    EXPECT_EQ(Value(Payloads().size() - 1), three);
    AcctCliTemplateSaveSkills(0, u"Four", Bar({}), &result);
    EXPECT_EQ(Find(u"Four"), three);  // the freed id again
}

// The code reader already refuses a bar naming a skill that no bar may hold, so such
// a file reads as undecodable; the cache keeps what was saved until then.
TEST_F(AcctTemplateTest, ReadSkillsKeepOnlyBarSkills) {
    const uint32_t kept = SkillWithByte51(true), dropped = SkillWithByte51(false);
    // A zero from either search makes the product zero, so one check covers both.
    ASSERT_NE(kept * dropped, 0u);
    uint32_t result = 0;
    ASSERT_EQ(AcctCliTemplateSaveSkills(0, u"Bar", Bar({kept, dropped}), &result), 1u);
    // The empty first slot shows that 0 is accepted within a bar and that the skill behind it
    // keeps its position.
    ASSERT_EQ(AcctCliTemplateSaveSkills(0, u"Good", Bar({0, kept}), &result), 1u);
    SkillTemplate out;
    // This read is answered from the cache, which still holds the bar as it was saved, with the
    // skill that the file reader will refuse after the reload.
    AcctCliTemplateGetSkills(Find(u"Bar"), &out, &result);
    EXPECT_EQ(out.skills[1], dropped);
    ExeFileWaitClosed(nullptr);
    AcctCliTemplateUnload(0);
    AcctCliTemplateLoad(0);
    EXPECT_EQ(AcctCliTemplateGetSkills(Find(u"Bar"), &out, &result), 0u);
    EXPECT_EQ(result, AcctTemplateBadCode);
    EXPECT_EQ(AcctCliTemplateGetSkills(Find(u"Good"), &out, &result), 1u);
    EXPECT_EQ(out.skills[1], kept);
}

TEST_F(AcctTemplateTest, EquipmentTemplatesLiveInTheirOwnFolder) {
    EquipTemplate equip{};
    uint32_t result = 0;
    ASSERT_EQ(AcctCliTemplateSaveEquipment(0, u"Gear", equip, &result), 1u);
    // Files() also waits for the write to end, which the unload and rescan below rely on.
    EXPECT_EQ(Files(), (std::set<std::string>{"Templates/Equipment/Gear.txt"}));
    AcctCliTemplateUnload(1);
    AcctCliTemplateLoad(1);
    uint32_t it = 0;
    ASSERT_EQ(AcctCliTemplateNext(1, 0, &it), 1u);
    EquipTemplate out;
    EXPECT_EQ(AcctCliTemplateGetEquipment(it, &out, &result), 1u);
    EXPECT_EQ(out.itemCount, 0u);
    EXPECT_EQ(AcctCliTemplateKind(it), 1u);
}

}  // namespace
}  // namespace accttest
