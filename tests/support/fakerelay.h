// A fake SMTP relay on 127.0.0.1 played by test code, for the bug-report mail.
#pragma once
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A relay on 127.0.0.1 that plays one conversation: it sends the greeting, then
// answers each command line (or, after "354", the whole message) with the next reply.
// When the replies run out it closes, unless told to keep the line open.
class FakeRelay {
public:
    struct Script {
        std::vector<std::string> replies;
        bool keepOpen = false;          // after the last reply, wait for the client to close
        bool holdGreetingTail = false;  // send the greeting's last line only after a pause
    };

    explicit FakeRelay(Script script) : script_(std::move(script)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        socklen_t len = sizeof at;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &len);
        port_ = ntohs(at.sin_port);
        EXPECT_EQ(listen(listener_, 1), 0);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeRelay() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    uint16_t port() const { return port_; }
    // Everything the client sent, once the conversation is over.
    std::string Received() {
        thread_.join();
        thread_ = std::thread([] {});
        return received_;
    }
    bool spokeEarly() const { return spokeEarly_; }

private:
    void Send(int s, const std::string& text) { ::send(s, text.data(), text.size(), MSG_NOSIGNAL); }

    // Reads up to the end marker; false when the client closed first.
    bool ReadUntil(int s, const std::string& marker, size_t from) {
        char chunk[4096];
        while (received_.find(marker, from) == std::string::npos) {
            const ssize_t n = recv(s, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            received_.append(chunk, size_t(n));
        }
        return true;
    }

    void Serve() {
        const int s = accept(listener_, nullptr, nullptr);
        if (s < 0) return;
        size_t reply = 0;
        std::string greeting = script_.replies.empty() ? "" : script_.replies[reply++];
        if (script_.holdGreetingTail) {
            const size_t tail = greeting.rfind("220 ");
            Send(s, greeting.substr(0, tail));
            // A client that answered a "220-" line would speak now (the leading byte aside).
            pollfd p{s, POLLIN, 0};
            for (int wait = 0; wait < 2 && poll(&p, 1, 100) == 1; ++wait) {
                char first;
                if (recv(s, &first, 1, 0) != 1) break;
                received_ += first;
                if (first != 0x08 || received_.size() > 1) {
                    spokeEarly_ = true;
                    break;
                }
            }
            greeting = greeting.substr(tail);
        }
        Send(s, greeting);
        size_t seen = 0;
        bool inData = false;
        while (reply < script_.replies.size()) {
            if (!ReadUntil(s, inData ? "\r\n.\r\n" : "\r\n", seen)) break;
            seen = received_.find(inData ? "\r\n.\r\n" : "\r\n", seen) + (inData ? 5 : 2);
            const std::string& answer = script_.replies[reply++];
            inData = answer.rfind("354", 0) == 0;
            Send(s, answer);
        }
        if (script_.keepOpen) {
            char chunk[256];
            while (recv(s, chunk, sizeof chunk, 0) > 0) {}
        }
        close(s);
    }

    Script script_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::string received_;
    std::atomic<bool> spokeEarly_{false};
};
