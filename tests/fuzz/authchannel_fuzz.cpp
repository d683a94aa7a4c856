// libFuzzer target for what the authentication server sends: a connection keyed
// through the dispatcher's callback (no socket), a login waiting for its answer, and
// the input as the server's plain bytes, encrypted and delivered in pieces whose
// size the first byte picks. The connection fails with a log line or the messages
// are applied or dropped; nothing reaches a fatal check, and closing leaves nothing.
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/core/edassert.h"
#include "client/auth/authdirect.h"
#include "client/auth/authtest.h"
#include "client/login/gclogin_internal.h"
#include "fuzz/fuzzinput.h"

namespace {
constexpr uint32_t kSequence = 40;

// The client's side as the authentication tests set it up, once per process.
struct Bench {
    Bench() {
        ParamReset();
        ParamInitFromText(u"");
        GcAuthSetAddressStore(&authtest::NoDisk);
        GcLoginResetForTest();
        GcAuthResetForTest();
        const std::string path = "/tmp/velmora-authchannel-fuzz-" + std::to_string(getpid()) + ".vla";
        uint32_t error = 0;
        archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FileFlagWrite, &error, nullptr);
        ED_ASSERT_MSG(archive, "cannot create the archive of the authentication bench");
        GcAuthSetArchive(archive);
        game.Run([] { GcAuthTablesRegister(); });
    }
    HArchive archive = nullptr;
    PeerGameThread game;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > (1u << 16)) return 0;
    static Bench* bench = new Bench;  // lives to the process's end, as the client's tables do
    static uint32_t connections = 0;
    FuzzQuietLog quiet;
    FuzzInput in(data, size);
    const uint32_t piece = 1 + in.U8() % 64;
    const uint32_t seed = in.U32();
    uint32_t length;
    const uint8_t* rest = in.Rest(&length);
    const std::vector<uint8_t> plain(rest, rest + length);
    bench->game.Run([&] {
        GcCmdSetSequenceForTest(kSequence - 1);
        auto* login = new GcLoginCmd;
        login->state = GcCmdSent;
        authtest::DirectConn conn;
        if (conn.Open(++connections, seed)) conn.Deliver(plain, piece);
        conn.Close();
        ED_ASSERT_MSG(conn.slot == nullptr, "a closed connection kept its slot");
        GcCmdDestroyAll();
    });
    return 0;
}
