// bench_scanner [ROOT] [PYTHON]: times a full project scan (discovery, reading, parsing, rules,
// findings) of every *.py file below ROOT on one thread, and CPython's ast.parse alone over the
// same files, and prints the ratio and the scan's peak memory against the corpus size.
// ROOT defaults to python3.8's standard library, PYTHON to python3.8.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/cpython.hpp"
#include "scanner/scanner.hpp"

namespace fs = std::filesystem;

namespace {

// A mirror of the corpus that links to each file the project scan can read (the standard
// library holds a few files that are not UTF-8, which would end a real scan), so the benchmark
// runs the real entry point.
std::size_t mirror_readable_files(const fs::path& root, const fs::path& mirror) {
    std::size_t bytes = 0;
    for (const fs::path& path : lingwell::scanner::iter_python_files(root, false)) {
        try {
            bytes += lingwell::scanner::read_source_text(path).size();
        } catch (const lingwell::Error&) {
            continue;
        }
        const fs::path link = mirror / path.lexically_relative(root);
        fs::create_directories(link.parent_path());
        fs::create_symlink(path, link);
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

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

    const fs::path mirror = fs::temp_directory_path() / ("bench_scanner-" + std::to_string(::getpid()));
    fs::remove_all(mirror);
    const std::size_t corpus_bytes = mirror_readable_files(root, mirror);

    // Memory first, while the process is still small.
    const long rss_before = status_kib("VmRSS");
    std::size_t file_count = 0, finding_count = 0;
    std::vector<fs::path> files;
    {
        const lingwell::scanner::ProjectScanResult r = lingwell::scanner::scan_project(mirror, false);
        file_count = r.files.size();
        finding_count = r.findings.size();
        for (const auto& [rel, text] : r.files) files.push_back(mirror / rel);
    }
    const long peak = status_kib("VmHWM");

    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const lingwell::scanner::ProjectScanResult r = lingwell::scanner::scan_project(mirror, false);
        best = std::min(best, seconds_since(start));
    }

    // CPython: read every file first, then time ast.parse alone, best of five.
    const fs::path list = fs::temp_directory_path() / ("bench_scanner-files-" + std::to_string(::getpid()));
    {
        std::ofstream out(list);
        for (const fs::path& f : files) out << f.string() << "\n";
    }
    const std::string script =
        "import ast, sys, time\n"
        "texts = [open(p, encoding='utf-8').read() for p in open(sys.argv[1]).read().splitlines()]\n"
        "best = 1e9\n"
        "for _ in range(5):\n"
        "    t = time.perf_counter()\n"
        "    for s in texts:\n"
        "        try: ast.parse(s)\n"
        "        except SyntaxError: pass\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "print(best)\n";
    const fs::path script_path = list.string() + ".py";
    { std::ofstream(script_path) << script; }
    const std::string timed = bench::run(python + " '" + script_path.string() + "' '" + list.string() + "'");
    const double cpython = timed.empty() ? -1 : std::atof(timed.c_str());
    fs::remove(list);
    fs::remove(script_path);
    fs::remove_all(mirror);

    const double mib = 1024.0 * 1024.0;
    std::printf("corpus: %s\n", root.string().c_str());
    std::printf("files: %zu, %.1f MiB of source, %zu findings\n", file_count, corpus_bytes / mib, finding_count);
    std::printf("full scan (scan_project, one thread, best of 5): %.3f s, %.1f MiB/s\n", best, corpus_bytes / mib / best);
    if (cpython > 0)
        std::printf("CPython ast.parse alone (%s, best of 5): %.3f s; scan is %.1fx faster\n", python.c_str(), cpython,
                    cpython / best);
    else
        std::printf("CPython ast.parse: not measured (%s not found)\n", python.c_str());
    std::printf("peak memory of a scan holding all results: %.1f MiB above start (%.2fx the corpus)\n",
                (peak - rss_before) / 1024.0, (peak - rss_before) * 1024.0 / static_cast<double>(corpus_bytes));
    return 0;
}
