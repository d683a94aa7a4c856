// The licence-agreement files: per account territory 0..6 a version and, per
// language, the archive file holding the agreement text. The login screen shows the
// agreement again when its version is not 0 and differs from the one last accepted.
// Immutable data; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t ConstEulaCount = 7;
constexpr uint32_t ConstEulaLanguages = 11;

// Layout: u32 agreement id (= row), u32 version, the FileIdName of each language's file.
struct EulaRow {
    uint32_t id;
    uint32_t version;
    const char16_t* files[ConstEulaLanguages];
};

// Id 0..6; above is fatal, as is a row whose id is not its index.
const EulaRow* ConstGetEula(uint32_t id);
