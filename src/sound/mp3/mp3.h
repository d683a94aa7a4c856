// MPEG audio Layer III streams decoded to 16-bit PCM, one frame per call. The caller
// owns the Mp3Stream (embed it anywhere) and keeps the compressed data alive while
// it decodes; a stream is used by one thread at a time and needs no closing.
// Mp3Initialize builds the shared tables once per process, before any stream.
#pragma once
#include <cstdint>

#include "sound/format/sndformat.h"

// Opaque decoder state, zero-filled by Mp3Open.
struct alignas(16) Mp3Stream {
    unsigned char storage[40960];
};

// Builds the shared tables once; later calls return at once. Returns 1.
int Mp3Initialize();
// Finds the first frame (after an 11-byte "AMP" trim header when the data starts
// with one, and after ID3v2 tags) at a header the next frames' headers agree with,
// skipping an encoder's summary frame, and fills the PCM format when asked. 0 when
// no frame is found within 64 KiB or its side information is incomplete. Later
// frames are searched within 4096 bytes of the previous one.
int Mp3Open(Mp3Stream* stream, const void* data, uint32_t size, SndFormat* format);
// Decodes the next frame into *output and advances it and *room. 1: PCM written;
// -2: the frame's PCM was larger than *room and is lost; 0: no frame follows.
// Frames that give no sound (their main data lies before the data) are skipped
// inside the call; every frame is written with the channel count Mp3Open reported.
int Mp3DecodeBlock(Mp3Stream* stream, uint8_t** output, uint32_t* room);
// Bytes of PCM in one frame: (576 below 32000 Hz, else 1152) x channels x bytes
// per sample. Channels other than 1 or 2 and sample sizes other than 2 are fatal.
uint32_t Mp3GetFrameSamples(uint32_t samplesPerSec, uint32_t channels, uint32_t bytesPerSample);
