// The three provider exchanges against the local HTTPS stand-in: what each request carries, how
// each reply's text and token counts are read, and the failure texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../tools/ai_server/test_server.hpp"
#include "ai/ai.hpp"
#include "platform/https_client.hpp"
#include "text/json.hpp"

namespace lingwell {
namespace {

using test::AiTestServer;
using namespace std::chrono_literals;

using CallFn = AITranslateResult (*)(const std::string&, const std::string&, const std::vector<std::string>&,
                                     const Language&, const AIEndpoints&);

// One row per provider, so that a test can loop over all of them or pick one by name. The path is
// where the request goes when the model passed is empty, which the error texts also show.
struct Provider {
    const char* name;
    CallFn call;
    std::string path;  // for the default model
    std::string default_model;
};

const Provider kProviders[] = {
    {"OpenAI", &call_openai, "/v1/responses", "gpt-4.1-mini"},
    {"Gemini", &call_gemini, "/v1beta/models/gemini-2.5-flash:generateContent", "gemini-2.5-flash"},
    {"OpenRouter", &call_openrouter, "/api/v1/chat/completions", "openai/gpt-4.1-mini"},
};
// Finds a row by its exact name. A misspelt name throws, which fails the test that asked, so a
// table row cannot be skipped unnoticed.
const Provider& provider(std::string_view name) {
    for (const auto& p : kProviders)
        if (p.name == name) return p;
    throw std::logic_error("no provider");
}

// Member names in the order the object yields them. Compared as a vector, they catch a missing,
// added or reordered member.
std::vector<std::string> keys_of(const json::Value& v) {
    std::vector<std::string> out;
    for (const auto& [k, _] : v.as_object()) out.push_back(k);
    return out;
}

// The request's headers other than those the HTTP client adds by itself.
std::vector<std::pair<std::string, std::string>> own_headers(const json::Value& request) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& h : request.as_object().at("headers").as_array()) {
        const auto& name = h.as_array()[0].as_string();
        // Names are compared with their exact case, so a client header spelt otherwise would stay
        // in the list and fail the comparison. Content-Type is kept because the exchange sets it.
        if (name == "Host" || name == "User-Agent" || name == "Accept" || name == "Accept-Encoding" ||
            name == "Content-Length")
            continue;
        out.emplace_back(name, h.as_array()[1].as_string());
    }
    return out;
}

// The test framework builds a new fixture object for each test, so the replies set up and the
// requests recorded in one test do not reach the next.
class ExchangeTest : public ::testing::Test {
protected:
    // Runs once, before the first test of this suite, and so ahead of the calls that need the
    // HTTPS client.
    static void SetUpTestSuite() { platform::https_global_init(); }

    AIEndpoints endpoints() const {
        AIEndpoints e;
        // All three providers share one server, and only the request path tells them apart. That
        // is why a reply for "*" serves whichever provider is called.
        e.openai_base = e.gemini_base = e.openrouter_base = server.url();
        e.extra_ca_file = server.ca_file();
        e.connect_timeout = 2s;
        e.idle_timeout = 2s;
        return e;
    }

    // Replies to every path with `reply` (a JSON text).
    void reply_all(std::string_view reply) const { server.reply("*", json::parse(reply)); }

    AiTestServer server;
    const Language german{"de", "German"};
    // The tests look for this value in paths and failure texts, so it must be long enough not to
    // turn up there by chance.
    const std::string key = "sk-test-0123456789";
};

