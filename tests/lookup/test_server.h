// A small HTTP server on 127.0.0.1 for the lookup's tests: it answers each request as a handler
// says, on a thread of its own (so that a client in the test's thread, or in a child process,
// can reach it), and keeps what it received and when.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace twtest {

struct ServedRequest {
    std::string method;
    std::string target;                         // as sent: path and query, percent-encoding and all
    std::map<std::string, std::string> headers; // names lower-cased
    std::chrono::steady_clock::time_point received; // when its header was complete
};

struct CannedReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    bool sendLength = true; // false: the end of the body is the end of the connection
    int delayMs = 0;        // before anything is sent
};

// A reply of 200 with the bytes of a file of tests/lookup/answers.
CannedReply AnswerFile(const std::string& name);

class TestServer {
public:
    // handler gets each request and its number (from 0), on the server's thread.
    using Handler = std::function<CannedReply(const ServedRequest& request, int number)>;

    // With tls, the server speaks HTTPS with a self-signed certificate (answers/self-signed.*),
    // which no client should accept.
    explicit TestServer(Handler handler, bool tls = false);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int Port() const { return m_port; }
    std::string Url() const {
        return (m_tls ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(m_port);
    }
    std::vector<ServedRequest> Requests() const;

    // A port of 127.0.0.1 that nothing listens on (it was free a moment ago).
    static int ClosedPort();

private:
    struct Thread;
    Handler m_handler;
    bool m_tls = false;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<ServedRequest> m_requests;
    std::unique_ptr<Thread> m_thread;
};

} // namespace twtest
