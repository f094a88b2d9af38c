// AISettingsDialog. It only shows and collects: its caller stores the provider and model in
// settings.json and the key in the credential store.
#include "ui/dialogs/ai_settings_dialog.hpp"

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "model/tables.hpp"
#include "text/unicode.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialogs/layout.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

namespace {

// A missing setting and one that is not a string both read as "", so a settings file with an
// unexpected type does not stop the dialog from opening.
std::string setting_text(const Settings& settings, const std::string& key) {
    const json::Value* value = settings.find(key);
    return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

}  // namespace

// An empty `stored_key` is replaced by a lookup in the credential store, so stored_key_ can be
// called without a check. A caller may pass its own lookup to take the keys from elsewhere.
AISettingsDialog::AISettingsDialog(wxWindow* parent, const Settings& settings, KeyLookup stored_key)
    : wxDialog(parent, wxID_ANY, tr("AI settings"), wxDefaultPosition, wxSize(620, 330)),
      stored_key_(stored_key ? std::move(stored_key) : KeyLookup([](std::string_view p) { return get_api_key(p); })) {
    wxArrayString names;
    for (const auto& entry : AI_PROVIDER_MODEL_SUGGESTIONS) names.Add(wx(entry.provider));
    provider = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, names);
    // Only a missing provider becomes "OpenAI" here. One that is stored but empty, not a string or
    // not in the list fails to select, and the next line falls back to the same entry.
    const std::string chosen = settings.contains("ai_provider") ? setting_text(settings, "ai_provider") : "OpenAI";
    if (!provider->SetStringSelection(wx(chosen))) provider->SetStringSelection(wxString::FromUTF8("OpenAI"));

    const std::string model_text = setting_text(settings, "model");
    // The list starts empty; update_model_suggestions fills it once the provider is selected.
    model = new wxComboBox(this, wxID_ANY, wx(model_text), wxDefaultPosition, wxDefaultSize, wxArrayString(),
                           wxCB_DROPDOWN);
    api_key = new wxTextCtrl(this, wxID_ANY, wx(setting_text(settings, "api_key")), wxDefaultPosition, wxDefaultSize,
                             wxTE_PASSWORD);

    set_name(provider, tr("AI provider"));
    set_name(model, tr("AI model"));
    set_name(api_key, tr("AI API key"));

    // Selecting the provider above raised no choice event, so the dialog opens with the key passed
    // in `settings`; the lookup runs only when the user changes the provider.
    provider->Bind(wxEVT_CHOICE, &AISettingsDialog::on_provider_changed, this);

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(this, wxID_ANY, tr("AI provider")), 0, wxALL, 6);
    box->Add(provider, 0, wxALL | wxEXPAND, 6);
    box->Add(new wxStaticText(this, wxID_ANY, tr("Model, optional. Pick a suggested model or type another model ID.")),
             0, wxALL, 6);
    box->Add(model, 0, wxALL | wxEXPAND, 6);
    box->Add(new wxStaticText(this, wxID_ANY, tr("API key")), 0, wxALL, 6);
    box->Add(api_key, 0, wxALL | wxEXPAND, 6);
    // The button row ends the window; the room the fixed size leaves goes above it.
    box->AddStretchSpacer();
    box->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
    set_sizer_keeping_size(this, box);
    keep_drop_down_button_out_of_tab_order(model);

    // With no stored model the provider's first suggestion is entered. A stored one stays, even an
    // ID that is not among the suggestions.
    update_model_suggestions(model_text.empty());
    focus_on_open(this, provider);
}

void AISettingsDialog::update_model_suggestions(bool select_default) {
    const std::string name =
        provider->GetSelection() == wxNOT_FOUND ? std::string("OpenAI") : utf8(provider->GetStringSelection());
    wxArrayString suggestions;
    if (const ProviderModels* entry = provider_models(name))
        for (std::string_view suggestion : entry->models) suggestions.Add(wx(suggestion));
    // Read before Set(), because replacing the items may clear the text field.
    const wxString remembered = wx(text::strip(utf8(model->GetValue())));
    model->Set(suggestions);
    // A provider without suggestions keeps the current text even when a default is asked for,
    // which also avoids reading item 0 of an empty list.
    if (select_default && !suggestions.empty())
        model->SetValue(suggestions[0]);
    else
        model->SetValue(remembered);
}

// A model ID belongs to its provider, so the old one gives way to the new provider's first
// suggestion. The key box is reloaded too: OK stores its content under the provider selected then,
// and the previous provider's key would otherwise land there.
void AISettingsDialog::on_provider_changed(wxCommandEvent&) {
    update_model_suggestions(true);
    api_key->SetValue(wx(stored_key_(utf8(provider->GetStringSelection()))));
}

// Stripping drops a space or line end pasted along with a key. An empty key means there is none to
// store: run_settings_dialog then leaves the credential store untouched.
AISettingsValues AISettingsDialog::values() const {
    return AISettingsValues{utf8(provider->GetStringSelection()), std::string(text::strip(utf8(model->GetValue()))),
                            std::string(text::strip(utf8(api_key->GetValue())))};
}

// Only informs: provider and model are saved separately, so a refused key does not undo them.
void report_api_key_not_stored() {
    wxMessageBox(tr("The API key was not stored: the system's credential store is unavailable or refused it."),
                 tr("API key not stored"), wxOK | wxICON_ERROR);
}

}  // namespace lingwell::ui