// Runs each provider with its default model and with one of the caller's choosing, then takes the
// recorded request apart: method, path, own headers, member order, and last the body's values.
TEST_F(ExchangeTest, RequestsCarryUrlHeadersAndBodyInOrder) {
    // The server makes up the translations from the strings it was sent, putting "de:" before
    // each: "Open" comes back as "de:Open".
    reply_all(R"({"auto_translate": "de:"})");
    const std::vector<std::string> strings{"Open", "Save \"all\""};
    // The expected prompt comes from the program's own function, so this test shows that the
    // prompt arrives unchanged, not that its wording is right.
    const std::string prompt = translation_prompt(strings, "German", "de");

    struct Case {
        const char* provider;
        std::string model;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::vector<std::string> members;
        std::string sent_model;  // empty: the model travels in the path
    };
    const std::vector<std::pair<std::string, std::string>> bearer{{"Authorization", "Bearer " + key},
                                                                  {"Content-Type", "application/json"}};
    // An empty model stands for the provider's default; a model outside the suggestions is passed
    // on as it is. Gemini carries the model in the path, so it is percent-encoded: in "tuned/model
    // x?" the slash becomes %2F, the space %20 and the question mark %3F. Unencoded, the slash
    // would split the path and the question mark would start a query.
    const Case cases[] = {
        {"OpenAI", "", "/v1/responses", bearer, {"model", "input", "text"}, "gpt-4.1-mini"},
        {"OpenAI", "my-model", "/v1/responses", bearer, {"model", "input", "text"}, "my-model"},
        {"Gemini", "", "/v1beta/models/gemini-2.5-flash:generateContent",
         {{"Content-Type", "application/json"}, {"x-goog-api-key", key}}, {"contents", "generationConfig"}, ""},
        {"Gemini", "tuned/model x?", "/v1beta/models/tuned%2Fmodel%20x%3F:generateContent",
         {{"Content-Type", "application/json"}, {"x-goog-api-key", key}}, {"contents", "generationConfig"}, ""},
        {"OpenRouter", "", "/api/v1/chat/completions",
         {{"Authorization", "Bearer " + key},
          {"Content-Type", "application/json"},
          {"HTTP-Referer", "https://ashgrovelabs.app/lingwell"},
          {"X-Title", "Lingwell"}},
         {"model", "messages", "response_format"}, "openai/gpt-4.1-mini"},
        {"OpenRouter", "not-a-suggested/model", "/api/v1/chat/completions",
         {{"Authorization", "Bearer " + key},
          {"Content-Type", "application/json"},
          {"HTTP-Referer", "https://ashgrovelabs.app/lingwell"},
          {"X-Title", "Lingwell"}},
         {"model", "messages", "response_format"}, "not-a-suggested/model"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " model '" + c.model + "'");
        // Requests pile up over the cases. Without this the second case would count two and look
        // at the first one's.
        server.clear_requests();
        auto result = provider(c.provider).call(key, c.model, strings, german, endpoints());
        // The quotes in the second string have to survive escaping in the prompt, in the request
        // body and in the reply.
        EXPECT_EQ(result.translations,
                  (OrderedMap<std::string>{{"Open", "de:Open"}, {"Save \"all\"", "de:Save \"all\""}}));

        auto requests = server.requests();
        // ASSERT, not EXPECT: with an empty list the next line would read past its end. A failure
        // here also ends the test, leaving the later cases unrun.
        ASSERT_EQ(requests.size(), 1u);
        const auto& r = requests[0].as_object();
        EXPECT_EQ(r.at("method").as_string(), "POST");
        EXPECT_EQ(r.at("path").as_string(), c.path);
        // Both sides are vectors of pairs, so the order of the headers counts as well as their
        // names and values.
        EXPECT_EQ(own_headers(requests[0]), c.headers);
        const json::Value body = json::parse(r.at("body").as_string());
        EXPECT_EQ(keys_of(body), c.members);
        const auto& b = body.as_object();
        // The string_view makes this a comparison of the text; two const char pointers would be
        // compared by address.
        if (std::string_view(c.provider) == "OpenAI") {
            EXPECT_EQ(b.at("model").as_string(), c.sent_model);
            EXPECT_EQ(b.at("input").as_string(), prompt);
            EXPECT_EQ(json::dump(b.at("text"), {.indent = -1}), R"({"format": {"type": "json_object"}})");
        } else if (std::string_view(c.provider) == "Gemini") {
            // The expected text is parsed and dumped again, so both sides get their spacing and
            // escapes from the same writer. The whole body is compared, which also rules out added
            // members at any depth.
            EXPECT_EQ(json::dump(body, {.indent = -1}),
                      json::dump(json::parse(R"({"contents": [{"parts": [{"text": )" + json::quote(prompt) +
                                             R"(}]}], "generationConfig": {"response_mime_type": "application/json"}})"),
                                 {.indent = -1}));
            // The key belongs in the x-goog-api-key header and must not travel in the URL as well.
            EXPECT_EQ(r.at("path").as_string().find(key), std::string::npos);
        } else {
            EXPECT_EQ(b.at("model").as_string(), c.sent_model);
            // Here the expected text is not parsed first, so the comparison relies on dump and
            // quote escaping the prompt alike.
            EXPECT_EQ(json::dump(b.at("messages"), {.indent = -1}),
                      R"([{"role": "user", "content": )" + json::quote(prompt) + "}]");
            EXPECT_EQ(json::dump(b.at("response_format"), {.indent = -1}), R"({"type": "json_object"})");
        }
    }
}

