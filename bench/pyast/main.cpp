// Parse throughput of the Python parser over a corpus (by default CPython 3.8's standard
// library), measured in one run next to CPython 3.8's own ast.parse over the same texts, and
// the memory a parsed module holds compared with its size.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/utf8.h>

#include "../common/cpython.hpp"
#include "pyast/pyast.hpp"

namespace fs = std::filesystem;
using lingwell::pyast::parse_module;

namespace {

using bench::find_python38;
using bench::run;

bool valid_utf8(const std::string& s) {
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        if (c < 0) return false;
    }
    return true;
}

long max_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

// `bench_pyast --peak FILE`: the growth of this fresh process's peak resident memory while
// parsing FILE, next to the file's size.
int peak_of_one_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const long before = max_rss_kb();
    std::size_t nodes = 0;
    {
        auto m = parse_module(text);
        nodes = m.node_count();
    }
    const long grown = (max_rss_kb() - before) * 1024;
    std::printf("peak memory parsing %s: %zu bytes of text, %zu nodes, peak RSS growth %ld bytes "
                "(%.1fx the text)\n",
                path, text.size(), nodes, grown, static_cast<double>(grown) / static_cast<double>(text.size()));
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--peak") return peak_of_one_file(argv[2]);
    const std::string py38 = find_python38();
    fs::path dir;
    if (argc > 1) {
        dir = argv[1];
    } else if (!py38.empty()) {
        std::string prefix = run(py38 + " -c \"import sys; print(sys.prefix)\"");
        dir = fs::path(prefix.substr(0, prefix.find('\n'))) / "lib" / "python3.8";
    } else {
        std::printf("bench_pyast: no corpus (give a folder, or install python3.8)\n");
        return 0;
    }
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file() && it->path().extension() == ".py") paths.push_back(it->path().string());
    std::sort(paths.begin(), paths.end());

    // Files both parsers accept: valid UTF-8 that parses here (CPython agrees on these).
    std::vector<std::string> texts;
    std::vector<std::string> used;
    std::size_t largest = 0;
    for (const auto& p : paths) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string t = ss.str();
        if (!valid_utf8(t)) continue;
        try {
            parse_module(t);
        } catch (const std::exception&) {
            continue;
        }
        if (t.size() > (texts.empty() ? 0 : texts[largest].size())) largest = texts.size();
        texts.push_back(std::move(t));
        used.push_back(p);
    }
    std::size_t total = 0;
    for (const auto& t : texts) total += t.size();

    // Memory: what a parsed module holds, relative to its text.
    double worst = 0, sum_ratio = 0;
    std::size_t worst_size = 0;
    std::string worst_path;
    std::vector<double> ratios;
    for (const auto& t : texts) {
        if (t.size() < 4096) continue;
        auto m = parse_module(t);
        double r = static_cast<double>(m.memory_bytes()) / static_cast<double>(t.size());
        ratios.push_back(r);
        sum_ratio += r;
        if (r > worst) {
            worst = r;
            worst_size = t.size();
            worst_path = used[static_cast<std::size_t>(&t - texts.data())];
        }
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("memory held per module (files >= 4 KiB): median %.2fx, worst %.2fx (%s, %zu bytes)\n",
                ratios.empty() ? 0.0 : ratios[ratios.size() / 2], worst, worst_path.c_str(), worst_size);
    // Peak memory of one file, each in a fresh process: the largest file and the one with the
    // most nodes per byte among files of at least 64 KiB.
    std::size_t densest = largest;
    double best_density = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].size() < 65536) continue;
        double d = static_cast<double>(parse_module(texts[i]).node_count()) / static_cast<double>(texts[i].size());
        if (d > best_density) {
            best_density = d;
            densest = i;
        }
    }
    for (std::size_t i : {largest, densest}) {
        std::fflush(stdout);
        std::printf("%s", run(std::string(argv[0]) + " --peak '" + used[i] + "'").c_str());
        if (!py38.empty()) {
            // CPython's own peak for the same text, for comparison (Python-level allocations).
            const std::string peak = run(
                py38 + " -c \"import ast, sys, tracemalloc; t = open(sys.argv[1], encoding='utf-8').read(); "
                       "tracemalloc.start(); ast.parse(t); print(tracemalloc.get_traced_memory()[1])\" '" +
                used[i] + "'");
            const double bytes = std::atof(peak.c_str());
            if (bytes > 0)
                std::printf("  CPython 3.8 ast.parse peak (tracemalloc): %.0f bytes (%.1fx the text)\n", bytes,
                            bytes / static_cast<double>(texts[i].size()));
        }
    }

    // Throughput: best of five passes over all texts, in CPU time on one thread (both sides), so
    // that other load on the machine disturbs the ratio less.
    double best = 1e9;
    for (int pass = 0; pass < 5; ++pass) {
        const std::clock_t c0 = std::clock();
        std::size_t nodes = 0;
        for (const auto& t : texts) nodes += parse_module(t).node_count();
        double s = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        best = std::min(best, s);
        if (nodes == 0) return 1;
    }
    const double mb = static_cast<double>(total) / 1e6;
    std::printf("pyast: %zu files, %.1f MB, best pass %.3f s, %.1f MB/s\n", texts.size(), mb, best, mb / best);

    if (py38.empty()) {
        std::printf("CPython 3.8 not found: no ratio\n");
        return 0;
    }
    const fs::path list = fs::temp_directory_path() / "bench_pyast_files.txt";
    {
        std::ofstream out(list);
        for (const auto& p : used) out << p << '\n';
    }
    const std::string script =
        "import ast, sys, time\n"
        "texts = []\n"
        "for p in open(sys.argv[1], encoding='utf-8').read().splitlines():\n"
        "    texts.append(open(p, encoding='utf-8', newline='').read().replace('\\r\\n', '\\n').replace('\\r', '\\n'))\n"
        "best = 1e9\n"
        "for _ in range(3):\n"
        "    t0 = time.process_time()\n"
        "    for t in texts: ast.parse(t)\n"
        "    best = min(best, time.process_time() - t0)\n"
        "print(best)\n";
    const fs::path script_path = fs::temp_directory_path() / "bench_pyast_cpython.py";
    {
        std::ofstream out(script_path);
        out << script;
    }
    const double cpy = std::atof(run(py38 + " " + script_path.string() + " " + list.string()).c_str());
    fs::remove(list);
    fs::remove(script_path);
    if (cpy <= 0) {
        std::printf("CPython run failed\n");
        return 0;
    }
    std::printf("CPython 3.8 ast.parse: best pass %.3f s, %.1f MB/s\n", cpy, mb / cpy);
    std::printf("ratio: pyast is %.1fx CPython 3.8 (goal >= 10x)\n", cpy / best);
    return 0;
}
