// The system's host-name resolver for the lookup thread. getaddrinfo blocks and cannot
// be cancelled, so each resolution gets a short-lived thread of its own; the lookup
// thread never waits for one.
#include <arpa/inet.h>
#include <atomic>
#include <netdb.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

#include "base/core/str.h"
#include "platform/exec/exelookup.h"
#include "platform/exec/exelookup_internal.h"

namespace {

// ExeOsResolveStart reads this once per job, so a swap affects later lookups and leaves running
// ones with the function they began with.
std::atomic<ExeResolveFn> g_resolver{&ExeOsResolve};

uint32_t LookupError(int code) {
    switch (code) {
        case EAI_NONAME: return 11001;  // host not found
        case EAI_AGAIN: return 11002;   // try again
#ifdef EAI_NODATA
        // The name exists but has no address of the wanted kind, the same code ExeOsResolve gives
        // when its filtered list ends up empty.
        case EAI_NODATA: return 11004;
#endif
        case EAI_ADDRFAMILY: return 11004;
        default: return 11003;          // no recovery
    }
}

std::atomic<uint32_t> g_hostAddress{0};

uint32_t ResolveToHostAddress(const char*, uint32_t* addrs, uint32_t capacity, uint32_t* count) {
    *count = 0;
    if (capacity == 0) return 0;
    // Stored in host order, handed out in network order like the s_addr values of ExeOsResolve:
    // 0x7F000001 becomes the bytes 7F 00 00 01.
    addrs[0] = htonl(g_hostAddress.load());
    *count = 1;
    return 0;
}

}  // namespace

void ExeSetHostAddress(uint32_t address) {
    // The address goes in before the resolver that reads it, so a lookup that picks up the new
    // function finds the new address too. Zero brings the system resolver back.
    g_hostAddress.store(address);
    g_resolver.store(address ? &ResolveToHostAddress : &ExeOsResolve);
}

uint32_t ExeOsResolve(const char* name, uint32_t* addrs, uint32_t capacity, uint32_t* count) {
    *count = 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int code = getaddrinfo(name, nullptr, &hints, &list);
    if (code != 0) return LookupError(code);
    for (const addrinfo* it = list; it && *count < capacity; it = it->ai_next) {
        if (it->ai_family != AF_INET || it->ai_addrlen < sizeof(sockaddr_in)) continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (uint32_t i = 0; i < *count; ++i) seen = seen || addrs[i] == address;
        if (!seen) addrs[(*count)++] = address;
    }
    freeaddrinfo(list);
    return *count ? 0 : 11004;
}

bool ExeOsResolveStart(uint32_t handle, const char* name, ExeResolveDone done) {
    struct Job {
        uint32_t handle;
        ExeResolveDone done;
        ExeResolveFn fn;
        char name[128];
    };
    // The detached thread outlives this call, so the job carries its own copy of the name and is
    // deleted by that thread.
    auto* job = new Job{handle, done, g_resolver.load(), {}};
    StrCopyA(job->name, name, sizeof job->name);
    try {
        std::thread([job] {
            uint32_t addrs[ExeLookupMaxAddrs];
            uint32_t count = 0;
            const uint32_t error = job->fn(job->name, addrs, ExeLookupMaxAddrs, &count);
            // The addresses live on this thread's stack and are gone once the procedure has
            // returned.
            job->done(job->handle, error, addrs, error ? 0 : count);
            delete job;
        }).detach();
    } catch (const std::system_error&) {
        // No thread started, so the completion procedure will not be called; false is the caller's
        // sole notice.
        delete job;
        return false;
    }
    return true;
}

void ExeSetResolverForTest(ExeResolveFn fn) { g_resolver.store(fn ? fn : &ExeOsResolve); }
