// Times the review cache of a synthetic project (5,000 files, 20,000 findings, 3 languages with
// 20,000 translations each, then the same doubled and doubled again): ProjectState::save +
// load_for_root against CPython's json.load + json.dump(indent=2, ensure_ascii=False) of the very
// file saved. Best of three runs each.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/project_state.hpp"

namespace fs = std::filesystem;
using lingwell::Language;
using lingwell::ProjectState;
using lingwell::StringFinding;

namespace {

// Fills a ProjectState, saves it, loads it into a fresh one and then has CPython load and dump the
// cache file the last save left behind. Application data points to a new temp folder before the
// first save, so the user's own caches are not involved. Each scale prints one table row with the
// best save, the best load, their sum and the ratio to CPython.
ProjectState synthetic(int scale, const fs::path& root) {
    ProjectState s;
    s.root_path = root;
    s.single_file_mode = false;
    const int files = 5000 * scale, findings = 20000 * scale;
    std::string body;
    for (int line = 0; line < 30; ++line)
        body += "    label = wx.StaticText(panel, label=\"Größe der Datei \" + str(n))  # line\n";
    for (int i = 0; i < files; ++i)
        s.files.insert_or_assign("pkg/module_" + std::to_string(i) + ".py", "import wx\n" + body + std::to_string(i));
    for (int i = 0; i < findings; ++i) {
        StringFinding f{i + 1,
                        "pkg/module_" + std::to_string(i % files) + ".py",
                        "Open the file number " + std::to_string(i) + " — “quoted”",
                        i % 30 + 2,
                        4,
                        i % 30 + 2,
                        60,
                        "_(\"Open the file number " + std::to_string(i) + "\")"};
        f.context = "wx.StaticText label";
        f.confidence = i % 3 == 0 ? "High" : "Medium";
        f.confidence_reason = "text keyword argument";
        // One finding in ten has a non-empty warnings list, which is 2,000 at scale 1.
        if (i % 10 == 0) f.warnings.push_back("Placeholder {n} is missing");
        s.findings.push_back(std::move(f));
    }
    for (const char* code : {"de", "fr", "ja"}) {
        Language l{code, code};
        // The keys repeat the finding texts exactly, so every finding has a translation in all
        // three languages.
        for (int i = 0; i < findings; ++i)
            l.translations.insert_or_assign("Open the file number " + std::to_string(i) + " — “quoted”",
                                            std::string(code) + ": Datei Nummer " + std::to_string(i) + " öffnen");
        s.languages.insert_or_assign(code, std::move(l));
    }
    s.current_language_code = "de";
    return s;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Returns the time the script measured around its own load and dump, without interpreter start or
// imports, or -1 when the pipe fails or prints nothing. The copy it writes beside the cache is
// deleted afterwards.
double python_seconds(const fs::path& file) {
    // The script sits in single quotes for the shell, so its own strings must use double quotes.
    const std::string command =
        "python3 -c 'import json, sys, time\n"
        "t = time.perf_counter()\n"
        "with open(sys.argv[1], encoding=\"utf-8\") as f: d = json.load(f)\n"
        "with open(sys.argv[1] + \".py.json\", \"w\", encoding=\"utf-8\") as f: json.dump(d, f, indent=2, ensure_ascii=False)\n"
        "print(time.perf_counter() - t)' '" +
        file.string() + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buf[128] = {};
    const bool ok = std::fgets(buf, sizeof buf, p) != nullptr;
    pclose(p);
    std::error_code ec;
    fs::remove(file.string() + ".py.json", ec);
    return ok ? std::atof(buf) : -1;
}

}  // namespace

int main() {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer and not a literal.
    std::string tmpl = (fs::temp_directory_path() / "lingwell-bench-XXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    setenv("APPDATA", dir.c_str(), 1);
    std::printf("%-8s %10s %10s %10s %10s %12s %8s\n", "project", "MB", "save s", "load s", "ours s", "CPython s",
                "ratio");
    // LINGWELL_BENCH_SCALES="2 1" reorders or extends the runs.
    std::vector<int> scales = {1, 2, 4};
    if (const char* env = std::getenv("LINGWELL_BENCH_SCALES")) {
        scales.clear();
        // strtol moves next past each number. "2 1" gives 2, then 1; "2 x 4" stops at the x and
        // keeps the 2. Zero and negative values are skipped, and an empty variable leaves just the
        // table heading.
        for (const char* p = env; *p;) {
            char* next = nullptr;
            const long v = std::strtol(p, &next, 10);
            if (next == p) break;
            if (v > 0) scales.push_back(static_cast<int>(v));
            p = next;
        }
    }
    for (int scale : scales) {
        const ProjectState state = synthetic(scale, dir / ("project" + std::to_string(scale)));
        double best_save = 1e9, best_load = 1e9;
        for (int run = 0; run < 3; ++run) {
            auto t = std::chrono::steady_clock::now();
            state.save();
            best_save = std::min(best_save, seconds_since(t));
            // A new object per round makes the load start from nothing instead of from the
            // previous result.
            ProjectState back;
            t = std::chrono::steady_clock::now();
            back.load_for_root(*state.root_path, false);
            best_load = std::min(best_load, seconds_since(t));
            // A load that loses findings would make its time meaningless, so the run ends with a
            // failure status.
            if (back.findings.size() != state.findings.size()) return 1;
        }
        const fs::path file = *state.project_path();
        double py = 1e9;
        for (int run = 0; run < 3; ++run) py = std::min(py, python_seconds(file));
        // The two minima may come from different rounds, so this sum can be lower than the time of
        // any one round.
        const double ours = best_save + best_load;
        const std::string label = "x" + std::to_string(scale);
        // The ratio is CPython's time over ours: 2.0 s against 0.4 s prints 5.0x.
        std::printf("%-8s %10.1f %10.3f %10.3f %10.3f %12.3f %7.1fx\n", label.c_str(),
                    static_cast<double>(fs::file_size(file)) / 1e6, best_save, best_load, ours, py, py / ours);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
