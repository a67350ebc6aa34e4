// The /v1 HTTP JSON API over the store, on cpp-httplib's server.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "RateLimiter.h"
#include "Store.h"

namespace httplib {
class Server;
}

namespace ranking {

struct ApiSettings {
    std::vector<std::string> corsOrigins;  // the page's own origin(s); none: same origin only
    double addressPerMinute = 120.0;       // tickets and submissions from one address
    double keyPerMinute = 30.0;            // tickets and submissions of one key
};

class HttpApi {
public:
    /// `queued` is told of every run queued (a worker in the process looks at once).
    HttpApi(Store& store, ApiSettings settings, std::function<void()> queued);
    /// Routes, limits, error bodies, CORS and the request log.
    void install(httplib::Server& server);

private:
    Store& store_;
    ApiSettings settings_;
    std::function<void()> queued_;
    RateLimiter addresses_;
    RateLimiter keys_;
};

/// One request as a line of the common log format, with the time the answer took. The query is
/// left out: it can hold a player's key.
std::string accessLogLine(const std::string& address, const std::string& method, const std::string& path,
                          const std::string& version, int status, std::size_t bytes, double ms);

}  // namespace ranking
