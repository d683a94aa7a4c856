// The FileIdName of an archive file id (stream 0) at compile time, for constant tables
// that name archive files: two characters of 256 or more and the terminator, as
// FileIdToName writes them. Header-only; any thread.
#pragma once
#include <array>
#include <cstdint>

#include "base/file/fileid.h"

using ConstFileName = std::array<char16_t, 4>;  // three used; the fourth keeps rows aligned

constexpr ConstFileName ConstFileIdName(uint32_t id) {
    return {char16_t((id - 1) % FileIdCharSpan + FileIdCharBase), char16_t((id - 1) / FileIdCharSpan + FileIdCharBase),
            0, 0};
}
