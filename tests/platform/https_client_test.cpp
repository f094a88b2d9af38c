// The HTTPS client against a real TLS server on 127.0.0.1: what goes out on the wire, status
// failures, certificate checks, time-outs, redirects and the reply cap.
#include "platform/https_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "../tools/ai_server/test_server.hpp"

namespace lingwell::platform {
namespace {

using test::AiTestServer;
using namespace std::chrono_literals;

// Runs https_post against a scripted TLS server that the fixture holds for each test. A test
// registers a canned reply for a path with server.reply, posts with the options from quick, and
// then checks the response or the exception on one side and server.requests() on the other. The
// reply has to be registered before the post it answers. GoogleTest builds a new fixture object
// for each test, so request counts start from zero. Tests that need another trust setting,
// time-out or cap change the options quick returns, which otherwise trust the fixture server's own
// CA.
HttpsOptions quick(const AiTestServer& server) {
    HttpsOptions o;
    o.connect_timeout = 2s;
    o.idle_timeout = 1s;
    o.extra_ca_file = server.ca_file();
    return o;
}

json::Value reply_json(std::string_view text) { return json::parse(text); }

// Request headers are recorded as [name, value] pairs in wire order. The first exact,
// case-sensitive match wins, and the marker "<absent>" lets a test tell a header that was not sent
// from one sent with an empty value.
std::string header(const json::Value& request, std::string_view name) {
    for (const auto& h : request.as_object().at("headers").as_array())
        if (h.as_array()[0].as_string() == name) return h.as_array()[1].as_string();
    return "<absent>";
}

class HttpsClientTest : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the suite's first test, so the process-wide set-up is
    // complete before the first https_post and before the cancel test starts its thread.
    static void SetUpTestSuite() { https_global_init(); }
    AiTestServer server;
};

TEST_F(HttpsClientTest, SendsBodyAndHeadersInOrderOverHttp11) {
    server.reply("/echo", reply_json(R"({"status": 201, "reason": "Made", "headers": [["X-Reply", "yes"]],
                                         "body": "{\"ok\": true}"})"));
    // The two non-ASCII letters take two bytes each in UTF-8, so this body is 20 characters but 22
    // bytes. The Content-Length check at the end compares with body.size(), which counts bytes.
    const std::string body = "{\"text\": \"Grüße \\n\"}";
    // The names are deliberately not in alphabetical order: a client that sorted them would put
    // Authorization first and fail the order check below.
    HttpHeaders headers{{"X-Zeta", "1"}, {"Authorization", "Bearer abc"}, {"Content-Type", "application/json"},
                        {"X-Alpha", "2"}};
    auto response = https_post(server.url() + "/echo?q=1", headers, body, quick(server));

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.reason, "Made");
    EXPECT_EQ(response.body, "{\"ok\": true}");
    bool saw_reply_header = false;
    for (const auto& [name, value] : response.headers) saw_reply_header |= name == "X-Reply" && value == "yes";
    EXPECT_TRUE(saw_reply_header);

    // A local copy of the log, because r below is a reference into its first element and must stay
    // valid until the last check.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0].as_object();
    EXPECT_EQ(r.at("method").as_string(), "POST");
    EXPECT_EQ(r.at("path").as_string(), "/echo?q=1");
    EXPECT_EQ(r.at("version").as_string(), "HTTP/1.1");
    EXPECT_EQ(r.at("body").as_string(), body);
    std::vector<std::string> ours;
    for (const auto& h : r.at("headers").as_array()) {
        const auto& name = h.as_array()[0].as_string();
        // Headers that the client adds by itself, such as Content-Length, are left out here, so
        // the comparison covers just the four names the test passed in and their relative order.
        if (name.starts_with("X-") || name == "Authorization" || name == "Content-Type") ours.push_back(name);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"X-Zeta", "Authorization", "Content-Type", "X-Alpha"}));
    EXPECT_EQ(header(requests[0], "Expect"), "<absent>");
    EXPECT_EQ(header(requests[0], "Content-Length"), std::to_string(body.size()));
}

TEST_F(HttpsClientTest, LargeBodyGoesOutWithoutWaitingForContinue) {
    server.reply("/big", reply_json(R"({"body": "{}"})"));
    // Large enough that the body is far bigger than one TLS record of 16 KiB, so the client has to
    // write it in several pieces; the size check below shows that none was lost.
    std::string body(200'000, 'x');
    auto response = https_post(server.url() + "/big", {{"Content-Type", "text/plain"}}, body, quick(server));
    EXPECT_EQ(response.status, 200);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].as_object().at("body").as_string().size(), body.size());
}

