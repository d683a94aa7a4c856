// The cape art of the project's own content: the first tabard shape's background, the
// first pattern and the first emblem, each with its low-resolution file at id + 1, so
// that a guild tabard of those pictures can be painted and checked. The background is
// three upright bands getting lighter to the right, the pattern a band along the
// bottom, the emblem a square inside a clear ring. Immutable; any thread.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

std::map<uint32_t, std::vector<uint8_t>> CpsSampleCapeFiles();
