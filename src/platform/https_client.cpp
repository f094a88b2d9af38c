// libcurl behind https_post: one easy handle per call, so calls on different threads share
// nothing but the process-wide initialisation.
#include "platform/https_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace lingwell::platform {

namespace {

std::once_flag g_init_once;

// These deleters let unique_ptr release the libcurl objects on each way out of https_post and
// perform, including the throws between the option calls.
struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// How often a transfer looks at its cancel flag and idle clock while nothing arrives. libcurl's
// easy interface calls the progress function only about once a second when idle, too slow for
// Cancel and for closing the window.
constexpr int kPollMilliseconds = 50;

// The state of one https_post call, reached by the libcurl callbacks through their user pointer.
// The callbacks run inside perform on the calling thread, so the fields need no lock. The three
// flags record why a callback stopped the transfer, which libcurl's result code alone does not
// tell.
struct Transfer {
    HttpsResponse response;
    std::size_t cap = 0;
    bool over_cap = false;
    // Idle tracking: the time of the last byte that went out or came in.
    std::chrono::steady_clock::time_point last_progress;
    curl_off_t last_dl = 0;
    curl_off_t last_ul = 0;
    std::chrono::milliseconds idle_timeout{0};
    bool idle_expired = false;
    CancelFlag cancel = nullptr;
    bool cancelled = false;
    // Borrowed from https_post, which owns the handle; on_progress needs it to ask whether the
    // connection phase is over.
    CURL* easy = nullptr;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Checked before appending, so the body never grows past the cap. With a cap of 10 and 8 bytes
    // held, a piece of 2 is taken and a piece of 3 ends the transfer.
    if (t->response.body.size() + n > t->cap) {
        t->over_cap = true;
        return 0;  // makes curl stop with CURLE_WRITE_ERROR
    }
    t->response.body.append(data, n);
    return n;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// libcurl hands over one complete header line per call, line end included, and it is not
// null-terminated. Returning anything but n would abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new status line (after a 1xx interim reply): only the final reply's headers count.
        t->response.headers.clear();
        t->response.reason.clear();
        // "HTTP/1.1 401 Unauthorized" is cut at the first space to "401 Unauthorized" and at the
        // next to "Unauthorized". A status line without a phrase leaves the reason empty. The
        // numeric status is not taken from here; https_post asks libcurl for it at the end.
        std::string_view rest = trim(line);
        auto sp = rest.find(' ');
        if (sp != std::string_view::npos) {
            rest.remove_prefix(sp + 1);
            auto sp2 = rest.find(' ');
            t->response.reason = sp2 == std::string_view::npos ? std::string() : std::string(trim(rest.substr(sp2 + 1)));
        }
        return n;
    }
    // Splits at the first colon, so a value such as an address keeps its own colons. The blank
    // line that ends the headers has no colon and is passed over.
    auto colon = line.find(':');
    if (colon != std::string_view::npos)
        t->response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                         std::string(trim(line.substr(colon + 1))));
    return n;
}

// Ends the transfer when no byte has moved for the idle time-out. libcurl's own low-speed check
// is not used beside it: it averages over its window, so a reply that trickles in slower than
// its limit would fail although no single wait came near the time-out.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    // Cancellation comes before the connection check below, so it also works while the connection
    // is still being made.
    if (cancel_requested(t->cancel)) {
        t->cancelled = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    curl_off_t connected = 0;
    if (curl_easy_getinfo(t->easy, CURLINFO_PRETRANSFER_TIME_T, &connected) != CURLE_OK || connected == 0) {
        // Still connecting: the connect time-out is in charge until the request can go out.
        t->last_progress = now;
        return 0;
    }
    // The counters are compared for change in either direction of traffic, so a long upload keeps
    // the clock fresh just as a reply does.
    if (dlnow != t->last_dl || ulnow != t->last_ul) {
        t->last_dl = dlnow;
        t->last_ul = ulnow;
        t->last_progress = now;
        return 0;
    }
    // Counts from the last byte moved, not from the start. With a 90-second time-out and the last
    // byte at second 10, the transfer ends at the first look after second 100.
    if (now - t->last_progress > t->idle_timeout) {
        t->idle_expired = true;
        return 1;
    }
    return 0;
}

