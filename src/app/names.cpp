// The application-data and Documents folders and safe folder names.
#include "app/names.hpp"

#include <system_error>

#include "platform/environment.hpp"
#include "text/error.hpp"

namespace lingwell {

std::filesystem::path app_data_dir() {
    std::filesystem::path root;
    if (auto appdata = platform::get_env("APPDATA")) {
        root = platform::path_from_utf8(*appdata);
    } else {
        root = platform::home_dir() / "AppData" / "Roaming";
    }
    std::filesystem::path dir = root / platform::path_from_utf8(APP_VENDOR) / platform::path_from_utf8(APP_NAME);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // is_directory writes ec anew, so a failure of either call supplies its own message; the fixed
    // text is used when neither reports an error and yet the path is no folder.
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        const std::string why = ec ? ec.message() : std::string("a file is in the way");
        throw Error("Could not create the folder " + platform::path_to_utf8(dir) + ": " + why);
    }
    return dir;
}

std::filesystem::path documents_dir() {
    const std::filesystem::path home = platform::home_dir();
    std::filesystem::path docs = home / "Documents";
    std::error_code ec;
    // The overload with ec does not throw: a path that cannot be checked counts as missing and
    // gives the home folder.
    if (std::filesystem::exists(docs, ec)) return docs;
    return home;
}

std::string safe_path_component(std::string_view value, std::string_view fallback) {
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '-';
    };
    // Non-ASCII bytes are never allowed, so replacing byte runs equals replacing character runs.
    std::string out;
    out.reserve(value.size());
    bool in_run = false;
    for (char c : value) {
        if (allowed(c)) {
            out += c;
            // An allowed "_" ends a run too, so "a _b" becomes "a__b", while "a //b" becomes
            // "a_b".
            in_run = false;
        } else if (!in_run) {
            out += '_';
            in_run = true;
        }
    }
    // Stripping follows the replacement, so a "_" made from a bad character goes as well: " ..x! "
    // is first "_..x_", then "x".
    const auto first = out.find_first_not_of("._");
    if (first == std::string::npos) return std::string(fallback);
    const auto last = out.find_last_not_of("._");
    out = out.substr(first, last - first + 1);
    // Only ASCII is left here, so 80 bytes are 80 characters and the cut splits none.
    if (out.size() > 80) out.resize(80);
    return out;
}

}  // namespace lingwell
