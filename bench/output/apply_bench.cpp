// Times write_generated_project on a project folder of many data files and modules: the first
// write (everything copied), a repeated write with nothing changed (the backup of the previous
// output, then only the rewritten modules and catalogs), the backup copy alone, and the folder
// copy alone into an empty folder and again with nothing changed.
// Usage: bench_apply [DATA_FILES] [FILE_KB] [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "model/project_state.hpp"
#include "output/files.hpp"
#include "output/output.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lingwell;
using Clock = std::chrono::steady_clock;

// Writes a project to disk and describes the same modules in a ProjectState, then times one first
// apply followed by pairs of a repeated apply and a lone backup. Home and application data point
// into the scratch folder, and a hand-driven clock replaces the real one before the first output
// call. The repeated apply makes a backup as part of its work, so the separately timed backup is
// subtracted to estimate the rest.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
    const int data_files = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int file_kb = argc > 2 ? std::atoi(argv[2]) : 16;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    const int modules = 300;

    const fs::path dir = fs::temp_directory_path() / ("lingwell-bench_apply-" + std::to_string(getpid()));
    fs::create_directories(dir / "home" / "Documents");
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    const fs::path root = dir / "work" / "big";

    ProjectState state;
    state.root_path = root;
    state.single_file_mode = false;
    const std::string blob(static_cast<std::size_t>(file_kb) * 1024, 'x');
    for (int i = 0; i < data_files; ++i)
        write(root / ("assets/set" + std::to_string(i % 40)) / ("file" + std::to_string(i) + ".dat"), blob);
    for (int i = 0; i < modules; ++i) {
        const std::string rel = "pkg" + std::to_string(i % 20) + "/mod" + std::to_string(i) + ".py";
        const std::string text = "title = 'Window " + std::to_string(i) + "'\nother = 1\n";
        write(root / rel, text);
        state.files.insert_or_assign(rel, text);
        state.findings.push_back(StringFinding{i + 1, rel, "Window " + std::to_string(i), 1, 8, 1,
                                               static_cast<std::int64_t>(8 + 9 + std::to_string(i).size()),
                                               "_(\"Window " + std::to_string(i) + "\")"});
    }
    state.languages.insert_or_assign("de", Language{"de", "German"});

    // Backups are named by the second, and a second backup within one second is refused.
#ifdef LINGWELL_TEST_SEAMS
    std::time_t now = 1798000000;
    output::set_clock_for_testing([&now] { return now; });
    auto next_second = [&now] { ++now; };
#else
    // Without the test clock each write waits for a new second, outside the timings.
    auto next_second = [] {
        const std::time_t start = std::time(nullptr);
        while (std::time(nullptr) == start) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
#endif
    auto first_start = Clock::now();
    const fs::path out = output::write_generated_project(state);
    const double first = ms_since(first_start);

    std::vector<double> repeated, backup;
    for (int r = 0; r < runs; ++r) {
        next_second();
        auto start = Clock::now();
        output::write_generated_project(state);
        repeated.push_back(ms_since(start));
        next_second();
        start = Clock::now();
        output::backup_existing_output(state);
        backup.push_back(ms_since(start));
    }
    // The folder copy alone, into a folder of its own: everything, then nothing changed.
    const fs::path mirror = dir / "mirror";
    fs::create_directories(mirror);
    auto start = Clock::now();
    output::sync_tree(root, mirror, {}, {});
    const double sync_full = ms_since(start);
    std::vector<double> sync_again;
    for (int r = 0; r < runs; ++r) {
        start = Clock::now();
        output::sync_tree(root, mirror, {}, {});
        sync_again.push_back(ms_since(start));
    }
    const double mb = static_cast<double>(data_files) * file_kb / 1024.0;
    std::printf("project: %d data files of %d KB (%.0f MB) and %d modules\n", data_files, file_kb, mb, modules);
    std::printf("first apply (full copy):          %8.1f ms\n", first);
    std::printf("repeated apply, nothing changed:  %8.1f ms (median of %d)\n", median(repeated), runs);
    std::printf("  of which the backup copy:       %8.1f ms\n", median(backup));
    std::printf("folder copy alone, into an empty folder: %8.1f ms\n", sync_full);
    std::printf("folder copy alone, nothing changed:      %8.1f ms\n", median(sync_again));
    (void)out;
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
