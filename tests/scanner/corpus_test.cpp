// Two properties over a real corpus (CPython 3.8's standard library when it is installed, else
// the fixtures), checked by CPython itself in one process: every finding's span is the literal
// it claims, and every replacement is an expression with the literal's value.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "app/i18n.hpp"
#include "scanner/scanner.hpp"
#include "scanner/source_index.hpp"
#include "test_support.hpp"
#include "text/json.hpp"

namespace lingwell::scanner {
namespace {

namespace fs = std::filesystem;

// Scans the Python files below a chosen folder, hands the findings as JSON to a Python script and
// turns the mismatches it reports into test failures. corpus() chooses interpreter and folder
// together by way of run(), which returns a command's standard output, or nothing when the command
// cannot be started or does not exit with 0. The test then goes through scan, JSON file, script
// and report in that order. It is skipped when no interpreter is found, and fails when no file
// could be scanned or no finding came out.
std::optional<std::string> run(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // pclose waits for the command and returns its status, so it has to follow the read loop. A
    // program the shell cannot find also ends here with a nonzero status.
    if (::pclose(pipe) != 0) return std::nullopt;
    return out;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The python3.8 on PATH or pyenv's; nothing when the machine has none.
std::optional<std::string> python38() {
    // A candidate that is absent or of another version exits nonzero and is passed over. A
    // successful probe prints nothing, but run() then returns an optional holding an empty string,
    // which still tests true.
    for (const char* candidate : {"python3.8", "/root/.pyenv/versions/3.8.18/bin/python3.8"})
        if (run(std::string(candidate) + " -c 'import sys; assert sys.version_info[:2] == (3, 8)' 2>/dev/null"))
            return std::string(candidate);
    return std::nullopt;
}

struct Corpus {
    std::string python;
    fs::path root;
};

std::optional<Corpus> corpus() {
    if (auto py = python38()) {
        // The folder that holds os.py is the root of the standard library. print ends its output
        // with a line break, which has to go before the text can serve as a path.
        if (auto dir = run(*py + " -c 'import os; print(os.path.dirname(os.__file__))'")) {
            while (!dir->empty() && dir->back() == '\n') dir->pop_back();
            return Corpus{*py, fs::path(*dir)};
        }
    }
    // The version of this python3 is not checked, so the fixtures are scanned instead of its own
    // library.
    if (run("python3 -c 'pass' 2>/dev/null"))
        return Corpus{"python3", fs::path(LINGWELL_SOURCE_DIR) / "tests" / "scanner" / "fixtures"};
    return std::nullopt;
}

TEST(Corpus, SpansAreTheLiteralsAndReplacementsKeepTheirValues) {
    const std::optional<Corpus> c = corpus();
    if (!c) GTEST_SKIP() << "no CPython to check the findings with";

    // Findings are sorted into kinds by comparing their note with these two texts. If the
    // scanner's wording changed without them, wrapped literals and f-strings would be taken for
    // plain ones.
    const std::string wrapped_note = _("already wrapped in gettext; kept unchanged");
    const std::string fstring_note = _("f-string converted to one gettext format string with named placeholders");
    json::Array items;
    std::size_t files = 0, fstrings = 0;
    for (const fs::path& path : iter_python_files(c->root, false)) {
        FileScanResult result;
        try {
            result = scan_python_file(path, c->root);
        } catch (const Error&) {
            continue;  // not UTF-8 (a few test files of the library), or not 3.8 syntax
        }
        ++files;
        // Built from the text the scanner returned, not from the file on disk, because the lines
        // and columns of the findings refer to that text.
        const SourceIndex index(result.source_text);
        for (const StringFinding& f : result.findings) {
            const std::string where = f.file_path + ":" + std::to_string(f.line) + ":" + std::to_string(f.col);
            auto start = index.offset(f.line, f.col);
            auto end = index.offset(f.end_line, f.end_col);
            // Both ends must resolve and be in order before their difference is used as a length
            // in substr below.
            ASSERT_TRUE(start && end && *start <= *end) << where;
            const std::string kind = f.note == fstring_note ? "fstring" : f.note == wrapped_note ? "wrapped" : "plain";
            fstrings += kind == "fstring";
            json::Object item;
            item.insert_or_assign("where", where);
            item.insert_or_assign("kind", kind);
            item.insert_or_assign("segment", result.source_text.substr(*start, *end - *start));
            item.insert_or_assign("text", f.text);
            item.insert_or_assign("replacement", f.replacement);
            item.insert_or_assign("plural_text", f.plural_text);
            // An f-string sends an empty plural replacement whatever the finding holds; other
            // kinds send theirs unchanged.
            item.insert_or_assign("plural_replacement", kind == "fstring" ? std::string() : f.plural_replacement);
            items.push_back(std::move(item));
        }
    }
    // Without these two checks an empty corpus would pass with nothing compared.
    ASSERT_GT(files, 0u);
    ASSERT_FALSE(items.empty());

    testing::TempDir dir;
    const fs::path input = dir.path() / "findings.json";
    {
        // The inner block closes the stream, and so flushes it, before the script opens the same
        // file.
        std::ofstream out(input, std::ios::binary);
        out << json::dump(json::Value(std::move(items)), {.indent = -1});
    }
    const fs::path script = fs::path(LINGWELL_SOURCE_DIR) / "tests" / "scanner" / "tools" / "check_findings.py";
    // Mismatches travel in the JSON on standard output. A nonzero exit would discard that report,
    // so the script has to exit with 0 even when it has failures to list.
    const std::optional<std::string> report = run(c->python + " " + quoted(script) + " " + quoted(input));
    ASSERT_TRUE(report) << "the check script failed to run";
    const json::Value parsed = json::parse(*report);
    const json::Object& r = parsed.as_object();
    const json::Array& failures = r.at("failures").as_array();
    // ADD_FAILURE does not end the test, so every mismatch is listed and the summary is still
    // printed.
    for (const json::Value& failure : failures) ADD_FAILURE() << json::dump(failure);
    std::printf("corpus %s: %zu files, %lld findings checked, %lld of %zu f-strings compared by value\n",
                c->root.string().c_str(), files, static_cast<long long>(r.at("checked").as_int()),
                static_cast<long long>(r.at("compared_fstrings").as_int()), fstrings);
}

}  // namespace
}  // namespace lingwell::scanner
