// Binding and calling the portal component.
#include "client/portal/gcportal.h"

#include <cstring>
#include <iterator>

#include "base/core/str.h"
#include "base/diag/log.h"

// The header's extern declaration gives this constant external linkage; without it a const at
// namespace scope would be private to this source.
const char GcPortalGameCode[] = "vl1";

namespace {

const GcPortalComponent* g_component = nullptr;  // installed by the build or a test
// Non-null only after a complete load, so the calls below use it as their test for a usable
// component. Installing another component does not change it until GcPortalUnload and a new load.
const GcPortalComponent* g_bound = nullptr;      // loaded and initialised
char16_t g_selected[GcPortalAccountUnits] = {};

// The position is the account language index, so the order must not change.
constexpr const char* kTags[] = {"en", "ko", "fr", "de", "it", "es", "zh-Hant", "zh-Hans", "ja", "pl", "ru"};

// Must keep the member order of GcPortalComponent, since one index picks both the pointer tested
// and the name logged.
constexpr const char* kEntryNames[GcPortalEntryCount] = {
    "PortalInitialize",        "PortalInitializeWithParams", "PortalStartCleanup",     "PortalDestroy",
    "PortalRegisterNotify",    "PortalLogin",                "PortalLoginSecondaryAuth", "PortalGetUserId",
    "PortalListGameAccounts",  "PortalRequestGameToken",     "PortalCancelLogin",      "PortalGetGameAccountList"};

// The entry points in binding order, as plain words.
bool EntryPresent(const GcPortalComponent* component, uint32_t index) {
    void* entries[GcPortalEntryCount];
    // Copying the table as words relies on the header's static_assert that it is exactly twelve
    // pointers.
    std::memcpy(entries, component, sizeof entries);
    return entries[index] != nullptr;
}

}  // namespace

void GcPortalSetComponent(const GcPortalComponent* component) { g_component = component; }

uint32_t GcPortalLoad(const char16_t* selection) {
    // A second load succeeds without initialising again, and its selection is ignored.
    if (g_bound) return 1;
    // Nothing is read from the archive or written to a temporary folder: a build
    // without a component has no portal.
    if (!g_component) return 0;
    // All entries are required up front, so the forwarding calls test g_bound and never a single
    // entry.
    for (uint32_t k = 0; k < GcPortalEntryCount; ++k)
        if (!EntryPresent(g_component, k)) {
            LogPrintfA(2, "Portal function %s not found in DLL", kEntryNames[k]);
            return 0;
        }
    uint32_t failed;
    if (selection && selection[0]) {
        LogPrintfA(1, "Using Portal DLL %S with %u, %u, %S", u"(built in)", GcPortalProgramId, 0u, selection);
        ExeNetAddr address{};
        if (!ExeAddrParse(&address, selection, GcPortalDefaultPort))
            LogPrintfA(2, "GcPortalLoad: portal address not understood");
        failed = g_component->PortalInitializeWithParams(GcPortalProgramId, 0, &address, GcPortalGameCode);
    } else {
        failed = g_component->PortalInitialize();
    }
    if (failed) {
        LogPrintfA(2, "GcPortalLoad: portal initialisation failed (%u)", failed);
        return 0;
    }
    // Set last, so a failed load leaves the portal unbound and may be tried again.
    g_bound = g_component;
    return 1;
}

uint32_t GcPortalIsLoaded() { return g_bound ? 1 : 0; }

void GcPortalStartCleanup() {
    if (g_bound) g_bound->PortalStartCleanup();
}

void GcPortalUnload() {
    if (!g_bound) return;
    g_bound->PortalDestroy();
    // The installed component and the selected account stay, so GcPortalLoad can bind again.
    g_bound = nullptr;
}

void GcPortalRegisterNotify(GcPortalNotifyFn callback, uintptr_t value) {
    if (g_bound) g_bound->PortalRegisterNotify(callback, value);
}

uint32_t GcPortalLogin(const char16_t* accountName, const char16_t* password, uint32_t languageIndex) {
    // Without a component the answer is 1, a failure, because 0 means success. This holds for the
    // other forwarding calls that answer.
    return g_bound ? g_bound->PortalLogin(accountName, password, GcPortalLanguageTag(languageIndex)) : 1;
}

uint32_t GcPortalGetUserId(uint8_t userId[16]) {
    // Cleared first, so the caller has a defined value even when no component is bound.
    std::memset(userId, 0, 16);
    return g_bound ? g_bound->PortalGetUserId(userId) : 1;
}

uint32_t GcPortalListGameAccounts(const char* gameCode) {
    return g_bound ? g_bound->PortalListGameAccounts(gameCode) : 1;
}

uint32_t GcPortalRequestGameToken(const char* gameCode, const char16_t* accountName) {
    return g_bound ? g_bound->PortalRequestGameToken(gameCode, accountName) : 1;
}

uint32_t GcPortalCancelLogin(uint32_t value) { return g_bound ? g_bound->PortalCancelLogin(value) : 1; }

uint32_t GcPortalGetGameAccountList(GcPortalAccountList* out) {
    // An unbound portal thus gives a count of 0 and null entries beside the failure answer.
    std::memset(out, 0, sizeof *out);
    return g_bound ? g_bound->PortalGetGameAccountList(out) : 1;
}

uint32_t GcPortalSelectAccount(const char16_t* accountName) {
    // The name is kept even if the request then fails. A null name is stored as an empty text, and
    // the request uses the stored copy, which is bounded to 64 units.
    StrCopy(g_selected, accountName ? accountName : u"", GcPortalAccountUnits);
    return GcPortalRequestGameToken(GcPortalGameCode, g_selected);
}

const char16_t* GcPortalSelectedAccount() { return g_selected; }

const char* GcPortalLanguageTag(uint32_t languageIndex) {
    // Index 10 gives "ru"; 11 and above give null, which GcPortalLogin passes on as the language
    // tag.
    return languageIndex < std::size(kTags) ? kTags[languageIndex] : nullptr;
}
