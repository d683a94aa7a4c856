// The pure rules behind the locale queries of osurl.h, and the test seam of the
// browser launch; not for other modules.
#pragma once
#include <cstdint>

int32_t OsCodePageLanguage(uint32_t codePage);
// A primary language and sublanguage in the system's numbering.
int32_t OsLanguageFromLangId(uint32_t primary, uint32_t sub);
int32_t OsCountryGroup(uint32_t country);

// A locale name such as "zh_TW.UTF-8" as the system's primary language, sublanguage
// and country code (0 each when unknown).
struct OsLocaleIds {
    uint32_t primary;
    uint32_t sub;
    uint32_t country;
};
OsLocaleIds OsParseLocaleName(const char* name);
// The ANSI code page the system would use for the locale: 949 Korean, 932 Japanese,
// 936 or 950 Chinese (simplified or traditional), 1250 Polish, 1251 Russian, else 1252.
uint32_t OsLocaleCodePage(const OsLocaleIds& ids);

// Replaces the launcher of the browser (null restores it); receives the UTF-8 address.
using OsUrlLauncher = bool (*)(const char* address);
void OsUrlSetLauncherForTest(OsUrlLauncher launcher);
// The real launcher and the locale name of the environment, in the OS's source file.
bool OsUrlLaunchBrowser(const char* address);
const char* OsUrlLocaleName();
