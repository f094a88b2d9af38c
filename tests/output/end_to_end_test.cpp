// A real small program through the whole road: scanned, generated, compiled and run by CPython
// in German against a catalog compiled by msgfmt, its diff applied by GNU patch, and its output
// backed up and restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "catalogs/catalogs.hpp"
#include "model/project_state.hpp"
#include "output/files.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"
#include "support/platform_text.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using namespace lingwell;
using lingwell::testing::quoted;
using lingwell::testing::read_file;
using lingwell::testing::run;
using lingwell::testing::write_file;
using platform_text::line_ends;
using platform_text::separators;

namespace {

// Used only as the source of a copy: SetUp gives each test its own tree, so a test may add modules
// without touching the fixture.
const fs::path kFixture = fs::path(LINGWELL_SOURCE_DIR) / "tests" / "output" / "fixtures" / "e2e_project";

// Maps each regular file's path, relative to the folder and written with "/", to its content, so
// two trees compare with one ==. Folders are not recorded, so an empty one makes no difference.
std::map<std::string, std::string> tree_files(const fs::path& dir, bool with_times = false) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::string value = read_file(e.path());
        // Adds the time of the last write to the value, so that equal maps then also mean equal
        // file times.
        if (with_times)
            value += "@" + std::to_string(fs::last_write_time(e.path()).time_since_epoch().count());
        out[e.path().lexically_relative(dir).generic_string()] = value;
    }
    return out;
}

// Each test starts from a fresh copy of the fixture project, already scanned and with German
// translations for its texts. The tests then change `state` and the copy as they need.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        root = home.dir.path() / "work" / "greeter";
        fs::create_directories(root.parent_path());
        fs::copy(kFixture, root, fs::copy_options::recursive);
        auto scan = scanner::scan_project(root, false);
        state.root_path = root;
        state.single_file_mode = false;
        state.files = scan.files;
        state.findings = scan.findings;
        Language de{"de", "German"};
        de.translations.insert_or_assign("Welcome to the greeting tool", "Willkommen beim Grußprogramm");
        de.translations.insert_or_assign("Hello {name}, nice to see you", "Hallo {name}, schön dich zu sehen");
        de.translations.insert_or_assign("Goodbye and see you soon", "Auf Wiedersehen und bis bald");
        // Every plural finding gets the same two German forms, the one for a single file first.
        for (const auto& f : state.findings)
            if (f.is_plural)
                de.plural_translations.insert_or_assign(f.text, std::vector<std::string>{"{count} Datei kopiert",
                                                                                        "{count} Dateien kopiert"});
        state.languages.insert_or_assign("de", de);
    }

    // Returns the first finding with this text, or nullptr. The pointer goes into state.findings,
    // so it must not be kept across a new scan that replaces the list.
    const StringFinding* find(const std::string& text) const {
        for (const auto& f : state.findings)
            if (f.text == text) return &f;
        return nullptr;
    }

    lingwell::testing::PrivateHome home;
    fs::path root;
    ProjectState state;
};

TEST_F(EndToEnd, ScanFindsTheFixtureTexts) {
    std::vector<std::string> keys;
    for (const auto& [rel, text] : state.files) keys.push_back(rel);
    EXPECT_EQ(keys, platform_text::relative_paths(
                        {"app.py", "pkg/__init__.py", "pkg/greetings.py", "pkg/sub/__init__.py", "pkg/sub/deep.py"}));
    for (const char* text : {"Welcome to the greeting tool", "Hello {name}, nice to see you",
                             "Goodbye and see you soon"}) {
        SCOPED_TRACE(text);
        const StringFinding* f = find(text);
        // Has to be an ASSERT, since the next line reads through the pointer.
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->enabled);
    }
    bool plural = false;
    // One finding must meet all three conditions at once: plural, enabled, and with a replacement
    // to write.
    for (const auto& f : state.findings) plural = plural || (f.is_plural && f.enabled && !f.plural_replacement.empty());
    EXPECT_TRUE(plural);
}

