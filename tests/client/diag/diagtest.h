// Shared pieces of the diagnostic's tests: a scripted command runner, a recording
// sink, a fake clock and a plain loopback TCP listener (accepts and closes, holds the
// connection, or answers one web request).
#pragma once
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "client/diag/diag_internal.h"

// Stands in for the outside world of the diagnostic: a runner that answers from a table, a sink
// that records messages, and a small TCP server on a thread of its own. The runner and the sink
// keep their records under a mutex and hand out copies, so a test may read them while another
// thread still adds to them. The script and the callbacks have no such guard and must be set
// before the run starts.
struct ScriptedCommand {
    std::string output;
    int32_t exitCode = 0;
    DiagExecStatus status = DiagExecEnded;
};

// Answers by the command line's words joined with blanks; unknown lines end with 0.
class FakeRunner final : public DiagCommandRunner {
public:
    std::map<std::string, ScriptedCommand> script;

    DiagExecResult Run(const char* const* argv, DiagText* out, DiagSignals*) override {
        std::string line;
        // Puts a blank before each word but the first, so "glxinfo" and "-B" become the key
        // "glxinfo -B". The argument list must end with a null pointer.
        for (const char* const* p = argv; *p; ++p) line += (line.empty() ? "" : " ") + std::string(*p);
        {
            std::lock_guard guard(lock_);
            lines_.push_back(line);
        }
        // Checks with count first, because operator[] alone would add an empty entry for an
        // unknown line.
        const ScriptedCommand answer = script.count(line) ? script[line] : ScriptedCommand{};
        out->Append(answer.output.data(), uint32_t(answer.output.size()));
        DiagExecResult result;
        result.status = answer.status;
        result.exitCode = answer.exitCode;
        // The failed call and its error are filled in for every answer, whatever its status.
        result.failedCall = "Exec";
        result.error = 2;
        return result;
    }
    std::vector<std::string> Lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

struct Posted {
    uint32_t message, a, b;
    // Compares the three numbers member by member, which lets whole message lists be compared with
    // EXPECT_EQ.
    bool operator==(const Posted&) const = default;
};

class RecordingSink final : public DiagSink {
public:
    std::function<void(const Posted&)> onPost;
    void Post(uint32_t message, uint32_t a, uint32_t b) override {
        const Posted p{message, a, b};
        {
            std::lock_guard guard(lock_);
            posted_.push_back(p);
        }
        // Called after the lock is released, so the callback may call All() without blocking on
        // the same mutex.
        if (onPost) onPost(p);
    }
    std::vector<Posted> All() {
        std::lock_guard guard(lock_);
        return posted_;
    }

private:
    std::mutex lock_;
    std::vector<Posted> posted_;
};

// A plain listener on 127.0.0.1 serving connections one after another.
class LoopbackListener {
public:
    enum Mode { AcceptClose, Hold, Web };
    // The zeroed port makes the system pick a free one, which getsockname reads back. Listening
    // begins before the thread starts, so a client may connect as soon as the constructor returns;
    // the kernel queues it until accept. The thread comes last because Serve uses the socket.
    explicit LoopbackListener(Mode mode, std::string answer = {}, std::function<void()> onAccept = {})
        : mode_(mode), answer_(std::move(answer)), onAccept_(std::move(onAccept)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        socklen_t size = sizeof at;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size);
        port_ = ntohs(at.sin_port);
        listen(fd_, 8);
        thread_ = std::thread([this] { Serve(); });
    }
    // The order matters: the flag is set, then shutdown wakes a thread blocked in accept, then the
    // join. The descriptor is closed after that, so its number cannot be reused while accept still
    // works on it, and held_ needs no lock because its writer has ended.
    ~LoopbackListener() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
        for (int held : held_) close(held);
    }
    uint16_t Port() const { return port_; }
    std::string Request() {
        std::lock_guard guard(lock_);
        return request_;
    }

private:
    void Serve() {
        while (!stop_) {
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            if (mode_ == Web) {
                // Reads the request's head, answers and closes.
                std::string got;
                char chunk[1024];
                // The head may arrive in pieces, so it reads on until the blank line that ends it.
                // If the client closes early, what came so far is kept as the request.
                while (got.find("\r\n\r\n") == std::string::npos) {
                    const ssize_t n = recv(client, chunk, sizeof chunk, 0);
                    if (n <= 0) break;
                    got.append(chunk, size_t(n));
                }
                {
                    // Stored before the answer is sent, so a client that has received the answer
                    // finds its request here.
                    std::lock_guard guard(lock_);
                    request_ = got;
                }
                // MSG_NOSIGNAL keeps a client that has already gone from ending the test program
                // with SIGPIPE.
                send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            }
            if (mode_ == Hold) {
                // The connection stays open until the destructor, so the client sees neither data
                // nor an end. The callback is used in this mode alone.
                held_.push_back(client);
                if (onAccept_) onAccept_();
                continue;
            }
            // For a web answer that names no length, this close is what tells the client that the
            // body is complete.
            close(client);
        }
    }

    Mode mode_;
    std::string answer_;
    std::function<void()> onAccept_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> held_;
    std::mutex lock_;
    std::string request_;
    std::thread thread_;
};
