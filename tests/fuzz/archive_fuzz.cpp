// libFuzzer target for the data archive in memory: the input is the whole file. It
// is opened read-only (repairing in memory when damaged) and every stream read;
// when it opens, it is opened writable, a stream written, closed, reopened and
// every stream read again. Nothing may reach a fatal check.
#include <cstdint>
#include <string>

#include "base/core/edassert.h"
#include "fuzz/fuzzinput.h"
#include "platform/archive/archive_testutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzQuietLog quiet;
    MemDisk disk;
    disk.bytes.assign(data, data + size);
    if (!disk.Open(false, false)) return 0;
    disk.Contents();
    disk.Close(false);
    if (!disk.Open(false, true)) return 0;
    const std::string written = "written by the fuzzer";
    ArchiveWriteStream(disk.archive, 0x7777, 3, written.data(), uint32_t(written.size()), 0);
    disk.Close();
    ED_ASSERT_MSG(disk.Open(false, false), "an archive we wrote does not reopen");
    std::string back;
    ED_ASSERT_MSG(disk.Read(0x7777, 3, &back) && back == written, "a written stream is lost");
    disk.Contents();
    disk.Close();
    return 0;
}
