// bench_scanner [ROOT] [PYTHON]: times a full project scan (discovery, reading, parsing, rules,
// findings) of every *.py file below ROOT on one thread and on every hardware thread, next to
// CPython's ast.parse alone and GNU xgettext (marked strings, and every string with -a) over
// the same files; prints the ratios and each scan's peak memory against the corpus size, then
// the sources whose literals sit deep in the tree or under wide assignments, each against a
// flat source with as many literals.
// ROOT defaults to python3.8's standard library, PYTHON to python3.8.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../common/cpython.hpp"
#include "scanner/scanner.hpp"

namespace fs = std::filesystem;
using lingwell::scanner::scan_project_with_threads;

namespace {

// A mirror of the corpus that holds a copy of each file both the project scan and xgettext can
// read (the standard library holds a few files that are not UTF-8, which would end a real scan,
// and a few literals that make xgettext give up), so every tool reads the same files and the
// benchmark runs the real entry point on an ordinary folder (links would cost every tool a
// look-up per file that a real project does not have). Returns the bytes of source it holds.
std::size_t mirror_readable_files(const fs::path& root, const fs::path& mirror, std::size_t& left_out) {
    std::vector<std::pair<fs::path, std::size_t>> links;
    left_out = 0;
    for (const fs::path& path : lingwell::scanner::iter_python_files(root, false)) {
        std::size_t size = 0;
        try {
            size = lingwell::scanner::read_source_text(path).size();
        } catch (const lingwell::Error&) {
            ++left_out;
            continue;
        }
        const fs::path link = mirror / path.lexically_relative(root);
        fs::create_directories(link.parent_path());
        fs::copy_file(path, link);
        links.emplace_back(link, size);
    }
    const fs::path list = mirror.string() + ".probe";
    {
        std::ofstream out(list);
        for (const auto& [link, size] : links) out << link.string() << '\0';
    }
    const std::string refused = bench::run(
        "xargs -0 -P 4 -n 1 sh -c 'xgettext -L Python --from-code=UTF-8 -a -o /dev/null \"$0\" >/dev/null 2>&1 || "
        "echo \"$0\"' < '" + list.string() + "'");
    fs::remove(list);
    std::size_t bytes = 0;
    for (const auto& [link, size] : links) {
        if (refused.find(link.string() + "\n") != std::string::npos) {
            fs::remove(link);
            ++left_out;
        } else {
            bytes += size;
        }
    }
    return bytes;
}

long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

// Peak resident memory of `f` above the resident memory before it, in KiB (the kernel's peak
// is reset first, so each measurement stands alone).
long peak_kib_of(const std::function<void()>& f) {
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = status_kib("VmRSS");
    f();
    return status_kib("VmHWM") - before;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best_of(int runs, const std::function<void()>& f) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

// The best time of `runs` scans of `root` on `threads` threads; each result is freed after the
// clock stops (a scan's result is kept by its caller, so freeing it is no part of the scan).
// `findings`, when given, receives the number of findings.
double best_scan_of(int runs, unsigned threads, const fs::path& root, std::size_t* findings = nullptr) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const lingwell::scanner::ProjectScanResult result = scan_project_with_threads(threads, root, false);
        best = std::min(best, seconds_since(start));
        if (findings) *findings = result.findings.size();
    }
    return best;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen + " (1, 5, 15 min)\n";
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

constexpr int kRounds = 3;

// Sources of `n` literals: flat, and shaped so that each literal once walked up the tree or over
// every target of its statement.
struct Shape {
    const char* name;
    std::function<std::string(int)> source;
};

std::string literal(int i) { return "'Word number " + std::to_string(i) + " here'"; }

const Shape kShapes[] = {
    {"flat: one call per line", [](int n) {
         std::string s;
         for (int i = 0; i < n; ++i) s += "print(" + literal(i) + ")\n";
         return s;
     }},
    {"left-deep + chain in a call", [](int n) {
         std::string s = "print(";
         for (int i = 0; i < n; ++i) s += (i ? " + " : "") + literal(i);
         return s + ")\n";
     }},
    {"left-deep + chain in a function's assignment", [](int n) {
         std::string s = "def show_title():\n    label = ";
         for (int i = 0; i < n; ++i) s += (i ? " + " : "") + literal(i);
         return s + "\n";
     }},
    {"one call, one argument per literal", [](int n) {
         std::string s = "table.extend(";
         for (int i = 0; i < n; ++i) s += (i ? ", " : "") + literal(i);
         return s + ")\n";
     }},
    {"left-deep subscript chain", [](int n) {
         std::string s = "x = table";
         for (int i = 0; i < n; ++i) s += "[" + literal(i) + "]";
         return s + "\n";
     }},
    {"tuple assignment, one target per literal", [](int n) {
         std::string targets, values;
         for (int i = 0; i < n; ++i) {
             targets += "name_" + std::to_string(i) + ", ";
             values += literal(i) + ", ";
         }
         return "(" + targets + ") = (" + values + ")\n";
     }},
    {"dict display of string keys and values", [](int n) {
         std::string s = "choices = {";
         for (int i = 0; i < n; i += 2) s += literal(i) + ": " + literal(i + 1) + ", ";
         return s + "}\n";
     }},
};

void print_shapes() {
    const fs::path dir = fs::temp_directory_path() / ("bench_scanner-shapes-" + std::to_string(::getpid()));
    std::printf("\nsources whose literals sit deep or under wide statements (one file, one thread, best of 3):\n");
    for (int n : {10'000, 40'000}) {
        double flat = 0;
        for (const Shape& shape : kShapes) {
            fs::remove_all(dir);
            fs::create_directories(dir);
            { std::ofstream(dir / "shape.py") << shape.source(n); }
            std::size_t findings = 0;
            const double t = best_scan_of(3, 1, dir, &findings);
            if (flat == 0) flat = t;
            std::printf("  %6d literals, %-46s %7.1f ms (%.1fx flat), %zu findings\n", n, shape.name, t * 1e3, t / flat,
                        findings);
        }
    }
    fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    std::string python = argc > 2 ? argv[2] : bench::find_python38();
    if (python.empty()) python = "python3.8";
    fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path();
    if (root.empty()) {
        const std::string out = bench::run(python + " -c 'import os; print(os.path.dirname(os.__file__))'");
        root = out.substr(0, out.find('\n'));
    }
    if (root.empty() || !fs::is_directory(root)) {
        std::fprintf(stderr, "usage: bench_scanner ROOT [PYTHON]\n");
        return 2;
    }

    const std::string load_at_start = load_average();
    const fs::path mirror = fs::temp_directory_path() / ("bench_scanner-" + std::to_string(::getpid()));
    fs::remove_all(mirror);
    std::size_t left_out = 0;
    const std::size_t corpus_bytes = mirror_readable_files(root, mirror, left_out);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

    std::size_t file_count = 0, finding_count = 0;
    long held_kib = 0;
    std::vector<fs::path> files;
    // Memory first, while the process is still small; each scan holds all its results.
    const long rss_start = status_kib("VmRSS");
    const long peak_all = peak_kib_of([&] {
        const lingwell::scanner::ProjectScanResult r = scan_project_with_threads(0, mirror, false);
        file_count = r.files.size();
        finding_count = r.findings.size();
        for (const auto& [rel, text] : r.files) files.push_back(mirror / rel);
        // What the result itself holds, once freed scratch memory is handed back.
        ::malloc_trim(0);
        held_kib = status_kib("VmRSS");
    });
    const long peak_one = peak_kib_of([&] { (void)scan_project_with_threads(1, mirror, false); });

    const fs::path list = fs::temp_directory_path() / ("bench_scanner-files-" + std::to_string(::getpid()));
    {
        std::ofstream out(list);
        for (const fs::path& f : files) out << f.string() << "\n";
    }

    // CPython: read every file first, then time ast.parse alone, best of two.
    const std::string script =
        "import ast, sys, time\n"
        "texts = [open(p, encoding='utf-8').read() for p in open(sys.argv[1]).read().splitlines()]\n"
        "best = 1e9\n"
        "for _ in range(2):\n"
        "    t = time.perf_counter()\n"
        "    for s in texts:\n"
        "        try: ast.parse(s)\n"
        "        except SyntaxError: pass\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "print(best)\n";
    const fs::path script_path = list.string() + ".py";
    { std::ofstream(script_path) << script; }
    const fs::path pot = list.string() + ".pot";
    auto xgettext = [&](const char* extra) {
        const std::string cmd = "xgettext -L Python --from-code=UTF-8 " + std::string(extra) + " -f " + quoted(list) +
                                " -o " + quoted(pot) + " >/dev/null 2>&1; echo $?";
        bool ok = true;
        const double t = best_of(2, [&] { ok = bench::run(cmd).rfind("0", 0) == 0 && ok; });
        return ok ? t : -1.0;
    };

    // Every tool is timed in each of several rounds, the best of all rounds kept: on a shared
    // machine whose speed drifts, each figure then comes from the same stretches of time.
    double one = 1e9, all = 1e9, cpython = 1e9, xgettext_marked = 1e9, xgettext_all = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        one = std::min(one, best_scan_of(3, 1, mirror));
        all = std::min(all, best_scan_of(3, 0, mirror));
        const std::string timed = bench::run(python + " " + quoted(script_path) + " " + quoted(list));
        const double t = timed.empty() ? -1 : std::atof(timed.c_str());
        cpython = t > 0 ? std::min(cpython, t) : -1;
        const double marked = xgettext("");
        xgettext_marked = marked > 0 ? std::min(xgettext_marked, marked) : -1;
        const double every = xgettext("-a");
        xgettext_all = every > 0 ? std::min(xgettext_all, every) : -1;
    }

