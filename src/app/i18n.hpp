// The program's own interface language and its translation function `_`: the language is
// resolved once at start-up from the command line, the environment or the system locale, the
// matching MO catalogs are found by the gettext rules and installed, and are read-only from then
// on, so `_` may be called from any thread without a lock.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/error.hpp"

namespace lingwell {

// The translation of an English interface text in the installed catalogs (primary catalog, then
// its fallbacks), or the text itself. `_("")` is "" (never a catalog's header). Before any
// catalog is installed every text passes through unchanged.
std::string _(std::string_view msgid);

// Marks an interface text that is translated later, through a variable (a table of labels): the
// template extraction finds it by this name, as gettext_noop.
constexpr const char* N_(const char* msgid) { return msgid; }

// A catalog that exists but cannot be read as an MO catalog; ends start-up.
class CatalogError : public Error {
public:
    using Error::Error;
};

// Looks an environment variable up; nullopt when unset. The default reads the process.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup process_env();

// A language code from a command-line word, environment value or locale name, or nothing:
// first non-blank ':' part, cut at '.' and '@', '-' -> '_', never "C"/"POSIX".
std::optional<std::string> _normalise_language(std::optional<std::string_view> value);

// The names of the user's default locale and of the locale in effect for character handling,
// in that order (either may be missing), as the operating system reports them.
std::vector<std::string> system_locale_names();

// The interface language: `--lang X` / `--lang=X` (first match wins, even when it normalises
// to nothing), then LINGWELL_LANG, LANGUAGE, LC_ALL, LC_MESSAGES, LANG, then the locale names.
// `args` are the arguments after the program name.
std::optional<std::string> _get_language(std::span<const std::string> args, const EnvLookup& env,
                                         std::span<const std::string> locale_names);
// The same from the real argv (argv[0] is skipped), environment and system locale.
std::optional<std::string> _get_language(int argc, char** argv);

// A locale name through the locale alias table, as locale.normalize does for bare languages
// ("de" -> "de_DE.ISO8859-1", "de.UTF-8" -> "de_DE.UTF-8"); other names come back unchanged.
std::string normalize_locale_name(std::string_view name);

// Variants of one locale name in gettext's order (language_territory.codeset@modifier ...
// language), after normalize_locale_name.
std::vector<std::string> expand_language(std::string_view name);

// The MO files for `domain` below `locale_dir`, in use order (primary first), as
// gettext.find(domain, locale_dir, languages, all=True) finds them. Without `languages` the
// first set, non-empty one of LANGUAGE, LC_ALL, LC_MESSAGES, LANG is split at ':'.
std::vector<std::filesystem::path> find_catalogs(
    const std::filesystem::path& locale_dir, std::string_view domain,
    const std::optional<std::vector<std::string>>& languages, const EnvLookup& env);

// One MO catalog in memory, singular entries only (plural and header entries are not looked
// up). Read with bounds checks on every offset; texts converted to UTF-8 from the declared
// charset.
class MoCatalog {
public:
    // Throws CatalogError naming the file when it cannot be read or is damaged.
    static MoCatalog read(const std::filesystem::path& path);
    static MoCatalog parse(std::string_view bytes, const std::string& name_for_errors);

    // The translation of `msgid`, or nullptr.
    const std::string* find(std::string_view msgid) const;
    std::size_t size() const;

    MoCatalog(MoCatalog&&) noexcept;
    MoCatalog& operator=(MoCatalog&&) noexcept;
    ~MoCatalog();

private:
    MoCatalog();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A primary catalog and its fallbacks; an empty list translates nothing.
class Translation {
public:
    Translation() = default;
    explicit Translation(std::vector<MoCatalog> catalogs) : catalogs_(std::move(catalogs)) {}
    std::string gettext(std::string_view msgid) const;
    std::size_t catalog_count() const { return catalogs_.size(); }

private:
    std::vector<MoCatalog> catalogs_;
};

// Reads the catalogs that find_catalogs gives. Throws CatalogError for a damaged one.
Translation load_translation(const std::filesystem::path& locale_dir, std::string_view domain,
                             const std::optional<std::vector<std::string>>& languages,
                             const EnvLookup& env);

// Start-up: resolves the interface language from argv and the environment and installs the
// catalogs of domain "messages" below `locale_dir` as the translation behind `_`. Returns the
// resolved language code. Throws CatalogError for a damaged catalog. Call once, before threads.
std::optional<std::string> install_translation(int argc, char** argv,
                                               const std::filesystem::path& locale_dir);

// Installs catalogs for an explicit language list (nullopt: the environment decides) from a
// given folder. Before threads only; meant for start-up and tests.
void install_translation_from(const std::filesystem::path& locale_dir,
                              const std::optional<std::vector<std::string>>& languages,
                              const EnvLookup& env = process_env());

// Back to the pass-through translation (tests).
void reset_translation();

// The language whose catalog the interface shows (the folder name its primary catalog was found
// in, such as "de" or "pt_BR"), or nothing when the interface shows the English texts.
std::optional<std::string> interface_language();

// The `locale` folder beside the running executable.
std::filesystem::path default_locale_dir();

}  // namespace lingwell
