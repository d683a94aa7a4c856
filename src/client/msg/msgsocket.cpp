#include "client/msg/msgsocket.h"

#include "base/core/edassert.h"
#include "platform/exec/exe.h"

namespace {

uint32_t ExeSend(void* socket, const void* data, uint32_t length) {
    return ExeSocketSend(static_cast<ExeSocket*>(socket), data, length);
}
// The owner hears "closed" on the socket thread, as after the server's own close.
void ExeShutdown(void* socket) { ExeSocketShutdown(static_cast<ExeSocket*>(socket), 1); }
void ExeDestroy(void* socket) { ExeSocketDestroy(static_cast<ExeSocket*>(socket)); }

const MsgSocketOps ExeSocketOps{ExeSend, ExeShutdown, ExeDestroy};

}  // namespace

MsgSocket MsgSocketFromExe(ExeSocket* socket) {
    ED_ASSERT(socket);
    return MsgSocket{&ExeSocketOps, socket};
}
