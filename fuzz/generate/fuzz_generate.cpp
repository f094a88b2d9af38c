// libFuzzer entry for generation from a review cache: a cache that reads is applied to its
// sources (generated files, diff, bootstrap blocks), its catalogs are built, and the generated
// project is written and its catalogs compiled, as Apply and Save do. Any cache gives output
// or a lingwell::Error; nothing is ever written outside the tool's own folders, all of which
// lie in a throw-away home here, and the project folder itself is never touched.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "catalogs/catalogs.hpp"
#include "fuzz_support.hpp"
#include "model/cache_codec.hpp"
#include "model/project_state.hpp"
#include "output/output.hpp"

namespace fs = std::filesystem;
using namespace lingwell;

namespace {

constexpr std::string_view KEPT_SOURCE = "print('kept')\n";

// The temporary folder holds the home and the project, and the process works in it, so a
// write through a relative path lands here too and is seen.
const fs::path& project_dir() {
    static const fs::path dir = [] {
        const fs::path top = fuzz::temp_home().parent_path();
        fs::create_directories(top / "project");
        std::ofstream(top / "project" / "main.py", std::ios::binary) << KEPT_SOURCE;
        if (chdir(top.c_str()) != 0) fuzz::fail("cannot enter the temporary folder");
        return top / "project";
    }();
    return dir;
}

void check_nothing_written_outside() {
    const fs::path top = fuzz::temp_home().parent_path();
    for (const auto& entry : fs::directory_iterator(top))
        fuzz::check(entry.path() == fuzz::temp_home() || entry.path() == project_dir(),
                    "written outside the tool's folders: " + entry.path().string());
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(project_dir())) {
        (void)entry;
        ++count;
    }
    std::ifstream in(project_dir() / "main.py", std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzz::check(count == 1 && kept == KEPT_SOURCE, "the project folder was written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& project = project_dir();
    ProjectState state;
    try {
        cache_codec::read(std::string_view(reinterpret_cast<const char*>(data), size), state);
    } catch (const Error&) {
        return 0;
    }
    state.root_path = project;
    state.single_file_mode = false;

    try {
        (void)output::build_generated_files(state);
        (void)output::build_full_diff(state);
    } catch (const Error&) {
    }
    const auto strings = catalogs::unique_enabled_strings(state.findings);
    const auto pairs = catalogs::unique_plural_pairs(state.findings);
    try {
        (void)catalogs::pot_text(state.findings);
        for (const auto& [code, lang] : state.languages) {
            (void)catalogs::po_text(lang, state.findings);
            (void)catalogs::mo_bytes(catalogs::catalog_for_language(lang, strings, pairs));
        }
    } catch (const Error&) {
    }
    try {
        output::write_generated_project(state);
        (void)catalogs::compile_project_catalogs(state);
    } catch (const Error&) {
    }
    check_nothing_written_outside();

    std::error_code ec;
    fs::remove_all(fuzz::temp_home(), ec);
    fs::create_directories(fuzz::temp_home() / "Documents", ec);
    return 0;
}
