// The dialog that chooses the AI provider and model and takes the provider's API key.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "model/settings.hpp"

namespace lingwell::ui {

struct AISettingsValues {
    std::string provider;  // always one of the provider names
    std::string model;     // stripped; empty: the provider's default model
    std::string api_key;   // stripped; empty: store no key
};

class AISettingsDialog : public wxDialog {
public:
    // The stored key of a provider; the default asks the credential store (then settings.json).
    using KeyLookup = std::function<std::string(std::string_view provider)>;

    // `settings` is the settings mapping with the key stored for its provider under "api_key".
    // When the user chooses another provider, the key box is refilled with `stored_key` of that
    // provider, so a key is only ever shown, stored and sent for its own provider.
    AISettingsDialog(wxWindow* parent, const Settings& settings, KeyLookup stored_key = {});

    void update_model_suggestions(bool select_default = false);
    void on_provider_changed(wxCommandEvent& event);
    AISettingsValues values() const;

    wxChoice* provider = nullptr;
    wxComboBox* model = nullptr;
    wxTextCtrl* api_key = nullptr;

private:
    KeyLookup stored_key_;
};

// The one report of a typed API key that the credential store did not take, wherever the
// settings dialog was confirmed.
void report_api_key_not_stored();

}  // namespace lingwell::ui
