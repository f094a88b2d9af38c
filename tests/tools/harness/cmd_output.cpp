// Harness commands of the generated output: `generate CACHE.json OUTDIR` writes the generated
// sources of a review cache below OUTDIR, `diff CACHE.json` prints the project's diff, and
// `apply CACHE.json [OUTPUT_DIR]` runs the window's apply (backup, complete copy, rewritten
// modules, catalogs) into OUTPUT_DIR or the project's output folder and prints the folder.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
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

harness::Registration apply_command("apply", "CACHE.json [OUTPUT_DIR]", [](const harness::Args& args) {
    if (args.empty() || args.size() > 2) {
        std::cerr << "usage: apply CACHE.json [OUTPUT_DIR]\n";
        return 2;
    }
    lingwell::ProjectState state = state_from_cache(args[0]);
    // The project the cache belongs to, as the window has it after loading: its root and mode
    // name the output and backup folders and the folder that is copied.
    {
        std::ifstream in(to_path(args[0]), std::ios::binary);
        const lingwell::json::Value cache = lingwell::json::parse(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        const lingwell::json::Value* root = cache.as_object().find("root_path");
        if (!root || !root->is_string() || root->as_string().empty())
            throw lingwell::Error("the cache " + args[0] + " names no project folder (root_path)");
        state.root_path = to_path(root->as_string());
        const lingwell::json::Value* single = cache.as_object().find("single_file_mode");
        state.single_file_mode = single && single->is_bool() && single->as_bool();
    }
    std::optional<fs::path> out;
    if (args.size() == 2) out = fs::absolute(to_path(args[1]));
    const fs::path written = lingwell::output::write_generated_project(state, out);
    const auto text = written.u8string();
    std::cout << std::string(text.begin(), text.end()) << "\n";
    return 0;
});

}  // namespace
