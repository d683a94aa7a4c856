// The test network's settings: the host-name builder's domain from the product's
// settings key, one address for every server name, and an address that is none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/main/main.h"
#include "platform/install/install.h"
#include "platform/os/osdns.h"
#include "platform/os/osproc.h"
#include "platform/os/osreg.h"
#include "support/loglines.h"
#include "support/tempdir.h"

namespace {

// The fixture points XDG_CONFIG_HOME at a temporary folder and then sets up the product's install
// data, so Write stores settings under that folder. MainApplyNetworkSettings reads them back, and
// the name built by DnsMakeHostName shows which domain is in force.
const char* const kTexts[InTextCount] = {"Velmora", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};

class MainNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_CONFIG_HOME", (temp_.path + "/config").c_str(), 1);
        // The reset follows the change of folder, so the install data is set up anew with the
        // temporary folder in place.
        InResetForTest();
        InInstallInit(kTexts, OsGuid{});
        // Taken before any settings are applied, as the name to compare with later.
        DnsMakeHostName(0, u"Auth", 1, 0, 128, before_, 0);
    }
    void TearDown() override {
        // The network names outlast the test, so they are put back by hand.
        DnsSetNetwork(domain_, top_);
        InResetForTest();
        if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    void Write(const char16_t* name, const char16_t* value) {
        OsRegKey key = OsRegCreateKey(OsRegCurrentUser(), InGetProductKey(), OsRegAllAccess);
        OsRegWriteString(key, name, value);
        OsRegCloseKey(key);
    }
    std::u16string HostName() {
        char16_t name[128];
        DnsMakeHostName(0, u"Auth", 1, 0, 128, name, 0);
        return name;
    }

    TempDir temp_;
    std::string old_;
    bool hadOld_ = false;
    char16_t before_[128];
    // The built-in names, restored after each test.
    const char* domain_ = "corvaine";
    const char* top_ = "net";
};

TEST_F(MainNetTest, SettingsNameTheDomainAndRefuseAnAddressThatIsNone) {
    MainApplyNetworkSettings();
    EXPECT_EQ(HostName(), std::u16string(before_)) << "no settings: the built-in names";

    Write(MainSettingDomain, u"loop");
    Write(MainSettingTopLevel, u"test");
    Write(MainSettingHostAddress, u"not-an-address");
    // Starts capturing after the first apply, so only the second one is counted. The refused
    // address does not stop the domain settings from taking effect.
    LogLines log(2);
    MainApplyNetworkSettings();
    EXPECT_EQ(HostName(), u"Auth1.0.loop.test");
    EXPECT_EQ(log.Count("Start-up: the setting NetworkHostAddress is not an IPv4 address"), 1);
}

}  // namespace
