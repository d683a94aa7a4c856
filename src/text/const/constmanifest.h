// The download manifests: three sorted lists of unique archive file ids that the
// download client fetches on its own initiative, and the stamp naming this set of
// lists. Immutable data, any thread.
#pragma once
#include <cstdint>

constexpr uint32_t ConstManifestCount = 3;

// List 0..2 (any other is fatal); *count gets its length.
const uint32_t* ConstGetManifest(uint32_t list, uint32_t* count);
uint32_t ConstManifestStamp();
