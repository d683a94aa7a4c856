// The one bounds check every constant-table accessor makes: an index outside the
// table is a programmer error and ends the program at the accessor's own file and
// line. Header-only; the tables it reads are immutable, so any thread may call it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/core/edassert.h"

template <class T, size_t N>
inline const T& ConstRowAt(const T (&rows)[N], uint32_t index, const char* file, int line) {
    if (index >= N) [[unlikely]] EdAssert("", file, line);
    return rows[index];
}

// The row at an unsigned index (a negative one wraps and is refused too).
#define CONST_ROW(rows, index) ConstRowAt((rows), static_cast<uint32_t>(index), ED_FILE, __LINE__)
