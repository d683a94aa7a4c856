// The settings-file form of the registry, apart from the file so tests can read and
// write the text itself; not for other modules.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace osreg {

constexpr uint32_t kTypeString = 1;
constexpr uint32_t kTypeDword = 4;
constexpr size_t kMaxFileBytes = 1 << 20;

struct Value {
    std::u16string name;
    uint32_t type;
    std::u16string text;
    uint32_t number;
};
struct Key {
    std::u16string path;  // '\' separated, no leading or trailing separator
    std::vector<Value> values;
};
using Hive = std::vector<Key>;

// Lines it cannot read are logged and skipped; text past kMaxFileBytes is ignored.
Hive Parse(const char* text, size_t length);
std::string Format(const Hive& hive);

// The file of each root (0 the user, 1 the machine), in the OS's source file.
bool LoadHive(uint32_t root, Hive* hive);  // false when the file cannot be read
bool SaveHive(uint32_t root, const Hive& hive);
// Held around a load and save of the same root, across processes.
class HiveLock {
public:
    HiveLock(uint32_t root, bool exclusive);
    ~HiveLock();
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

private:
    int fd_;
};

}  // namespace osreg
