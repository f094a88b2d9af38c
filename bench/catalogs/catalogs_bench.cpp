// Times the catalog export (template, PO and MO of one language) and the PO compile for a
// project of 20,000 messages, and GNU msgfmt compiling the same PO, and prints their ratio.
// Usage: bench_catalogs [MESSAGES] [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "catalogs/catalogs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lingwell;
using Clock = std::chrono::steady_clock;

// Builds one synthetic project in memory, then in each round exports it, compiles the exported PO
// with our code and compiles the same PO with msgfmt. The order within a round matters, because
// both compilers read the file under the locale folder that the export has to produce first. The
// rounds feed three series of times, and the printed ratios come from their medians. Scratch files
// live in a temp folder named after the process id, so parallel runs stay apart.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's series in run order. With an even count it picks
// the upper middle: four values give index 2, the third smallest. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;

    // A project whose texts look like interface texts: some long, some with escapes and
    // non-ASCII, every tenth a plural, all translated.
    std::vector<StringFinding> findings;
    Language de{"de", "German"};
    findings.reserve(static_cast<std::size_t>(messages));
    for (int i = 0; i < messages; ++i) {
        // The number keeps the texts distinct, so removing duplicates does not shrink the project.
        // i = 0 meets every modulus below and gets all variants at once, while i = 77 gets the
        // long ending and the non-ASCII one.
        std::string text = "Message number " + std::to_string(i) + ": open the \"file\" in the folder";
        if (i % 7 == 0) text += " and then press the button labelled Continue to go on with the next step\n";
        if (i % 11 == 0) text += " — Grüße\tC:\\path";
        StringFinding f{i + 1, "pkg/module_" + std::to_string(i % 200) + ".py", text, i % 900 + 1, 4,
                        i % 900 + 1, 60, "_(...)"};
        if (i % 13 == 0) f.context = "toolbar button";
        if (i % 10 == 0) {
            f.is_plural = true;
            f.plural_text = "Many: " + text;
            de.plural_translations.insert_or_assign(text, {"DE eins: " + text, "DE viele: " + text});
        }
        // Plural messages get a singular translation here as well, under the same key as their
        // plural forms.
        de.translations.insert_or_assign(text, "DE: " + text);
        findings.push_back(std::move(f));
    }
    OrderedMap<Language> languages;
    languages.insert_or_assign("de", de);

    fs::path dir = fs::temp_directory_path() / ("lingwell-bench_catalogs-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path po = dir / "locale" / "de" / "LC_MESSAGES" / "messages.po";

    std::vector<double> export_ms, compile_ms, msgfmt_ms;
    for (int r = 0; r < runs; ++r) {
        // Collecting the unique strings and plural pairs is part of the timed export.
        auto t0 = Clock::now();
        auto strings = catalogs::unique_enabled_strings(findings);
        auto pairs = catalogs::unique_plural_pairs(findings);
        catalogs::export_gettext_catalogs(dir, languages, strings, pairs, &findings);
        export_ms.push_back(ms_since(t0));

        t0 = Clock::now();
        catalogs::compile_po_file(po, dir / "ours.mo");
        compile_ms.push_back(ms_since(t0));

        std::string cmd = "msgfmt -o '" + (dir / "gnu.mo").string() + "' '" + po.string() + "' 2>'" +
                          (dir / "msgfmt.log").string() + "'";
        // This span includes starting a shell and the msgfmt process, which the in-process compile
        // does not pay for.
        t0 = Clock::now();
        int status = std::system(cmd.c_str());
        msgfmt_ms.push_back(ms_since(t0));
        // Returning here skips the cleanup, so the log named in the message is still there to
        // read.
        if (status != 0) {
            std::fprintf(stderr, "msgfmt failed (status %d); is GNU gettext installed? See %s\n",
                         status, (dir / "msgfmt.log").string().c_str());
            return 1;
        }
    }
    double e = median(export_ms), c = median(compile_ms), g = median(msgfmt_ms);
    std::printf("messages: %d, runs: %d (medians)\n", messages, runs);
    std::printf("export (POT + PO + MO):   %8.2f ms\n", e);
    std::printf("compile_po_file (PO->MO): %8.2f ms\n", c);
    std::printf("GNU msgfmt (PO->MO):      %8.2f ms\n", g);
    // Below 1 means ours is faster: 5 ms against 20 ms prints 0.250.
    std::printf("ratio compile_po_file / msgfmt:          %.3f\n", c / g);
    std::printf("ratio (export + compile) / msgfmt:       %.3f\n", (e + c) / g);
    fs::remove_all(dir);
    return 0;
}