// No strings is not a shortcut: a request still goes out, its prompt ending in an empty JSON
// array, and no translations come back.
TEST_F(ExchangeTest, EmptyBatchStillSendsAPromptEndingInEmptyArray) {
    reply_all(R"({"auto_translate": "x"})");
    auto result = call_openai(key, "", {}, german, endpoints());
    EXPECT_TRUE(result.translations.empty());
    // at(0) throws when nothing was recorded, so a call that sent no request fails the test
    // instead of reading past the end.
    const auto body = json::parse(server.requests().at(0).as_object().at("body").as_string());
    EXPECT_TRUE(body.as_object().at("input").as_string().ends_with("\n\n[]"));
}

// A row either succeeds or fails. With a failure text set, the translations and counts are not
// looked at; without one, all four are compared. The string sent is "a", hence the expected pair
// of "a" and "b".
struct ReplyCase {
    const char* name;
    const char* provider;
    const char* reply;  // the whole reply body
    OrderedMap<std::string> translations;
    std::int64_t prompt_tokens, completion_tokens, total_tokens;
    const char* failure = nullptr;  // a part of the failure text; the call must fail
};

// Text is taken from the first candidate or choice only. For OpenAI a non-empty output_text wins;
// otherwise the elements of type output_text and text are joined, so {"a": and "b"} become one
// object while a refusal is left out. A missing list ends in the general "did not contain JSON"
// text, whereas an empty or null one is named in the failure.
TEST_F(ExchangeTest, ReplyTextAndTokenRules) {
    const OrderedMap<std::string> ab{{"a", "b"}};
    // Counts are read leniently: "12" gives 12, 7.9 is cut to 7, " 19 " gives 19, and a list, an
    // object or a word gives 0. A zero input_tokens gives way to prompt_tokens, here 5. Only
    // Gemini adds up a missing total, 120 + 30 = 150; for OpenAI 7 and 3, and for OpenRouter 3 and
    // 1, leave it at 0.
    const ReplyCase cases[] = {
        // OpenAI
        {"output_text", "OpenAI",
         R"({"output_text": "{\"a\": \"b\"}", "usage": {"input_tokens": 10, "output_tokens": 4, "total_tokens": 14}})",
         ab, 10, 4, 14},
        {"empty output_text falls back to output", "OpenAI",
         R"({"output_text": "", "output": [{"content": [{"type": "output_text", "text": "{\"a\": \"b\"}"}]}]})", ab,
         0, 0, 0},
        {"item without content, typed elements only", "OpenAI",
         R"({"output": [{"type": "reasoning"}, {"content": [{"type": "refusal", "text": "no"},
             {"type": "output_text", "text": "{\"a\":"}, {"type": "text", "text": " \"b\"}"}]}]})",
         ab, 0, 0, 0},
        {"only elements of other types", "OpenAI",
         R"({"output": [{"content": [{"type": "refusal", "text": "{\"a\": \"b\"}"}]}]})", {}, 0, 0, 0,
         "AI response did not contain JSON."},
        {"chat-style usage names", "OpenAI",
         R"({"output_text": "{\"a\": \"b\"}", "usage": {"prompt_tokens": 7, "completion_tokens": 3}})", ab, 7, 3, 0},
        {"zero gives way to the next name", "OpenAI",
         R"({"output_text": "{\"a\": \"b\"}", "usage": {"input_tokens": 0, "prompt_tokens": 5, "total_tokens": null}})",
         ab, 5, 0, 0},
        {"counts as texts and fractions", "OpenAI",
         R"({"output_text": "{\"a\": \"b\"}", "usage": {"input_tokens": "12", "output_tokens": 7.9, "total_tokens": " 19 "}})",
         ab, 12, 7, 19},
        {"counters of odd shapes count as 0", "OpenAI",
         R"({"output_text": "{\"a\": \"b\"}", "usage": {"input_tokens": [1], "output_tokens": "many", "total_tokens": {"n": 1}}})",
         ab, 0, 0, 0},
        {"usage of odd shape counts as 0", "OpenAI", R"({"output_text": "{\"a\": \"b\"}", "usage": [1, 2, 3]})", ab, 0,
         0, 0},
        {"no usage", "OpenAI", R"({"output_text": "{\"a\": \"b\"}"})", ab, 0, 0, 0},
        {"output null", "OpenAI", R"({"output": null})", {}, 0, 0, 0, "\"output\""},
        {"nothing at all", "OpenAI", R"({})", {}, 0, 0, 0, "AI response did not contain JSON."},
        {"reply is a list", "OpenAI", R"([{"output_text": "{}"}])", {}, 0, 0, 0, "not a JSON object"},
        // Gemini
        {"parts joined, second candidate ignored", "Gemini",
         R"({"candidates": [{"content": {"parts": [{"text": "{\"a\""}, {"text": ": \"b\"}"}]}},
                            {"content": {"parts": [{"text": "{\"x\": \"y\"}"}]}}],
             "usageMetadata": {"promptTokenCount": 9, "candidatesTokenCount": 2, "totalTokenCount": 20}})",
         ab, 9, 2, 20},
        {"missing total is the sum", "Gemini",
         R"({"candidates": [{"content": {"parts": [{"text": "{\"a\": \"b\"}"}]}}],
             "usageMetadata": {"promptTokenCount": 120, "candidatesTokenCount": 30}})",
         ab, 120, 30, 150},
        {"no usage metadata", "Gemini", R"({"candidates": [{"content": {"parts": [{"text": "{\"a\": \"b\"}"}]}}]})", ab,
         0, 0, 0},
        {"empty candidates", "Gemini", R"({"candidates": []})", {}, 0, 0, 0, "\"candidates\" is empty"},
        {"no candidates", "Gemini", R"({"promptFeedback": {}})", {}, 0, 0, 0, "AI response did not contain JSON."},
        {"content null", "Gemini", R"({"candidates": [{"content": null}]})", {}, 0, 0, 0, "\"content\""},
        // OpenRouter
        {"first choice", "OpenRouter",
         R"({"choices": [{"message": {"content": "```json\n{\"a\": \"b\"}\n```"}}, {"message": {"content": "{}"}}],
             "usage": {"prompt_tokens": 3, "completion_tokens": 1, "total_tokens": 4}})",
         ab, 3, 1, 4},
        {"no total", "OpenRouter",
         R"({"choices": [{"message": {"content": "{\"a\": \"b\"}"}}], "usage": {"prompt_tokens": 3, "completion_tokens": 1}})",
         ab, 3, 1, 0},
        {"empty choices", "OpenRouter", R"({"choices": []})", {}, 0, 0, 0, "\"choices\" is empty"},
        {"no choices", "OpenRouter", R"({"id": "x"})", {}, 0, 0, 0, "AI response did not contain JSON."},
        {"content null", "OpenRouter", R"({"choices": [{"message": {"content": null}}]})", {}, 0, 0, 0, "\"content\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + ": " + c.name);
        // The reply goes in as a string under "body", so the server sends it as written, even when
        // it is a list or lacks the expected members.
        json::Object reply;
        reply["body"] = c.reply;
        server.reply("*", json::Value(std::move(reply)));
        const auto& p = provider(c.provider);
        if (c.failure) {
            // Caught by hand because the text matters, not just the type. An exception that is not
            // an Error escapes and fails the test.
            try {
                p.call(key, "", {"a"}, german, endpoints());
                ADD_FAILURE() << "no failure";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(c.failure), std::string::npos) << e.what();
            }
            // Without this the call below would be made again and its exception would end the
            // test.
            continue;
        }
        const auto result = p.call(key, "", {"a"}, german, endpoints());
        EXPECT_EQ(result.translations, c.translations);
        EXPECT_EQ(result.prompt_tokens, c.prompt_tokens);
        EXPECT_EQ(result.completion_tokens, c.completion_tokens);
        EXPECT_EQ(result.total_tokens, c.total_tokens);
    }
}

