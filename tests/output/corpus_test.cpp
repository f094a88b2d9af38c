// The standard library of CPython 3.8 as a corpus of real code: every module that CPython
// compiles must still compile once its findings are applied, with the scanner's default
// choices and with every finding enabled. One interpreter checks all modules, and one run of
// GNU patch turns the sources into the fully applied texts through their diffs.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "output/output.hpp"
#include "scanner/scanner.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using namespace lingwell;
using lingwell::testing::quoted;
using lingwell::testing::run;
using lingwell::testing::write_file;

namespace {

// Sends the standard library through scanning, replacement and diffing, then lets Python and patch
// judge the results. Each scanned module yields up to two texts, one with the default findings and
// one with all of them enabled, and a manifest line with their paths separated by tabs. The Python
// script below reads that manifest and skips modules whose original does not compile, so only
// damage done by the replacements counts. At the end patch applies the collected diffs to the
// original texts, and the outcome must equal the tree with all findings applied.
const char* kChecker = R"PY(
import sys, warnings
warnings.simplefilter('ignore')
checked = failed = 0
for line in open(sys.argv[1], encoding='utf-8'):
    original, *generated = line.rstrip('\n').split('\t')
    try:
        compile(open(original, 'rb').read(), original, 'exec', dont_inherit=True)
    except Exception:
        continue
    checked += 1
    for path in generated:
        try:
            compile(open(path, encoding='utf-8').read(), path, 'exec', dont_inherit=True)
        except Exception as e:
            failed += 1
            print('FAIL', path, type(e).__name__, e)
print('CHECKED', checked, 'FAILED', failed)
)PY";

TEST(Corpus, StandardLibraryStillCompilesAfterApplyingFindings) {
    std::string python = lingwell::testing::python38();
    if (python.empty()) GTEST_SKIP() << "CPython 3.8 is not installed";
    auto where = run(python + " -c \"import sysconfig; print(sysconfig.get_paths()['stdlib'])\"");
    // Keeps the first line only; the status is checked on the next line, before the path is used.
    fs::path stdlib = where.output.substr(0, where.output.find('\n'));
    if (where.status != 0 || !fs::is_directory(stdlib)) GTEST_SKIP() << "no standard library found";

    lingwell::testing::TempDir tmp;
    std::string manifest;
    std::size_t files = 0, scanned = 0, findings = 0, enabled = 0, plural = 0;
    std::vector<std::string> span_failures;
    std::string all_diffs;
    for (const fs::path& path : scanner::iter_python_files(stdlib, false)) {
        // Installed packages are not part of the standard library and would make the result depend
        // on the machine.
        if (path.string().find("site-packages") != std::string::npos) continue;
        ++files;
        scanner::FileScanResult scan;
        try {
            scan = scanner::scan_python_file(path, stdlib);
        } catch (const std::exception&) {
            continue;  // not UTF-8, or not 3.8 syntax: the scan leaves such files out
        }
        ++scanned;
        std::string rel = path.lexically_relative(stdlib).generic_string();
        // A copy, so that enabling everything below leaves the default choices in scan.findings as
        // they were.
        std::vector<StringFinding> all = scan.findings;
        for (auto& f : all) {
            // Counted before the flag is overwritten; after that every finding would look enabled
            // by default.
            enabled += f.enabled ? 1 : 0;
            plural += f.is_plural ? 1 : 0;
            f.enabled = true;
        }
        findings += all.size();
        std::string line = path.string();
        for (auto [variant, list] : {std::pair{"default", &scan.findings}, std::pair{"all", &all}}) {
            fs::path target = tmp.path() / variant / rel;
            std::string generated;
            try {
                // A span error is noted and drops only this variant from the manifest; the other
                // is still generated and checked.
                generated = output::apply_replacements_to_text(scan.source_text, *list);
            } catch (const output::SpanError& e) {
                span_failures.push_back(std::string(variant) + ": " + e.what());
                continue;
            }
            write_file(target, generated);
            line += "\t" + target.string();
            if (list == &all) {
                // The same change as a diff, for patch to apply to the source text.
                write_file(tmp.path() / "patched" / rel, scan.source_text);
                std::string diff = output::unified_diff_for_file(rel, scan.source_text, generated);
                // A module without changes adds nothing here, but its text is in both trees, so
                // the final comparison covers it.
                if (!diff.empty()) all_diffs += diff + "\n";
            }
        }
        manifest += line + "\n";
    }
    write_file(tmp.path() / "manifest.txt", manifest);
    write_file(tmp.path() / "check.py", kChecker);
    auto checked = run(python + " " + quoted(tmp.path() / "check.py") + " " + quoted(tmp.path() / "manifest.txt") +
                       " 2>&1");
    std::cout << "[corpus] files " << files << ", scanned " << scanned << ", findings " << findings
              << " (enabled by default " << enabled << ", plural " << plural << "); "
              << (checked.output.rfind("CHECKED") == std::string::npos ? checked.output
                                                                  : checked.output.substr(checked.output.rfind("CHECKED")))
              << std::flush;
    EXPECT_EQ(checked.status, 0);
    // Needed besides the status, because the script also ends normally when modules fail. The
    // space after FAIL keeps the summary word FAILED from matching.
    EXPECT_EQ(checked.output.find("FAIL "), std::string::npos) << checked.output.substr(0, 4000);
    // The message is built only when the check fails, so front is not called on an empty list.
    EXPECT_TRUE(span_failures.empty()) << span_failures.size() << " files, first: " << span_failures.front();
    // Keeps the test from passing when a wrong folder or a failing scanner leaves almost nothing
    // to check.
    EXPECT_GT(scanned, 1000u);

    if (!lingwell::testing::have_program("patch")) return;
    write_file(tmp.path() / "all.diff", all_diffs);
    // -p1 strips the first folder from the paths in the diff, --batch suppresses questions, and
    // --no-backup-if-mismatch avoids backup files that the folder comparison would report as
    // extra.
    auto patched = run("cd " + quoted(tmp.path() / "patched") +
                       " && patch -p1 --batch --quiet --no-backup-if-mismatch < ../all.diff 2>&1");
    ASSERT_EQ(patched.status, 0) << patched.output.substr(0, 4000);
    // diff ends with 0 only if both trees hold the same files with the same contents.
    auto compare = run("diff -r " + quoted(tmp.path() / "all") + " " + quoted(tmp.path() / "patched") + " 2>&1");
    EXPECT_EQ(compare.status, 0) << compare.output.substr(0, 4000);
}

}  // namespace
