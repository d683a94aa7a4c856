// The composite data file as it comes from the archive, and the maintainer's text
// form of it: no input may reach a fatal check or a sanitizer report, and a file the
// reader accepts is written back to the same bytes (up to the ignored tail).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "agentview/composite/cpsdata.h"
#include "agentview/composite/cpswrite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CpsDataTables t;
    if (CpsDataParse(data, static_cast<uint32_t>(size), &t)) {
        const std::vector<uint8_t> again = CpsDataWrite(t);
        if (again.size() > size || again.size() + 4 <= size ||
            !std::equal(again.begin(), again.end(), data))
            __builtin_trap();
        CpsDataInstall(std::move(t));
        uint32_t count = 0;
        for (uint32_t p = 0; p < CpsProfessions; ++p)
            for (uint32_t k = 0; k < CpsListKinds; ++k) CpsGetCompositeList(k, data[0] % 4, p, &count);
        CpsFindRecord(size > 2 ? data[1] : 0);
        CpsDataClear();
    }
    CpsDataTables text;
    std::string error;
    CpsDataFromText(std::string(reinterpret_cast<const char*>(data), size), &text, &error);
    return 0;
}