// A page of HTML with a success status must surface as the JSON reader's own exception type for
// each provider, not be taken for an empty answer.
TEST_F(ExchangeTest, BodyThatIsNotJsonFailsWithTheReadersText) {
    reply_all(R"({"body": "<html>busy</html>", "headers": [["Content-Type", "text/html"]]})");
    for (const auto& p : kProviders) {
        SCOPED_TRACE(p.name);
        EXPECT_THROW(p.call(key, "", {"a"}, german, endpoints()), json::ParseError);
    }
}

// The whole text is fixed: status, "Client Error" for the 4xx rows or "Server Error" for the 5xx
// row, the server's reason, then the URL. The key is replaced by *** wherever the reason repeats
// it, so "Key sk-test-0123456789 refused" becomes "Key *** refused".
TEST_F(ExchangeTest, ErrorStatusesNameStatusReasonAndUrlButNeverTheKey) {
    struct Case {
        const char* provider;
        int status;
        std::string reason;
        std::string expected_prefix;
    };
    const Case cases[] = {
        {"OpenAI", 401, "Unauthorized", "401 Client Error: Unauthorized for url: "},
        {"Gemini", 400, "Bad Request", "400 Client Error: Bad Request for url: "},
        {"OpenRouter", 500, "Internal Server Error", "500 Server Error: Internal Server Error for url: "},
        // A server that echoes the key wherever it can: the text still never shows it.
        {"Gemini", 403, "Key " + key + " refused", "403 Client Error: Key *** refused for url: "},
        {"OpenAI", 429, "Too Many Requests " + key, "429 Client Error: Too Many Requests *** for url: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " " + std::to_string(c.status));
        json::Object reply;
        reply["status"] = c.status;
        reply["reason"] = c.reason;
        // The body repeats the key too. As the text is compared in full below, neither the key nor
        // the provider's detail from the body may appear in it.
        reply["body"] = R"({"error": {"message": "provider detail )" + key + R"("}})";
        server.reply("*", json::Value(std::move(reply)));
        const auto& p = provider(c.provider);
        try {
            p.call(key, "", {"a"}, german, endpoints());
            ADD_FAILURE() << "no failure";
        } catch (const Error& e) {
            const std::string text = e.what();
            // The default model's path fits here because each call passes an empty model.
            EXPECT_EQ(text, c.expected_prefix + server.url() + p.path);
            // Follows from an exact match above, but when the wording differs it still tells
            // whether the key got into the text.
            EXPECT_EQ(text.find(key), std::string::npos);
        }
    }
}

// Each provider is called with each bad key, fifteen calls in all, and each must throw before
// anything is sent. A line break inside a header value would end that header and begin another.
TEST_F(ExchangeTest, KeysWithControlCharactersAreRefusedBeforeAnyRequest) {
    // With a reply ready, a key that slipped through would get an answer and reach the "no
    // failure" line.
    reply_all(R"({"auto_translate": "x"})");
    // The length of 6 is needed for the key with a NUL in it: built from the literal alone, the
    // string would stop at "sk" and hold no control character.
    const std::string bad_keys[] = {"sk-abc\n", "sk-abc\r\nX-Injected: 1", "sk\tabc", std::string("sk\0abc", 6),
                                    "sk\x7f"};
    for (const auto& p : kProviders) {
        for (const auto& bad : bad_keys) {
            // Quoting shows the control characters as escapes, so the trace tells the keys apart.
            SCOPED_TRACE(std::string(p.name) + " key " + json::quote(bad));
            try {
                p.call(bad, "", {"a"}, german, endpoints());
                ADD_FAILURE() << "no failure";
            } catch (const AIValueError& e) {
                EXPECT_NE(std::string(e.what()).find("control character"), std::string::npos) << e.what();
            }
        }
    }
    // Checked once after the loops, since the server keeps its record over all the calls.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ExchangeTest, ConnectionFailureNamesTheUrl) {
    // A copy, of which only the Gemini base is changed below; the timeouts and the CA file stay as
    // in the other tests.
    AIEndpoints e = endpoints();
    e.gemini_base = "https://127.0.0.1:" + std::to_string(AiTestServer::closed_port());
    try {
        call_gemini(key, "", {"a"}, german, e);
        ADD_FAILURE() << "no failure";
    } catch (const platform::HttpsError& err) {
        const std::string text = err.what();
        // The full URL must be in the text, default model included, so that a user can see which
        // host and path were tried.
        EXPECT_NE(text.find(e.gemini_base + "/v1beta/models/gemini-2.5-flash:generateContent"), std::string::npos)
            << text;
        EXPECT_EQ(text.find(key), std::string::npos);
    }
}

}  // namespace
}  // namespace lingwell