TEST_F(HttpsClientTest, ErrorStatusTextNamesStatusReasonAndUrl) {
    struct Case {
        int status;
        const char* reason;
        const char* expected;
    };
    const Case cases[] = {
        {401, "Unauthorized", "401 Client Error: Unauthorized for url: "},
        {404, "Not Found", "404 Client Error: Not Found for url: "},
        {500, "Internal Server Error", "500 Server Error: Internal Server Error for url: "},
        {599, "Odd", "599 Server Error: Odd for url: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        json::Object r;
        r["status"] = c.status;
        r["reason"] = c.reason;
        // The error text is compared for equality below, so this also proves that nothing from the
        // reply body gets into the exception's message.
        r["body"] = "{\"error\": {\"message\": \"secret detail\"}}";
        // Registering the same path again replaces the previous reply; without that the second
        // pass would still get 401.
        server.reply("/fail", json::Value(std::move(r)));
        const std::string url = server.url() + "/fail";
        auto response = https_post(url, {}, "{}", quick(server));
        EXPECT_EQ(response.status, c.status);
        try {
            raise_for_status(response, url);
            ADD_FAILURE() << "no failure";
        } catch (const HttpStatusError& e) {
            EXPECT_EQ(std::string(e.what()), c.expected + url);
            EXPECT_EQ(e.status(), c.status);
        }
    }
    // The edges of the failing range: 299 is the last success code and 600 lies just past the
    // server errors, while 599 in the table above still throws. No server is needed, since
    // raise_for_status works on the response alone.
    HttpsResponse fine{.status = 299, .reason = "", .headers = {}, .body = ""};
    EXPECT_NO_THROW(raise_for_status(fine, "https://x"));
    fine.status = 600;
    EXPECT_NO_THROW(raise_for_status(fine, "https://x"));
}

TEST_F(HttpsClientTest, RedirectIsNotFollowed) {
    // The second server shares the first one's CA, so the client would accept its certificate. If
    // the redirect were followed, the request would arrive there and be logged, instead of failing
    // in the handshake and leaving the log empty for the wrong reason.
    AiTestServer second(AiTestServer::Options{.host_name = {}, .ca_dir = server.ca_dir()});
    second.reply("*", reply_json(R"({"body": "{}"})"));
    json::Object r;
    r["status"] = 307;
    r["headers"] = json::Array{json::Array{"Location", second.url() + "/v1/responses"}};
    server.reply("/v1/responses", json::Value(std::move(r)));

    const std::string url = server.url() + "/v1/responses";
    auto response = https_post(url, {}, "{}", quick(server));
    // https_post itself does not throw for a redirect: it returns the 307 as an ordinary response,
    // and the exception comes from raise_for_status below.
    EXPECT_EQ(response.status, 307);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(second.requests().empty());

    // The failure says what happened instead of leaving the caller to parse an empty body.
    try {
        raise_for_status(response, url);
        ADD_FAILURE() << "no failure";
    } catch (const HttpRedirectError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("redirect"), std::string::npos) << text;
        EXPECT_NE(text.find("307"), std::string::npos) << text;
        EXPECT_NE(text.find("Location: " + second.url() + "/v1/responses"), std::string::npos) << text;
        EXPECT_EQ(e.location(), second.url() + "/v1/responses");
    }
    // A redirect without a Location header must still be reported as a redirect. The expected text
    // shows that status and reason stand inside parentheses, followed by words in place of the
    // missing target.
    HttpsResponse bare{.status = 301, .reason = "Moved Permanently", .headers = {}, .body = ""};
    try {
        raise_for_status(bare, url);
        ADD_FAILURE() << "no failure";
    } catch (const HttpRedirectError& e) {
        EXPECT_NE(std::string(e.what()).find("301 Moved Permanently) to no Location"), std::string::npos) << e.what();
    }
}

// A request the client must refuse for its certificate before anything is sent: the failure
// names the URL and the check that failed (not a connection or a time-out), and the server
// never sees the request.
void expect_refused(const AiTestServer& server, const std::string& url, const HttpsOptions& o) {
    try {
        https_post(url, {}, "{}", o);
        ADD_FAILURE() << "no failure";
    } catch (const HttpsError& e) {
        const std::string what = e.what();
        // rfind with start position 0 can match only at the very beginning, so this is a "starts
        // with" check; the detail after the colon may differ between TLS libraries.
        EXPECT_EQ(what.rfind("The server certificate for " + url + " could not be verified: ", 0), 0u) << what;
    }
    EXPECT_TRUE(server.requests().empty());
}

