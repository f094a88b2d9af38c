// Small programs that use strings as data (settings keys, device commands, configuration
// lines, code templates, data files, label keys, typed answers, internal window names, a
// printer's character table, a memory layout read at run time, calendar properties, values
// that reach their use through names, parameters and attributes) beside
// interface text, taken with the default choices through the harness: scanned, given a pseudo
// language that changes every text, exported and generated, then run by CPython. The data each
// program writes or sends stays byte for byte what the original writes; its interface text
// comes out pseudo-translated; the language option never reaches its own option parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/project_state.hpp"
#include "model/records_json.hpp"
#include "test_support.hpp"
#include "text/json.hpp"

namespace fs = std::filesystem;
using namespace lingwell;
using lingwell::testing::quoted;
using lingwell::testing::read_file;
using lingwell::testing::run;
using lingwell::testing::write_file;

namespace {

const fs::path kFixture = fs::path(LINGWELL_SOURCE_DIR) / "tests" / "output" / "fixtures" / "safe_defaults";
const fs::path kHarness = lingwell::testing::harness_path();

// The programs to run, and what each reads on its standard input.
const std::vector<std::pair<std::string, std::string>> kPrograms = {
    {"settings_store.py", ""}, {"device_commands.py", ""}, {"config_file.py", ""},
    {"code_generator.py", ""}, {"data_writer.py", ""},     {"labels.py", ""},
    {"typed_input.py", "yes\nsave as\n"}, {"widgets.py", ""}, {"class_underscore.py", ""},
    {"own_gettext.py", ""},    {"plural_both.py", ""},
    {"label_codes.py", ""},    {"memory_layout.py", ""}, {"calendar_export.py", "Family and friends\n"},
    {"own_translator.py", ""}, {"local_underscore.py", ""},
    // Data that reaches its use through a parameter, a local template, a class attribute
    // compared in another module, a key looked up by parameter, a column found by header.
    {"settings_writer.py", ""}, {"plugin_loader.py", ""}, {"device_profiles.py", ""},
    {"colour_dialog.py", ""},   {"csv_import.py", ""},
};

// A line end stays last, as msgfmt wants a translation to end like its text.
std::string pseudo(const std::string& text) {
    if (!text.empty() && text.back() == '\n') return "[~" + text.substr(0, text.size() - 1) + "~]\n";
    return "[~" + text + "~]";
}

// Every file a run left in its working folder (byte code caches aside).
std::map<std::string, std::string> written_files(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().generic_string().find("__pycache__") != std::string::npos) continue;
        out[e.path().lexically_relative(dir).generic_string()] = read_file(e.path());
    }
    return out;
}

struct ProgramRun {
    int status;
    std::string output;
    std::map<std::string, std::string> files;
};

ProgramRun run_program(const std::string& python, const fs::path& script, const std::string& input, const fs::path& work,
                const std::string& env, const std::string& args) {
    fs::remove_all(work);
    fs::create_directories(work);
    write_file(work.parent_path() / (work.filename().string() + ".in"), input);
    const std::string clean = "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LINGWELL_LANG LANG=C.UTF-8 "
                              "PYTHONIOENCODING=utf-8 PYTHONDONTWRITEBYTECODE=1 ";
    auto r = run("cd " + quoted(work) + " && " + clean + env + " " + python + " " + quoted(script) + args + " < " +
                 quoted(work.parent_path() / (work.filename().string() + ".in")) + " 2>&1");
    return ProgramRun{r.status, r.output, written_files(work)};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos) lf = text.size();
        out.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return out;
}

TEST(SafeDefaults, TranslatedProgramsKeepTheirDataAndTranslateTheirInterface) {
    if (!fs::exists(kHarness)) GTEST_SKIP() << "lingwell-harness is not built";
    std::vector<std::string> pythons;
    if (std::string p38 = lingwell::testing::python38(); !p38.empty()) pythons.push_back(p38);
    if (lingwell::testing::python_runs("python3")) pythons.push_back("python3");
    if (pythons.empty()) GTEST_SKIP() << "no CPython";

    lingwell::testing::TempDir tmp;
    const fs::path src = tmp.path() / "programs";
    fs::copy(kFixture, src, fs::copy_options::recursive);

    // Scan with the default choices.
    auto scanned = run(quoted(kHarness) + " scan " + quoted(src));
    ASSERT_EQ(scanned.status, 0) << scanned.output;
    const json::Value scan = json::parse(scanned.output);
    ProjectState state;
    state.root_path = src;
    state.single_file_mode = false;
    for (const auto& [rel, text] : scan.as_object().at("files").as_object())
        state.files.insert_or_assign(rel, text.as_string());
    for (const json::Value& f : scan.as_object().at("findings").as_array())
        state.findings.push_back(finding_from_json(f));

    // A pseudo language that changes every text and keeps its placeholders.
    Language xx{"xx", "Pseudo"};
    for (const StringFinding& f : state.findings) {
        xx.translations.insert_or_assign(f.text, pseudo(f.text));
        if (f.is_plural && !f.plural_text.empty())
            xx.plural_translations.insert_or_assign(f.text, std::vector<std::string>{pseudo(f.text), pseudo(f.plural_text)});
    }
    state.languages.insert_or_assign("xx", xx);
    write_file(tmp.path() / "cache.json", state.cache_text());

    const fs::path out = tmp.path() / "out";
    auto exported = run(quoted(kHarness) + " export " + quoted(tmp.path() / "cache.json") + " " + quoted(out) + " 2>&1");
    ASSERT_EQ(exported.status, 0) << exported.output;
    auto generated = run(quoted(kHarness) + " generate " + quoted(tmp.path() / "cache.json") + " " + quoted(out) + " 2>&1");
    ASSERT_EQ(generated.status, 0) << generated.output;
    const fs::path po = out / "locale" / "xx" / "LC_MESSAGES" / "messages.po";
    if (lingwell::testing::have_program("msgfmt")) {
        // One entry per msgid and placeholders kept: msgfmt refuses anything else.
        auto checked = run("msgfmt --check-format -o /dev/null " + quoted(po) + " 2>&1");
        EXPECT_EQ(checked.status, 0) << checked.output;
    }

    for (const std::string& python : pythons) {
        for (const auto& [program, input] : kPrograms) {
            SCOPED_TRACE(python + " " + program);
            const ProgramRun original = run_program(python, src / program, input, tmp.path() / "work", "", "");
            ASSERT_EQ(original.status, 0) << original.output;
            ASSERT_FALSE(original.output.empty());
            std::vector<std::string> expected;
            // The program's own translation (its lines start "own:") serves the texts the
            // catalog leaves untranslated; every other line is interface text.
            for (const std::string& line : lines_of(original.output))
                expected.push_back(line.rfind("own:", 0) == 0 ? line : pseudo(line));

            const ProgramRun english = run_program(python, out / program, input, tmp.path() / "work", "", " --lang=en");
            EXPECT_EQ(english.status, 0) << english.output;
            EXPECT_EQ(english.output, original.output);
            EXPECT_EQ(english.files, original.files);
            for (const auto& [env, args] : {std::pair<std::string, std::string>{"", " --lang xx"},
                                            {"", " --lang=xx"},
                                            {"LINGWELL_LANG=xx", ""}}) {
                SCOPED_TRACE(env + args);
                const ProgramRun translated = run_program(python, out / program, input, tmp.path() / "work", env, args);
                EXPECT_EQ(translated.status, 0) << translated.output;
                EXPECT_EQ(lines_of(translated.output), expected) << translated.output;
                EXPECT_EQ(translated.files, original.files);
            }
        }
    }
}

}  // namespace