// Runs the transfer on a multi handle of its own, so the flag and the idle clock are looked at
// every kPollMilliseconds even while the server is silent.
CURLcode perform(CURL* c, Transfer& t) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) return CURLE_OUT_OF_MEMORY;
    CURLM* m = multi.get();
    // From here on the exits go through the break statements to the removal at the end, because
    // the easy handle must leave the multi handle before either is cleaned up.
    if (curl_multi_add_handle(m, c) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(m, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            // Stands unless libcurl reports a finished transfer, so a missing completion message
            // counts as a failure and not as an empty success.
            result = CURLE_RECV_ERROR;
            while (CURLMsg* msg = curl_multi_info_read(m, &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) result = msg->data.result;
            break;
        }
        // Returns early when the socket has something to do, so the interval bounds the wait in
        // silence and does not slow down arriving data.
        if (curl_multi_poll(m, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        curl_off_t dl = 0, ul = 0;
        curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &dl);
        curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &ul);
        // libcurl may also call on_progress by itself from within curl_multi_perform; both routes
        // share the same Transfer and so the same clock. This direct call is what keeps the
        // interval short.
        if (on_progress(&t, 0, dl, 0, ul) != 0) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
    }
    curl_multi_remove_handle(m, c);
    return result;
}

bool has_control_char(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        // The unsigned cast keeps UTF-8 bytes from 0x80 upwards from turning negative and passing
        // for control characters where char is signed. Tab counts as a control character here.
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

bool is_https_url(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))) != scheme[i]) return false;
    return !has_control_char(url);
}

// An unreadable file and an empty one both give an empty string, so callers cannot tell them
// apart.
std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void set_or_throw(CURLcode rc, const std::string& url) {
    if (rc != CURLE_OK)
        throw HttpsError("Could not prepare the request to " + url + ": " + curl_easy_strerror(rc));
}

std::string duration_text(std::chrono::milliseconds d) {
    // Whole seconds read as seconds, the rest as milliseconds: 90000 gives "90 seconds" and 1500
    // gives "1500 ms".
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " seconds";
    return std::to_string(d.count()) + " ms";
}

std::string failure_text(CURLcode rc, const Transfer& t, const char* errbuf, const std::string& url,
                         const HttpsOptions& options) {
    // The error buffer holds libcurl's specific message when it wrote one; otherwise the general
    // text for the code is used.
    std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    // The flags are looked at before the code, since on_body's stop arrives as a write error and
    // on_progress's as an abort, which would fall to the general message below.
    // CURLE_FILESIZE_EXCEEDED covers a reply that announces too large a size up front.
    if (t.over_cap || rc == CURLE_FILESIZE_EXCEEDED)
        return "The reply from " + url + " is larger than " + std::to_string(options.max_reply_bytes) +
               " bytes.";
    if (t.idle_expired)
        return "The request to " + url + " timed out: no data for " + duration_text(options.idle_timeout) + ".";
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
        return "The request to " + url + " timed out: " + detail;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return "Could not connect to " + url + ": " + detail;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return "The server certificate for " + url + " could not be verified: " + detail;
    default:
        return "The request to " + url + " failed: " + detail;
    }
}

}  // namespace

