/*
 * Keeps one process-wide record of the installation texts, title, GUID and product key, and reads
 * and writes the product's registry values through it. InInstallInit must run first, since it
 * fills the record and sets the flag that Checked tests before handing the record out. Reads of
 * text values go through ReadBoth, which tries the current user's root before the machine's.
 * Chapter and territory writes go through WriteWherePath, which touches just the roots where the
 * install path was found.
 */
#include "platform/install/install.h"

#include "base/core/edassert.h"
#include "base/core/product.h"
#include "base/core/str.h"
#include "base/file/path.h"
#include "platform/os/ospath.h"
#include "platform/os/osstr.h"

namespace {

struct State {
    bool initialised = false;
    // Pointers to the caller's strings, which must therefore outlive their use here.
    const char* texts[InTextCount] = {};
    char16_t title[260] = u"";
    OsGuid guid{};
    char16_t productKey[260] = u"";
};
State g_state;

const State& Checked() {
    ED_ASSERT_MSG(g_state.initialised, "Installation texts not set");
    return g_state;
}

void ProductKeyOf(const char16_t* productName, char16_t* out, uint32_t size) {
    StrCopy(out, u"Software\\Corvaine\\", size);
    StrAppend(out, productName, size);
}

// Reads a string under both roots: the current user's value wins.
uint32_t ReadBoth(const char16_t* key, const char16_t* name, char16_t* out, uint32_t size) {
    // Cleared first, so the caller gets an empty string along with scope 0 when neither root has a
    // value.
    out[0] = 0;
    uint32_t scope = 0;
    char16_t value[1024];
    const OsRegKey roots[2] = {OsRegCurrentUser(), OsRegLocalMachine()};
    const uint32_t bits[2] = {InScopeUser, InScopeMachine};
    for (int i = 0; i < 2; ++i) {
        OsRegKey k = OsRegOpenKey(roots[i], key, OsRegRead);
        if (!k) continue;
        OsRegReadString(k, name, 1024, value);
        OsRegCloseKey(k);
        if (!value[0]) continue;
        // The first value found is kept and a later root adds just its bit: with values under
        // both, out holds the user's and scope is 2 | 1 = 3.
        if (!scope) StrCopy(out, value, size);
        scope |= bits[i];
    }
    return scope;
}

// Writes under each root whose bit is in scope.
template <typename Write>
void WriteWherePath(Write write) {
    char16_t path[1024];
    // Only the scope matters here. The call also checks that the state is set, which lets the loop
    // use g_state directly; scope 0 means nothing is written.
    const uint32_t scope = InGetInstallPathScope(1024, path);
    const OsRegKey roots[2] = {OsRegCurrentUser(), OsRegLocalMachine()};
    const uint32_t bits[2] = {InScopeUser, InScopeMachine};
    for (int i = 0; i < 2; ++i) {
        if (!(scope & bits[i])) continue;
        OsRegKey k = OsRegCreateKey(roots[i], g_state.productKey, OsRegAllAccess);
        if (!k) continue;
        write(k);
        OsRegCloseKey(k);
    }
}

}  // namespace

void InInstallInit(const char* const texts[InTextCount], const OsGuid& gameGuid) {
    ED_ASSERT_MSG(!g_state.initialised, "Installation texts set twice");
    // A null text becomes an empty one, so InGetText can't return null after this.
    for (uint32_t i = 0; i < InTextCount; ++i) g_state.texts[i] = texts[i] ? texts[i] : "";
    // Widened once into the state, so InGetTitle can hand out a pointer that stays valid.
    OsCodePageToWide(g_state.title, g_state.texts[0], 260, OsCodePageUtf8);
    g_state.guid = gameGuid;
    ProductKeyOf(GetProductName(), g_state.productKey, 260);
    g_state.initialised = true;
}

const char* InGetText(uint32_t index) {
    ED_ASSERT_MSG(index < InTextCount, "No such installation text");
    return Checked().texts[index];
}

// The texts are UTF-8 like every narrow text of the program.
void InGetTextW(uint32_t index, uint32_t size, char16_t* out) {
    OsCodePageToWide(out, InGetText(index), size, OsCodePageUtf8);
}

const char16_t* InGetTitle() { return Checked().title; }
const OsGuid& InGetGameGuid() { return Checked().guid; }
const char16_t* InGetProductKey() { return Checked().productKey; }

uint32_t InGetInstallPathScope(uint32_t size, char16_t* out) {
    char16_t value[1024];
    const uint32_t scope = ReadBoth(Checked().productKey, u"Path", value, 1024);
    out[0] = 0;
    if (value[0] && !OsGetFullPath(out, value, size)) out[0] = 0;
    // A value that can't be made a full path counts as not found, so WriteWherePath then writes
    // nowhere.
    return out[0] ? scope : 0;
}

void InGetInstallPath(uint32_t size, char16_t* out) { InGetInstallPathScope(size, out); }

void InGetSourceDir(uint32_t size, char16_t* out) {
    char16_t value[1024];
    ReadBoth(Checked().productKey, u"Src", value, 1024);
    out[0] = 0;
    if (value[0]) PathGetDir(out, size, value);
}

uint32_t InGetCd(char16_t* out, uint32_t size) { return ReadBoth(Checked().productKey, u"CD", out, size); }

// Unlike the chapter and territory writes, this goes to both roots whether or not they hold a
// path, and takes the product by name rather than the stored key.
void InSetCd(const char16_t* productName, const char16_t* text) {
    Checked();
    char16_t key[260];
    ProductKeyOf(productName, key, 260);
    for (OsRegKey root : {OsRegCurrentUser(), OsRegLocalMachine()}) {
        if (!text) {
            OsRegDeleteKey(root, key);
            continue;
        }
        OsRegKey k = OsRegCreateKey(root, key, OsRegAllAccess);
        if (!k) continue;
        OsRegWriteString(k, u"CD", text);
        OsRegCloseKey(k);
    }
}

void InSetChapter(uint32_t number) {
    char16_t name[64];
    StrPrintf(name, 64, u"%s %d", u"Chapter", int(number));
    WriteWherePath([&](OsRegKey k) { OsRegWriteString(k, name, u"1"); });
}

void InSetTerritory(uint32_t number) {
    WriteWherePath([&](OsRegKey k) { OsRegWriteDword(k, u"Territory", number); });
}

// The user's number wins, but a user key without one doesn't end the search: if the machine key
// holds 7, the result is 7. A stored 0 looks the same as no number.
int32_t InGetTerritory() {
    bool anyKey = false;
    for (OsRegKey root : {OsRegCurrentUser(), OsRegLocalMachine()}) {
        OsRegKey k = OsRegOpenKey(root, Checked().productKey, OsRegRead);
        if (!k) continue;
        anyKey = true;
        uint32_t value = 0;
        const bool found = OsRegReadDword(k, u"Territory", &value);
        OsRegCloseKey(k);
        if (found) return int32_t(value);
    }
    return anyKey ? 0 : -1;
}

// Clears the initialised flag too, so InInstallInit can run again.
void InResetForTest() { g_state = State{}; }
