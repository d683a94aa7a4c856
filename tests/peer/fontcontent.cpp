/*
 * Reads one prebuilt glyph file per listed font range into a map, reporting the ones it cannot get
 * on stderr.
 */
#include "peer/fontcontent.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "ui/pregame/uifontranges.h"

std::map<uint32_t, std::vector<uint8_t>> PeerFontRangeFiles() {
    std::map<uint32_t, std::vector<uint8_t>> files;
    for (const UiFontRangeFile& r : UiFontRangeFiles) {
        const std::string path = std::string(VL_PEER_FONT_RANGE_DIR) + "/" + std::to_string(r.fileId) + ".bin";
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // A file that cannot be opened and an empty one both end here, since either yields no
        // bytes.
        if (bytes.empty()) {
            std::fprintf(stderr, "%s: missing (tools/fontgen scripts writes it)\n", path.c_str());
            continue;
        }
        files[r.fileId] = std::move(bytes);
    }
    return files;
}
