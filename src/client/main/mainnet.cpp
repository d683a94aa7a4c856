// The test network settings: the domain the host-name builder uses and one address
// every server name resolves to, read from the product's settings key. Without them
// the built-in domain and the system's resolver stand.
#include "base/core/str.h"
#include "base/diag/log.h"
#include "client/main/main.h"
#include "platform/exec/exelookup.h"
#include "platform/exec/exenet.h"
#include "platform/install/install.h"
#include "platform/os/osdns.h"
#include "platform/os/osreg.h"

namespace {

constexpr uint32_t kUnits = 64;

}  // namespace

void MainApplyNetworkSettings() {
    OsRegKey key = OsRegOpenKey(OsRegCurrentUser(), InGetProductKey(), OsRegRead);
    if (!key) return;
    char16_t domain[kUnits], top[kUnits], host[kUnits];
    OsRegReadString(key, MainSettingDomain, kUnits, domain);
    OsRegReadString(key, MainSettingTopLevel, kUnits, top);
    OsRegReadString(key, MainSettingHostAddress, kUnits, host);
    OsRegCloseKey(key);
    if (domain[0] && top[0]) {
        char d[3 * kUnits], t[3 * kUnits];
        StrToUtf8(d, domain, sizeof d);
        StrToUtf8(t, top, sizeof t);
        DnsSetNetwork(d, t);
        LogPrintfA(1, "Start-up: server names in %s.%s", d, t);
    }
    if (host[0]) {
        ExeNetAddr address{};
        if (!ExeAddrParse(&address, host, 6112)) {
            LogPrintfA(2, "Start-up: the setting %s is not an IPv4 address", "NetworkHostAddress");
            return;
        }
        const auto* b = reinterpret_cast<const uint8_t*>(&address.address);
        const uint32_t hostOrder = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        ExeSetHostAddress(hostOrder);
        LogPrintfA(1, "Start-up: every server name resolves to %u.%u.%u.%u", hostOrder >> 24, (hostOrder >> 16) & 255,
                   (hostOrder >> 8) & 255, hostOrder & 255);
    }
}
