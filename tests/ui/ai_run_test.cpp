// The AI settings commands and the AI translation run in the real window, with the providers
// served by the local HTTPS test server and API keys in the session's headless keyring: what
// is stored where, the batches and their gauge values, the closing message, the failures, and
// that an API key shows up in no message, file or output stream.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "../tools/ai_server/test_server.hpp"
#include "model/project_state.hpp"
#include "model/settings.hpp"
#include "platform/credential_store.hpp"
#include "workflow_fixture.hpp"

namespace lingwell::ui {
namespace {

using namespace test;
using lingwell::test::AiTestServer;

class AiRunTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        server.export_environment(5000);
        frame->state->root_path = root / "project";
        frame->state->single_file_mode = false;
        frame->state->languages.insert_or_assign("de", Language{"de", "German", {}});
        frame->state->current_language_code = "de";
    }
    void TearDown() override {
        AiTestServer::clear_environment();
        // Tests that take the credential store away get the session's keyring back.
        if (!credential_store_available()) open_credential_store();
        WorkflowTest::TearDown();
    }
    void set_texts(std::size_t count) {
        frame->state->findings.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const std::string text = "Text number " + std::to_string(i + 1);
            frame->state->findings.push_back(StringFinding{static_cast<std::int64_t>(i + 1), "app.py", text,
                                                           static_cast<std::int64_t>(i + 1), 0,
                                                           static_cast<std::int64_t>(i + 1), 10, "_(\"x\")"});
        }
    }
    void write_settings(const std::string& json_text) { write_file(app_data() / "settings.json", json_text); }
    Language& german() { return frame->state->languages.at("de"); }
    void show() {
        frame->show_translation_screen();
        ASSERT_TRUE(wait_for_screen("Translations for German"));
        settle(std::chrono::milliseconds(50));
    }

    // Runs "Translate using AI" and records the gauge's values until the run's closing box.
    struct Run {
        std::vector<int> gauge_values;
        std::string progress_title, gauge_name;
    };
    Run run_ai(ModalAnswers& answers) {
        Run run;
        const std::size_t boxes_before = answers.boxes.size();
        wxWeakRef<wxGauge> gauge;
        auto record = [&] {
            if (!gauge) {
                for (wxWindow* control : shown_controls())
                    if (auto* g = dynamic_cast<AccessibleGauge*>(control)) {
                        gauge = g;
                        run.progress_title = title();
                        run.gauge_name = utf8(g->GetName());
                    }
            }
            if (gauge && (run.gauge_values.empty() || run.gauge_values.back() != gauge->GetValue()))
                run.gauge_values.push_back(gauge->GetValue());
        };
        // The last value is read when the closing box opens: the gauge is then off screen, but
        // not yet destroyed.
        answers.on_box = [&](const ShownBox&) { record(); };
        press("Translate using AI");
        wait_until(
            [&] {
                record();
                return answers.boxes.size() > boxes_before && !frame->operation_running();
            },
            std::chrono::milliseconds(20000));
        answers.on_box = nullptr;
        return run;
    }

    AiTestServer server;
};

using ai_run = AiRunTest;

// The gauge shows the share of texts whose batch has been sent, scaled to 90; 100 at the end.
TEST_F(ai_run, BatchesOfTwentyFiveAndTheirGaugeValues) {
    ModalAnswers answers;
    ASSERT_TRUE(set_api_key("OpenAI", "sk-test-openai"));
    write_settings(R"({"ai_provider": "OpenAI", "model": ""})");
    // A pause before each reply keeps every gauge value on screen long enough to be seen.
    server.reply("*", json::parse(R"({"auto_translate": "de:", "delay": 0.25})"));
    struct Case {
        std::size_t texts;
        std::vector<int> gauge;
    };
    const Case cases[] = {
        {1, {0, 100}},
        {12, {0, 100}},
        {25, {0, 100}},
        {26, {0, 86, 100}},
        {60, {0, 37, 75, 100}},
        {100, {0, 22, 45, 67, 100}},
        {101, {0, 22, 44, 66, 89, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts);
        set_texts(c.texts);
        german().translations.clear();
        server.clear_requests();
        answers.boxes.clear();
        show();
        const Run run = run_ai(answers);
        EXPECT_EQ(run.progress_title, "Translating using AI");
        EXPECT_EQ(run.gauge_name, "Translating using AI progress");
        EXPECT_EQ(run.gauge_values, c.gauge);
        const std::size_t batches = (c.texts + 24) / 25;
        EXPECT_EQ(server.requests().size(), batches);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].caption, "AI translation complete");
        EXPECT_TRUE(answers.boxes[0].style & wxICON_INFORMATION);
        const std::string tokens = std::to_string(20 * batches) + " total tokens (" + std::to_string(12 * batches) +
                                   " input, " + std::to_string(8 * batches) + " output)";
        EXPECT_EQ(answers.boxes[0].message,
                  "Translated " + std::to_string(c.texts) + " string(s).\nAI usage: " + tokens);
        EXPECT_EQ(title(), "Translations for German") << "the box is shown over the rebuilt screen";
        EXPECT_EQ(german().translations.size(), c.texts);
        EXPECT_EQ(german().translations.at("Text number 1"), "de:Text number 1");
        ProjectState reread;
        ASSERT_TRUE(reread.load_for_root(root / "project", false));
        EXPECT_EQ(reread.languages.at("de").translations.size(), c.texts) << "the run saves";
    }
}

