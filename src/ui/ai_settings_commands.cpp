// The AI settings commands of the main window, which the catalog editor uses too: showing the
// AI settings dialog and storing its result, and making sure a provider and key are set before
// a translation starts.
#include <exception>
#include <optional>
#include <string>

#include <wx/msgdlg.h>

#include "model/settings.hpp"
#include "ui/dialogs/ai_settings_dialog.hpp"
#include "ui/frame.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

namespace {

std::string settings_provider(const Settings& settings) {
    const json::Value* value = settings.find("ai_provider");
    return value != nullptr && value->is_string() ? value->as_string() : std::string("OpenAI");
}

// Shows the dialog over `parent` filled from `settings` and the key stored for its provider;
// on OK stores provider and model in `settings` and settings.json, and the key (when one was
// typed or kept) under the provider chosen in the dialog; each failure is reported with its
// reason. Returns whether the user confirmed and settings.json was written.
bool run_settings_dialog(wxWindow* parent, Settings& settings) {
    Settings input = settings;
    input.insert_or_assign("api_key", json::Value(get_api_key(settings_provider(settings))));
    AISettingsValues values;
    {
        AISettingsDialog dialog(parent, input);
        if (dialog.ShowModal() != wxID_OK) return false;
        values = dialog.values();
    }
    settings.erase("api_key");
    settings.insert_or_assign("ai_provider", json::Value(values.provider));
    settings.insert_or_assign("model", json::Value(values.model));
    bool saved = true;
    try {
        save_settings(settings);
    } catch (const std::exception& failure) {
        wxMessageBox(wx(failure.what()), tr("AI settings were not saved"), wxOK | wxICON_ERROR);
        saved = false;
    }
    // The key lives in the credential store, apart from settings.json: it is stored either way.
    if (!values.api_key.empty() && !set_api_key(values.provider, values.api_key)) report_api_key_not_stored();
    return saved;
}

}  // namespace

void LingwellFrame::on_ai_settings(wxCommandEvent&) {
    Settings settings = load_settings();
    run_settings_dialog(this, settings);
}

std::optional<Settings> LingwellFrame::ensure_ai_settings() {
    Settings settings = load_settings();
    const json::Value* chosen = settings.find("ai_provider");
    const bool has_provider = chosen != nullptr && chosen->is_string() && !chosen->as_string().empty();
    if (has_provider && !get_api_key(chosen->as_string()).empty()) {
        settings.erase("api_key");  // the service looks the key up itself
        return settings;
    }
    if (!run_settings_dialog(this, settings)) return std::nullopt;
    return settings;
}

}  // namespace lingwell::ui
