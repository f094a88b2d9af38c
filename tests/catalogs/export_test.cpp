// The catalog export and the project compile, checked with GNU gettext (msgfmt --check, and
// msgfmt's own MO of our PO) and with Python's gettext loading every MO we write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogs/catalogs.hpp"
#include "model/project_state.hpp"
#include "support/home_folder.hpp"
#include "support/links.hpp"
#include "support/platform_text.hpp"
#include "test_support.hpp"

namespace lingwell::catalogs {
namespace {

using namespace catalogs_test;

// Runs the catalog export and the project compile over one shared set of findings and languages,
// then checks the template, PO and MO files they leave on disk. The Export fixture rebuilds that
// set for each test in a scratch folder and points the home folder variable into it, so the
// project compile writes below the scratch folder too. The tests go from a plain export over
// refused language codes and empty input to the question which output folder belongs to a project,
// and end with translations msgfmt would refuse. Tests that call GNU tools or Python ask for them
// first.
StringFinding finding(std::int64_t id, std::string text, std::string plural_text = {}) {
    // The id doubles as the line number, so finding 1 shows up as pkg/app.py:1 in the template
    // comment a test looks for.
    StringFinding f{id, "pkg/app.py", std::move(text), id, 4, id, 20, "_(...)"};
    if (!plural_text.empty()) {
        f.is_plural = true;
        f.plural_text = std::move(plural_text);
    }
    return f;
}

class Export : public ScratchDir {
protected:
    void SetUp() override {
        // Has to come first, as the lines below build their paths from dir_.
        ScratchDir::SetUp();
        // The project compile writes only into a project's output folder below the home folder.
        const char* home = std::getenv(home_folder::variable);
        // The value is copied because the setenv below may invalidate the pointer getenv returned.
        // Nullopt records that the variable was unset, which TearDown must tell apart from an
        // empty value.
        saved_home_ = home ? std::optional<std::string>(home) : std::nullopt;
        fs::create_directories(dir_ / "home");
        setenv(home_folder::variable, (dir_ / "home").c_str(), 1);
        // The texts cover what escaping can get wrong: non-ASCII letters, backslashes before n and
        // t, quotes, LF and CRLF ends, and a tab. Finding 8 is empty, and an empty msgid is the
        // header's key, so it must not become an entry of its own.
        findings = {finding(1, "Save"), finding(2, "Grüße aus Köln"),
                    finding(3, "Path C:\\new\\table"), finding(4, "Say \"hi\"\n"),
                    finding(5, "Windows line\r\n"), finding(6, "Tab\there"),
                    finding(7, "One file", "{n} files"), finding(8, ""), finding(9, "Untranslated")};
        // The line break is deliberate: a template comment is one line, so the export has to turn
        // it into a space.
        findings[0].context = "toolbar\nbutton";
        findings[0].note = "keep short";
        Language de{"de", "German"};
        de.translations = {{"Save", "Speichern"}, {"Grüße aus Köln", "Grüße aus Köln (de)"},
                           {"Path C:\\new\\table", "Pfad C:\\new\\table"},
                           {"Say \"hi\"\n", "Sag \"hallo\"\n"}, {"Windows line\r\n", "Windows-Zeile\r\n"},
                           {"Tab\there", "Tab\thier"}, {"Untranslated", "Übersetzt"}};
        // Plural forms are keyed by the singular text and stand in msgstr order: index 0 is used
        // for n = 1, index 1 for other numbers in German.
        de.plural_translations.insert_or_assign("One file", {"Eine Datei", "{n} Dateien"});
        // One translation only, so the other look-ups in this catalog show the fallback to the
        // English text. The hyphen in the code must become an underscore in the folder name.
        Language pt{"pt-BR", "Portuguese Brazil", {{"Save", "Salvar"}}};
        languages.insert_or_assign("de", de);
        languages.insert_or_assign("pt-BR", pt);
    }

    void TearDown() override {
        // The environment belongs to the whole process. Without this, later tests would see a home
        // folder inside a scratch folder that is no longer theirs.
        if (saved_home_) setenv(home_folder::variable, saved_home_->c_str(), 1);
        else unsetenv(home_folder::variable);
        ScratchDir::TearDown();
    }

