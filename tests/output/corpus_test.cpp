// The standard library of CPython 3.8 and the fuzz targets' Python seeds as corpora: every
// module that CPython compiles must still compile once its findings are applied, with the
// scanner's default choices and with every finding enabled. One interpreter checks all modules
// of a corpus, and one run of GNU patch turns the sources into the fully applied texts through
// their diffs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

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

// What applying the findings of a set of modules gave: the counts, the checker's report.
struct CorpusRun {
    std::size_t files = 0, scanned = 0, findings = 0, enabled = 0, plural = 0;
    std::size_t aliased = 0;  // fully applied modules whose calls need the block's alias
    std::vector<std::string> span_failures;
    std::string all_diffs;  // the fully applied changes, for patch to apply to tmp/patched
    lingwell::testing::RunResult checked;
};

// Scans each module (one that does not scan is left out, as the project scan does), applies
// its findings with the default choices and with every finding enabled (the plural form where
// one is proposed), and has one interpreter compile every generated module whose source it
// compiles.
CorpusRun apply_and_compile(const std::vector<fs::path>& modules, const fs::path& base, const fs::path& tmp,
                            const std::string& python) {
    CorpusRun r;
    std::string manifest;
    for (const fs::path& path : modules) {
        ++r.files;
        scanner::FileScanResult scan;
        try {
            scan = scanner::scan_python_file(path, base);
        } catch (const std::exception&) {
            continue;  // not UTF-8, or not 3.8 syntax: the scan leaves such files out
        }
        ++r.scanned;
        std::string rel = path.lexically_relative(base).generic_string();
        std::vector<StringFinding> all = scan.findings;
        for (auto& f : all) {
            r.enabled += f.enabled ? 1 : 0;
            f.enabled = true;
            f.is_plural = !f.plural_replacement.empty();
            r.plural += f.is_plural ? 1 : 0;
        }
        r.findings += all.size();
        std::string line = path.string();
        for (auto [variant, list] : {std::pair{"default", &scan.findings}, std::pair{"all", &all}}) {
            fs::path target = tmp / variant / rel;
            std::string generated;
            try {
                generated = output::apply_replacements_to_text(scan.source_text, *list);
            } catch (const output::SpanError& e) {
                r.span_failures.push_back(std::string(variant) + ": " + e.what());
                continue;
            }
            write_file(target, generated);
            line += "\t" + target.string();
            if (list == &all) {
                r.aliased += generated.find("_lingwell_gettext(") != std::string::npos ? 1 : 0;
                // The same change as a diff, for patch to apply to the source text.
                write_file(tmp / "patched" / rel, scan.source_text);
                std::string diff = output::unified_diff_for_file(rel, scan.source_text, generated);
                if (!diff.empty()) r.all_diffs += diff + "\n";
            }
        }
        manifest += line + "\n";
    }
    write_file(tmp / "manifest.txt", manifest);
    write_file(tmp / "check.py", kChecker);
    r.checked = run(python + " " + quoted(tmp / "check.py") + " " + quoted(tmp / "manifest.txt") + " 2>&1");
    return r;
}

std::string summary(const CorpusRun& r) {
    const std::string& out = r.checked.output;
    return "files " + std::to_string(r.files) + ", scanned " + std::to_string(r.scanned) + ", findings " +
           std::to_string(r.findings) + " (enabled by default " + std::to_string(r.enabled) + ", plural " +
           std::to_string(r.plural) + "), " + std::to_string(r.aliased) + " with aliased calls; " + (out.rfind("CHECKED") == std::string::npos ? out : out.substr(out.rfind("CHECKED")));
}

void expect_all_compiled(const CorpusRun& r) {
    EXPECT_EQ(r.checked.status, 0);
    EXPECT_EQ(r.checked.output.find("FAIL "), std::string::npos) << r.checked.output.substr(0, 4000);
    EXPECT_TRUE(r.span_failures.empty()) << r.span_failures.size() << " files, first: " << r.span_failures.front();
}

TEST(Corpus, StandardLibraryStillCompilesAfterApplyingFindings) {
    std::string python = lingwell::testing::python38();
    if (python.empty()) GTEST_SKIP() << "CPython 3.8 is not installed";
    auto where = run(python + " -c \"import sysconfig; print(sysconfig.get_paths()['stdlib'])\"");
    fs::path stdlib = where.output.substr(0, where.output.find('\n'));
    if (where.status != 0 || !fs::is_directory(stdlib)) GTEST_SKIP() << "no standard library found";

    lingwell::testing::TempDir tmp;
    std::vector<fs::path> modules;
    for (const fs::path& path : scanner::iter_python_files(stdlib, false))
        if (path.string().find("site-packages") == std::string::npos) modules.push_back(path);
    const CorpusRun r = apply_and_compile(modules, stdlib, tmp.path(), python);
    std::cout << "[corpus] " << summary(r) << std::flush;
    expect_all_compiled(r);
    EXPECT_GT(r.scanned, 1000u);

    if (!lingwell::testing::have_program("patch")) return;
    write_file(tmp.path() / "all.diff", r.all_diffs);
    auto patched = run("cd " + quoted(tmp.path() / "patched") +
                       " && patch -p1 --batch --quiet --no-backup-if-mismatch < ../all.diff 2>&1");
    ASSERT_EQ(patched.status, 0) << patched.output.substr(0, 4000);
    auto compare = run("diff -r " + quoted(tmp.path() / "all") + " " + quoted(tmp.path() / "patched") + " 2>&1");
    EXPECT_EQ(compare.status, 0) << compare.output.substr(0, 4000);
}

// The fuzz targets' Python seeds hold the odd shapes: names bound in every scope, `global`
// statements, older blocks, CR LF line ends. The corpus a longer fuzz run grew (its folders
// named in LINGWELL_FUZZ_CORPUS, separated by ":") is checked with them.
TEST(Corpus, FuzzSeedsStillCompileAfterApplyingFindings) {
    std::string python = lingwell::testing::python38();
    if (python.empty()) GTEST_SKIP() << "CPython 3.8 is not installed";
    const fs::path fuzz = fs::path(LINGWELL_SOURCE_DIR) / "fuzz";
    std::vector<fs::path> folders = {fuzz / "pyast" / "corpus", fuzz / "rewrite" / "corpus"};
    if (const char* extra = std::getenv("LINGWELL_FUZZ_CORPUS")) {
        std::stringstream list(extra);
        for (std::string folder; std::getline(list, folder, ':');)
            if (!folder.empty()) folders.emplace_back(folder);
    }
    std::vector<fs::path> modules;
    for (const fs::path& folder : folders)
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file()) modules.push_back(e.path());
    std::sort(modules.begin(), modules.end());
    lingwell::testing::TempDir tmp;
    // Copied below one folder (numbered, as two folders may hold one name), so every generated
    // module has a place of its own.
    const fs::path src = tmp.path() / "src";
    for (std::size_t i = 0; i < modules.size(); ++i) {
        fs::path copy = src / (std::to_string(i) + "_" + modules[i].filename().string());
        fs::create_directories(src);
        fs::copy_file(modules[i], copy);
        modules[i] = copy;
    }
    const CorpusRun r = apply_and_compile(modules, src, tmp.path(), python);
    std::cout << "[fuzz seeds] " << summary(r) << std::flush;
    expect_all_compiled(r);
    EXPECT_GT(r.findings, 100u);
}

}  // namespace
