// libFuzzer target for the project's string lists: any bytes are parsed; a refused list
// names its line, and every block of what was read is written and walked back record
// by record to its end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/core/edassert.h"
#include "text/strings/textlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    TextList list;
    std::string error;
    if (!TextListParse(data, size, &list, &error)) ED_ASSERT_MSG(error.rfind("line ", 0) == 0, "a refusal without its line");
    for (const auto& [id, text] : list) {
        TArray<uint8_t> block;
        TextListWriteBlock(list, id & ~7u, 8, &block);
        // Each record's 16-bit length leads it; the walk ends on the block's end.
        uint32_t at = 0, records = 0;
        while (at + 6 <= block.Count()) {
            const uint32_t length = block[at] | uint32_t(block[at + 1]) << 8;
            ED_ASSERT_MSG(length >= 6, "a record shorter than its header");
            at += length;
            ++records;
        }
        ED_ASSERT_MSG(at == block.Count() && records == 8, "a block that is not eight records");
    }
    return 0;
}