TEST_F(ai_run, OnlyMissingTextsAreSentAndOnlyExactNonEmptyRepliesCount) {
    ModalAnswers answers;
    ASSERT_TRUE(set_api_key("OpenAI", "sk-test-openai"));
    write_settings(R"({"ai_provider": "OpenAI"})");
    frame->state->findings.clear();
    const char* texts[] = {"Hello", "Save", "Quit", "Done", "", "Blank"};
    for (std::size_t i = 0; i < std::size(texts); ++i)
        frame->state->findings.push_back(StringFinding{static_cast<std::int64_t>(i + 1), "app.py", texts[i],
                                                       static_cast<std::int64_t>(i + 1), 0, 1, 1, "_(\"x\")"});
    german().translations["Done"] = "Fertig";
    german().translations["Blank"] = "  ";  // white space counts as present here
    german().translations["Quit"] = "";
    server.reply("*", json::parse(R"({"json": {"output_text":
        "{\"Hello\": \"Hallo\", \"save\": \"Sichern\", \"Quit\": \"\", \"Other\": \"Anderes\"}"}})"));
    show();
    run_ai(answers);
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string body = server.requests()[0].as_object().at("body").as_string();
    for (const char* sent : {"Hello", "Save", "Quit"}) EXPECT_NE(body.find(sent), std::string::npos) << sent;
    EXPECT_EQ(body.find("Done"), std::string::npos);
    EXPECT_EQ(body.find("Blank"), std::string::npos);
    EXPECT_EQ(body.find("\"\""), std::string::npos) << "an empty text is never sent";
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].message,
              "Translated 1 string(s).\nAI usage: token usage unavailable for this provider/model response");
    EXPECT_EQ(german().translations.at("Hello"), "Hallo");
    EXPECT_FALSE(german().translations.contains("Save"));
    EXPECT_EQ(german().translations.at("Quit"), "");
    EXPECT_FALSE(german().translations.contains("Other"));
    EXPECT_FALSE(german().translations.contains(""));

    // Nothing left to translate: a message, no progress screen, no request, no save.
    german().translations["Save"] = "Sichern";
    german().translations["Quit"] = "Beenden";
    std::filesystem::remove(*frame->state->project_path());
    answers.boxes.clear();
    server.clear_requests();
    press("Translate using AI");
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].message, "There are no empty translations for this language.");
    EXPECT_EQ(answers.boxes[0].caption, "Nothing to translate");
    EXPECT_EQ(title(), "Translations for German");
    EXPECT_FALSE(frame->operation_running());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(*frame->state->project_path()));
}

// Another window saved the review cache while the run went on: the run's save asks first.
// Keep theirs loads their project and lays the run's translations over it, unsaved (replies cost
// money); Overwrite saves the run's project over theirs.
TEST_F(ai_run, SaveAfterTheRunAsksWhenAnotherWindowSaved) {
    ASSERT_TRUE(set_api_key("OpenAI", "sk-test-openai"));
    write_settings(R"({"ai_provider": "OpenAI", "model": ""})");
    server.reply("*", json::parse(R"({"auto_translate": "de:"})"));
    const std::filesystem::path harness = std::filesystem::path(LINGWELL_BINARY_DIR) / "tests" / "tools" / "lingwell-harness";
    for (const int answer : {wxID_YES, wxID_NO}) {
        SCOPED_TRACE(answer);
        ModalAnswers answers;
        set_texts(3);
        german().translations.clear();
        frame->state->languages.erase("fr");
        frame->state->remember_cache_on_disk();
        frame->state->save();
        const std::string other = "'" + harness.string() + "' cache-add-language '" + (root / "project").string() +
                                  "' --folder fr French";
        ASSERT_EQ(std::system(other.c_str()), 0);
        show();
        answers.box_answers = {answer};
        run_ai(answers);
        ASSERT_EQ(answers.captions(), (std::vector<std::string>{"Review cache changed elsewhere", "AI translation complete"}));
        EXPECT_EQ(german().translations.size(), 3u) << "the run's translations stay in the window";
        EXPECT_EQ(frame->state->languages.contains("fr"), answer == wxID_YES);
        EXPECT_EQ(frame->has_unsaved_changes(), answer == wxID_YES);
        ProjectState reread;
        ASSERT_TRUE(reread.load_for_root(root / "project", false));
        EXPECT_EQ(reread.languages.contains("fr"), answer == wxID_YES);
        EXPECT_EQ(reread.languages.at("de").translations.size(), answer == wxID_YES ? 0u : 3u);
        EXPECT_EQ(title(), "Translations for German");
    }
}

