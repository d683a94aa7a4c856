/*
 * Builds server host names from a prefix, two numbers and the single configured domain, which
 * DnsSetNetwork overwrites in place without a lock, so it must run before other threads build
 * names.
 */
#include "platform/os/osdns.h"

#include "base/core/edassert.h"
#include "base/core/str.h"

namespace {

struct Network {
    char domain[64];
    char topLevel[16];
};

// Our configuration: the maker's network domain.
Network g_networks[1] = {{"corvaine", "net"}};

}  // namespace

void DnsSetNetwork(const char* domain, const char* topLevel) {
    ED_ASSERT(domain != nullptr && topLevel != nullptr);
    StrCopyA(g_networks[0].domain, domain, sizeof(g_networks[0].domain));
    StrCopyA(g_networks[0].topLevel, topLevel, sizeof(g_networks[0].topLevel));
}

void DnsMakeHostName(uint32_t network, const char16_t* prefix, uint32_t number, uint32_t subNumber, uint32_t size,
                     char16_t* out, uint32_t flags) {
    ED_ASSERT(network == 0);
    ED_ASSERT(prefix != nullptr && out != nullptr && size != 0);
    const Network& net = g_networks[network];
    char16_t sub[4] = u"";
    // Sub-number 1 is left out of the name: prefix "ab" with number 3 starts "ab3." for sub-number
    // 1 and "ab3.2." for 2.
    if (subNumber != 1) StrPrintf(sub, 4, u".%u", subNumber);  // at most three characters with the dot
    StrPrintf(out, size, u"%s%u%s.%S.%S%s", prefix, number, sub, net.domain, net.topLevel,
              (flags & DnsFullyQualified) ? u"." : u"");
}
