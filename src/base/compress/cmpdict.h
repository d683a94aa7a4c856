// The dictionary coder of the compressed stream: LZ77 blocks with Huffman-coded
// tokens, and the reference mode that also copies from a second buffer. Internal to
// the compressor; each call owns its tables, so calls may run on any thread at once.
#pragma once
#include <cstdint>

#include "base/compress/cmpio.h"

// Decoders: read the biases and blocks after the mode; false on corrupt data. They
// never write outside out[0..outSize) nor read outside the reference.
bool CmpDictDecode(CmpIoReader& reader, uint8_t* out, uint32_t outSize);
bool CmpDictDecodeRef(CmpIoReader& reader, uint8_t* out, uint32_t outSize, const uint8_t* ref,
                      uint32_t refSize);

// Encoders: write the biases and blocks after the mode. They stop early once the
// stream can no longer save a word; the caller then stores the data raw anyway.
void CmpDictEncode(CmpIoWriter& writer, const uint8_t* src, uint32_t size);
void CmpDictEncodeRef(CmpIoWriter& writer, const uint8_t* src, uint32_t size, const uint8_t* ref,
                      uint32_t refSize);
