// A small HTTPS client on libcurl for JSON POST exchanges: certificate verification always on,
// HTTP/1.1, no redirects followed, a time-out for connecting and for each wait for data, and a
// cap on the reply size. One call, one connection; nothing is shared between calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/error.hpp"

namespace lingwell::platform {

// Initialises libcurl for the whole process. Call once at start-up before any thread starts
// (main and test mains); later calls do nothing. https_post calls it too, as a fallback.
void https_global_init();

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpsOptions {
    std::chrono::milliseconds connect_timeout{90'000};
    // The longest wait for the next reply data (or for the request to go out); not a limit on
    // the exchange as a whole, so a slow but steady reply is read to its end.
    std::chrono::milliseconds idle_timeout{90'000};
    std::size_t max_reply_bytes = 32u << 20;
    // Trusted in addition to the system store; empty: the system store alone.
    std::filesystem::path extra_ca_file;
    // Polled while the exchange runs; once set, the exchange is aborted and throws Cancelled.
    CancelFlag cancel = nullptr;
};

struct HttpsResponse {
    long status = 0;
    std::string reason;  // the status line's reason phrase, e.g. "Unauthorized"
    HttpHeaders headers;  // in arrival order, of the final reply
    std::string body;
};

// The request could not be made or was cut off: bad URL (not https), connection refused,
// certificate not trusted, time-out, reply too large. what() names the URL.
class HttpsError : public Error {
public:
    using Error::Error;
};

// A reply status from 400 to 599: what() is "<status> Client Error: <reason> for url: <url>"
// (or "Server Error" for 5xx).
class HttpStatusError : public HttpsError {
public:
    HttpStatusError(long status, std::string reason, std::string url);
    long status() const { return status_; }
    const std::string& reason() const { return reason_; }
    const std::string& url() const { return url_; }

private:
    long status_;
    std::string reason_;
    std::string url_;
};

// A reply status from 300 to 399, which is never followed: what() says that the server answered
// with a redirect and gives the status and the Location header ("no Location" without one).
class HttpRedirectError : public HttpsError {
public:
    HttpRedirectError(long status, std::string reason, std::string location, std::string url);
    long status() const { return status_; }
    const std::string& location() const { return location_; }

private:
    long status_;
    std::string location_;
};

// POSTs `body` to the https `url` with `headers` sent in the given order (names and values
// must hold no line end; a header with an empty value is sent as such). Returns the reply of
// any status; redirects are not followed. Throws HttpsError, or Cancelled once options.cancel is set.
HttpsResponse https_post(const std::string& url, const HttpHeaders& headers, std::string_view body,
                         const HttpsOptions& options = {});

// Throws HttpRedirectError for a status from 300 to 399, HttpStatusError for one from 400 to
// 599; otherwise does nothing.
void raise_for_status(const HttpsResponse& response, const std::string& url);

}  // namespace lingwell::platform