    fs::remove(list);
    fs::remove(script_path);
    fs::remove(pot);
    fs::remove_all(mirror);

    const double mib = 1024.0 * 1024.0;
    std::printf("corpus: %s\n", root.string().c_str());
    std::printf("files: %zu (%zu left out: not UTF-8, or refused by xgettext), %.1f MiB of source, %zu findings\n",
                file_count, left_out, corpus_bytes / mib, finding_count);
    std::printf("machine: %u hardware threads; load average at start %s", cores, load_at_start.c_str());
    std::printf("timings: the best of %d rounds, each tool timed in every round (a scan's result is freed after its clock stops)\n", kRounds);
    std::printf("full scan, one thread (best of 3 a round): %.3f s, %.1f MiB/s\n", one, corpus_bytes / mib / one);
    std::printf("full scan, all %u threads (best of 3 a round): %.3f s, %.1f MiB/s; %.1fx one thread\n", cores, all,
                corpus_bytes / mib / all, one / all);
    if (cpython > 0)
        std::printf("CPython ast.parse alone (%s, best of 2 a round): %.3f s; one thread %.1fx, all threads %.1fx faster\n",
                    python.c_str(), cpython, cpython / one, cpython / all);
    else
        std::printf("CPython ast.parse: not measured (%s not found)\n", python.c_str());
    for (const auto& [label, t] : {std::pair{"marked strings", xgettext_marked}, std::pair{"-a, every string", xgettext_all}}) {
        if (t > 0)
            std::printf("GNU xgettext -L Python, %s (best of 2 a round): %.3f s; one thread %.1fx, all threads %.1fx faster\n",
                        label, t, t / one, t / all);
        else
            std::printf("GNU xgettext -L Python, %s: not measured (xgettext missing or failed)\n", label);
    }
    auto print_peak = [&](const char* label, long kib) {
        std::printf("peak memory of a scan holding all results, %s: %.1f MiB above start (%.2fx the corpus)\n", label,
                    kib / 1024.0, kib * 1024.0 / static_cast<double>(corpus_bytes));
    };
    print_peak("all threads", peak_all);
    std::printf("  of which the result itself (source texts and finding records): %.1f MiB (%.2fx the corpus)\n",
                (held_kib - rss_start) / 1024.0, (held_kib - rss_start) * 1024.0 / static_cast<double>(corpus_bytes));
    print_peak("one thread", peak_one);

    std::printf("load average after the corpus runs %s", load_average().c_str());
    print_shapes();
    return 0;
}
