/*
 * Hands out the embedded glyph bytes together with their total size.
 */
#include "image/font/fntbuiltin.h"

#include "image/font/fntbuiltin_data.inc"

const uint8_t* FntBuiltinData(size_t* size) {
    *size = sizeof(kFntBuiltinBytes);
    return kFntBuiltinBytes;
}
