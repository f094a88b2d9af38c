// settings.json and the API keys behind the credential store.
#include "model/settings.hpp"

#include <system_error>

#include "app/credentials.hpp"
#include "app/names.hpp"
#include "platform/atomic_file.hpp"
#include "text/utf8.hpp"

namespace lingwell {

namespace {

// The file's bytes; none when there is no file or it cannot be read.
std::optional<std::string> settings_bytes(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    try {
        return platform::read_file(path);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Settings> parse_settings(const std::string& bytes) {
    try {
        if (!text::is_valid_utf8(bytes)) return std::nullopt;
        json::Value v = json::parse(bytes);
        if (!v.is_object()) return std::nullopt;
        return std::move(v.as_object());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Settings> read_settings_file() {
    try {
        const auto bytes = settings_bytes(settings_path());
        return bytes ? parse_settings(*bytes) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::filesystem::path settings_path() { return app_data_dir() / "settings.json"; }

Settings load_settings() {
    auto s = read_settings_file();
    return s ? std::move(*s) : Settings{};
}

void save_settings(const Settings& settings) {
    Settings copy = settings;
    // A key the file holds under "api_key" may be the user's only key: keep it as it is, and
    // never write the dialog's current key in its place.
    const std::filesystem::path path = settings_path();
    const auto bytes = settings_bytes(path);
    const auto on_disk = bytes ? parse_settings(*bytes) : std::nullopt;
    // A damaged file was read as empty; what it held is kept aside before it is replaced.
    if (bytes && !on_disk) platform::keep_damaged_copy(path, *bytes);
    const json::Value* kept = on_disk ? on_disk->find("api_key") : nullptr;
    if (kept) {
        copy.insert_or_assign("api_key", *kept);
    } else {
        copy.erase("api_key");
    }
    const std::string text = json::dump(json::Value(std::move(copy)), {.indent = 2, .ensure_ascii = true});
    platform::write_text_atomic(path, text);
}

std::string get_api_key(std::string_view provider) {
    if (platform::CredentialStore* store = credential_store()) {
        try {
            if (auto secret = store->get(KEYRING_SERVICE, provider); secret && !secret->empty()) return *secret;
        } catch (...) {
            // An unreachable store is the same as one without a key.
        }
    }
    const Settings settings = load_settings();
    const json::Value* v = settings.find("api_key_" + std::string(provider));
    if (!v) v = settings.find("api_key");
    if (v && v->is_string()) return v->as_string();
    return {};
}

bool set_api_key(std::string_view provider, std::string_view api_key) {
    platform::CredentialStore* store = credential_store();
    if (!store) return false;
    try {
        store->set(KEYRING_SERVICE, provider, api_key);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace lingwell
