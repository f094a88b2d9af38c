// Notes, contexts and reasons are stored in the interface language; with a translated interface
// a wrapped literal is still rated by how it was recorded.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/i18n.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

const char* kCatalog = R"(msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "already wrapped in gettext; kept unchanged"
msgstr "schon verpackt, bleibt so"

msgid "already wrapped in gettext"
msgstr "bereits in gettext"

msgid "already wrapped"
msgstr "eingepackt"

msgid "{name} argument{location}"
msgstr "Argument von {name}{location}"

msgid " in function {function_name}"
msgstr " in Funktion {function_name}"

msgid "user-facing call: {name}"
msgstr "Aufruf: {nam}"
)";

// Compiles the German catalog into `dir`/de/LC_MESSAGES; false when msgfmt is missing.
bool compile_catalog(testing::TempDir& dir) {
    const auto po = dir.write("messages.po", kCatalog);
    const auto mo_dir = dir.path() / "de" / "LC_MESSAGES";
    std::filesystem::create_directories(mo_dir);
    const std::string cmd = "msgfmt -o '" + (mo_dir / "messages.mo").string() + "' '" + po.string() + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

TEST(TranslatedInterface, NotesAndReasonsInTheInterfaceLanguage) {
    testing::TempDir dir;
    if (!compile_catalog(dir)) GTEST_SKIP() << "msgfmt is not installed";
    install_translation_from(dir.path(), std::vector<std::string>{"de"});

    const auto findings = testing::scan_source("def f():\n    _('Wrapped text')\n    print('Hello there')\n");
    reset_translation();

    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].note, "schon verpackt, bleibt so");
    EXPECT_EQ(findings[0].context, "Argument von _ in Funktion f");
    EXPECT_EQ(findings[0].confidence, "High");
    EXPECT_EQ(findings[0].confidence_reason, "bereits in gettext");
    // A translation whose placeholders do not fit falls back to the English text.
    EXPECT_EQ(findings[1].confidence_reason, "user-facing call: print");
}

// Every worker of a project scan translates through the one installed catalog.
TEST(TranslatedInterface, EveryScanThreadReadsTheInstalledCatalog) {
    testing::TempDir dir;
    if (!compile_catalog(dir)) GTEST_SKIP() << "msgfmt is not installed";
    for (int i = 0; i < 64; ++i)
        dir.write("project/m" + std::to_string(i) + ".py", "def f():\n    _('Wrapped text')\n    print('Hello there')\n");
    install_translation_from(dir.path(), std::vector<std::string>{"de"});
    const ProjectScanResult r = scan_project_with_threads(8, dir.path() / "project", false);
    reset_translation();

    ASSERT_EQ(r.findings.size(), 128u);
    for (std::size_t i = 0; i < r.findings.size(); i += 2) {
        EXPECT_EQ(r.findings[i].note, "schon verpackt, bleibt so");
        EXPECT_EQ(r.findings[i].context, "Argument von _ in Funktion f");
        EXPECT_EQ(r.findings[i + 1].confidence_reason, "user-facing call: print");
    }
}

}  // namespace
}  // namespace lingwell::scanner
