// translate_with_ai: the key check before the provider check, exact provider names, the model
// passed on, and the test-build endpoints from the environment.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "../tools/ai_server/test_server.hpp"
#include "ai/ai.hpp"
#include "app/credentials.hpp"
#include "app/i18n.hpp"
#include "platform/credential_store.hpp"
#include "platform/https_client.hpp"

namespace lingwell {
namespace {

using test::AiTestServer;
using namespace std::chrono_literals;

// An in-memory credential store: the keyring itself has its own tests.
class MemoryStore : public platform::CredentialStore {
public:
    explicit MemoryStore(std::map<std::string, std::string> keys) : keys_(std::move(keys)) {}
    // The first argument is ignored, so an entry is found by the user part alone. The match is
    // exact and case-sensitive, which the provider-name cases below rely on; a name that is not
    // stored gives nullopt, not an empty key.
    std::optional<std::string> get(std::string_view, std::string_view user) override {
        auto it = keys_.find(std::string(user));
        if (it == keys_.end()) return std::nullopt;
        return it->second;
    }
    void set(std::string_view, std::string_view user, std::string_view secret) override {
        keys_[std::string(user)] = std::string(secret);
    }

private:
    std::map<std::string, std::string> keys_;
};

// Googletest builds a new fixture for each test, so the server starts with no replies or recorded
// requests from an earlier one. The credential store and the environment belong to the whole
// process and have to be reset by hand.
class TranslateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::https_global_init();
        // settings.json (the fallback for keys) lives in a folder of this test's own.
        static const auto dir =
            std::filesystem::temp_directory_path() / ("lingwell-ai-appdata-" + std::to_string(::getpid()));
        // The process id in the folder name keeps test programs that run side by side apart. The
        // folder is made before APPDATA points to it.
        std::filesystem::create_directories(dir);
        setenv("APPDATA", dir.c_str(), 1);
    }
    // The store installed by keys() is not part of the fixture object. Without this step the keys
    // of one test would still be in place for the next.
    void TearDown() override { set_credential_store(nullptr); }

    // Each call replaces the whole store instead of adding to it, so keys({}) means that no key is
    // stored at all. The new store is handed over by unique_ptr, and the tests keep no pointer to
    // it.
    void keys(std::map<std::string, std::string> k) { set_credential_store(std::make_unique<MemoryStore>(std::move(k))); }

    AIEndpoints endpoints() const {
        AIEndpoints e;
        // All three providers share one server, so a test can tell them apart only by the
        // request's path, headers and body.
        e.openai_base = e.gemini_base = e.openrouter_base = server.url();
        e.extra_ca_file = server.ca_file();
        // Both limits are short so that a stalled request fails the test after about two seconds
        // instead of holding up the run.
        e.connect_timeout = 2s;
        e.idle_timeout = 2s;
        return e;
    }

    static Settings settings(std::initializer_list<std::pair<std::string, json::Value>> items) {
        Settings s;
        for (const auto& [k, v] : items) s[k] = v;
        return s;
    }

    // Turns the outcome into plain text, so a test can compare messages with EXPECT_EQ. The marker
    // at the end differs from every expected message, so a call that wrongly succeeds shows up as
    // a mismatch. Exceptions that do not derive from Error pass through and fail the test.
    std::string failure(const Settings& s) {
        try {
            translate_with_ai(s, {"Open"}, german, endpoints());
        } catch (const Error& e) {
            return e.what();
        }
        return "<no failure>";
    }

    AiTestServer server;
    const Language german{"de", "German"};
};

