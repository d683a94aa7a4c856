// A file id's archive name as a string, for tests that build or look up archive files.
#pragma once

#include <cstdint>
#include <string>

#include "base/file/fileid.h"

inline std::u16string FileIdName(uint32_t id) {
    char16_t name[3];
    FileIdToName(id, name);
    return name;
}
