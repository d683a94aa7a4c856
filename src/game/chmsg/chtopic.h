// Installing a character topic: its state registered with the character context
// (created with the context, reset and destroyed with it) and its message ids routed
// to the topic's record handler over the current context's state. Game thread only.
#pragma once
#include <cstdint>
#include <new>

#include "base/core/mem.h"
#include "client/catalog/catalog.h"
#include "game/char/chcontext.h"

namespace chtopic_detail {

template <class S>
void* Create() {
    return new (MEM_ALLOC(sizeof(S), 0)) S();
}
template <class S>
void Destroy(void* state) {
    static_cast<S*>(state)->~S();
    MemFree(state);
}
template <class S, void (*Reset)(S&)>
void ResetState(void* state) {
    Reset(*static_cast<S*>(state));
}
template <class S, ChCliTopic T, void (*Apply)(S&, const void*)>
uint32_t Route(const void* record, void*) {
    Apply(*static_cast<S*>(ChCliTopicState(T)), record);
    return 1;  // a character message never ends the connection
}

}  // namespace chtopic_detail

// The topic's state in the current context.
template <class S, ChCliTopic T>
S& ChCliTopicOf() {
    return *static_cast<S*>(ChCliTopicState(T));
}

template <class S, ChCliTopic T, void (*Apply)(S&, const void*), void (*Reset)(S&)>
void ChCliTopicInstall(const uint32_t* ids, uint32_t count, void (*forgetAgent)(void*, AgentId) = nullptr,
                       void (*newLocal)(void*) = nullptr) {
    ChCliTopicRegister(T, {&chtopic_detail::Create<S>, &chtopic_detail::Destroy<S>,
                           &chtopic_detail::ResetState<S, Reset>, forgetAgent, newLocal});
    for (uint32_t k = 0; k < count; ++k) {
        const CatRoute route{ids[k], &chtopic_detail::Route<S, T, Apply>};
        CatGameRoutesInstall(&route, 1);
    }
}
