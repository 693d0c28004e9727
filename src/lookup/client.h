// The client of the online service: plain calls that return when the answer is there (a local
// event loop runs meanwhile, so a window stays live), for a window or a command-line program.
// A program without a Qt application gets a core application made on the first request.
//
// It is a careful client of a shared service: at most one request a second, measured on a
// monotonic clock over every request of the run (every client); a User-Agent that names the
// program, its version and a contact; a 503 or 429 answer waits as its Retry-After says (at most
// 60 seconds) and is tried again, at most three times; every request ends after a timeout;
// answers larger than a limit are refused; certificate errors are refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/query.h"
#include "lookup/release.h"

namespace lookup {

// The error of a request ended by Client::Cancel.
inline constexpr char kCancelled[] = "Cancelled";

struct ClientOptions {
    std::string server = kDefaultServer;          // its base URL: scheme, host, port, maybe a path
    int timeoutMs = 10'000;                       // per request, from sending to the last byte
    int retries = 3;                              // after a 503 or 429 answer
    int longestWaitS = 60;                        // a longer Retry-After waits this long
    std::int64_t largestAnswer = 8 * 1024 * 1024; // bytes; a larger answer is refused
};

// "Tagwright/VERSION ( CONTACT )"
std::string UserAgent();

// Makes a Qt core application, kept to the end of the program, when the program has none (a
// command-line program); the client's constructor calls it.
void EnsureCoreApplication();

class Client {
public:
    explicit Client(ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    const ClientOptions& options() const;

    // Called while a retry waits, with the whole seconds left: first as the wait begins, then
    // once a second down to 1. Cancel may be called from it.
    void SetWaitObserver(std::function<void(int secondsLeft)> observer);

    // Ends the request under way, or its wait, with the error kCancelled. For a handler that runs
    // during a request (a button, a key, the wait observer); the next request starts afresh.
    void Cancel();

    // The candidates of a search for SearchText(query).
    Outcome<std::vector<Candidate>> Search(const Query& query);
    Outcome<std::vector<Candidate>> Search(std::string_view searchText);

    // The release with that ID, with its tracks (the ID must pass IsReleaseId).
    Outcome<Release> FetchRelease(std::string_view id);

    // The body of a 2xx answer to a GET of url, or the error that says what happened:
    //   "Could not reach HOST: REASON" (no connection, a timeout, a refused certificate),
    //   "The server answered CODE REASON" (an answer other than 2xx; a 503 or 429 after the
    //   retries), "The answer of HOST is larger than N MB and was refused", kCancelled.
    Outcome<std::string> Get(const std::string& url);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace lookup