TEST_F(ai_run, FailureInTheThirdBatchKeepsEarlierTranslationsUnsaved) {
    ModalAnswers answers;
    ASSERT_TRUE(set_api_key("OpenAI", "sk-test-openai"));
    write_settings(R"({"ai_provider": "OpenAI"})");
    set_texts(60);
    server.reply("*", json::parse(R"([{"auto_translate": "de:"}, {"auto_translate": "de:"},
                                      {"status": 500, "body": "broken"}])"));
    show();
    run_ai(answers);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].caption, "AI translation failed");
    EXPECT_TRUE(answers.boxes[0].style & wxICON_ERROR);
    EXPECT_NE(answers.boxes[0].message.find("500"), std::string::npos) << answers.boxes[0].message;
    EXPECT_EQ(server.requests().size(), 3u) << "no retry";
    ASSERT_TRUE(wait_for_screen("Translations for German"));
    EXPECT_EQ(german().translations.size(), 50u);
    EXPECT_EQ(column(shown<VirtualList>("Translations"), 1)[49], "de:Text number 50");
    EXPECT_FALSE(std::filesystem::exists(*frame->state->project_path())) << "a failed run does not save";
}

// Cancel stops the run: the request in flight is aborted, no further batch is sent, nothing
// is kept or saved, and no message or screen change follows the return to the translation
// screen, even after a later screen change by the user.
TEST_F(ai_run, CancelStopsTheRunAtOnce) {
    ModalAnswers answers;
    ASSERT_TRUE(set_api_key("OpenAI", "sk-test-openai"));
    write_settings(R"({"ai_provider": "OpenAI"})");
    set_texts(30);
    server.reply("*", json::parse(R"({"hang": true})"));
    show();
    press("Translate using AI");
    ASSERT_TRUE(wait_for_screen("Translating using AI"));
    ASSERT_TRUE(wait_until([&] { return server.requests().size() == 1; }, std::chrono::milliseconds(10000)));
    const auto pressed = std::chrono::steady_clock::now();
    press("Cancel");
    EXPECT_EQ(title(), "Translations for German") << "back where the run started";
    ASSERT_TRUE(wait_until([&] { return !frame->operation_running(); }));
    const auto stopped = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
    EXPECT_LT(stopped.count(), 1500) << "the hanging exchange is aborted";
    // The user moves on; the cancelled run must not pull the window back.
    press("Back");
    ASSERT_TRUE(wait_for_screen("Languages"));
    settle(std::chrono::milliseconds(1500));
    EXPECT_EQ(title(), "Languages");
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(server.requests().size(), 1u) << "no further batch";
    EXPECT_TRUE(german().translations.empty());
    EXPECT_FALSE(std::filesystem::exists(*frame->state->project_path())) << "a cancelled run saves nothing";

    // A new run starts at once and completes.
    server.reply("*", json::parse(R"({"auto_translate": "de:"})"));
    server.clear_requests();
    show();
    run_ai(answers);
    ASSERT_EQ(answers.captions(), std::vector<std::string>{"AI translation complete"});
    EXPECT_EQ(german().translations.size(), 30u);
}

