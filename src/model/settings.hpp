// settings.json in the application-data folder (AI provider and model) and the API keys in the
// credential store, read afresh on every call and written back at once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "text/json.hpp"

namespace lingwell {

using Settings = json::Object;

// app_data_dir()/settings.json (creates the application-data folder).
std::filesystem::path settings_path();

// The top-level object of settings.json; an empty mapping for a missing, unreadable or damaged
// file (or one whose top level is not an object). Never throws.
Settings load_settings();

// Writes `settings` without its "api_key" entry (the dialog's current key), non-ASCII escaped,
// atomically. An "api_key" entry that settings.json already holds is written back unchanged. A
// settings.json that cannot be read as an object is first copied to "settings.json.damaged-<stamp>"
// beside it (once per distinct content). Throws lingwell::Error when the folder or a file cannot
// be written; settings.json is then unchanged.
void save_settings(const Settings& settings);

// The provider's key: the credential store's non-empty secret, else settings "api_key_<provider>"
// when present (even empty), else settings "api_key", else "". Never throws.
std::string get_api_key(std::string_view provider);

// Stores the key in the credential store; false (and nothing written anywhere) when the store is
// absent, refuses or does not answer. Never throws.
bool set_api_key(std::string_view provider, std::string_view api_key);

}  // namespace lingwell