TEST_F(TranslateTest, KeyIsCheckedBeforeTheProviderName) {
    // The server would answer on any path. A case that slips past the checks therefore ends in
    // "<no failure>" and a recorded request, not in a connection error that might hide the cause.
    server.reply("*", json::parse(R"({"auto_translate": "de:"})"));
    struct Case {
        const char* name;
        std::map<std::string, std::string> stored;
        Settings settings;
        std::string expected;
    };
    // The key is looked up under the provider name exactly as given. With a key under "OpenAI" and
    // the setting "openai", the look-up misses and the key message wins; only a key stored under
    // "openai" itself lets the call get as far as the unknown-provider message.
    const Case cases[] = {
        {"no key, default provider", {}, {}, "No API key is set."},
        {"no key, unknown provider", {}, settings({{"ai_provider", "Claude"}}), "No API key is set."},
        {"key for another provider", {{"Gemini", "g"}}, settings({{"ai_provider", "OpenAI"}}), "No API key is set."},
        {"other case, no key under it", {{"OpenAI", "k"}}, settings({{"ai_provider", "openai"}}), "No API key is set."},
        {"other case, key under it", {{"openai", "k"}}, settings({{"ai_provider", "openai"}}),
         "Unknown AI provider: openai"},
        {"braces in the name are not placeholders", {{"{x}", "k"}}, settings({{"ai_provider", "{x}"}}),
         "Unknown AI provider: {x}"},
        {"the mapping's api_key is not used", {}, settings({{"api_key", "sk-in-mapping"}}), "No API key is set."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys(c.stored);
        EXPECT_EQ(failure(c.settings), c.expected);
    }
    // The requests are not cleared between cases, so this one check covers the whole table.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TranslateTest, DispatchesWithTheStoredKeyAndTheModelSetting) {
    server.reply("*", json::parse(R"({"auto_translate": "de:", "tokens": [5, 6, 11]})"));
    // Each provider has a different key, so the header value shows which entry was read.
    keys({{"OpenAI", "k-openai"}, {"Gemini", "k-gemini"}, {"OpenRouter", "k-router"}});
    struct Case {
        Settings settings;
        std::string path;
        std::string key_header;
    };
    // Empty settings select OpenAI. An empty model counts as not set and gives the Gemini default
    // in the path, while "gemini-2.5-pro" replaces it there. For OpenRouter the path does not
    // depend on the model, so "x/y" is checked in the body after the loop.
    const Case cases[] = {
        {{}, "/v1/responses", "Bearer k-openai"},
        {settings({{"ai_provider", "Gemini"}, {"model", ""}}), "/v1beta/models/gemini-2.5-flash:generateContent",
         "k-gemini"},
        {settings({{"ai_provider", "Gemini"}, {"model", "gemini-2.5-pro"}}),
         "/v1beta/models/gemini-2.5-pro:generateContent", "k-gemini"},
        {settings({{"ai_provider", "OpenRouter"}, {"model", "x/y"}}), "/api/v1/chat/completions", "Bearer k-router"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Without this, the request count and requests[0] below would still refer to the first
        // case.
        server.clear_requests();
        const auto result = translate_with_ai(c.settings, {"Open", "Close"}, german, endpoints());
        EXPECT_EQ(result.translations, (OrderedMap<std::string>{{"Open", "de:Open"}, {"Close", "de:Close"}}));
        // The total is the last of the three token numbers, 11, which here is also 5 + 6.
        EXPECT_EQ(result.total_tokens, 11);
        const auto requests = server.requests();
        // This must be an ASSERT, because the lines after it index into the list.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].as_object().at("path").as_string(), c.path);
        bool found = false;
        // Each header is a [name, value] pair and only the value is compared. This lets one loop
        // accept both the "Bearer" form and the bare key sent to Gemini.
        for (const auto& h : requests[0].as_object().at("headers").as_array())
            found |= h.as_array()[1].as_string() == c.key_header;
        EXPECT_TRUE(found);
    }
    // The server still holds the request of the last case, the OpenRouter one.
    const auto body = json::parse(server.requests().at(0).as_object().at("body").as_string());
    EXPECT_EQ(body.as_object().at("model").as_string(), "x/y");
}

TEST_F(TranslateTest, PluralTextsGetEveryFormOfTheLanguageFromEachProvider) {
    server.reply("*", json::parse(R"({"auto_translate": "pl:", "tokens": [7, 3, 10]})"));
    keys({{"OpenAI", "k"}, {"Gemini", "k"}, {"OpenRouter", "k"}});
    const Language polish{"pl", "Polish"};
    const std::vector<PluralSource> texts = {{"{n} file", "{n} files"}, {"{n} tab", "{n} tabs"}};
    for (const char* provider : {"OpenAI", "Gemini", "OpenRouter"}) {
        SCOPED_TRACE(provider);
        server.clear_requests();
        // The result is keyed by the singular text, and each value holds the forms in index order.
        // Polish has three, so "{n} file" comes back as [0], [1] and [2], each made from the
        // singular.
        const auto result = translate_plurals_with_ai(settings({{"ai_provider", provider}}), texts, polish, endpoints());
        EXPECT_EQ(result.translations,
                  (OrderedMap<std::vector<std::string>>{{"{n} file", {"pl:[0]{n} file", "pl:[1]{n} file", "pl:[2]{n} file"}},
                                                        {"{n} tab", {"pl:[0]{n} tab", "pl:[1]{n} tab", "pl:[2]{n} tab"}}}));
        EXPECT_TRUE(result.unanswered.empty());
        EXPECT_EQ(result.total_tokens, 10);
        ASSERT_EQ(server.requests().size(), 1u);
        // The body is searched as raw JSON text. The two phrases contain no character that JSON
        // has to escape, so they can be found without parsing.
        const std::string body = server.requests()[0].as_object().at("body").as_string();
        EXPECT_NE(body.find("exactly 3 translations"), std::string::npos);
        EXPECT_NE(body.find("n%10>=2 && n%10<=4"), std::string::npos);  // Polish's rule
    }
    // An unknown language gets two forms; an empty batch sends nothing.
    server.clear_requests();
    // Empty settings fall back to OpenAI, whose key is still stored from above.
    const auto two = translate_plurals_with_ai({}, {{"{n} file", "{n} files"}}, Language{"xx", "Other"}, endpoints());
    EXPECT_EQ(two.translations.find("{n} file")->size(), 2u);
    EXPECT_TRUE(translate_plurals_with_ai({}, {}, polish, endpoints()).translations.empty());
    // The one request is the one for "xx"; the empty batch after it added none.
    EXPECT_EQ(server.requests().size(), 1u);
}

// Both entry points stop at once on a set flag: before sending, and while a request hangs.
TEST_F(TranslateTest, CancelStopsBothRequestsInFlight) {
    server.reply("*", json::parse(R"({"hang": true})"));
    keys({{"OpenAI", "k"}});
    AIEndpoints e = endpoints();
    // The idle limit is far above the 500ms allowed below, so a timeout cannot be what ends the
    // hanging request.
    e.idle_timeout = 30s;
    // The flag starts out set, so the first two calls must throw without reaching the server. The
    // endpoints hold only a pointer to it, so it has to outlive every call made with e.
    std::atomic<bool> cancel{true};
    e.cancel = &cancel;
    EXPECT_THROW(translate_with_ai({}, {"Open"}, german, e), Cancelled);
    EXPECT_THROW(translate_plurals_with_ai({}, {{"a", "as"}}, german, e), Cancelled);
    EXPECT_TRUE(server.requests().empty());

    // Runs one request in this thread while a second thread sets the flag. The flag is lowered
    // first because the previous run left it set, and the requests are cleared so that the helper
    // waits for this request and not an older one.
    auto in_flight = [&](const std::function<void()>& request) {
        cancel = false;
        server.clear_requests();
        std::chrono::steady_clock::time_point set_at;
        std::thread canceller([&] {
            while (server.requests().empty()) std::this_thread::sleep_for(10ms);
            // The request has been recorded by now; the extra pause lets the caller settle into
            // waiting for the reply that never comes.
            std::this_thread::sleep_for(100ms);
            // The time is taken before the flag is set, so the measured delay cannot leave out
            // part of the reaction.
            set_at = std::chrono::steady_clock::now();
            cancel = true;
        });
        EXPECT_THROW(request(), Cancelled);
        // Taken before the join, so that waiting for the helper thread is not counted. set_at is
        // read only after the join, which makes the access free of a data race.
        const auto stopped_at = std::chrono::steady_clock::now();
        canceller.join();
        EXPECT_LT(stopped_at - set_at, 500ms);
    };
    in_flight([&] { translate_with_ai({}, {"Open"}, german, e); });
    in_flight([&] { translate_plurals_with_ai({}, {{"a", "as"}}, german, e); });
}

// A provider that answers with a redirect is named as such; the redirect is not followed.
TEST_F(TranslateTest, RedirectReplyIsReportedWithItsLocation) {
    json::Object r;
    r["status"] = 301;
    r["reason"] = "Moved Permanently";
    // Headers are given as a list of [name, value] pairs, hence the array within an array.
    r["headers"] = json::Array{json::Array{"Location", "https://elsewhere.example/v1/responses"}};
    server.reply("*", json::Value(std::move(r)));
    keys({{"OpenAI", "k"}});
    const std::string text = failure({});
    EXPECT_NE(text.find("redirect"), std::string::npos) << text;
    EXPECT_NE(text.find("301"), std::string::npos) << text;
    EXPECT_NE(text.find("Location: https://elsewhere.example/v1/responses"), std::string::npos) << text;
    // A count of one also rules out a second try against the same server.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(TranslateTest, RunsTotalUpAcrossBatches) {
    // A list of replies is used up in turn: the first call gets the prefix "1:" and the second
    // "2:". The null tokens stand for a reply without usage numbers.
    server.reply("*", json::parse(R"([{"auto_translate": "1:", "tokens": [5, 6, 11]},
                                      {"auto_translate": "2:", "tokens": null}])"));
    keys({{"OpenAI", "k"}});
    AITranslateResult total{{}};
    total.add(translate_with_ai({}, {"a", "b"}, german, endpoints()));
    total.add(translate_with_ai({}, {"b", "c"}, german, endpoints()));
    // "b" is in both batches and the later answer wins, giving "2:b". The second batch has no
    // token count, so the total stays at 11 + 0.
    EXPECT_EQ(total.translations, (OrderedMap<std::string>{{"a", "1:a"}, {"b", "2:b"}, {"c", "2:c"}}));
    EXPECT_EQ(total.total_tokens, 11);
}

// The texts that reach the user or the model pass through the interface catalog, and the
// provider name is filled in only after translation.
TEST_F(TranslateTest, TranslatedInterfaceWordsPromptAndFailures) {
    if (std::system("msgfmt --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "msgfmt not found";
    const auto dir = std::filesystem::temp_directory_path() / ("lingwell-ai-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "de" / "LC_MESSAGES");
    {
        // The inner block closes the stream, so the whole file is on disk before msgfmt reads it.
        std::ofstream po(dir / "de.po", std::ios::binary);
        // The header entry declares the charset. Every msgid after it must equal the program's own
        // text byte for byte, including the long prompt part; otherwise the look-up misses and the
        // English text comes back.
        po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
              "msgid \"Translate these app UI strings into \"\nmsgstr \"Übersetze diese Texte ins \"\n\n"
              "msgid \"\"\n\").\\nReturn JSON only, as an object mapping each exact English source string to its "
              "translation.\\n\"\n\"Keep every placeholder exactly as written: str.format fields such as {name}, {0}, {} and {count:>5}, printf placeholders such as %s, %d, %(name)s and %0.2f, and escaped newlines (%% and doubled braces are plain text).\\n\"\n"
              "\"Do not translate code, variables, or placeholders. Do not add commentary.\\n\\n\"\n"
              "msgstr \").\\nNur JSON.\\n\\n\"\n\n"
              "msgid \"No API key is set.\"\nmsgstr \"Kein API-Schlüssel gesetzt.\"\n\n"
              "msgid \"Unknown AI provider: {provider}\"\nmsgstr \"Unbekannter Anbieter: {provider}\"\n";
    }
    const std::string cmd = "msgfmt -o '" + (dir / "de" / "LC_MESSAGES" / "messages.mo").string() + "' '" +
                            (dir / "de.po").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    install_translation_from(dir, std::vector<std::string>{"de"});

    // The prompt is put together from the first translated part, the language name with its code,
    // the second translated part and the texts as an indented JSON array.
    EXPECT_EQ(translation_prompt({"Open"}, "German", "de"),
              "Übersetze diese Texte ins German (de).\nNur JSON.\n\n[\n  \"Open\"\n]");
    keys({});
    EXPECT_EQ(failure({}), "Kein API-Schlüssel gesetzt.");
    // The provider is itself called "{provider}" and needs a key under that name to get past the
    // key check. The placeholder is filled once, after translation, so the name appears unchanged
    // in the German message.
    keys({{"{provider}", "k"}});
    EXPECT_EQ(failure(settings({{"ai_provider", "{provider}"}})), "Unbekannter Anbieter: {provider}");

    // The installed translation is global. Left in place, it would turn the English messages that
    // other tests compare against into German.
    reset_translation();
    std::filesystem::remove_all(dir);
}

#if defined(LINGWELL_TEST_SEAMS) && LINGWELL_TEST_SEAMS
TEST_F(TranslateTest, TestBuildTakesEndpointsFromTheEnvironment) {
    // Variables left over from outside would hide the built-in defaults checked next.
    AiTestServer::clear_environment();
    const AIEndpoints defaults = ai_endpoints();
    EXPECT_EQ(defaults.openai_base, "https://api.openai.com");
    EXPECT_EQ(defaults.gemini_base, "https://generativelanguage.googleapis.com");
    EXPECT_EQ(defaults.openrouter_base, "https://openrouter.ai");
    EXPECT_TRUE(defaults.extra_ca_file.empty());
    EXPECT_EQ(defaults.idle_timeout, 90s);

    server.export_environment(1500);
    // The second call sees the new variables, so the endpoints are read from the environment on
    // each call and not kept from the first.
    const AIEndpoints e = ai_endpoints();
    EXPECT_EQ(e.openai_base, server.url());
    EXPECT_EQ(e.gemini_base, server.url());
    EXPECT_EQ(e.openrouter_base, server.url());
    EXPECT_EQ(e.extra_ca_file, server.ca_file());
    EXPECT_EQ(e.connect_timeout, 1500ms);
    EXPECT_EQ(e.idle_timeout, 1500ms);

    server.reply("*", json::parse(R"({"auto_translate": "de:"})"));
    keys({{"OpenRouter", "k"}});
    // No endpoints are passed here, so this call reaches the test server only through the
    // environment.
    EXPECT_EQ(translate_with_ai(settings({{"ai_provider", "OpenRouter"}}), {"a"}, german).translations.at("a"), "de:a");

    // An override must still be https; nothing is sent otherwise.
    setenv("LINGWELL_TEST_OPENROUTER_URL", ("http://127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
    // Drops the request of the successful call above, so the empty list below speaks for the http
    // address alone.
    server.clear_requests();
    EXPECT_THROW(translate_with_ai(settings({{"ai_provider", "OpenRouter"}}), {"a"}, german), platform::HttpsError);
    EXPECT_TRUE(server.requests().empty());
    // The variables would otherwise stay set for every later test in this process.
    AiTestServer::clear_environment();
}
#endif

}  // namespace
}  // namespace lingwell