TEST_F(EndToEnd, GeneratedProgramCompilesAndRunsInGerman) {
    std::string python = lingwell::testing::python_for_checks();
    if (python.empty()) GTEST_SKIP() << "no CPython";
    fs::path out = output::write_generated_project(state);

    // Every generated module compiles (one interpreter for all of them).
    std::string list;
    // The keys of state.files are relative paths, and each must have its counterpart below the
    // output folder.
    for (const auto& [rel, text] : state.files) list += " " + quoted(out / rel);
    // Files are read as bytes so that compile honours their coding lines itself. The exit status
    // is the number of modules that failed, so 0 means that all of them compile.
    auto compiled = run(python + " -c \"import sys\nbad = 0\nfor p in sys.argv[1:]:\n"
                                 "    try:\n        compile(open(p, 'rb').read(), p, 'exec', dont_inherit=True)\n"
                                 "    except Exception as e:\n        print(p, e); bad += 1\nsys.exit(bad)\"" +
                        list + " 2>&1");
    EXPECT_EQ(compiled.status, 0) << compiled.output;

    // The shebang and coding lines, the docstring and the future import keep their places.
    std::string app = read_file(out / "app.py");
    // rfind with position 0 tests how the file begins. The block has to come after the future
    // import, because Python accepts such an import only before other statements.
    EXPECT_EQ(app.rfind(line_ends("#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n\"\"\"Greets the user and reports "
                                  "what was copied.\"\"\"\nfrom __future__ import annotations\n" +
                                  std::string(output::BOOTSTRAP_BEGIN_MARKER) + "\n"),
                        0),
              0u)
        << app;
    // deep.py lies two folders below the top, so its path to the catalogs climbs with two '..'.
    std::string deep = read_file(out / "pkg" / "sub" / "deep.py");
    EXPECT_NE(deep.find("os.path.join(os.path.dirname(__file__), '..', '..', 'locale')"), std::string::npos);
    EXPECT_EQ(read_file(out / "pkg" / "sub" / "__init__.py"), "");

    // The catalog compiled by GNU msgfmt, then the program run in German and in English.
    fs::path mo_dir = out / "locale" / "de" / "LC_MESSAGES";
    // msgfmt writes messages.mo to the place where gettext looks for it, locale/de/LC_MESSAGES, so
    // the run below reads the catalog that GNU msgfmt compiled.
    if (lingwell::testing::have_program("msgfmt")) {
        auto fmt = run("msgfmt --check -o " + quoted(mo_dir / "messages.mo") + " " + quoted(mo_dir / "messages.po") +
                       " 2>&1");
        ASSERT_EQ(fmt.status, 0) << fmt.output;
    }
    // Removes the variables that could select a language on this machine, leaving the choice to
    // the option or to LINGWELL_LANG. The fixed encoding lets "ß" and "ö" pass through the pipe as
    // UTF-8.
    std::string env = "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LINGWELL_LANG LANG=C.UTF-8 PYTHONIOENCODING=utf-8 ";
    // Started from "/" so that the catalogs can be found only by way of the module's own path, not
    // the working folder.
    auto german = run("cd / && " + env + python + " " + quoted(out / "app.py") + " --lang de 2>&1");
    EXPECT_EQ(german.status, 0) << german.output;
    // The counts 3 and 1 show both plural forms: 3 takes the second German form, 1 the first.
    EXPECT_EQ(german.output,
              "Willkommen beim Grußprogramm\nHallo Ana, schön dich zu sehen\n3 Dateien kopiert\n1 Datei kopiert\n"
              "Auf Wiedersehen und bis bald\n");
    auto german_env = run("cd / && " + env + "LINGWELL_LANG=de_DE.UTF-8 " + python + " " + quoted(out / "app.py") + " 2>&1");
    EXPECT_EQ(german_env.output, german.output);
    // Uses the other spelling of the option. The state holds no English catalog, so the program
    // prints its source texts.
    auto english = run("cd / && " + env + python + " " + quoted(out / "app.py") + " --lang=en 2>&1");
    EXPECT_EQ(english.status, 0) << english.output;
    EXPECT_EQ(english.output,
              "Welcome to the greeting tool\nHello Ana, nice to see you\nCopied 3 files\nCopied 1 file\n"
              "Goodbye and see you soon\n");
}