// Closing the window during a request that never answers: the exchange is aborted and the
// window is gone within a second, with nothing saved.
TEST_F(ai_run, ClosingDuringAHangingRequestEndsAtOnce) {
    ModalAnswers answers;
    ASSERT_TRUE(set_api_key("OpenAI", "sk-test-openai"));
    write_settings(R"({"ai_provider": "OpenAI"})");
    set_texts(3);
    server.export_environment(60000);
    server.reply("*", json::parse(R"({"hang": true})"));
    const std::filesystem::path cache = *frame->state->project_path();
    frame->mark_saved();
    show();
    press("Translate using AI");
    ASSERT_TRUE(wait_until([&] { return server.requests().size() == 1; }, std::chrono::milliseconds(10000)));
    const auto closing = std::chrono::steady_clock::now();
    frame->Close();
    ASSERT_TRUE(wait_until([&] { return !ref; }));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closing);
    EXPECT_LT(took.count(), 1000);
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST_F(ai_run, SettingsCancelledStartsNothingAndNoKeyFailsTheRun) {
    ModalAnswers answers;
    set_credential_store(nullptr);  // no key anywhere
    set_texts(3);
    show();
    answers.on_dialog = [](wxDialog*) { return static_cast<int>(wxID_CANCEL); };
    press("Translate using AI");
    ASSERT_EQ(answers.other_dialogs, (std::vector<std::string>{"AI settings"}));
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(title(), "Translations for German");
    EXPECT_FALSE(std::filesystem::exists(app_data() / "settings.json")) << "Cancel writes nothing";

    // OK with an empty key box: the run starts and fails for want of a key.
    answers.on_dialog = [](wxDialog*) { return static_cast<int>(wxID_OK); };
    const Run run = run_ai(answers);
    EXPECT_EQ(run.progress_title, "Translating using AI");
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].message, "No API key is set.");
    EXPECT_EQ(answers.boxes[0].caption, "AI translation failed");
    EXPECT_TRUE(wait_for_screen("Translations for German"));
    EXPECT_TRUE(server.requests().empty());
}

// The settings commands: the dialog's input, what OK stores where, and when ensure asks.
TEST_F(ai_run, SettingsCommandsStoreProviderModelAndKeySeparately) {
    ModalAnswers answers;
    // The catalog editor finds these commands on its parent window through this interface.
    EXPECT_NE(dynamic_cast<AISettingsProvider*>(static_cast<wxWindow*>(frame)), nullptr);
    ASSERT_TRUE(set_api_key("OpenAI", "sk-openai-first"));
    ASSERT_TRUE(set_api_key("Gemini", "gm-gemini-first"));
    std::string shown_key, shown_provider;
    std::function<void(AISettingsDialog&)> fill;
    answers.on_dialog = [&](wxDialog* dialog) {
        auto* settings = dynamic_cast<AISettingsDialog*>(dialog);
        if (settings == nullptr) return static_cast<int>(wxID_CANCEL);
        shown_provider = utf8(settings->provider->GetStringSelection());
        shown_key = utf8(settings->api_key->GetValue());
        if (fill) fill(*settings);
        return static_cast<int>(wxID_OK);
    };
    auto choose = [](AISettingsDialog& dialog, const char* provider) {
        dialog.provider->SetStringSelection(wx(provider));
        wxCommandEvent changed(wxEVT_CHOICE, dialog.provider->GetId());
        changed.SetEventObject(dialog.provider);
        dialog.provider->GetEventHandler()->ProcessEvent(changed);
    };

    show();
    // A stored key but no provider in settings.json: ensure still asks, with the key shown;
    // OK unchanged saves the provider and returns the mapping without a key.
    std::optional<Settings> settings = frame->ensure_ai_settings();
    EXPECT_EQ(answers.other_dialogs.size(), 1u);
    EXPECT_EQ(shown_provider, "OpenAI");
    EXPECT_EQ(shown_key, "sk-openai-first");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->at("ai_provider").as_string(), "OpenAI");
    EXPECT_FALSE(settings->contains("api_key"));
    EXPECT_EQ(load_settings().at("ai_provider").as_string(), "OpenAI");

    // Provider set and key stored: no dialog.
    settings = frame->ensure_ai_settings();
    EXPECT_EQ(answers.other_dialogs.size(), 1u);
    ASSERT_TRUE(settings);

    // Switching to Gemini shows Gemini's own key; a typed key is stored for Gemini only, the
    // model without its blanks, and settings.json holds no key.
    fill = [&](AISettingsDialog& dialog) {
        choose(dialog, "Gemini");
        EXPECT_EQ(utf8(dialog.api_key->GetValue()), "gm-gemini-first");
        dialog.model->SetValue(wx("  gemini-custom  "));
        dialog.api_key->SetValue(wx("gm-gemini-second"));
    };
    wxCommandEvent evt;
    press("AI settings");
    EXPECT_EQ(answers.other_dialogs.size(), 2u);
    EXPECT_EQ(get_api_key("Gemini"), "gm-gemini-second");
    EXPECT_EQ(get_api_key("OpenAI"), "sk-openai-first");
    Settings saved = load_settings();
    EXPECT_EQ(saved.at("ai_provider").as_string(), "Gemini");
    EXPECT_EQ(saved.at("model").as_string(), "gemini-custom");
    const std::string file = read_file(app_data() / "settings.json");
    EXPECT_EQ(file.find("api_key"), std::string::npos) << file;
    EXPECT_EQ(file.find("gm-gemini"), std::string::npos);

    // An empty key box keeps the stored key; an empty model is saved empty.
    fill = [&](AISettingsDialog& dialog) {
        EXPECT_EQ(utf8(dialog.api_key->GetValue()), "gm-gemini-second");
        dialog.api_key->SetValue(wxString());
        dialog.model->SetValue(wxString());
    };
    frame->on_ai_settings(evt);
    EXPECT_EQ(get_api_key("Gemini"), "gm-gemini-second");
    EXPECT_EQ(load_settings().at("model").as_string(), "");
    EXPECT_TRUE(answers.boxes.empty());
}

