// The server packets once the stream reader has checked them: server information,
// the file being received (one at a time, from the current server), keep-alive and
// cancel answers. Outside data: every refusal is logged and drops the connection.
#include <algorithm>
#include <cstring>

#include "base/diag/log.h"
#include "base/time/exetime.h"
#include "client/filesrv/fcsrv_internal.h"

namespace {

// Reserved ahead of a file's data; the rest grows as it arrives, so a header alone
// never makes us hold its whole size.
constexpr uint32_t kReserveAhead = 1u << 20;

bool OnServerInfo(FcLock& lock, FcServer* server, const uint8_t* packet) {
    // The client asks for both files by these ids; no file has id 0.
    const FcServerInfo info = FcReadServerInfo(packet);
    if (!info.exeFileId || !info.depFileId) {
        LogPrintfA(2, "FcSrvServerInfo: executable id %#x, dependency id %#x refused", info.exeFileId,
                   info.depFileId);
        return false;
    }
    server->info = info;
    server->latency = uint32_t(ExeTimeDiff(FcSrvNow(), server->lastAttempt));
    server->flags |= FcServerAnswered;
    server->heard = true;
    FcSrvChoose(lock);
    return true;
}

bool OnFileHeader(const uint8_t* packet) {
    FcReceive& r = FcSrvState().receive;
    if (r.active) {
        LogPrintfA(2, "FcSrvFileHeader: file %#x arrived while %#x was incomplete", FcReadFileHeader(packet).fileId,
                   r.fileId);
        r = FcReceive{};
        return false;
    }
    const FcFileHeaderInfo h = FcReadFileHeader(packet);
    if (h.size < 1 || h.size > FcMaxFileSize || h.transmitted < 1 || h.transmitted > FcMaxFileSize) {
        LogPrintfA(2, "FcSrvFileHeader: file %#x sizes %u/%u out of range", h.fileId, h.size, h.transmitted);
        return false;
    }
    r.active = true;
    r.fileId = h.fileId;
    r.size = h.size;
    r.transmitted = h.transmitted;
    r.checksum = h.checksum;
    r.data = TArray<uint8_t>();
    r.data.Resize(std::min(h.transmitted, kReserveAhead), 0);
    return true;
}

bool OnFileData(FcLock& lock, FcServer* server, FcServerIo* io, const uint8_t* packet, uint32_t length) {
    FcSrvShared& g = FcSrvState();
    FcReceive& r = g.receive;
    const uint32_t payload = length - sizeof(FcPacketHeader);
    if (!r.active || payload == 0 || payload > r.transmitted - r.data.Count()) {
        LogPrintfA(2, "FcSrvFileData: %u bytes refused (file %#x, %u of %u received)", payload,
                   r.active ? r.fileId : 0, r.data.Count(), r.transmitted);
        return false;
    }
    std::memcpy(r.data.AddSpace(payload), packet + sizeof(FcPacketHeader), payload);
    server->proto.unacknowledged += payload;
    g.totalBytes += payload;
    const bool completed = r.data.Count() == r.transmitted;
    if (completed) {
        FcReceivedFile file{r.fileId, r.size, r.transmitted, r.checksum, TArray<uint8_t>()};
        file.data.Swap(r.data);
        r = FcReceive{};
        lock.unlock();
        const bool known = FcSrvClientCalls().fileReceived(&file);
        lock.lock();
        if (!known) {
            LogPrintfA(2, "FcSrvFileData: file %#x is not in flight", file.fileId);
            return false;
        }
    }
    if (server->socket) FcProtoAfterData(&server->proto, io, completed, g.filesOutstanding);
    return true;
}

}  // namespace

uint32_t FcServerIo::Now() { return FcSrvNow(); }
uint32_t FcServerIo::WindowMode() { return FcSrvState().windowMode; }
bool FcServerIo::IsCurrent() { return FcSrvState().current == server_; }
void FcServerIo::Send(const uint8_t* data, uint32_t length) { FcSrvSendOn(server_, data, length); }

bool FcServerIo::OnPacket(const uint8_t* packet, uint32_t length) {
    if (!lock_) return false;
    switch (packet[1]) {
        case FcPktServerInfo: return OnServerInfo(*lock_, server_, packet);
        case FcPktFileHeader: return OnFileHeader(packet);
        case FcPktFileData: return OnFileData(*lock_, server_, this, packet, length);
        case FcPktCancel: {
            uint32_t fileId;
            std::memcpy(&fileId, packet + 4, 4);
            lock_->unlock();
            FcSrvClientCalls().cancelAnswer(fileId);
            lock_->lock();
            return true;
        }
        default: return true;  // status and keep-alive answers carry nothing we read
    }
}

bool FcSrvOnData(FcLock& lock, FcServer* server, const uint8_t* data, uint32_t length, uint32_t* consumed) {
    FcServerIo io(server, &lock);
    return FcProtoRead(&server->proto, &io, data, length, consumed);
}