TEST_F(EndToEnd, PatchTurnsTheSourcesIntoTheGeneratedTree) {
    if (!lingwell::testing::have_program("patch")) GTEST_SKIP() << "patch is not installed";
    lingwell::testing::TempDir tmp;
    // Writes the texts as the scan recorded them, which are the ones the diff is compared with.
    for (const auto& [rel, text] : state.files) write_file(tmp.path() / "src" / rel, text);
    std::string diff = output::build_full_diff(state);
    if (platform_text::kWindows) {
        // The names carry the platform's separators, which GNU patch on Windows reads as such;
        // the Linux patch this build reaches through the host bridge is given them with "/".
        ASSERT_NE(diff.find("\n--- original/pkg\\greetings.py\n+++ generated/pkg\\greetings.py\n"), std::string::npos)
            << diff;
        std::size_t at = 0;
        for (std::size_t end; at < diff.size(); at = end + 1) {
            // A last line without a line feed makes find return npos; min turns that into the end
            // of the text, and the loop stops after it.
            end = std::min(diff.find('\n', at), diff.size());
            const auto line = diff.begin() + static_cast<std::ptrdiff_t>(at);
            // 13 and 14 are the lengths of the two prefixes. Only these header lines are changed,
            // because a backslash in a line of code belongs to the program.
            if (diff.compare(at, 13, "--- original/") == 0 || diff.compare(at, 14, "+++ generated/") == 0)
                std::replace(line, line + static_cast<std::ptrdiff_t>(end - at), '\\', '/');
        }
    }
    write_file(tmp.path() / "all.diff", diff);
    // -p1 strips the leading "original/" or "generated/", so the names fit the tree in src.
    // Without --no-backup-if-mismatch a hunk applied with an offset could leave an .orig file,
    // which the comparison of the trees would count as an extra.
    auto patched = run("cd " + quoted(tmp.path() / "src") + " && patch -p1 --batch --no-backup-if-mismatch < ../all.diff 2>&1");
    ASSERT_EQ(patched.status, 0) << patched.output;
    auto generated = output::build_generated_files(state);
    std::map<std::string, std::string> expected;
    // The generated names may carry the platform's separators, while tree_files writes "/".
    for (const auto& [rel, text] : generated) expected[fs::path(rel).generic_string()] = text;
    EXPECT_EQ(tree_files(tmp.path() / "src"), expected);
}

TEST_F(EndToEnd, BackupWriteAgainRestore) {
#ifndef LINGWELL_TEST_SEAMS
    GTEST_SKIP() << "needs LINGWELL_TEST_SEAMS";
#else
    std::time_t now = 1798000000;
    // The clock reads `now` through a reference, so raising the variable below is enough to move
    // the time on.
    output::set_clock_for_testing([&now] { return now; });
    fs::path out = output::write_generated_project(state);
    auto first = tree_files(out, true);
    now += 1;
    // With every finding off, the second output must differ from the first; otherwise the
    // comparison after the restore would prove nothing.
    for (auto& f : state.findings) f.enabled = false;
    output::write_generated_project(state);
    auto second = tree_files(out, true);
    EXPECT_NE(second, first);
    auto used = output::restore_latest_backup(state);
    ASSERT_TRUE(used);
    // Compared with times, so the restore has to bring back the files' dates as well as their
    // contents.
    EXPECT_EQ(tree_files(out, true), first);
    // The backup itself is still whole after the restore, so its files were copied back, not
    // moved.
    EXPECT_EQ(tree_files(*used, true), first);
    output::set_clock_for_testing({});
#endif
}

