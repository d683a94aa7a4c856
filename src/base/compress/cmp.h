// The program's own compressed format: LZ77 with Huffman-coded blocks, optionally
// coded against a reference buffer (an older version of the same data). Stateless:
// any thread may call at any time. Both calls work only in the caller's buffers;
// the caller keeps both sizes and checks the result's integrity itself.
#pragma once
#include <cstdint>

// Compresses source into destination, which holds sourceSize bytes. A reported size
// equal to sourceSize means the data was stored raw. The reference is used when it
// is no more than twice the source's size and no less than half of it, and below
// 240 MB (larger ones would not fit the search's index). flags must be 0.
void CmpCompress(void* destination, uint32_t* compressedSize, const void* source,
                 uint32_t sourceSize, const void* reference, uint32_t referenceSize,
                 uint32_t flags);

// Expands source into destination, whose size is the known uncompressed size.
// Returns false on corrupt data (logged); the destination may then hold partial output.
bool CmpDecompress(void* destination, uint32_t destinationSize, const void* source,
                   uint32_t sourceSize, const void* reference, uint32_t referenceSize);
