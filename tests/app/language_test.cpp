// Interface language resolution: normalising values and the command line / environment / locale
// order, as one table of cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "app/i18n.hpp"
#include "platform/environment.hpp"

namespace lingwell {
namespace {

TEST(NormaliseLanguage, Cases) {
    // An empty value stands for a source that is not set; an empty expectation means that it names
    // no language.
    struct Case {
        std::optional<std::string_view> value;
        std::optional<std::string> expected;
    };
    // The first non-blank part of a colon list is taken, then codeset and modifier are dropped and
    // hyphens become underscores: "pt-BR.UTF-8" gives "pt_BR". C and POSIX count as no language in
    // any case, also after the cut, so "C.UTF-8" gives nothing, and neither does ".UTF-8", of
    // which nothing is left.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"de", "de"},
        {" de_DE ", "de_DE"},
        {"\xC2\xA0" "fr" "\xE3\x80\x80", "fr"},  // Unicode white space, as str.strip() sees it
        {"pt-BR.UTF-8", "pt_BR"},
        {"sr@latin", "sr"},
        {"de_DE.UTF-8@euro", "de_DE"},
        {"fr:de", "fr"},
        {":de", "de"},
        {" : :de", "de"},
        {": :", ": :"},  // every part blank: the whole text is kept
        {"C", std::nullopt},
        {"c", std::nullopt},
        {"POSIX", std::nullopt},
        {"posix", std::nullopt},
        {"C.UTF-8", std::nullopt},
        {".UTF-8", std::nullopt},
        {"En_gb", "En_gb"},  // case kept
        {"zh-Hant-TW", "zh_Hant_TW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? std::string(*c.value) : "<none>");
        EXPECT_EQ(_normalise_language(c.value), c.expected);
    }
}

TEST(GetLanguage, CommandLineEnvironmentAndLocale) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        // The arguments without the program name.
        std::vector<std::string> args;
        Env env;
        // Stands in for the system's locale names, tried in order after the environment, so the
        // results don't depend on the machine's locale.
        std::vector<std::string> locales;
        std::optional<std::string> expected;
    };
    // On the command line, C or an empty value ends the search with no language. In LINGWELL_LANG
    // the same values are only skipped and the next source is asked. "--verbose" after "--lang" is
    // taken as a value, and normalising turns its hyphens into underscores.
    const Case cases[] = {
        {"separate argument", {"--lang", "de"}, {}, {}, "de"},
        {"joined argument", {"--lang=pt-BR.UTF-8"}, {}, {}, "pt_BR"},
        {"modifier dropped", {"--lang=sr@latin"}, {}, {}, "sr"},
        {"value taken whatever it looks like", {"--lang", "--verbose"}, {}, {}, "__verbose"},
        {"last --lang ignored", {"--lang"}, {{"LANG", "fr_FR.UTF-8"}}, {}, "fr_FR"},
        {"first match wins", {"--lang=fr", "--lang", "de"}, {}, {}, "fr"},
        {"--lang C stops the search", {"--lang", "C"}, {{"LINGWELL_LANG", "de"}}, {"en_GB"}, std::nullopt},
        {"--lang= stops the search", {"--lang="}, {{"LINGWELL_LANG", "de"}}, {"en_GB"}, std::nullopt},
        {"other arguments ignored", {"-x", "file.py"}, {{"LINGWELL_LANG", "it"}}, {}, "it"},
        {"LINGWELL_LANG first", {}, {{"LINGWELL_LANG", "it"}, {"LANGUAGE", "fr"}}, {}, "it"},
        {"LINGWELL_LANG empty skipped", {}, {{"LINGWELL_LANG", ""}, {"LANGUAGE", "fr"}}, {}, "fr"},
        {"LINGWELL_LANG C skipped", {}, {{"LINGWELL_LANG", "c"}, {"LC_ALL", "es_ES"}}, {}, "es_ES"},
        {"LINGWELL_LANG posix skipped", {}, {{"LINGWELL_LANG", "Posix"}, {"LC_MESSAGES", "nl"}}, {}, "nl"},
        {"LANGUAGE list", {}, {{"LANGUAGE", "fr:de"}}, {}, "fr"},
        {"LANGUAGE leading colon", {}, {{"LANGUAGE", ":de"}}, {}, "de"},
        {"LC_ALL C.UTF-8 skipped", {}, {{"LC_ALL", "C.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {}, "de_DE"},
        {"LANG", {}, {{"LANG", "de_DE.UTF-8"}}, {}, "de_DE"},
        {"default locale", {}, {}, {"en_GB", "fr_FR"}, "en_GB"},
        {"C default locale, then current", {}, {{"LANG", "C"}}, {"C", "pt_PT"}, "pt_PT"},
        {"nothing at all", {}, {{"LANG", "POSIX"}}, {"C", "C"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Env env = c.env;
        // Unset and empty stay distinct here; the case with an empty LINGWELL_LANG needs the
        // variable to be present.
        EnvLookup lookup = [&env](std::string_view name) -> std::optional<std::string> {
            auto it = env.find(std::string(name));
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(_get_language(c.args, lookup, c.locales), c.expected);
    }
}

#ifndef _WIN32
// The default locale names a territory: a bare language from the environment gains its usual
// one, as the operating system's default-locale query reports it.
TEST(GetLanguage, DefaultLocaleOfABareLanguageNamesItsTerritory) {
    struct Case {
        const char* value;
        std::optional<std::string> expected;
    };
    // The expected values are compared after normalising, so "fr_CA.UTF-8" loses its codeset but
    // keeps its own territory, while the bare "de" must gain one.
    const Case cases[] = {{"de", "de_DE"}, {"fr_CA.UTF-8", "fr_CA"}, {"C.UTF-8", std::nullopt}, {"POSIX", std::nullopt}};
    // Keeps a copy, since setenv may invalidate a pointer into the environment. An unset variable
    // is remembered as no value, so it can be unset again rather than left empty.
    const std::optional<std::string> saved = platform::get_env("LC_ALL");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv("LC_ALL", c.value, 1);
        // Must be called after setenv, once for each case. LC_ALL outranks the other locale
        // variables, so they can keep the values they have on the machine.
        const std::vector<std::string> names = system_locale_names();
        // front() on an empty list is undefined, so the test stops here instead.
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(_normalise_language(names.front()), c.expected);
    }
    if (saved) ::setenv("LC_ALL", saved->c_str(), 1);
    else ::unsetenv("LC_ALL");
}
#endif

}  // namespace
}  // namespace lingwell
