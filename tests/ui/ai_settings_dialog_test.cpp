// The AI settings dialog: what it opens with, the provider choice refilling the model and the
// key, and the values it returns.
#include <map>

#include "dialog_fixture.hpp"
#include "ui/dialogs/ai_settings_dialog.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

// Builds a Settings object from literal pairs, storing each value as a JSON value made from the C
// string. An empty list gives empty settings, and a key listed twice keeps its last value.
Settings mapping(std::initializer_list<std::pair<const char*, const char*>> entries) {
    Settings settings;
    for (const auto& [key, value] : entries) settings[key] = json::Value(value);
    return settings;
}

class AISettingsDialogTest : public DialogTest {
protected:
    // OpenRouter has no entry on purpose: the lookup answers an empty string for it, which is the
    // case of a provider without a stored key.
    std::map<std::string, std::string> stored{{"OpenAI", "sk-open"}, {"Gemini", "gem-key"}};
    // Captures the fixture and reads the map at call time. The view is copied into a std::string
    // because this map's find() takes its own key type.
    AISettingsDialog::KeyLookup lookup = [this](std::string_view provider) {
        auto it = stored.find(std::string(provider));
        return it == stored.end() ? std::string() : it->second;
    };
};

TEST_F(AISettingsDialogTest, OpensWithTheMappingsValues) {
    struct Case {
        const char* name;
        Settings settings;
        const char* provider;
        const char* model;
    };
    // An empty model and a blank one differ: "" is replaced by the provider's default, while "   "
    // is stripped to "" and stays empty. "  gpt-4o  " loses only its outer spaces.
    const Case cases[] = {
        {"nothing set", mapping({}), "OpenAI", "gpt-4.1-mini"},
        {"unknown provider", mapping({{"ai_provider", "Bogus"}}), "OpenAI", "gpt-4.1-mini"},
        {"empty model", mapping({{"ai_provider", "Gemini"}, {"model", ""}}), "Gemini", "gemini-2.5-flash"},
        {"own model kept", mapping({{"ai_provider", "OpenRouter"}, {"model", "my/model"}}), "OpenRouter", "my/model"},
        {"model stripped", mapping({{"model", "  gpt-4o  "}}), "OpenAI", "gpt-4o"},
        {"blank model", mapping({{"model", "   "}}), "OpenAI", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AISettingsDialog dialog(parent, c.settings, lookup);
        EXPECT_EQ(utf8(dialog.provider->GetStringSelection()), c.provider);
        EXPECT_EQ(utf8(dialog.model->GetValue()), c.model);
        // Holds for "my/model" too, so a model of the user's own is shown without being added to
        // the list of choices.
        EXPECT_EQ(dialog.model->GetCount(), 3u);
    }
}

TEST_F(AISettingsDialogTest, ChangingProviderRefillsModelAndThatProvidersKey) {
    // The model starts as "custom", which is no provider's default, so the later checks can tell a
    // refilled field from one left alone.
    AISettingsDialog dialog(parent, mapping({{"ai_provider", "OpenAI"}, {"model", "custom"}, {"api_key", "sk-open"}}),
                            lookup);
    EXPECT_EQ(utf8(dialog.GetTitle()), "AI settings");
    EXPECT_EQ(dialog.GetSize(), wxSize(620, 330));
    EXPECT_TRUE(dialog.api_key->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(utf8(dialog.provider->GetName()), "AI provider");
    EXPECT_EQ(utf8(dialog.model->GetName()), "AI model");
    EXPECT_EQ(utf8(dialog.api_key->GetName()), "AI API key");
    EXPECT_EQ(utf8(dialog.api_key->GetValue()), "sk-open");

    // The driver runs while the dialog is modal. Focus has to reach the provider choice first,
    // because key presses go to the focused control; each Down then moves one provider on.
    const int result = show_modal_driven(dialog, [&] {
        EXPECT_TRUE(wait_for_focus(dialog.provider));
        save_screenshot("ai_settings_dialog");
        expect_nothing_clipped(dialog);
        press_key(WXK_DOWN);
        EXPECT_TRUE(wait_until([&] { return utf8(dialog.provider->GetStringSelection()) == "Gemini"; }));
        EXPECT_EQ(utf8(dialog.model->GetValue()), "gemini-2.5-flash");
        EXPECT_EQ(utf8(dialog.api_key->GetValue()), "gem-key");
        press_key(WXK_DOWN);
        EXPECT_TRUE(wait_until([&] { return utf8(dialog.provider->GetStringSelection()) == "OpenRouter"; }));
        EXPECT_EQ(utf8(dialog.model->GetValue()), "openai/gpt-4.1-mini");
        EXPECT_EQ(utf8(dialog.api_key->GetValue()), "") << "no key of another provider";
        click(dialog.api_key);
        // Typed with outer spaces so that values() has something to strip: "  or-key " must come
        // back as "or-key".
        type_text("  or-key ");
        click(dialog.FindWindow(wxID_OK));
    });
    ASSERT_EQ(result, wxID_OK);
    const AISettingsValues values = dialog.values();
    EXPECT_EQ(values.provider, "OpenRouter");
    EXPECT_EQ(values.model, "openai/gpt-4.1-mini");
    EXPECT_EQ(values.api_key, "or-key");
}

TEST_F(AISettingsDialogTest, BlankKeyComesBackEmptyAndEscapeCancels) {
    AISettingsDialog dialog(parent, mapping({{"api_key", "   "}}), lookup);
    // values() works on a dialog that was never shown; a key of three spaces is stripped to
    // nothing.
    EXPECT_EQ(dialog.values().api_key, "");
    const int result = show_modal_driven(dialog, [&] {
        EXPECT_TRUE(wait_for_focus(dialog.provider));
        press_key(WXK_ESCAPE);
    });
    EXPECT_EQ(result, wxID_CANCEL);
}

}  // namespace
}  // namespace lingwell::ui