    // A folder project below the scratch folder whose last output is its own output folder.
    ProjectState project_state() const {
        ProjectState state;
        state.root_path = dir_ / "tool";
        state.single_file_mode = false;
        state.findings = findings;
        state.languages = languages;
        // Set after the root folder, since two projects with the same folder name in different
        // places are expected to have different output folders.
        state.last_output_dir = state.output_dir();
        return state;
    }

    void export_all() {
        // Writes to dir_/locale, apart from the project compile's output below dir_/home, so one
        // test can hold both results and compare them.
        export_gettext_catalogs(dir_, languages, unique_enabled_strings(findings),
                                unique_plural_pairs(findings), &findings);
    }

    std::vector<StringFinding> findings;
    OrderedMap<Language> languages;
    std::optional<std::string> saved_home_;
};

TEST_F(Export, WritesFilesThatGnuAndPythonAccept) {
    REQUIRE_GETTEXT_TOOLS();
    export_all();
    fs::path pot = dir_ / "locale" / "messages.pot";
    fs::path de_po = dir_ / "locale" / "de" / "LC_MESSAGES" / "messages.po";
    fs::path de_mo = dir_ / "locale" / "de" / "LC_MESSAGES" / "messages.mo";
    fs::path pt_po = dir_ / "locale" / "pt_BR" / "LC_MESSAGES" / "messages.po";
    fs::path pt_mo = dir_ / "locale" / "pt_BR" / "LC_MESSAGES" / "messages.mo";
    // An assertion that ends the test, because the checks below read these files.
    for (const auto& p : {pot, de_po, de_mo, pt_po, pt_mo}) ASSERT_TRUE(fs::exists(p)) << p;
    EXPECT_FALSE(fs::exists(dir_ / "locale" / "pt-BR"));

    for (const auto& p : {pot, de_po, pt_po}) {
        SCOPED_TRACE(p.string());
        RunResult check = msgfmt_check(p);
        EXPECT_EQ(check.status, 0) << check.out;
    }
    std::string pot_text = read_bytes(pot);
    // Place, context and note are joined with " | ", and the context "toolbar\nbutton" arrives as
    // "toolbar button". A raw line break would put "button" on a line without the "#." mark, and
    // the PO file would no longer parse.
    EXPECT_NE(pot_text.find(platform_text::line_ends("#. pkg/app.py:1 | toolbar button | keep short\nmsgid \"Save\"")),
              std::string::npos);
    // The header's msgid stands at position 0, so a search from 1 finds a second empty msgid,
    // which finding 8 would cause if it were written.
    EXPECT_EQ(pot_text.find("msgid \"\"", 1), std::string::npos) << "only the header has msgid \"\"";
    EXPECT_NE(read_bytes(pt_po).find("Language: pt_BR\\n"), std::string::npos);

    // de is fully translated, so msgfmt's MO of our PO holds what ours holds, but for the
    // singular key ours adds beside each plural entry for `_()` look-ups of the same text.
    fs::path gnu_mo = dir_ / "gnu.mo";
    ASSERT_EQ(run("msgfmt -o " + shell_quote(gnu_mo.string()) + " " + shell_quote(de_po.string())).status, 0);
    RunResult ours = msgunfmt(de_mo), gnu = msgunfmt(gnu_mo);
    ASSERT_EQ(ours.status, 0) << ours.out;
    const std::string plural_entry = "msgid \"One file\"\nmsgid_plural";
    std::string expected = gnu.out;
    // Ends the test if the entry is absent, since insert at npos would throw.
    ASSERT_NE(expected.find(plural_entry), std::string::npos) << expected;
    // The extra singular entry goes directly before the plural one because MO keys are sorted:
    // "One file" comes before the key made of "One file", a NUL and "{n} files".
    expected.insert(expected.find(plural_entry), "msgid \"One file\"\nmsgstr \"Eine Datei\"\n\n");
    EXPECT_EQ(ours.out, expected);

    auto queries = lingwell::json::parse(R"J([["gettext","Save"],["gettext","Grüße aus Köln"],
        ["gettext","Path C:\\new\\table"],["gettext","Say \"hi\"\n"],["gettext","Windows line\r\n"],
        ["gettext","Tab\there"],["ngettext","One file","{n} files",1],
        ["ngettext","One file","{n} files",3],["gettext","Untranslated"],["charset"]])J");
    EXPECT_EQ(python_lookup(de_mo, queries), lingwell::json::parse(R"J(["Speichern",
        "Grüße aus Köln (de)","Pfad C:\\new\\table","Sag \"hallo\"\n","Windows-Zeile\r\n",
        "Tab\thier","Eine Datei","{n} Dateien","Übersetzt","UTF-8"])J"));
    // The same questions put to a catalog that translates only "Save". The rest come back as the
    // msgid, and ngettext picks from the English pair: "One file" for 1, "{n} files" for 3.
    EXPECT_EQ(python_lookup(pt_mo, queries), lingwell::json::parse(R"J(["Salvar",
        "Grüße aus Köln","Path C:\\new\\table","Say \"hi\"\n","Windows line\r\n",
        "Tab\there","One file","{n} files","Untranslated","UTF-8"])J"));
}

TEST_F(Export, ABadLanguageCodeWritesNothing) {
    for (std::string code : {"../escape", "a/b", "", "..", "x\ty"}) {
        SCOPED_TRACE(code);
        auto langs = languages;
        // The faulty code sits in the Language value while the map key is a harmless "bad", so the
        // check has to look at the code that names the folder. The valid de and pt-BR are in the
        // same map, and nothing of theirs may be written either.
        langs.insert_or_assign("bad", Language{code, "Bad"});
        EXPECT_THROW(export_gettext_catalogs(dir_, langs, unique_enabled_strings(findings),
                                             unique_plural_pairs(findings), &findings),
                     Error);
        EXPECT_FALSE(fs::exists(dir_ / "locale"));
        ProjectState state = project_state();
        state.languages = langs;
        EXPECT_THROW(compile_project_catalogs(state), Error);
        EXPECT_FALSE(fs::exists(*state.last_output_dir));
    }
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape"));
}

TEST_F(Export, WithoutFindingsOrLanguages) {
    export_gettext_catalogs(dir_, {}, {}, {});
    EXPECT_EQ(read_bytes(dir_ / "locale" / "messages.pot"),
              platform_text::line_ends("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"));
    // Exactly one entry in the folder: the template, with no language folder beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "locale"), fs::directory_iterator()), 1);

    // Without the project's findings the entries carry no comments but keep their plural form.
    export_gettext_catalogs(dir_, languages, {"Save", "One file"}, {{"One file", "{n} files"}});
    // "One file" is passed both as a string and as half of a pair, yet is written once, as a
    // plural entry. It gets the python-brace-format flag although its singular has no placeholder;
    // the {n} of the plural text is enough.
    EXPECT_EQ(read_bytes(dir_ / "locale" / "messages.pot"),
              platform_text::line_ends("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                         "msgid \"Save\"\nmsgstr \"\"\n\n"
                                         "#, python-brace-format\n"
                                         "msgid \"One file\"\nmsgid_plural \"{n} files\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n\n"));
}

TEST_F(Export, ProjectCompileRewritesLanguagesOnly) {
    ProjectState state = project_state();
    state.last_output_dir.reset();
    // No last output folder means there is nothing to update: the result is empty, no error is
    // thrown and no folder appears below home.
    EXPECT_TRUE(compile_project_catalogs(state).empty());
    EXPECT_FALSE(fs::exists(dir_ / "home" / "lingwell"));
    EXPECT_EQ(compile_language_catalog(std::nullopt, languages.at("de"), findings), std::nullopt);

    const fs::path out = state.output_dir();
    state.last_output_dir = out;
    std::vector<fs::path> written = compile_project_catalogs(state);
    // The result lists MO paths only, one per language, though a PO file is written beside each.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], out / "locale" / "de" / "LC_MESSAGES" / "messages.mo");
    EXPECT_EQ(written[1], out / "locale" / "pt_BR" / "LC_MESSAGES" / "messages.mo");
    EXPECT_FALSE(fs::exists(out / "locale" / "messages.pot"));
    // The same files as the export writes.
    std::string po = read_bytes(out / "locale" / "de" / "LC_MESSAGES" / "messages.po");
    std::string mo = read_bytes(written[0]);
    // Exports the same findings and languages to another folder. The bytes kept in po and mo were
    // read before, so the comparison shows that both ways of writing agree.
    export_all();
    EXPECT_EQ(read_bytes(dir_ / "locale" / "de" / "LC_MESSAGES" / "messages.po"), po);
    EXPECT_EQ(read_bytes(dir_ / "locale" / "de" / "LC_MESSAGES" / "messages.mo"), mo);

    state.languages = {};
    EXPECT_TRUE(compile_project_catalogs(state).empty());
}

// Every file below `dir` with its bytes, to show that nothing changed there.
std::map<fs::path, std::string> snapshot(const fs::path& dir) {
    std::map<fs::path, std::string> files;
    std::error_code ec;
    // The error_code forms do not throw: a folder that does not exist gives an empty map, and an
    // error on the way ends the walk.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files[it->path()] = read_bytes(it->path());
    return files;
}

TEST_F(Export, ProjectCompileWritesOnlyIntoTheProjectsOwnOutputFolder) {
    const fs::path source_po = dir_ / "tool" / "locale" / "de" / "LC_MESSAGES" / "messages.po";
    // The project keeps a catalog exactly where a compile into its root folder would write, so
    // such a compile would overwrite it and change the snapshot.
    write_bytes(source_po, "msgid \"\"\nmsgstr \"the project's own\"\n");
    ProjectState other;  // a project of the same name elsewhere
    other.root_path = dir_ / "elsewhere" / "tool";
    other.single_file_mode = false;
    // In turn: the project's root, the same root with a trailing separator, an unrelated folder,
    // the output folder of the project of the same name, and a made-up name beside the project's
    // own output folder.
    for (const fs::path& foreign : {dir_ / "tool", dir_ / "tool" / "", dir_ / "elsewhere", other.output_dir(),
                                    dir_ / "home" / "lingwell" / "tool" / "tool-0123456789abcdef"}) {
        SCOPED_TRACE(foreign.string());
        // Taken over the whole scratch folder, which also holds the home folder, so a write to
        // either place would be noticed.
        const auto before = snapshot(dir_);
        ProjectState state = project_state();
        state.last_output_dir = foreign;
        EXPECT_TRUE(compile_project_catalogs(state).empty());
        EXPECT_EQ(snapshot(dir_), before);
    }

    // A link planted on the way to a catalog is refused before anything is written.
    ProjectState state = project_state();
    const fs::path out = *state.last_output_dir, target = dir_ / "target";
    fs::create_directories(out / "locale");
    // LC_MESSAGES already exists behind the link, so a compile that followed the link would find
    // its folder ready and leave files in it.
    fs::create_directories(target / "LC_MESSAGES");
    ASSERT_TRUE(test_links::make_link(target, out / "locale" / "pt_BR", true));
    EXPECT_THROW(compile_project_catalogs(state), Error);
    EXPECT_TRUE(fs::is_empty(target / "LC_MESSAGES"));
    EXPECT_FALSE(fs::exists(out / "locale" / "de")) << "checked before the first language is written";

    // A project loaded from inside an output folder of the naming before the hash: refused.
    ProjectState inside;
    inside.root_path = dir_ / "home" / "lingwell" / "tool" / "tool";
    inside.single_file_mode = false;
    inside.languages = languages;
    inside.last_output_dir = inside.root_path;
    // Ownership holds for this folder, so the refusal below must come from a further check. Here
    // the output folder is the project's root itself, and a compile would write into the project's
    // source.
    ASSERT_TRUE(inside.owns_output_dir(*inside.last_output_dir));
    EXPECT_THROW(compile_project_catalogs(inside), Error);
    EXPECT_FALSE(fs::exists(*inside.root_path / "locale"));
}

}  // namespace
}  // namespace lingwell::catalogs