void https_global_init() {
    // Threads that arrive during the first call wait until it has finished, so none goes on with
    // libcurl half initialised.
    std::call_once(g_init_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The base class is built first and copies the strings into the message; the members take them
// over by move only afterwards. Moving them earlier would leave gaps in the text. Status 404 reads
// "404 Client Error: Not Found for url: ...", and from 500 on it says "Server Error".
HttpStatusError::HttpStatusError(long status, std::string reason, std::string url)
    : HttpsError(std::to_string(status) + (status < 500 ? " Client Error: " : " Server Error: ") + reason +
                 " for url: " + url),
      status_(status),
      reason_(std::move(reason)),
      url_(std::move(url)) {}

HttpRedirectError::HttpRedirectError(long status, std::string reason, std::string location, std::string url)
    : HttpsError("The server answered the request to " + url + " with a redirect (" + std::to_string(status) +
                 (reason.empty() ? std::string() : " " + reason) + ") to " +
                 (location.empty() ? std::string("no Location") : "Location: " + location) +
                 ". Redirects are not followed: check the provider's address."),
      status_(status),
      location_(std::move(location)) {}

void raise_for_status(const HttpsResponse& response, const std::string& url) {
    if (response.status >= 300 && response.status <= 399) {
        std::string location;
        for (const auto& [name, value] : response.headers) {
            // on_header keeps names as the server spelled them, so a lower-case copy is compared
            // and "LOCATION" matches too. If the header occurs more than once, the last one wins.
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            if (lower == "location") location = value;
        }
        throw HttpRedirectError(response.status, response.reason, std::move(location), url);
    }
    if (response.status >= 400 && response.status <= 599)
        throw HttpStatusError(response.status, response.reason, url);
}

HttpsResponse https_post(const std::string& url, const HttpHeaders& headers, std::string_view body,
                         const HttpsOptions& options) {
    // The URL and headers are checked before a handle exists or a connection is opened, so a
    // refused request sends nothing.
    if (!is_https_url(url)) throw HttpsError("Refusing a request that is not https: " + url);
    for (const auto& [name, value] : headers) {
        // The value is never named: it may be a secret.
        if (name.empty() || has_control_char(name) || name.find_first_of(": ") != std::string::npos)
            throw HttpsError("Refusing a request header with an invalid name.");
        // A line end inside a value would start a further header line in the request, so such a
        // value is refused rather than cut.
        if (has_control_char(value))
            throw HttpsError("Refusing the request header " + name +
                             ": its value holds a line end or another control character.");
    }
    https_global_init();

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) throw HttpsError("Could not prepare the request to " + url + ".");
    CURL* c = easy.get();

    std::unique_ptr<curl_slist, SlistDeleter> list;
    auto append = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (!next) throw HttpsError("Could not prepare the request to " + url + ".");
        // libcurl returns the head of the same list after appending, so the old pointer is
        // released first; a plain reset would free the list just extended. On failure the throw
        // comes before the release, and the list is still owned and freed.
        list.release();
        list.reset(next);
    };
    // libcurl takes "Name:" as an order to drop that header, and "Name;" as a header sent with an
    // empty value. The "Expect:" line below relies on the first form.
    for (const auto& [name, value] : headers) append(value.empty() ? name + ";" : name + ": " + value);
    // No "Expect: 100-continue" pause before larger bodies.
    append("Expect:");

    Transfer t;
    t.cap = options.max_reply_bytes;
    t.idle_timeout = options.idle_timeout;
    t.cancel = options.cancel;
    t.last_progress = std::chrono::steady_clock::now();
    t.easy = c;
    char errbuf[CURL_ERROR_SIZE] = {0};

    // Declared out here because the option set further down borrows its bytes without copying; it
    // must outlive perform, not just the block that fills it.
    std::string ca_blob;

    set_or_throw(curl_easy_setopt(c, CURLOPT_URL, url.c_str()), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https"), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L), url);
    // Keeps libcurl from using signals for time-outs, which would be unsafe with several threads.
    set_or_throw(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_VERBOSE, 0L), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_POST, 1L), url);
    // libcurl keeps this pointer and does not copy the body, so the caller's text must stay valid
    // until the call returns. The explicit size on the next line is needed because a string_view
    // may lack a terminator or hold null bytes.
    set_or_throw(curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data()), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get()), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_USERAGENT, "Lingwell/0.1"), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, ""), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count())),
                 url);
    // Stops early when the reply announces its size; on_body enforces the same cap when it does
    // not.
    set_or_throw(curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_reply_bytes)),
                 url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_WRITEDATA, &t), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_HEADERDATA, &t), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t), url);
    // Progress reporting is off by default, and libcurl would then never call on_progress.
    set_or_throw(curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L), url);
    set_or_throw(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf), url);
#ifdef _WIN32
    set_or_throw(curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA)), url);
#endif
    if (!options.extra_ca_file.empty()) {
        std::string extra = read_file_bytes(options.extra_ca_file);
        if (extra.empty())
            throw HttpsError("Could not read the CA certificate file " + options.extra_ca_file.string() + ".");
        // The system bundle stays trusted: the blob replaces libcurl's bundle file, so it holds both.
        char* bundle = nullptr;
        if (curl_easy_getinfo(c, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle)
            ca_blob = read_file_bytes(bundle);
        // Keeps the last line of the first bundle and the first line of the extra certificate from
        // running together, which would spoil both PEM blocks.
        if (!ca_blob.empty() && ca_blob.back() != '\n') ca_blob += '\n';
        ca_blob += extra;
        curl_blob blob{ca_blob.data(), ca_blob.size(), CURL_BLOB_NOCOPY};
        set_or_throw(curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob), url);
    }

    // A flag set before the start ends the call without opening a connection.
    if (cancel_requested(options.cancel)) throw Cancelled();
    const CURLcode rc = perform(c, t);
    // Cancellation is told apart from other failures first, since both arrive as an error code. A
    // transfer that completed is returned even if the flag was set in the meantime.
    if (rc != CURLE_OK && t.cancelled) throw Cancelled();
    if (rc != CURLE_OK) throw HttpsError(failure_text(rc, t, errbuf, url, options));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = status;
    return std::move(t.response);
}

}  // namespace lingwell::platform
