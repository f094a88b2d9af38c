// settings.json as CPython's json.dump(indent=2, ensure_ascii=True) writes it, and the API key
// rules over a credential store (an in-memory store here; the real keyring is tested in
// credential_store_test.cpp and below with no Secret Service at all).
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include <unistd.h>

#include "app/credentials.hpp"
#include "model/settings.hpp"
#include "model_test_support.hpp"
#include "platform/atomic_file.hpp"
#include "support/platform_text.hpp"

namespace lingwell {
namespace {

namespace fs = std::filesystem;
using platform_text::line_ends;
using testing_support::ScratchHome;

// Credential store held in a map, so key lookups can be tested without a keyring. Setting failing
// makes both get and set throw CredentialStoreError, which lets a test check how the key functions
// behave when a store is present but broken.
class MemoryStore : public platform::CredentialStore {
public:
    std::map<std::string, std::string> secrets;
    bool failing = false;
    std::optional<std::string> get(std::string_view service, std::string_view user) override {
        if (failing) throw platform::CredentialStoreError("store failed");
        // Entries are keyed as service, slash, user. A test that seeds secrets directly has to
        // build the same string, or get reports no entry.
        auto it = secrets.find(std::string(service) + "/" + std::string(user));
        if (it == secrets.end()) return std::nullopt;
        return it->second;
    }
    void set(std::string_view service, std::string_view user, std::string_view secret) override {
        if (failing) throw platform::CredentialStoreError("store refused");
        secrets[std::string(service) + "/" + std::string(user)] = secret;
    }
};

class SettingsTest : public ScratchHome {
protected:
    // The installed store outlives a single test, so it is removed here; otherwise a later test
    // that expects no store would still find this one.
    void TearDown() override {
        set_credential_store(nullptr);
        ScratchHome::TearDown();
    }
    void write_settings(const std::string& text) {
        fs::create_directories(app_data());
        // Writes the text as given, bypassing save_settings, so malformed content can reach the
        // loader.
        platform::write_text_atomic(app_data() / "settings.json", text);
    }
    std::string settings_text() { return platform::read_file(app_data() / "settings.json"); }
};

TEST_F(SettingsTest, MissingOrDamagedFilesLoadEmpty) {
    EXPECT_EQ(settings_path(), app_data() / "settings.json");
    EXPECT_TRUE(load_settings().empty());
    // In order: a syntax error, two valid JSON values that are not objects, a byte order mark
    // before a valid object, and a byte that is not UTF-8 inside a string.
    for (const char* text : {"{not json", "[1, 2]", "\"text\"", "\xEF\xBB\xBF{}", "{\"a\": \"\xFF\"}"}) {
        SCOPED_TRACE(text);
        write_settings(text);
        EXPECT_TRUE(load_settings().empty());
    }
    EXPECT_EQ(get_api_key("OpenAI"), "");
}

TEST_F(SettingsTest, SaveWritesWhatPythonWritesWithoutTheDialogKey) {
    Settings s;
    s.insert_or_assign("ai_provider", "Gemini");
    s.insert_or_assign("model", "mod\xC3\xA9le 😀 \x7f \"q\"");
    s.insert_or_assign("api_key", "typed-in-key");
    s.insert_or_assign("api_key_OpenAI", "legacy");
    s.insert_or_assign("extra", json::Array{1, true, nullptr, json::Object{}, json::Array{}});
    save_settings(s);
    EXPECT_TRUE(s.contains("api_key"));  // the caller's mapping is unchanged
    const std::string text = settings_text();
    EXPECT_EQ(text.find("typed-in-key"), std::string::npos);
    EXPECT_NE(text.find("mod\\u00e9le \\ud83d\\ude00 \\u007f \\\"q\\\""), std::string::npos) << text;
    if (testing_support::have_python()) {
        EXPECT_EQ(text, testing_support::python_rewrite(settings_path(), true));
    }
    const Settings back = load_settings();
    std::vector<std::string> keys;
    for (const auto& [k, v] : back) keys.push_back(k);
    // The order is that of insertion, not alphabetical. Only the bare api_key is dropped; the
    // entry with a provider suffix is kept.
    EXPECT_EQ(keys, (std::vector<std::string>{"ai_provider", "model", "api_key_OpenAI", "extra"}));
    EXPECT_EQ(back.at("model"), s.at("model"));

    // Saving replaces the whole mapping: api_key_OpenAI from the previous save is gone, because
    // only a bare api_key already in the file is carried over.
    save_settings(Settings{});
    EXPECT_EQ(settings_text(), "{}");
}

TEST_F(SettingsTest, AnApiKeyTheFileHoldsIsNeverLost) {
    write_settings(R"({"ai_provider": "OpenAI", "api_key": "only-key", "model": ""})");
    Settings s = load_settings();
    // Overwrites the loaded "only-key" in memory. The save must still write the file's own value,
    // in its old position, and never "dialog-key".
    s.insert_or_assign("api_key", "dialog-key");  // what the dialog puts there
    s.insert_or_assign("model", "gpt-4.1");
    save_settings(s);
    EXPECT_EQ(settings_text(), line_ends("{\n  \"ai_provider\": \"OpenAI\",\n  \"api_key\": \"only-key\",\n  \"model\": \"gpt-4.1\"\n}"));
    // This mapping has no api_key at all, so the save has to take it from the file and append it
    // last. The model entry is not carried over.
    Settings fresh;
    fresh.insert_or_assign("ai_provider", "Gemini");
    save_settings(fresh);
    EXPECT_EQ(settings_text(), line_ends("{\n  \"ai_provider\": \"Gemini\",\n  \"api_key\": \"only-key\"\n}"));
    EXPECT_EQ(get_api_key("Gemini"), "only-key");
}

TEST_F(SettingsTest, GetApiKeyOrder) {
    auto store = std::make_unique<MemoryStore>();
    // Ownership moves to the installed store; this pointer stays usable only while that store is
    // installed.
    MemoryStore* mem = store.get();
    set_credential_store(std::move(store));
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::string settings;
        bool failing;
        std::string expected;
    };
    // The order is a non-empty stored secret, then the provider's entry, then api_key. A stored ""
    // is passed over, but a provider entry counts by being present: with api_key_OpenAI "" and
    // api_key "g" the result is "", not "g".
    const Case cases[] = {
        {"store wins", "from-store", R"({"api_key_OpenAI": "p", "api_key": "g"})", false, "from-store"},
        {"empty secret falls back to api_key", "", R"({"api_key": "g"})", false, "g"},
        {"provider entry beats api_key", std::nullopt, R"({"api_key": "g", "api_key_OpenAI": "p"})", false, "p"},
        {"empty provider entry still wins", "", R"({"api_key_OpenAI": "", "api_key": "g"})", false, ""},
        {"other provider's entry ignored", std::nullopt, R"({"api_key_Gemini": "x"})", false, ""},
        {"failing store ignored", "never", R"({"api_key": "g"})", true, "g"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem->secrets.clear();
        // Without a value no entry is made, which is a different case from an entry holding "".
        if (c.stored) mem->secrets["AshgroveLabs.Lingwell/OpenAI"] = *c.stored;
        mem->failing = c.failing;
        write_settings(c.settings);
        EXPECT_EQ(get_api_key("OpenAI"), c.expected);
    }
}

TEST_F(SettingsTest, SetApiKeyReportsWhetherItWasStored) {
    write_settings(R"({"ai_provider": "OpenAI"})");
    const std::string before = settings_text();
    // Has to run before a store is installed below.
    EXPECT_FALSE(set_api_key("OpenAI", "k"));  // no store at all
    auto store = std::make_unique<MemoryStore>();
    MemoryStore* mem = store.get();
    set_credential_store(std::move(store));
    EXPECT_TRUE(set_api_key("OpenAI", "k1"));
    EXPECT_EQ(get_api_key("OpenAI"), "k1");
    mem->failing = true;
    // The store's exception must come back as false, not escape to the caller.
    EXPECT_FALSE(set_api_key("OpenAI", "k2"));
    // Neither the successful nor the failed calls may put a key into settings.json.
    EXPECT_EQ(settings_text(), before);
}

// Through the real keyring of the test session (never the user's own: it writes under the
// program's real service name).
TEST_F(SettingsTest, ApiKeysInTheSessionKeyring) {
    const char* session = std::getenv("LINGWELL_IN_TEST_SESSION");
    if (!session || std::string(session) != "1") GTEST_SKIP() << "runs only under scripts/test-session";
    open_credential_store();
    ASSERT_TRUE(credential_store_available());
    write_settings(R"({"api_key": "from-file"})");
    const std::string before = settings_text();
    EXPECT_TRUE(set_api_key("OpenRouter", "or-1"));
    EXPECT_EQ(get_api_key("OpenRouter"), "or-1");
    EXPECT_TRUE(set_api_key("OpenRouter", "or-2"));
    EXPECT_EQ(get_api_key("OpenRouter"), "or-2");
    EXPECT_TRUE(set_api_key("OpenRouter", ""));  // an empty secret reads as none
    EXPECT_EQ(get_api_key("OpenRouter"), "from-file");
    EXPECT_EQ(settings_text(), before);
}

// With no Secret Service reachable (the bus address leads nowhere), start-up marks the store
// absent, set_api_key returns false at once and settings.json is left byte for byte. Runs in a
// child process so the bus address of this process stays untouched.
TEST_F(SettingsTest, NoSecretServiceInAChildProcess) {
    write_settings("{\n  \"ai_provider\": \"OpenRouter\",\n  \"model\": \"m\\u00e9\"\n}");
    const std::string before = settings_text();
    // The link resolves to the running test binary, so the child runs this same program with a
    // narrower filter.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    const std::string command = "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lingwell-bus LINGWELL_NO_SECRET_CHILD=1 "
                                "timeout 60 '" + exe + "' --gtest_filter=NoSecretServiceChild.* >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    // A failed expectation in the child gives a non-zero status, and so does timeout when it stops
    // a child that hangs for 60 seconds.
    EXPECT_EQ(std::system(command.c_str()), 0);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The duration is recorded only; no limit is asserted on it.
    RecordProperty("child_seconds", std::to_string(seconds));
    EXPECT_EQ(settings_text(), before);
}

// Skipped unless the parent test sets the variable, since in an ordinary run a real Secret Service
// may be reachable and the expectations would not hold.
TEST(NoSecretServiceChild, SetApiKeyFails) {
    if (!std::getenv("LINGWELL_NO_SECRET_CHILD")) GTEST_SKIP() << "runs only as the child of the test above";
    open_credential_store();
    EXPECT_FALSE(credential_store_available());
    EXPECT_FALSE(set_api_key("OpenRouter", "secret"));
    EXPECT_EQ(get_api_key("OpenRouter"), "");
}

}  // namespace
}  // namespace lingwell