// Every catalog the generated project gets passes msgfmt --check, also with plural texts that
// begin or end with a line feed, translations that lose one or a placeholder, and plural
// entries of which only some forms are translated; what msgfmt would refuse is left out and
// named, and the program falls back to English there.
TEST_F(EndToEnd, EveryCatalogPassesMsgfmtCheck) {
    if (!lingwell::testing::have_program("msgfmt")) GTEST_SKIP() << "msgfmt is not installed";
    // Adds a plural text that ends with a line feed, one that begins with one, and a text with a %
    // placeholder. The project is then scanned again so that the state knows them.
    write_file(root / "pkg" / "report.py",
               "def removed(count):\n    return \"Removed {count} file.\\n\".format(count=count)\n\n\n"
               "def left(count):\n    return \"\\n{count} item left\".format(count=count)\n\n\n"
               "def used(mm):\n    return \"Used: %0.02f mm\" % mm\n");
    auto scan = scanner::scan_project(root, false);
    state.files = scan.files;
    state.findings = scan.findings;
    const std::string removed = "Removed {count} file.\n", left = "\n{count} item left";
    for (auto& f : state.findings)
        if (f.text == removed) f.enabled = true;  // the scanner leaves it to the user
    ASSERT_TRUE(find(removed) && find(removed)->is_plural);
    ASSERT_TRUE(find(left) && find(left)->is_plural);
    ASSERT_TRUE(find("Used: %0.02f mm"));
    Language& de = state.languages.at("de");
    // The second form is empty, so only part of this entry is translated.
    de.plural_translations.insert_or_assign(removed, std::vector<std::string>{"{count} Datei entfernt.\n", ""});
    // Both forms lack the line feed that the English text begins with, which msgfmt refuses.
    de.plural_translations.insert_or_assign(left, std::vector<std::string>{"{count} Eintrag übrig", "{count} Einträge übrig"});
    // Lost its %0.02f placeholder.
    de.translations.insert_or_assign("Used: %0.02f mm", "Verbraucht: mm");
    Language ru{"ru", "Russian"};
    // Russian has three plural forms. Two are given here, so this entry is left out, while the
    // next has all three and stays.
    ru.plural_translations.insert_or_assign(removed, std::vector<std::string>{"Удалён {count} файл.\n", "Удалено {count} файла.\n"});
    ru.plural_translations.insert_or_assign(left, std::vector<std::string>{"\nОстался {count} элемент", "\nОсталось {count} элемента",
                                                                           "\nОсталось {count} элементов"});
    state.languages.insert_or_assign("ru", ru);
    Language ja{"ja", "Japanese"};
    // Japanese has a single plural form, so one text makes the entry complete.
    ja.plural_translations.insert_or_assign(removed, std::vector<std::string>{"{count} 個のファイルを削除しました。\n"});
    ja.translations.insert_or_assign("Used: %0.02f mm", "使用量: %0.02f mm");
    state.languages.insert_or_assign("ja", ja);
    // Kept from before the writing and compiling, to show that leaving entries out of the catalogs
    // does not remove them from the state.
    const auto languages = state.languages;

    fs::path out = output::write_generated_project(state);
    std::vector<catalogs::CatalogProblem> left_out;
    ASSERT_EQ(catalogs::compile_project_catalogs(state, &left_out).size(), 3u);
    EXPECT_EQ(state.languages, languages) << "the review cache keeps what was typed";
    std::vector<std::string> named;
    for (const auto& p : left_out) named.push_back(p.language + ": " + p.msgid);
    // Three German entries and one Russian. Japanese has no entry for the "item left" text, and an
    // untranslated entry is not reported as a problem.
    EXPECT_EQ(named, (std::vector<std::string>{"de: " + removed, "de: " + left, "de: Used: %0.02f mm", "ru: " + removed}));
    for (const char* po : {"messages.pot", "de/LC_MESSAGES/messages.po", "ru/LC_MESSAGES/messages.po",
                           "ja/LC_MESSAGES/messages.po"}) {
        SCOPED_TRACE(po);
        // Only the check counts, so the compiled result is thrown away. The template is checked
        // along with the three languages.
        auto check = run("msgfmt --check -o /dev/null " + quoted(out / "locale" / po) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
    }
    // msgfmt compares placeholders only in entries with this flag, so without it a lost %0.02f
    // would pass the check unnoticed.
    EXPECT_NE(read_file(out / "locale" / "messages.pot").find(line_ends("#, python-format\nmsgid \"Used: %0.02f mm\"")),
              std::string::npos);
}

}  // namespace
