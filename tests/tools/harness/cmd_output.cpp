// Harness commands of the generated output: `generate CACHE.json OUTDIR` writes the generated
// sources of a review cache below OUTDIR, `diff CACHE.json` prints the project's diff.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "harness.hpp"
#include "model/project_state.hpp"
#include "output/output.hpp"
#include "text/error.hpp"
#include "text/json.hpp"

namespace fs = std::filesystem;

namespace {

fs::path to_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

lingwell::ProjectState state_from_cache(const std::string& cache_path) {
    std::ifstream in(to_path(cache_path), std::ios::binary);
    if (!in) throw lingwell::Error("cannot read " + cache_path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    lingwell::ProjectState state;
    state.load_cache_json(lingwell::json::parse(text));
    return state;
}

harness::Registration generate_command("generate", "CACHE.json OUTDIR", [](const harness::Args& args) {
    if (args.size() != 2) {
        std::cerr << "usage: generate CACHE.json OUTDIR\n";
        return 2;
    }
    lingwell::ProjectState state = state_from_cache(args[0]);
    auto generated = lingwell::output::build_generated_files(state);
    for (const auto& [rel, text] : generated) lingwell::output::check_relative_path(rel);
    fs::path out = to_path(args[1]);
    for (const auto& [rel, text] : generated) {
        fs::path target = out / to_path(rel);
        fs::create_directories(target.parent_path());
        std::ofstream file(target, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!file) throw lingwell::Error("cannot write " + target.string());
        std::cout << rel << "\n";
    }
    return 0;
});

harness::Registration diff_command("diff", "CACHE.json", [](const harness::Args& args) {
    if (args.size() != 1) {
        std::cerr << "usage: diff CACHE.json\n";
        return 2;
    }
    lingwell::ProjectState state = state_from_cache(args[0]);
    std::cout << lingwell::output::build_full_diff(state);
    return 0;
});

}  // namespace
