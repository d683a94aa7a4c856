/*
 * Gathers connections with unsent output so that one run flushes them together. MsgConnQueueFlush
 * puts a connection on its list, and MsgFlushListRun takes it off once it is flushed or has
 * nothing left to send. The run does not check the interval itself; its caller paces it by
 * MsgFlushListRemaining.
 */
#include <limits>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "client/msg/msg_internal.h"

struct MsgFlushList {
    TList<MsgConn> conns{&MsgConn::link};
    uint32_t lastRun = 0;
    uint32_t intervalMs = 0;
};

MsgFlushList* MsgFlushListCreate(uint32_t intervalMs) {
    auto* list = new MsgFlushList;
    list->intervalMs = intervalMs;
    // Due at once.
    list->lastRun = MsgNow() - intervalMs - 1;
    return list;
}

double MsgFlushListRemaining(MsgFlushList* list) {
    ED_ASSERT(list);
    if (list->conns.Empty()) return std::numeric_limits<double>::infinity();
    // Seconds until the next run, zero or negative when due: a new list gives -1 ms, so -0.001.
    return ExeTimeDiff(list->lastRun + list->intervalMs, MsgNow()) * 0.001;
}

void MsgFlushListRun(MsgFlushList* list) {
    ED_ASSERT(list);
    if (list->conns.Empty()) return;
    const uint32_t now = MsgNow();
    list->lastRun = now;
    for (MsgConn* conn = list->conns.First(); conn;) {
        // Fetched first, because unlinking conn loses its place in the list.
        MsgConn* next = list->conns.Next(conn);
        if (conn->outCount == 0) {
            list->conns.Unlink(conn);
        } else if (!MsgConnLimitReached(conn, now)) {
            MsgConnFlush(conn);
            list->conns.Unlink(conn);
        }
        conn = next;
    }
}

void MsgFlushListDestroy(MsgFlushList* list) {
    ED_ASSERT(list);
    // Connections forget the list too, so a later send cannot queue on freed memory.
    while (MsgConn* conn = list->conns.First()) {
        list->conns.Unlink(conn);
        conn->flushList = nullptr;
    }
    delete list;
}

void MsgConnSetFlushList(MsgConn* conn, MsgFlushList* list) {
    ED_ASSERT(conn);
    if (conn->flushList != list) conn->link.Unlink();
    conn->flushList = list;
}

void MsgConnQueueFlush(MsgConn* conn) {
    if (!conn->flushList) return;
    // A connection already queued moves to the tail, so it is never listed twice.
    conn->link.Unlink();
    conn->flushList->conns.LinkTail(conn);
}