TEST_F(ai_run, KeyThatCannotBeStoredIsReportedAndWrittenNowhere) {
    ModalAnswers answers;
    set_credential_store(nullptr);
    const std::string key = "sk-unstorable-7f3a9c";
    answers.on_dialog = [&](wxDialog* dialog) {
        auto* settings = dynamic_cast<AISettingsDialog*>(dialog);
        if (settings == nullptr) return static_cast<int>(wxID_CANCEL);
        settings->provider->SetStringSelection(wx("OpenRouter"));
        settings->api_key->SetValue(wx(key));
        return static_cast<int>(wxID_OK);
    };
    wxCommandEvent evt;
    frame->on_ai_settings(evt);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].caption, "API key not stored");
    EXPECT_TRUE(answers.boxes[0].style & wxICON_ERROR);
    EXPECT_EQ(answers.boxes[0].message.find(key), std::string::npos);
    EXPECT_EQ(load_settings().at("ai_provider").as_string(), "OpenRouter") << "the provider is still saved";
    EXPECT_TRUE(files_containing(root, key).empty());

    // A key kept in settings.json under api_key_<provider> counts as stored: no dialog.
    write_settings(R"({"ai_provider": "OpenRouter", "api_key_OpenRouter": "sk-from-file"})");
    answers.other_dialogs.clear();
    const std::optional<Settings> settings = frame->ensure_ai_settings();
    EXPECT_TRUE(answers.other_dialogs.empty());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->at("ai_provider").as_string(), "OpenRouter");
}

// A key typed into the settings dialog reaches the provider and nothing else: no message box,
// no file below the test's home and application-data folders, no output stream.
TEST_F(ai_run, SentinelKeyAppearsInNoMessageFileOrStream) {
    const std::string sentinel = "SENTINEL-KEY-e1b2c3d4";
    const std::filesystem::path streams = root / "streams.txt";
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = dup(1), saved_err = dup(2);
    const int capture = ::open(streams.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(capture, 0);
    dup2(capture, 1);
    dup2(capture, 2);
    {
        ModalAnswers answers;
        answers.on_dialog = [&](wxDialog* dialog) {
            auto* settings = dynamic_cast<AISettingsDialog*>(dialog);
            if (settings == nullptr) return static_cast<int>(wxID_CANCEL);
            settings->provider->SetStringSelection(wx("Gemini"));
            settings->api_key->SetValue(wx(sentinel));
            return static_cast<int>(wxID_OK);
        };
        set_texts(30);
        show();
        wxCommandEvent evt;
        frame->on_ai_settings(evt);
        // A refused key, then a successful run, then Save.
        server.reply("*", json::parse(R"([{"status": 401, "body": "{\"error\": \"bad key\"}"},
                                          {"auto_translate": "de:"}])"));
        run_ai(answers);
        ASSERT_TRUE(wait_for_screen("Translations for German"));
        run_ai(answers);
        ASSERT_TRUE(wait_for_screen("Translations for German"));
        press("Save");
        std::vector<std::string> captions = answers.captions();
        EXPECT_EQ(captions, (std::vector<std::string>{"AI translation failed", "AI translation complete", "Saved"}));
        for (const ShownBox& box : answers.boxes) EXPECT_EQ(box.message.find(sentinel), std::string::npos) << box.message;
        // It did reach the provider, in the request header.
        const auto requests = server.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_NE(json::dump(requests.back()).find(sentinel), std::string::npos);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    ::close(capture);
    EXPECT_EQ(read_file(streams).find(sentinel), std::string::npos);
    const auto leaked = files_containing(root, sentinel);
    EXPECT_TRUE(leaked.empty()) << leaked.front();
}

}  // namespace
}  // namespace lingwell::ui