// With the CA in memory, as the test servers' CA always is here (also under Wine, whose
// Schannel checks a CA given that way).
TEST_F(HttpsClientTest, UntrustedCertificatesFail) {
    server.reply("*", reply_json(R"({"body": "{}"})"));
    AiTestServer other_ca;  // a CA of its own, which the client below does not trust
    // Signed by the CA the client trusts but issued for other.invalid, so the chain is valid and
    // the host name is the one thing left to refuse.
    AiTestServer wrong_name(AiTestServer::Options{.host_name = "other.invalid", .ca_dir = server.ca_dir()});
    wrong_name.reply("*", reply_json(R"({"body": "{}"})"));

    struct Case {
        const char* name;
        // A reference, because the case must point at the running server; both servers are
        // declared before the table and so outlive it.
        const AiTestServer& to;
        std::filesystem::path ca;
    };
    const Case cases[] = {
        {"another CA", server, other_ca.ca_file()},
        {"certificate for another host", wrong_name, server.ca_file()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpsOptions o = quick(server);
        // Replaces the CA that quick filled in. The first row pairs the fixture server with a
        // foreign CA, the second pairs the right CA with the wrong name, so each row breaks one
        // check.
        o.extra_ca_file = c.ca;
        expect_refused(c.to, c.to.url() + "/v1", o);
    }
    // The refusals were the certificates': with its own CA the same server answers.
    EXPECT_EQ(https_post(server.url() + "/v1", {}, "{}", quick(server)).status, 200);
    // One request in total, the successful one just above: the refused attempts added nothing to
    // the log.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpsClientTest, SystemStoreAloneDoesNotTrustTheTestCa) {
    server.reply("*", reply_json(R"({"body": "{}"})"));
    HttpsOptions o = quick(server);
    // With no extra CA file the system store is all that can vouch for the server, and the test CA
    // is not in it.
    o.extra_ca_file.clear();
    expect_refused(server, server.url() + "/v1", o);
}

TEST_F(HttpsClientTest, ClosedPortFails) {
    const std::string url = "https://127.0.0.1:" + std::to_string(AiTestServer::closed_port()) + "/v1";
    try {
        https_post(url, {}, "{}", quick(server));
        ADD_FAILURE() << "no failure";
    } catch (const HttpsError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Could not connect to " + url, 0), 0u) << e.what();
    }
}

TEST_F(HttpsClientTest, CancelAbortsAnExchangeInFlight) {
    server.reply("/hang", reply_json(R"({"hang": true})"));
    std::atomic<bool> cancel{false};
    HttpsOptions o = quick(server);
    // Far above the length of this test, so the idle time-out of 1 s from quick cannot end the
    // call before the flag does.
    o.idle_timeout = 30s;
    o.cancel = &cancel;
    // Written by the canceller thread and read here after join, which orders the two accesses, so
    // it needs no atomic.
    std::chrono::steady_clock::time_point set_at;
    std::thread canceller([&] {
        // Until the request has reached the server, so the exchange is truly waiting for the reply.
        while (server.requests().empty()) std::this_thread::sleep_for(10ms);
        // Gives the client time to finish sending and settle into waiting for the reply before the
        // flag is set.
        std::this_thread::sleep_for(200ms);
        set_at = std::chrono::steady_clock::now();
        cancel = true;
    });
    EXPECT_THROW(https_post(server.url() + "/hang", {}, "{}", o), Cancelled);
    // Taken before join, so that the time spent waiting for the thread to end does not count
    // towards the 500 ms limit.
    const auto stopped_at = std::chrono::steady_clock::now();
    canceller.join();
    EXPECT_LT(stopped_at - set_at, 500ms);
    // A flag already set sends nothing.
    const std::size_t sent = server.requests().size();
    EXPECT_THROW(https_post(server.url() + "/hang", {}, "{}", o), Cancelled);
    EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(HttpsClientTest, SilentServerTimesOutAfterTheIdleTimeOut) {
    server.reply("/hang", reply_json(R"({"hang": true})"));
    const auto start = std::chrono::steady_clock::now();
    try {
        https_post(server.url() + "/hang", {}, "{}", quick(server));
        ADD_FAILURE() << "no failure";
    } catch (const HttpsError& e) {
        EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
    }
    // Far below the 60-second wait of the server: the time-out, not the server, ended the call.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    // The request did arrive, so the time-out struck while waiting for the reply, and the client
    // did not send it a second time.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpsClientTest, ListenerThatNeverStartsTlsHitsTheConnectTimeOut) {
    // The kernel completes the TCP handshake for a listening socket; nobody ever answers TLS.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays zero from the initialisation above, so bind lets the kernel pick a free one;
    // getsockname then reads it back for the URL.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/v1";
    HttpsOptions o = quick(server);
    // The two time-outs are set far apart so that the limit of 8 s below tells them apart: a call
    // ended by the idle time-out would take at least 10 s and fail.
    o.connect_timeout = 1s;
    o.idle_timeout = 10s;
    const auto start = std::chrono::steady_clock::now();
    try {
        https_post(url, {}, "{}", o);
        ADD_FAILURE() << "no failure";
    } catch (const HttpsError& e) {
        EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    ::close(fd);
}

TEST_F(HttpsClientTest, SlowSteadyReplyOutlastsTheIdleTimeOut) {
    // 7 bytes, one every 0.3 s: twice the idle time-out in all, never a second without data.
    server.reply("/slow", reply_json(R"({"trickle": 0.3, "body": "{\"a\":1}"})"));
    auto response = https_post(server.url() + "/slow", {}, "{}", quick(server));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "{\"a\":1}");
}

TEST_F(HttpsClientTest, ReplySlowerThanAByteASecondButNeverSilentForTheTimeOut) {
    // The time-out limits each wait for data, not the average rate: 12 bytes, one every 0.7 of
    // the time-out, never leave the call waiting the time-out, so it succeeds (a rate limit of
    // a byte a second over the time-out's window would fail it).
    server.reply("/slower", reply_json(R"({"trickle": 0.7, "body": "{\"ab\":12345}"})"));
    HttpsOptions o = quick(server);
    // Must stay above the 0.7 s between bytes. Twelve such gaps come to about 8.4 s in all, so a
    // limit on the whole exchange of this length would fail the test as well.
    o.idle_timeout = 1s;
    auto response = https_post(server.url() + "/slower", {}, "{}", o);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "{\"ab\":12345}");
    EXPECT_EQ(response.body.size(), 12u);
}

TEST_F(HttpsClientTest, ReplyAboveTheCapFails) {
    server.reply("/big", reply_json(R"({"body": "0123456789012345678901234567890123456789"})"));
    HttpsOptions o = quick(server);
    // The body has 40 bytes, so a reply that announces its length can be refused before its body
    // is read.
    o.max_reply_bytes = 16;
    EXPECT_THROW(https_post(server.url() + "/big", {}, "{}", o), HttpsError);
    // Without a length announced in advance the cap still holds while reading.
    server.reply("/big", reply_json(R"({"body": "0123456789012345678901234567890123456789",
                                         "headers": [["Content-Length", null]], "trickle": 0.01})"));
    // At 10 ms a byte the 17th byte arrives after roughly 0.17 s, well within the idle time-out,
    // so it is the cap that ends this call.
    EXPECT_THROW(https_post(server.url() + "/big", {}, "{}", o), HttpsError);
}

TEST_F(HttpsClientTest, RefusesUnsafeRequestsBeforeSending) {
    server.reply("*", reply_json(R"({"body": "{}"})"));
    const std::string url = server.url() + "/v1";
    struct Case {
        const char* name;
        std::string url;
        HttpHeaders headers;
    };
    // The first two rows change only the URL and the other five only the header, so each refusal
    // has a single cause. A line feed inside a value would otherwise end the header line and start
    // a second header.
    const Case cases[] = {
        {"plain http", "http://127.0.0.1:" + std::to_string(server.port()) + "/v1", {}},
        {"no scheme", "127.0.0.1:" + std::to_string(server.port()), {}},
        {"line feed in a value", url, {{"Authorization", "Bearer a\nX-Injected: 1"}}},
        {"carriage return in a value", url, {{"Authorization", "Bearer a\r"}}},
        {"tab in a value", url, {{"Authorization", "Bearer\ta"}}},
        {"colon in a name", url, {{"X-A: b", "c"}}},
        {"empty name", url, {{"", "c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The options trust the server's CA, so for the rows with a good URL the certificate
        // cannot be what makes the call fail.
        EXPECT_THROW(https_post(c.url, c.headers, "{}", quick(server)), HttpsError);
    }
    // Checked once after the loop, as the log would still hold a request from an earlier row.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace lingwell::platform