namespace lingwell::catalogs {
namespace {

// Translations msgfmt --check would refuse, and plural entries with forms left empty, are written
// untranslated and named; the catalogs pass msgfmt --check and Python falls back to English
// for them, while the language keeps what was typed.
TEST_F(Export, WhatMsgfmtRefusesIsWrittenUntranslatedAndNamed) {
    REQUIRE_GETTEXT_TOOLS();
    findings = {finding(1, "Done\n", "All done\n"), finding(2, "Used: %0.02f mm"), finding(3, "Saved\n"),
                finding(4, "{n} file\n", "{n} files\n"), finding(5, "Open"), finding(6, "%d copied", "%d copied")};
    Language de{"de", "German"};
    // "Used" loses its one placeholder and "Saved" its trailing line feed. "Open" is correct and
    // has to survive beside the refused ones.
    de.translations = {{"Used: %0.02f mm", "Verbraucht: mm"}, {"Saved\n", "Gespeichert"}, {"Open", "Öffnen"}};
    de.plural_translations.insert_or_assign("Done\n", {"Fertig\n", ""});
    de.plural_translations.insert_or_assign("{n} file\n", {"{n} Datei\n", "{n} Dateien\n"});
    // Only the first form lacks %d. The reason counts forms from 1, so msgstr[0] is reported as
    // "plural form 1".
    de.plural_translations.insert_or_assign("%d copied", {"eine kopiert", "%d kopiert"});
    Language ru{"ru", "Russian"};
    ru.plural_translations.insert_or_assign("{n} file\n", {"{n} файл\n", "{n} файла\n"});  // two of three
    languages = {};
    languages.insert_or_assign("de", de);
    languages.insert_or_assign("ru", ru);
    // Compared after the compile, to show that leaving an entry out of the files does not clear it
    // in the project.
    const Language kept = de;

    ProjectState state = project_state();
    std::vector<CatalogProblem> left_out;
    // Two paths in spite of the refused entries: a bad translation costs its entry, not the
    // catalog.
    ASSERT_EQ(compile_project_catalogs(state, &left_out).size(), 2u);
    std::vector<std::string> named;
    for (const CatalogProblem& p : left_out) named.push_back(p.language + " " + p.msgid + " " + p.reason);
    // Within a language the problems follow the order of the findings. Texts with no translation
    // at all, such as "Open" in ru, are not reported; an entry counts as a problem once something
    // was typed and cannot be used.
    EXPECT_EQ(named, (std::vector<std::string>{
                         "de Done\n not every plural form is translated",
                         "de Used: %0.02f mm the translation has another number of unnamed placeholders (python-format)",
                         "de Saved\n the translation and the text differ in a trailing line feed",
                         "de %d copied plural form 1: the translation has another number of unnamed placeholders "
                         "(python-format)",
                         "ru {n} file\n not every plural form is translated"}));
    EXPECT_EQ(state.languages.at("de"), kept);

    const fs::path locale = *state.last_output_dir / "locale";
    const std::string po = read_bytes(locale / "de" / "LC_MESSAGES" / "messages.po");
    using platform_text::line_ends;
    // "Fertig\n" was typed for the first form, but the empty second form blanks both.
    EXPECT_NE(po.find(line_ends("msgid \"Done\\n\"\nmsgid_plural \"All done\\n\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n")),
              std::string::npos) << po;
    EXPECT_NE(po.find(line_ends("#, python-format\nmsgid \"Used: %0.02f mm\"\nmsgstr \"\"\n")), std::string::npos) << po;
    EXPECT_NE(po.find(line_ends("#, python-brace-format\nmsgid \"{n} file\\n\"\nmsgid_plural \"{n} files\\n\"\n"
                                "msgstr[0] \"{n} Datei\\n\"\nmsgstr[1] \"{n} Dateien\\n\"\n")),
              std::string::npos) << po;
    for (const char* code : {"de", "ru"}) {
        SCOPED_TRACE(code);
        RunResult check = msgfmt_check(locale / code / "LC_MESSAGES" / "messages.po");
        EXPECT_EQ(check.status, 0) << check.out;
    }
    auto queries = lingwell::json::parse(R"J([["ngettext","Done\n","All done\n",1],["ngettext","Done\n","All done\n",2],
        ["gettext","Used: %0.02f mm"],["gettext","Saved\n"],["gettext","Open"],
        ["ngettext","{n} file\n","{n} files\n",2],["ngettext","%d copied","%d copied",2]])J");
    EXPECT_EQ(python_lookup(locale / "de" / "LC_MESSAGES" / "messages.mo", queries),
              lingwell::json::parse(R"J(["Done\n","All done\n","Used: %0.02f mm","Saved\n","Öffnen",
                  "{n} Dateien\n","%d copied"])J"));
    // For n = 2 Russian would use its second form, which was typed. As the third is missing, the
    // whole entry is left out and the English plural comes back.
    EXPECT_EQ(python_lookup(locale / "ru" / "LC_MESSAGES" / "messages.mo", queries),
              lingwell::json::parse(R"J(["Done\n","All done\n","Used: %0.02f mm","Saved\n","Open",
                  "{n} files\n","%d copied"])J"));
}

}  // namespace
}  // namespace lingwell::catalogs
