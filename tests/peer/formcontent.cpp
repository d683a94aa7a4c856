/*
 * Reads the whole form source as raw bytes, without decoding.
 */
#include "peer/formcontent.h"

#include <fstream>
#include <iterator>

std::vector<uint8_t> PeerFormFile() {
    std::ifstream in(VL_PEER_FORM_SOURCE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
