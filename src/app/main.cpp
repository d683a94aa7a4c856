// The client executable. The program entry of the platform layer takes over here
// once it exists; until then the executable only checks that the base library links.
#include <cstdio>

#include "base/mem.h"

int main(int argc, char** argv) {
    MemSystemStatus status{};
    MemGetSystemStatus(&status);
    std::printf("Velmora: %u MB of memory free. The game client is not assembled yet.\n",
                status.availPhysMb);
    return 0;
}
